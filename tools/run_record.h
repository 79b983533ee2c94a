// The record of a calibration run: a header naming the instrument, the link
// and the plan, then one row a point, written and flushed as the point ends.
// CSV, or JSON lines when the file's name ends in .jsonl; the Python
// package's _record.py writes the same bytes.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tool {

struct RecordHeader {
    std::string identification, link, model, plan, plan_sha256, version, user, host, started;
};

struct RecordRow {
    std::string time;
    int index = 0;
    std::string label;
    double value = 0;
    int unit = 0;
    std::string read_back;     // "5.000000 V"; "" when not read
    std::string output_status; // "0", "310"; "" when not checked
    std::optional<double> reading, tolerance;
    std::string result; // pass, fail, done or error
    std::string error;
};

// "2027-01-04T12:00:00.123Z", now.
std::string utc_now();
// The user and the host, for the header and the audit trail.
std::string user_name();
std::string host_name();

class Record {
  public:
    Record() = default;
    ~Record();
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;
    // Opens path (appending to it with append, else anew) and writes the
    // header unless appending; throws std::runtime_error.
    void open(const std::string &path, const RecordHeader &header, bool append);
    void write(const RecordRow &row);
    bool is_open() const { return file_ != nullptr; }

  private:
    void put(const std::string &line);
    std::FILE *file_ = nullptr;
    std::string path_;
    bool jsonl_ = false;
};

// What a record holds for --resume: the plan's hash in its header, and the
// index of its last point done (an error row is not done); throws
// std::runtime_error for a file that is no record.
struct RecordState {
    std::string plan_sha256;
    int last_done = 0;
};
RecordState read_record(const std::string &path);

// The record's number forms, shared with the deviation the tool prints.
std::string reading_text(double v);

} // namespace tool
