// The point list file of list upload: CSV lines of value,unit,dwell.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "changes.h"

namespace tool {

const char list_file_help[] =
    "A point list file is CSV, one point a line: value,unit,dwell, for example\n"
    "  value,unit,dwell\n"
    "  1.5,V,0:00:10\n"
    "  -250,mV,90.5\n"
    "The header line is optional; blank lines and lines starting with # are skipped. The "
    "unit is a word as elsewhere (uV, mV, V, uA, mA, degC, degF, K). The dwell time is "
    "H:M:S (hours 0-99, minutes 0-59, seconds 0-59.9) or plain seconds (90.5), held to a "
    "tenth of a second. A list has 2 to 30 points; a line has at most 256 bytes and a file "
    "at most 1000 lines. read writes the same format.";

namespace {

constexpr size_t max_line = 256;
constexpr int max_lines = 1000;

// The number counts physical lines, skipped ones included, so it matches what an editor shows. It
// goes into each ListPoint as well as into the messages here.
std::vector<ListPoint> read_lines(std::istream &in, const std::string &path) {
    std::vector<ListPoint> points;
    std::string line;
    for (int number = 1;; ++number) {
        std::string where = path + ":" + std::to_string(number) + ": ";
        LineRead r = read_line(in, line, max_line);
        if (r == LineRead::end)
            break;
        if (r == LineRead::too_long)
            throw UsageError(where + "a line has at most " + std::to_string(max_line) + " bytes");
        // Tested after the end check, so a file of exactly 1000 lines passes: the read for number
        // 1001 meets the end first. Blank and comment lines count towards the limit.
        if (number > max_lines)
            throw UsageError(where + "a point list file has at most " + std::to_string(max_lines) +
                             " lines");
        // Spreadsheets save UTF-8 CSV with a byte order mark.
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        // A CRLF file leaves a carriage return on each line, which would otherwise end up in the
        // dwell field.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        // Only the skip test uses b; leading blanks stay in the line and so in fields[0].
        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line[b] == '#')
            continue;
        std::vector<std::string> fields;
        // getline yields no empty field after a last comma, so "1.5,V," gives two fields and is
        // refused below.
        std::stringstream ss(line);
        for (std::string f; std::getline(ss, f, ',');)
            fields.push_back(f);
        std::string first = fields.empty() ? "" : fields[0];
        for (char &c : first)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A header may follow blank or comment lines, but once a point is stored a line starting
        // with "value" is parsed as data and fails as such.
        if (points.empty() && first.find("value") != std::string::npos)
            continue; // the header, in any case
        if (fields.size() != 3)
            throw UsageError(where + "a point is value,unit,dwell");
        try {
            points.push_back({parse_number(fields[0], "the value"),
                              lookup(units, fields[1], "unit"), parse_dwell(fields[2]), number});
        } catch (const UsageError &e) {
            throw UsageError(where + e.what());
        }
    }
    // A stream that broke midway must not pass its first points off as the whole list.
    if (in.bad())
        throw UsageError("cannot read " + path);
    return points;
}

} // namespace

// A path of "-" reads standard input, and messages then start with "-:" and the line number.
std::vector<ListPoint> read_points(const std::string &path) {
    std::ifstream file;
    if (path != "-") {
        std::error_code ec;
        // Some libraries open a directory without complaint and fail only at the first read. The
        // error_code form does not throw, so a missing path falls through to the open below and
        // gets its message there.
        if (std::filesystem::is_directory(path, ec))
            throw UsageError(path + ": a directory, not a point list file");
        file.open(path);
        if (!file)
            throw UsageError("cannot read " + path + ": " + std::strerror(errno));
    }
    std::istream &in = path == "-" ? std::cin : file;
    try {
        return read_lines(in, path);
    } catch (const UsageError &) {
        // These messages are already worded for the user, so they pass unchanged; this handler has
        // to stand before the general one.
        throw;
    } catch (const std::exception &e) {
        // The stream's own failures (a device that fails a read) come as exceptions.
        throw UsageError("cannot read " + path + ": " + e.what());
    }
}

} // namespace tool
