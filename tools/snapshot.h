// snapshot and apply, in three parts: reading every setting the driver reads
// (commands_snapshot.cpp), checking a snapshot file before anything is sent
// (snapshot_check.cpp), and applying it in an order the instrument takes
// (snapshot_apply.cpp).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "changes.h"
#include "cli.h"

namespace tool {

constexpr int memory_count = 100;
extern const char *const coefficient_names[5];

// The Pt100 coefficients c1 to c5.
void show_pt100(Session &s);
// One value memory, as a list of its two values under its number.
void show_memory_values(Session &s, int n);

// The file's JSON ("-": standard input), bounded; throws UsageError naming the file.
nlohmann::json read_snapshot(const std::string &path);
// Every check of a member of a snapshot: its shape at every depth and every
// value against the model's bounds and the driver's ranges; throws UsageError.
void check_member(const std::string &key, const nlohmann::json &v, int model);
// The parts of members that check_member passed, as the driver takes them.
int range_word(const std::string &r, int model);
Sweep sweep_at(const nlohmann::json &v);
PointList list_at(const nlohmann::json &v);

// One setting of the file: its calls, checked as a change is, and what reads it back.
struct Step {
    std::string item;
    const char *call;
    Action set;
    Show show;
    bool several = false; // sends more than one command, so a refusal may leave part of it
};

// The steps of a snapshot, every member checked first; throws UsageError.
std::vector<Step> plan(const nlohmann::json &j, int model);
// Writes the steps in order; a failure says what was written before it.
int apply_steps(Session &s, const std::vector<Step> &steps);

} // namespace tool
