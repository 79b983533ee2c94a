/*
 * Writes the record of a run and reads it back to find where to resume. Header and rows are first
 * turned into lists of Field, which are then printed as CSV or as JSON lines, so both forms hold
 * the same values in the same order. Record::open has to come before write, and each line passes
 * through put, which flushes it. read_record depends on what the writer produces, namely the
 * marker, the hash's place and the CSV column positions, so the two sides must change together.
 */
#include "run_record.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "cli.h"
#include "os.h"
#include "output.h"
#include "run_plan.h"

#if !defined(_WIN32)
#include <pwd.h>
#include <unistd.h>
#else
#include <windows.h>
#endif

namespace tool {

namespace {

// A field, with whether it is a number (JSON: unquoted; CSV alike) or absent.
struct Field {
    // Written out in the JSON lines and in the CSV header line; the CSV column names are a
    // separate text in Record::open.
    const char *key;
    std::string text;
    enum Kind { text_kind, number_kind, absent } kind;
};

// Quotes only where a comma, a quote or a line break needs it, and doubles inner quotes, which
// split_csv_line undoes: a "b" becomes "a ""b""".
std::string csv_field(const std::string &text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::vector<Field> header_fields(const RecordHeader &h) {
    return {{"identification", h.identification, Field::text_kind},
            {"link", h.link, Field::text_kind},
            {"model", h.model, Field::text_kind},
            {"plan", h.plan, Field::text_kind},
            {"plan_sha256", h.plan_sha256, Field::text_kind},
            {"version", h.version, Field::text_kind},
            {"user", h.user, Field::text_kind},
            {"host", h.host, Field::text_kind},
            {"started", h.started, Field::text_kind}};
}

// exact keeps the number as number_text gives it, used for the tolerance; otherwise nine digits.
// An absent value has empty text, which gives an empty CSV field and null in JSON.
Field optional_number(const char *key, const std::optional<double> &v, bool exact) {
    if (!v)
        return {key, "", Field::absent};
    return {key, exact ? number_text(*v) : reading_text(*v), Field::number_kind};
}

Field maybe_text(const char *key, const std::string &text) {
    return {key, text, text.empty() ? Field::absent : Field::text_kind};
}

// The order here is the CSV column order: it must match the names in Record::open and the
// positions 1 (index) and 10 (result) in read_record.
std::vector<Field> row_fields(const RecordRow &r) {
    std::optional<double> deviation;
    // Worked out here and not stored in the row; without a reading there is none. A reading of
    // 5.0002 for 5 is written as 0.0002, as nine digits hide the rounding error of the
    // subtraction.
    if (r.reading)
        deviation = *r.reading - r.value;
    // output_status is held as text but marked as a number, so it goes into JSON unquoted and must
    // be a valid JSON number when not empty.
    return {{"time", r.time, Field::text_kind},
            {"index", std::to_string(r.index), Field::number_kind},
            {"label", r.label, Field::text_kind},
            {"value", fixed6(r.value), Field::number_kind},
            {"unit", unit_name(r.unit), Field::text_kind},
            maybe_text("read_back", r.read_back),
            {"output_status", r.output_status,
             r.output_status.empty() ? Field::absent : Field::number_kind},
            optional_number("reading", r.reading, false),
            optional_number("deviation", deviation, false),
            optional_number("tolerance", r.tolerance, true),
            {"result", r.result, Field::text_kind},
            maybe_text("error", r.error)};
}

// first is the marker of the header line; rows pass nullptr. Its comma is added at once, which
// takes for granted that at least one field follows.
std::string json_line(const std::vector<Field> &fields, const char *first) {
    std::string out = "{";
    if (first)
        out += std::string("\"record\":") + json_string(first) + ",";
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field &f = fields[i];
        out += (i ? "," : "") + json_string(f.key) + ":";
        // Number text is copied as it is, so JSON shows the same digits as CSV.
        out += f.kind == Field::absent        ? std::string("null")
               : f.kind == Field::number_kind ? f.text
                                              : json_string(f.text);
    }
    return out + "}\n";
}

bool ends_with(const std::string &s, const char *tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Starts the header in both forms, and read_record looks for it: with another text, records
// already written would be refused.
const char record_name[] = "rk7153 run";

} // namespace

std::string reading_text(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

std::string utc_now() {
    using namespace std::chrono;
    auto now = system_clock::now();
    // Seconds and milliseconds are both cut from this one count, so they belong to the same
    // instant: 1500 gives second 1 and .500.
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
    std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    utc_time(t, tm);
    char buf[96];
    // tm counts years from 1900 and months from 0, hence the two additions.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms % 1000));
    return buf;
}

std::string user_name() {
#if defined(_WIN32)
    const char *u = std::getenv("USERNAME");
    return u ? u : "";
#else
    // The effective user's passwd entry comes first; USER serves only when the id has no entry.
    // getenv may return null, which must not reach std::string.
    if (const passwd *pw = getpwuid(geteuid()))
        return pw->pw_name;
    const char *u = std::getenv("USER");
    return u ? u : "";
#endif
}

std::string host_name() {
    char buf[256] = "";
#if defined(_WIN32)
    DWORD n = sizeof buf;
    if (!GetComputerNameA(buf, &n))
        return "";
#else
    if (gethostname(buf, sizeof buf - 1) != 0)
        return "";
#endif
    // POSIX does not promise a terminator when gethostname cuts a long name, so the last byte is
    // kept back and set here.
    buf[sizeof buf - 1] = '\0';
    return buf;
}

Record::~Record() {
    if (file_)
        std::fclose(file_);
}

void Record::put(const std::string &line) {
    // A row that cannot be kept ends the run: the record is what it is for.
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0)
        throw std::runtime_error("cannot write the record " + path_ + ": " + std::strerror(errno));
}

void Record::open(const std::string &path, const RecordHeader &header, bool append) {
    path_ = path;
    jsonl_ = ends_with(path, ".jsonl");
    // "wb" empties a file that exists, while "ab" adds after its rows. Binary mode keeps line ends
    // a bare newline on Windows.
    file_ = std::fopen(path.c_str(), append ? "ab" : "wb");
    if (!file_)
        throw std::runtime_error("cannot open the record " + path + ": " + std::strerror(errno));
    // A resumed record already has its header.
    if (append)
        return;
    std::vector<Field> fields = header_fields(header);
    if (jsonl_) {
        put(json_line(fields, record_name));
        return;
    }
    // A comment line for CSV readers: "# rk7153 run" and then key=value pairs, each quoted as a
    // whole when its value needs it.
    std::string line = std::string("# ") + record_name;
    for (const Field &f : fields)
        line += "," + csv_field(std::string(f.key) + "=" + f.text);
    line += "\ntime,index,label,value,unit,read_back,output_status,reading,deviation,tolerance,"
            "result,error\n";
    put(line);
}

void Record::write(const RecordRow &row) {
    std::vector<Field> fields = row_fields(row);
    if (jsonl_) {
        put(json_line(fields, nullptr));
        return;
    }
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i)
        line += (i ? "," : "") + csv_field(fields[i].text);
    put(line + "\n");
}

RecordState read_record(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read the record " + path);
    RecordState state;
    std::string line;
    bool jsonl = ends_with(path, ".jsonl");
    bool first = true;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        if (first) {
            first = false;
            if (jsonl) {
                // With false as the last argument a bad line gives a discarded value instead of an
                // exception, and is_object is then false.
                nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
                if (j.is_object() && j.value("record", "") == record_name &&
                    j.contains("plan_sha256") && j["plan_sha256"].is_string())
                    state.plan_sha256 = j["plan_sha256"].get<std::string>();
            } else if (line.rfind(std::string("# ") + record_name, 0) == 0) {
                size_t at = line.find(",plan_sha256=");
                if (at != std::string::npos)
                    state.plan_sha256 = line.substr(at + 13, 64);
            }
            // One test for several cases: a wrong marker or a missing hash leaves the text empty,
            // and a cut hash leaves it short.
            if (state.plan_sha256.size() != 64)
                throw std::runtime_error(path + " is no record of rk7153 run");
            continue;
        }
        int index = 0;
        bool error = false;
        if (jsonl) {
            nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
            if (!j.is_object() || !j.contains("index") || !j["index"].is_number_integer())
                continue; // a row cut by the end of a killed run
            index = j["index"].get<int>();
            error = j.value("result", "") == "error";
        } else {
            std::vector<std::string> f;
            try {
                f = split_csv_line(line);
            } catch (const UsageError &) {
                // A row cut inside a quoted field is passed over like other cut rows, so its point
                // does not count as done.
                continue;
            }
            if (f.size() != 12 || f[0] == "time")
                continue; // the column names, or a row cut by the end of a killed run
            index = std::atoi(f[1].c_str());
            error = f[10] == "error";
        }
        // The last such row in the file wins, not the highest index. A failed point is done, an
        // error is not: pass for 1 and error for 2 leave 1. atoi gives 0 for text that is no
        // number, which is dropped here.
        if (index > 0 && !error)
            state.last_done = index;
    }
    // Still set when the file is empty or has only blank lines.
    if (first)
        throw std::runtime_error(path + " is no record of rk7153 run");
    return state;
}

} // namespace tool
