// A snapshot file checked before apply sends anything: read with a bound,
// then every member's shape at every depth and every value against the
// model's bounds and the driver's ranges.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "rk7153.h"
#include "shows.h"
#include "snapshot.h"

namespace tool {

using nlohmann::json;

namespace {

// An empty path gives the bare key, so a message about a top-level member has no leading dot.
// "sweep" with "step" gives "sweep.step".
std::string joined(const std::string &path, const std::string &key) {
    return path.empty() ? key : path + "." + key;
}

// v is an object holding `required` and perhaps `optional`, and nothing else.
void object(const json &v, const std::string &path, std::vector<std::string> required,
            std::vector<std::string> optional = {}) {
    // The type is tested first because items() also walks a list, with its indexes as keys. A list
    // would otherwise be reported as having an unknown member '0'.
    if (!v.is_object())
        throw UsageError("member '" + path + "' is not an object");
    // Unknown names are looked for before missing ones, so a misspelled member is reported by the
    // name the user wrote and not as the absence of the right one.
    for (const auto &[key, value] : v.items()) {
        bool known = false;
        for (const auto *names : {&required, &optional})
            for (const std::string &n : *names)
                known = known || key == n;
        if (!known)
            throw UsageError("unknown member '" + joined(path, key) + "'");
    }
    // Callers index the required members with operator[] on a const json, which is undefined for a
    // missing key. That makes this check a precondition of their next lines, while optional
    // members need contains() first.
    for (const std::string &n : required)
        if (!v.contains(n))
            throw UsageError("member '" + joined(path, n) + "' is missing");
}

// Integers and fractions both pass and come back as double. A quoted "5" or a true is refused, not
// converted.
double number_at(const json &v, const std::string &path) {
    if (!v.is_number())
        throw UsageError("member '" + path + "' is not a number");
    return v.get<double>();
}

std::string text_at(const json &v, const std::string &path) {
    if (!v.is_string())
        throw UsageError("member '" + path + "' is not a string");
    return v.get<std::string>();
}

// The lookup message gives the bad word and the choices but not where it stood, so the catch puts
// the member's path in front. Case, outer blanks and aliases are treated as lookup treats them.
int word_at(const json &v, const std::string &path, Words words, const char *what) {
    try {
        return lookup(words, text_at(v, path), what);
    } catch (const UsageError &e) {
        throw UsageError("member '" + path + "': " + e.what());
    }
}

// Only the shape and the unit word are checked here. The value comes back unbounded, so each
// caller has to apply the range that fits its member and the model.
Quantity quantity_at(const json &v, const std::string &path, Words allowed) {
    object(v, path, {"value", "unit"});
    return {number_at(v["value"], path + ".value"),
            word_at(v["unit"], path + ".unit", allowed, "unit")};
}

// The magnitude test must come before the cast, because converting a double beyond int's range is
// undefined. 5.0 passes; 5.5 fails the floor test, as a NaN would, and 2000000 fails the bound.
int whole(double v, const std::string &what) {
    if (v != std::floor(v) || std::fabs(v) > 1e6)
        throw UsageError(what + " is not a whole number");
    return static_cast<int>(v);
}

// Gives 0 for voltage, 1 for current and 2 for temperature. This rests on the unit codes running
// in that order, with V the last voltage and mA the last current; a unit added elsewhere in the
// order would be put in the wrong group.
int quantity_of(int unit) {
    return unit <= RK7153_UNIT_V ? 0 : unit <= RK7153_UNIT_MA ? 1 : 2;
}

// The number goes through parse_dwell as text, so it meets the same bound and the same rounding to
// tenths as seconds given in words. 3661.5 becomes 1 hour, 1 minute and 1.5 seconds.
Dwell dwell_at(const json &v, const std::string &path) {
    try {
        return parse_dwell(fixed6(number_at(v, path)));
    } catch (const UsageError &e) {
        throw UsageError("member '" + path + "': " + e.what());
    }
}

// The text the driver sends for a coefficient (six decimals at least, seven
// significant digits), for the length of its line.
size_t coefficient_length(double c) {
    // Zero stays at six decimals, since its logarithm is minus infinity and could not be cast to
    // int. For 0.00123 the exponent is -3, so nine decimals are needed to write seven significant
    // digits.
    int decimals = 6;
    if (c != 0)
        decimals = std::max(6, 6 - static_cast<int>(std::floor(std::log10(std::fabs(c)))));
    char text[128];
    // The cap of 30 decimals goes with the 1e-24 floor in check_member: an exponent of -24 asks
    // for exactly 6 + 24 = 30.
    int n = std::snprintf(text, sizeof text, "%.*f", std::min(decimals, 30), c);
    // A number that does not fit counts as the whole buffer, 128 characters, and the cut text is
    // not examined further.
    if (n < 0 || static_cast<size_t>(n) >= sizeof text)
        return sizeof text;
    // The point and six decimals are kept even when they are zeros; only zeros after them are
    // dropped. "0.001230000" has its point at index 1, so keep is 8 and the result is the length
    // of "0.001230".
    size_t keep = static_cast<size_t>(std::strchr(text, '.') - text) + 7;
    size_t length = static_cast<size_t>(n);
    while (length > keep && text[length - 1] == '0')
        --length;
    return length;
}

// Both bounds are inclusive. The texts of `what` finish the sentence of the message, so they are
// written without a capital or a full stop.
void check_range(const std::string &path, double v, double low, double high,
                 const std::string &what) {
    // Sendability is tested before the range, so a value inside the range with a seventh decimal
    // is still refused. It also stops a NaN, which would pass both comparisons below.
    if (std::string why = unsendable(v, ""); !why.empty())
        throw UsageError("member '" + path + "': " + why);
    if (v < low || v > high)
        throw UsageError("member '" + path + "': " + json_number(v) + " is outside " +
                         json_number(low) + " to " + json_number(high) + ", " + what);
}

} // namespace

// The top range's word is the model's own; the other words as elsewhere.
int range_word(const std::string &r, int model) {
    std::string top = model_name(model);
    // These two words are compared exactly, without lookup's tolerance for case. The word of the
    // other model is refused and not taken as a synonym for the top range.
    if (r == "30V" || r == "60V") {
        if (r != top)
            throw UsageError("the range " + r + " is not the top range of the " + top + " model");
        return RK7153_RANGE_TOP;
    }
    return lookup(ranges, r, "range");
}

// Builds the list from its JSON form and checks shape, words and dwell times only. The values
// still have to go through check_list, which knows the model.
PointList list_at(const json &v) {
    object(v, "list", {"waveform", "count", "points"});
    PointList list{word_at(v["waveform"], "list.waveform", waves, "waveform"),
                   whole(number_at(v["count"], "list.count"), "member 'list.count'"),
                   {}};
    const json &points = v["points"];
    if (!points.is_array())
        throw UsageError("member 'list.points' is not a list");
    // Points are counted from 1 in messages, so the element at index 0 is reported as
    // list.points.1.
    for (size_t i = 0; i < points.size(); ++i) {
        std::string path = "list.points." + std::to_string(i + 1);
        object(points[i], path, {"value", "dwell"});
        Quantity q = quantity_at(points[i]["value"], path + ".value", units);
        list.points.push_back({q.value, q.unit, dwell_at(points[i]["dwell"], path + ".dwell")});
    }
    return list;
}

Sweep sweep_at(const json &v) {
    object(v, "sweep", {"waveform", "count", "dwell", "start", "stop", "step"});
    Quantity start = quantity_at(v["start"], "sweep.start", units),
             stop = quantity_at(v["stop"], "sweep.stop", units),
             step = quantity_at(v["step"], "sweep.step", units);
    // Sweep has a single unit field, so the three units must have the same code and not merely the
    // same quantity. A start in V with a step in mV is refused, while "C" and "degC" agree because
    // they share a code.
    if (stop.unit != start.unit || step.unit != start.unit)
        throw UsageError("member 'sweep': its start, stop and step need one unit");
    return {word_at(v["waveform"], "sweep.waveform", waves, "waveform"),
            whole(number_at(v["count"], "sweep.count"), "member 'sweep.count'"),
            dwell_at(v["dwell"], "sweep.dwell"),
            start.unit,
            start.value,
            stop.value,
            step.value};
}

// Checks one top-level member, chosen by its key, and reports by throwing UsageError; a plain
// return means nothing was found. A key that matches no branch also returns plainly, so the caller
// has to refuse unknown top-level names itself.
void check_member(const std::string &key, const json &v, int model) {
    bool sixty = model == RK7153_MODEL_60V_22MA;
    std::string of_model =
        std::string(" of the ") + model_name(model) + " model (--model or RK7153_MODEL chooses)";
    if (key == "output") {
        Quantity q = quantity_at(v, key, units);
        try {
            check_output_value("the value", q.value, q.unit, model);
        } catch (const UsageError &e) {
            throw UsageError("member 'output': " + std::string(e.what()));
        }
    } else if (key == "mode") {
        word_at(v, key, modes, "mode");
    } else if (key == "range") {
        try {
            range_word(text_at(v, key), model);
        } catch (const UsageError &e) {
            throw UsageError("member 'range': " + std::string(e.what()));
        }
    } else if (key == "limit") {
        object(v, key, {"voltage", "current"});
        Quantity lv = quantity_at(v["voltage"], "limit.voltage", units);
        Quantity lc = quantity_at(v["current"], "limit.current", units);
        // The bounds below are bare numbers in V and mA, so the unit has to be settled before they
        // are compared. Another voltage unit is refused and not converted: 5000 mV does not pass
        // as 5 V.
        if (lv.unit != RK7153_UNIT_V)
            throw UsageError("member 'limit.voltage.unit': the voltage limit is in V");
        if (lc.unit != RK7153_UNIT_MA)
            throw UsageError("member 'limit.current.unit': the current limit is in mA");
        // Limits are whole numbers, so 31.5 V is refused here although it lies between 1 and 32.
        whole(lv.value, "member 'limit.voltage.value'");
        whole(lc.value, "member 'limit.current.value'");
        check_range("limit.voltage.value", lv.value, 1, sixty ? 62 : 32,
                    "the voltage limits" + of_model);
        check_range("limit.current.value", lc.value, 1, sixty ? 24 : 55,
                    "the current limits" + of_model);
    } else if (key == "sense") {
        word_at(v, key, senses, "sense");
    } else if (key == "delta") {
        // All three deltas are optional, so an empty object passes.
        object(v, key, {}, {"voltage", "current", "temperature"});
        // The largest delta, by unit: the 60 V model's, then the other's.
        static const double high[8][2] = {
            {120000000.0, 60000000.0}, {120000.0, 60000.0}, {120.0, 60.0},
            {44000.0, 104000.0},       {44.0, 104.0},       {3000.0, 3000.0},
            {5400.0, 5400.0},          {3000.0, 3000.0}};
        // q is used both as the code of a delta quantity and as the number quantity_of returns, so
        // the two numberings have to stay the same.
        for (int q = 0; q < 3; ++q) {
            std::string name = name_of(delta_quantities, q);
            if (!v.contains(name))
                continue;
            std::string path = "delta." + name;
            Quantity d = quantity_at(v[name], path, units);
            if (quantity_of(d.unit) != q)
                throw UsageError("member '" + path + ".unit': not a unit of " + name);
            // The unit code picks the row and the model the column, so the rows must stay in the
            // order of the unit codes. 50 mA is refused on the 60 V model, whose bound is 44, and
            // passes on the other, whose bound is 104.
            check_range(path + ".value", d.value, 0, high[d.unit][sixty ? 0 : 1],
                        "the deltas" + of_model);
        }
    } else if (key == "divider") {
        object(v, key, {"factor", "state"});
        check_range("divider.factor", number_at(v["factor"], "divider.factor"), 1, 1010,
                    "the divider factors the driver takes");
        word_at(v["state"], "divider.state", switches, "divider state");
    } else if (key == "tc") {
        object(v, key, {"type", "scale", "unit"});
        word_at(v["type"], "tc.type", tc_types, "thermocouple type");
        word_at(v["scale"], "tc.scale", scales, "temperature scale");
        word_at(v["unit"], "tc.unit", temperature_units, "temperature unit");
    } else if (key == "rj") {
        // The measured temperature is read-only.
        object(v, key, {"mode", "manual"}, {"temperature"});
        word_at(v["mode"], "rj.mode", rj_modes, "reference junction mode");
        Quantity m = quantity_at(v["manual"], "rj.manual", temperature_units);
        // The three pairs are one span written in each unit: -50 to 150 degC equals -58 to 302
        // degF and 223.15 to 423.15 K.
        double low = m.unit == RK7153_UNIT_DEGC ? -50 : m.unit == RK7153_UNIT_DEGF ? -58 : 223.15;
        double top = m.unit == RK7153_UNIT_DEGC ? 150 : m.unit == RK7153_UNIT_DEGF ? 302 : 423.15;
        check_range("rj.manual.value", m.value, low, top,
                    "the manual reference-junction temperatures the driver takes");
        // Only the shape and unit are checked; no range applies.
        if (v.contains("temperature"))
            quantity_at(v["temperature"], "rj.temperature", temperature_units);
    } else if (key == "pt100") {
        object(v, key, {"c1", "c2", "c3", "c4", "c5"});
        size_t line = 10; // "scal:pt100", each coefficient adds its separator
        for (const char *name : coefficient_names) {
            std::string path = std::string("pt100.") + name;
            double c = number_at(v[name], path);
            // Below 1e-24 the cap of 30 decimals in coefficient_length would leave fewer than
            // seven significant digits. Zero is exempt because it is written exactly.
            if (c != 0 && std::fabs(c) < 1e-24)
                throw UsageError("member '" + path + "': " + json_number(c) +
                                 " is too small to write (below 1e-24 but not 0)");
            // A zero coefficient is written "0.000000", so it adds 1 + 8 characters, and five of
            // them make a line of 10 + 45 = 55.
            line += 1 + coefficient_length(c);
            // Testing inside the loop lets the message name the coefficient at which the line
            // passes the limit.
            if (line > RK7153_MAX_COMMAND_LENGTH)
                throw UsageError("member '" + path +
                                 "': the coefficients make the line longer "
                                 "than " +
                                 std::to_string(RK7153_MAX_COMMAND_LENGTH) + " characters");
        }
    } else if (key == "sweep") {
        // sweep_at stays outside the try because its messages already carry the full path.
        // check_sweep's do not, so the catch adds the member.
        Sweep w = sweep_at(v);
        try {
            check_sweep(w, model);
        } catch (const UsageError &e) {
            throw UsageError("member 'sweep': " + std::string(e.what()));
        }
    } else if (key == "list") {
        PointList list = list_at(v);
        try {
            check_list(list, model);
        } catch (const UsageError &e) {
            throw UsageError("member 'list': " + std::string(e.what()));
        }
    } else if (key == "contrast") {
        check_range(key, number_at(v, key), 0, 1, "the display contrast's range");
    } else if (key == "lock") {
        word_at(v, key, switches, "lock");
    } else if (key == "access") {
        // Every right must be present, so a partial set is refused.
        object(v, key, std::vector<std::string>(std::begin(access_names), std::end(access_names)));
        for (const char *name : access_names) {
            std::string path = std::string("access.") + name;
            double r = number_at(v[name], path);
            if (r != 0 && r != 1)
                throw UsageError("member '" + path + "': an access right is 0 or 1");
        }
    } else if (key == "labels") {
        // The allowed keys are the texts "1" to "33". Because object compares text, "01" and "34"
        // are both unknown members.
        std::vector<std::string> numbers;
        for (int n = 1; n <= 33; ++n)
            numbers.push_back(std::to_string(n));
        object(v, key, {}, numbers);
        for (const auto &[n, label] : v.items()) {
            std::string path = "labels." + n, text = text_at(label, path);
            // The cast to unsigned char matters where char is signed: the bytes of a UTF-8 letter
            // would be negative there, count as below 0x20 and be refused.
            for (char c : text)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ';' || c == ',')
                    throw UsageError("member '" + path +
                                     "': a label holds no control character, ';' or ','");
            // "mem:stat:def LABEL,N"
            if (13 + text.size() + 1 + n.size() > RK7153_MAX_COMMAND_LENGTH)
                throw UsageError("member '" + path + "': the label makes the line longer than " +
                                 std::to_string(RK7153_MAX_COMMAND_LENGTH) + " characters");
        }
    } else if (key == "memories") {
        // Memory numbers start at 0, unlike labels, and end at memory_count - 1.
        std::vector<std::string> numbers;
        for (int n = 0; n < memory_count; ++n)
            numbers.push_back(std::to_string(n));
        object(v, key, {}, numbers);
        for (const auto &[n, values] : v.items()) {
            std::string path = "memories." + n;
            // The size is settled before values[1] is read, since indexing a const list past its
            // end is undefined.
            if (!values.is_array() || values.size() != 2)
                throw UsageError("member '" + path + "' is not a list of two values");
            Quantity a = quantity_at(values[0], path + ".1", units);
            Quantity b = quantity_at(values[1], path + ".2", units);
            // The units may differ as long as the quantity is the same: 5 V with 200 mV passes, 5
            // V with 1 mA does not.
            if (quantity_of(a.unit) != quantity_of(b.unit))
                throw UsageError("member '" + path + "': its two values need one quantity");
            try {
                check_output_value("the first value", a.value, a.unit, model);
                check_output_value("the second value", b.value, b.unit, model);
            } catch (const UsageError &e) {
                throw UsageError("member '" + path + "': " + e.what());
            }
        }
    }
}

