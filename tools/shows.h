// The getters of each family, shared by their subcommands, the read-back of
// the setters and the snapshot. Each prints through Session::out.
#pragma once

#include <climits>
#include <cmath>
#include <limits>

#include "session.h"

namespace tool {

// Outputs start as "unwritten", so a value the library did not write is seen.
constexpr int no_int = INT_MIN;
inline double no_double() {
    return std::numeric_limits<double>::quiet_NaN();
}
inline bool written(int v) {
    return v != no_int;
}
inline bool written(double v) {
    return !std::isnan(v);
}

// The front-panel access rights, in the argument order of the library's functions.
extern const char *const access_names[20];

void show_identity(Session &s);
void show_output(Session &s);
void show_mode(Session &s);
void show_range(Session &s);
void show_limit(Session &s);
void show_sense(Session &s);
void show_delta(Session &s, int quantity); // -1: all three
void show_divider(Session &s);
void show_sweep(Session &s);
void show_list(Session &s);
void show_list_points(Session &s);
void show_tc(Session &s);
void show_rj(Session &s);
void show_contrast(Session &s);
void show_lock(Session &s);
void show_access(Session &s);
void show_label(Session &s, int n);
void show_status(Session &s);
// Drains the error queue and prints its entries ("0 No error" for none).
void show_errors(Session &s);
void put_errors(Output &out, const std::vector<QueueEntry> &entries);

} // namespace tool
