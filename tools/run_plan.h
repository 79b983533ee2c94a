// A calibration run's plan: its points read from a CSV or JSON file and
// checked whole before anything is sent (the messages are the Python
// package's too: tests/tools/run_plan_cases.json holds both to them).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tool {

struct PlanPoint {
    double value = 0;
    int unit = 0;
    std::optional<double> settle; // seconds; none: the run's --settle
    std::optional<double> tolerance;
    std::string label;
    int line = 0; // of the CSV file; of JSON, the point's number
};

struct Plan {
    std::string path;
    std::string sha256; // of the file's bytes
    bool json = false;
    std::vector<PlanPoint> points;
};

// Reads and checks the plan for the model; throws UsageError naming the
// file and its line ("plan.csv line 7: ...", "plan.json point 3: ...").
Plan read_plan(const std::string &path, int model);

// One CSV line's fields, trimmed; a field may be quoted ("a, b", "" for a
// quote); throws UsageError for an open quote.
std::vector<std::string> split_csv_line(const std::string &line);

// The longest settle time a point takes, in seconds.
constexpr double max_settle = 86400;

// Checks a settle time or tolerance given on the command line or a plan's
// line; throws UsageError.
void check_settle(double seconds);

} // namespace tool