// Returns whatever valid JSON the file holds, with no check of its members; a path of "-" reads
// standard input. Failures to open, read or parse come out as UsageError with the path in the
// message.
json read_snapshot(const std::string &path) {
    std::ifstream file;
    if (path != "-") {
        // Opening a directory for reading can succeed and fail only at the first read, so it is
        // caught by name here. With the error code passed in, a missing path gives false and no
        // exception, and the open below reports it.
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec))
            throw UsageError(path + ": a directory, not a snapshot file");
        file.open(path, std::ios::binary);
        if (!file)
            throw UsageError("cannot read " + path + ": " + std::strerror(errno));
    }
    std::istream &in = path == "-" ? std::cin : file;
    // A snapshot is a few kilobytes; a bound keeps /dev/zero out.
    constexpr size_t max_size = 1 << 20;
    std::string content;
    char buf[4096];
    try {
        // A short last block sets the stream's fail state but still delivers bytes, which the
        // gcount test picks up. A file of 5000 bytes gives 4096, then 904, then 0, which ends the
        // loop.
        while (in.read(buf, sizeof buf) || in.gcount() > 0) {
            content.append(buf, static_cast<size_t>(in.gcount()));
            // The test after each block keeps memory bounded: content never grows past the limit
            // by more than one buffer.
            if (content.size() > max_size)
                throw UsageError(path + ": a snapshot has at most 1 MiB");
        }
    } catch (const UsageError &) {
        throw;
    } catch (const std::exception &e) {
        // The stream's own failures (a device that fails a read) come as exceptions.
        throw UsageError("cannot read " + path + ": " + e.what());
    }
    // Reaching the end of the file sets the fail bit as well, so fail() would reject every good
    // file. Only bad() marks a real read error.
    if (in.bad())
        throw UsageError("cannot read " + path);
    try {
        // An empty file is a parse error too and is reported as not JSON.
        return json::parse(content);
    } catch (const json::parse_error &e) {
        // "[json.exception.parse_error.101] parse error at line 1, ...": the part after the tag.
        std::string what = e.what();
        size_t tag = what.find("] ");
        throw UsageError(path +
                         ": not JSON: " + (tag == std::string::npos ? what : what.substr(tag + 2)));
    }
}

} // namespace tool
