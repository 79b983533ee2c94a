// A change of several parts (a point list, a sweep, a snapshot to apply): the
// whole input is checked before anything is sent, and a failure part way says
// what was written and what the instrument holds now.
#pragma once

#include <string>
#include <vector>

#include "cli.h"

namespace tool {

struct ListPoint {
    double value;
    int unit;
    Dwell dwell;
    int line = 0; // of its file, for messages; 0: none
};

struct PointList {
    int waveform;
    int count;
    std::vector<ListPoint> points;
};

struct Sweep {
    int waveform;
    int count;
    Dwell dwell;
    int unit;
    double start, stop, step;
};

// Throws UsageError when value lies outside the output bounds of its unit for
// the model, those of a set-point, sweep value, list point or memory value.
void check_output_value(const std::string &what, double value, int unit, int model);

// The value checks of each kind of input; each throws UsageError saying why.
// A point, numbered from 1 ("point 3: ..."); the list checks its run settings
// and every point.
void check_point(const ListPoint &p, int number, int model);
void check_list(const PointList &list, int model);
void check_sweep(const Sweep &w, int model);

// The point list file's format, for the help of list.
extern const char list_file_help[];
// Reads a point list file ("-": standard input); throws UsageError naming the
// file and line (list_file.cpp).
std::vector<ListPoint> read_points(const std::string &path);

class Progress;
// Writes a checked list, reading the error queue after each point; progress
// may be null (commands_ramp.cpp).
void write_list(Session &s, const PointList &list, Progress *progress);
// Sends a checked sweep: six commands, one call.
void write_sweep(Session &s, const Sweep &w);

// After a failure part way: adds to e's detail `written` (a phrase saying what
// was written before it) and, when the link still answers, what `holds` reads
// back of `what`.
void name_what_was_written(DriverError &e, Session &s, const std::string &written,
                           const std::string &what, const Show &holds);

} // namespace tool
