// snapshot and apply: every setting the driver reads, and back again.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>

#include <nlohmann/json.hpp>

#include "changes.h"
#include "cli.h"
#include "os.h"
#include "progress.h"
#include "rk7153.h"
#include "shows.h"

namespace tool {

namespace {

using nlohmann::json;

const char apply_footer[] =
    "FILE is a JSON snapshot (rk7153 --json snapshot). The whole file is checked first: every "
    "member at every depth, every value against the model's bounds and the driver's ranges; "
    "when any part is bad nothing is sent. Its settings are then written in an order the "
    "instrument takes (thermocouple, limits, output and range, sense, divider, delta, "
    "reference junction, Pt100 coefficients, sweep, point list, mode, contrast, memories, "
    "labels, access rights, keyboard lock), each checked against the error queue as any "
    "change is; a member that is missing is left as it is. When the instrument refuses one, "
    "the failure names what was written before it and what the refused setting reads back "
    "as. identification, time, status, errors and cleared are read-only and skipped.";

const char snapshot_footer[] =
    "The snapshot only reads: the condition registers, not the event registers or the error "
    "queue, which reading empties (--with-events adds them, and says they were cleared). The "
    "point list is read point by point and its selection put back.";

std::string utc_now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    utc_time(t, tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

Show in_section(const char *key, Show show) {
    return [key, show](Session &s) {
        s.out.open(key);
        show(s);
        s.out.close();
    };
}

const char *const coefficient_names[5] = {"c1", "c2", "c3", "c4", "c5"};

void show_pt100(Session &s) {
    double c[5];
    for (double &v : c)
        v = no_double();
    const char *call = "rk7153_GetConfigCoefficient";
    check(rk7153_GetConfigCoefficient(s.handle, &c[0], &c[1], &c[2], &c[3], &c[4]), call);
    need_value(s, written(c[0]) && written(c[1]) && written(c[2]) && written(c[3]) && written(c[4]),
               call, "scal:pt100?");
    for (int i = 0; i < 5; ++i)
        s.out.number(coefficient_names[i], c[i]);
}

// One value memory, as a list of its two values under its number.
void show_memory_values(Session &s, int n) {
    int u1 = no_int, u2 = no_int;
    double v1 = no_double(), v2 = no_double();
    const char *call = "rk7153_GetStoreOutputValue";
    check(rk7153_GetStoreOutputValue(s.handle, n, &u1, &v1, &u2, &v2), call);
    std::string query = "sour:stor? " + std::to_string(n);
    need_value(s, written(v1) && written(v2), call, query.c_str());
    s.out.open_list(std::to_string(n));
    s.out.value("", v1, unit_name(u1));
    s.out.value("", v2, unit_name(u2));
    s.out.close();
}

// The registers reading leaves as they were.
void show_conditions(Session &s) {
    int v = 0, b[4] = {};
    check(rk7153_ReadQuestStatusTempReg(s.handle, &v, &b[0], &b[1], &b[2], &b[3]),
          "rk7153_ReadQuestStatusTempReg");
    s.out.bits("questionable_temperature", "S:Q:T?", v,
               {{"bit0", b[0]}, {"bit1", b[1]}, {"bit2", b[2]}, {"bit3", b[3]}});
    check(rk7153_ReadQuestStatusOutputReg(s.handle, &v, &b[0], &b[1], &b[2]),
          "rk7153_ReadQuestStatusOutputReg");
    s.out.bits("questionable_output", "S:Q:S?", v,
               {{"bit0", b[0]}, {"bit3", b[1]}, {"bit4", b[2]}});
    check(rk7153_ReadOperStatusCondReg(s.handle, &v, &b[0], &b[1]), "rk7153_ReadOperStatusCondReg");
    s.out.bits("operation_condition", "S:O:C?", v, {{"bit0", b[0]}, {"bit8", b[1]}});
}

constexpr int memory_count = 100;

void snapshot(Session &s, bool events, bool memories) {
    struct Part {
        const char *name;
        Show show;
    };
    std::vector<Part> parts = {
        {"time", [](Session &t) { t.out.word("time", utc_now()); }},
        {"identification", show_identity},
        {"output", show_output},
        {"mode", show_mode},
        {"range", show_range},
        {"limit", in_section("limit", show_limit)},
        {"sense", show_sense},
        {"delta", in_section("delta", [](Session &t) { show_delta(t, -1); })},
        {"divider", in_section("divider", show_divider)},
        {"tc", in_section("tc", show_tc)},
        {"rj", in_section("rj", show_rj)},
        {"pt100", in_section("pt100", show_pt100)},
        {"sweep", in_section("sweep", show_sweep)},
        {"list", in_section("list", show_list_points)},
        {"contrast", show_contrast},
        {"lock", show_lock},
        {"access", in_section("access", show_access)},
        {"labels", in_section("labels",
                              [](Session &t) {
                                  for (int n = 1; n <= 33; ++n)
                                      show_label(t, n);
                              })},
        {"status", in_section("status", events ? Show(show_status) : Show(show_conditions))},
    };
    if (events) {
        parts.push_back({"errors", show_errors});
        parts.push_back({"cleared", [](Session &t) {
                             t.out.word("cleared", "the event registers and the error queue, "
                                                   "emptied by reading them");
                         }});
    }
    Progress progress(s, "snapshot",
                      static_cast<int>(parts.size()) + (memories ? memory_count : 0));
    for (const Part &part : parts) {
        progress.step(part.name);
        part.show(s);
    }
    if (!memories)
        return;
    s.out.open("memories");
    for (int n = 0; n < memory_count; ++n) {
        progress.step("memory " + std::to_string(n));
        show_memory_values(s, n);
    }
    s.out.close();
}

// The members of a snapshot; the last ones are read-only.
const char *const settable[] = {"output",   "mode", "range",  "limit",  "sense",   "delta",
                                "divider",  "tc",   "rj",     "pt100",  "sweep",   "list",
                                "contrast", "lock", "access", "labels", "memories"};
const char *const read_only[] = {"time", "identification", "status", "errors", "cleared"};

bool among(const std::string &key, std::span<const char *const> names) {
    for (const char *n : names)
        if (key == n)
            return true;
    return false;
}

std::string joined(const std::string &path, const std::string &key) {
    return path.empty() ? key : path + "." + key;
}

// v is an object holding `required` and perhaps `optional`, and nothing else.
void object(const json &v, const std::string &path, std::vector<std::string> required,
            std::vector<std::string> optional = {}) {
    if (!v.is_object())
        throw UsageError("member '" + path + "' is not an object");
    for (const auto &[key, value] : v.items()) {
        bool known = false;
        for (const auto *names : {&required, &optional})
            for (const std::string &n : *names)
                known = known || key == n;
        if (!known)
            throw UsageError("unknown member '" + joined(path, key) + "'");
    }
    for (const std::string &n : required)
        if (!v.contains(n))
            throw UsageError("member '" + joined(path, n) + "' is missing");
}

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

int word_at(const json &v, const std::string &path, Words words, const char *what) {
    try {
        return lookup(words, text_at(v, path), what);
    } catch (const UsageError &e) {
        throw UsageError("member '" + path + "': " + e.what());
    }
}

Quantity quantity_at(const json &v, const std::string &path, Words allowed) {
    object(v, path, {"value", "unit"});
    return {number_at(v["value"], path + ".value"),
            word_at(v["unit"], path + ".unit", allowed, "unit")};
}

int whole(double v, const std::string &what) {
    if (v != std::floor(v) || std::fabs(v) > 1e6)
        throw UsageError(what + " is not a whole number");
    return static_cast<int>(v);
}

int quantity_of(int unit) {
    return unit <= RK7153_UNIT_V ? 0 : unit <= RK7153_UNIT_MA ? 1 : 2;
}

// The top range's word is the model's own; the other words as elsewhere.
int range_word(const std::string &r, int model) {
    std::string top = model_name(model);
    if (r == "30V" || r == "60V") {
        if (r != top)
            throw UsageError("the range " + r + " is not the top range of the " + top + " model");
        return RK7153_RANGE_TOP;
    }
    return lookup(ranges, r, "range");
}

Dwell dwell_at(const json &v, const std::string &path) {
    try {
        return parse_dwell(fixed6(number_at(v, path)));
    } catch (const UsageError &e) {
        throw UsageError("member '" + path + "': " + e.what());
    }
}

PointList list_at(const json &v) {
    object(v, "list", {"waveform", "count", "points"});
    PointList list{word_at(v["waveform"], "list.waveform", waves, "waveform"),
                   whole(number_at(v["count"], "list.count"), "member 'list.count'"),
                   {}};
    const json &points = v["points"];
    if (!points.is_array())
        throw UsageError("member 'list.points' is not a list");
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

// The text the driver sends for a coefficient (six decimals at least, seven
// significant digits), for the length of its line.
size_t coefficient_length(double c) {
    int decimals = 6;
    if (c != 0)
        decimals = std::max(6, 6 - static_cast<int>(std::floor(std::log10(std::fabs(c)))));
    char text[128];
    int n = std::snprintf(text, sizeof text, "%.*f", std::min(decimals, 30), c);
    if (n < 0 || static_cast<size_t>(n) >= sizeof text)
        return sizeof text;
    size_t keep = static_cast<size_t>(std::strchr(text, '.') - text) + 7;
    size_t length = static_cast<size_t>(n);
    while (length > keep && text[length - 1] == '0')
        --length;
    return length;
}

void check_range(const std::string &path, double v, double low, double high,
                 const std::string &what) {
    if (std::string why = unsendable(v, ""); !why.empty())
        throw UsageError("member '" + path + "': " + why);
    if (v < low || v > high)
        throw UsageError("member '" + path + "': " + json_number(v) + " is outside " +
                         json_number(low) + " to " + json_number(high) + ", " + what);
}

// Every check of a member of a snapshot: its shape at every depth and every
// value against the model's bounds and the driver's ranges.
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
        if (lv.unit != RK7153_UNIT_V)
            throw UsageError("member 'limit.voltage.unit': the voltage limit is in V");
        if (lc.unit != RK7153_UNIT_MA)
            throw UsageError("member 'limit.current.unit': the current limit is in mA");
        whole(lv.value, "member 'limit.voltage.value'");
        whole(lc.value, "member 'limit.current.value'");
        check_range("limit.voltage.value", lv.value, 1, sixty ? 62 : 32,
                    "the voltage limits" + of_model);
        check_range("limit.current.value", lc.value, 1, sixty ? 24 : 55,
                    "the current limits" + of_model);
    } else if (key == "sense") {
        word_at(v, key, senses, "sense");
    } else if (key == "delta") {
        object(v, key, {}, {"voltage", "current", "temperature"});
        // The largest delta, by unit: the 60 V model's, then the other's.
        static const double high[8][2] = {
            {120000000.0, 60000000.0}, {120000.0, 60000.0}, {120.0, 60.0},
            {44000.0, 104000.0},       {44.0, 104.0},       {3000.0, 3000.0},
            {5400.0, 5400.0},          {3000.0, 3000.0}};
        for (int q = 0; q < 3; ++q) {
            std::string name = name_of(delta_quantities, q);
            if (!v.contains(name))
                continue;
            std::string path = "delta." + name;
            Quantity d = quantity_at(v[name], path, units);
            if (quantity_of(d.unit) != q)
                throw UsageError("member '" + path + ".unit': not a unit of " + name);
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
        double low = m.unit == RK7153_UNIT_DEGC ? -50 : m.unit == RK7153_UNIT_DEGF ? -58 : 223.15;
        double top = m.unit == RK7153_UNIT_DEGC ? 150 : m.unit == RK7153_UNIT_DEGF ? 302 : 423.15;
        check_range("rj.manual.value", m.value, low, top,
                    "the manual reference-junction temperatures the driver takes");
        if (v.contains("temperature"))
            quantity_at(v["temperature"], "rj.temperature", temperature_units);
    } else if (key == "pt100") {
        object(v, key, {"c1", "c2", "c3", "c4", "c5"});
        size_t line = 10; // "scal:pt100", each coefficient adds its separator
        for (const char *name : coefficient_names) {
            std::string path = std::string("pt100.") + name;
            double c = number_at(v[name], path);
            if (c != 0 && std::fabs(c) < 1e-24)
                throw UsageError("member '" + path + "': " + json_number(c) +
                                 " is too small to write (below 1e-24 but not 0)");
            line += 1 + coefficient_length(c);
            if (line > RK7153_MAX_COMMAND_LENGTH)
                throw UsageError("member '" + path +
                                 "': the coefficients make the line longer "
                                 "than " +
                                 std::to_string(RK7153_MAX_COMMAND_LENGTH) + " characters");
        }
    } else if (key == "sweep") {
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
        object(v, key, std::vector<std::string>(std::begin(access_names), std::end(access_names)));
        for (const char *name : access_names) {
            std::string path = std::string("access.") + name;
            double r = number_at(v[name], path);
            if (r != 0 && r != 1)
                throw UsageError("member '" + path + "': an access right is 0 or 1");
        }
    } else if (key == "labels") {
        std::vector<std::string> numbers;
        for (int n = 1; n <= 33; ++n)
            numbers.push_back(std::to_string(n));
        object(v, key, {}, numbers);
        for (const auto &[n, label] : v.items()) {
            std::string path = "labels." + n, text = text_at(label, path);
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
        std::vector<std::string> numbers;
        for (int n = 0; n < memory_count; ++n)
            numbers.push_back(std::to_string(n));
        object(v, key, {}, numbers);
        for (const auto &[n, values] : v.items()) {
            std::string path = "memories." + n;
            if (!values.is_array() || values.size() != 2)
                throw UsageError("member '" + path + "' is not a list of two values");
            Quantity a = quantity_at(values[0], path + ".1", units);
            Quantity b = quantity_at(values[1], path + ".2", units);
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

// One setting of the file: its calls, checked as a change is, and what reads it back.
struct Step {
    std::string item;
    const char *call;
    Action set;
    Show show;
    bool several; // sends more than one command, so a refusal may leave part of it
};

Quantity quantity(const json &v) {
    return {v["value"].get<double>(), lookup(units, v["unit"].get<std::string>(), "unit")};
}

int word(const json &v, Words words) {
    return lookup(words, v.get<std::string>(), "");
}

// The steps of a snapshot that check_member passed.
std::vector<Step> plan(const json &j, int model) {
    if (!j.is_object())
        throw UsageError("a snapshot is a JSON object");
    for (const auto &[key, value] : j.items()) {
        if (among(key, read_only))
            continue;
        if (!among(key, settable))
            throw UsageError("unknown member '" + key + "'");
        check_member(key, value, model);
    }
    std::vector<Step> steps;
    auto add = [&](std::string item, const char *call, Action set, Show show,
                   bool several = false) {
        steps.push_back({std::move(item), call, std::move(set), std::move(show), several});
    };
    if (j.contains("tc")) {
        const json &t = j["tc"];
        int type = word(t["type"], tc_types), scale = word(t["scale"], scales),
            unit = word(t["unit"], temperature_units);
        add(
            "tc", "rk7153_SetConfigTc",
            [=](Session &s) {
                check(rk7153_SetConfigTc(s.handle, unit, type, scale), "rk7153_SetConfigTc");
            },
            show_tc, true);
    }
    if (j.contains("limit")) {
        int v = static_cast<int>(j["limit"]["voltage"]["value"].get<double>());
        int c = static_cast<int>(j["limit"]["current"]["value"].get<double>());
        add(
            "limit", "rk7153_SetConfigOutputLimitV",
            [=](Session &s) {
                check_model(rk7153_SetConfigOutputLimitV(s.handle, v, s.model),
                            "rk7153_SetConfigOutputLimitV", s);
                check_model(rk7153_SetConfigOutputLimitC(s.handle, c, s.model),
                            "rk7153_SetConfigOutputLimitC", s);
            },
            show_limit, true);
    }
    int range = j.contains("range") ? range_word(j["range"].get<std::string>(), model) : -1;
    if (j.contains("output")) {
        Quantity q = quantity(j["output"]);
        // Auto first, so the present range cannot refuse the new value.
        if (range >= 0 && range != RK7153_RANGE_AUTO)
            add(
                "range", "rk7153_SetConfigRangeMode",
                [](Session &s) {
                    check_model(rk7153_SetConfigRangeMode(s.handle, RK7153_RANGE_AUTO, s.model),
                                "rk7153_SetConfigRangeMode", s);
                },
                show_range);
        add(
            "output", "rk7153_SetConfigOutputStatus",
            [=](Session &s) {
                check_model(rk7153_SetConfigOutputStatus(s.handle, q.unit, q.value, s.model),
                            "rk7153_SetConfigOutputStatus", s);
            },
            show_output);
    }
    if (range >= 0)
        add(
            "range", "rk7153_SetConfigRangeMode",
            [=](Session &s) {
                check_model(rk7153_SetConfigRangeMode(s.handle, range, s.model),
                            "rk7153_SetConfigRangeMode", s);
            },
            show_range);
    if (j.contains("sense")) {
        int v = word(j["sense"], senses);
        add(
            "sense", "rk7153_SetConfigSense",
            [=](Session &s) { check(rk7153_SetConfigSense(s.handle, v), "rk7153_SetConfigSense"); },
            show_sense);
    }
    if (j.contains("divider")) {
        double factor = j["divider"]["factor"].get<double>();
        int state = word(j["divider"]["state"], switches);
        add(
            "divider", "rk7153_SetConfigVoltageDiv",
            [=](Session &s) {
                check(rk7153_SetConfigVoltageDiv(s.handle, factor), "rk7153_SetConfigVoltageDiv");
                check(rk7153_SetConfigVoltageDivState(s.handle, state),
                      "rk7153_SetConfigVoltageDivState");
            },
            show_divider, true);
    }
    if (j.contains("delta")) {
        for (int q = 0; q < 3; ++q) {
            std::string name = name_of(delta_quantities, q);
            if (!j["delta"].contains(name))
                continue;
            Quantity d = quantity(j["delta"][name]);
            add(
                "delta " + name, "rk7153_SetConfigDeltaValue",
                [=](Session &s) {
                    check_model(rk7153_SetConfigDeltaValue(s.handle, d.unit, d.value, s.model),
                                "rk7153_SetConfigDeltaValue", s);
                },
                [q](Session &t) { show_delta(t, q); });
        }
    }
    if (j.contains("rj")) {
        const json &r = j["rj"];
        Quantity manual = quantity(r["manual"]);
        int mode = word(r["mode"], rj_modes);
        add(
            "rj", "rk7153_SetRjTempValueMan",
            [=](Session &s) {
                check(rk7153_SetRjTempValueMan(s.handle, manual.unit, manual.value),
                      "rk7153_SetRjTempValueMan");
                check(rk7153_SetConfigRjType(s.handle, mode), "rk7153_SetConfigRjType");
            },
            show_rj, true);
    }
    if (j.contains("pt100")) {
        double c[5];
        for (int i = 0; i < 5; ++i)
            c[i] = j["pt100"][coefficient_names[i]].get<double>();
        add(
            "pt100", "rk7153_SetConfigCoefficient",
            [=](Session &s) {
                check(rk7153_SetConfigCoefficient(s.handle, c[0], c[1], c[2], c[3], c[4]),
                      "rk7153_SetConfigCoefficient");
            },
            show_pt100);
    }
    if (j.contains("sweep")) {
        Sweep w = sweep_at(j["sweep"]);
        add(
            "sweep", "rk7153_SetConfigRamp1",
            [=](Session &s) {
                check_model(rk7153_SetConfigRamp1(s.handle, w.waveform, w.count, w.dwell.hours,
                                                  w.dwell.minutes, w.dwell.seconds, w.unit, w.step,
                                                  w.start, w.stop, s.model),
                            "rk7153_SetConfigRamp1", s);
            },
            show_sweep, true);
    }
    if (j.contains("list")) {
        PointList list = list_at(j["list"]);
        add(
            "list", "rk7153_SetConfigRamp2", [=](Session &s) { write_list(s, list, nullptr); },
            show_list);
    }
    if (j.contains("mode")) {
        int m = word(j["mode"], modes);
        add(
            "mode", "rk7153_SetConfigOutputMode",
            [=](Session &s) {
                check(rk7153_SetConfigOutputMode(s.handle, m), "rk7153_SetConfigOutputMode");
            },
            show_mode);
    }
    if (j.contains("contrast")) {
        double c = j["contrast"].get<double>();
        add(
            "contrast", "rk7153_SetConfigDisplayContrast",
            [=](Session &s) {
                check(rk7153_SetConfigDisplayContrast(s.handle, c),
                      "rk7153_SetConfigDisplayContrast");
            },
            show_contrast);
    }
    if (j.contains("memories")) {
        for (int n = 0; n < memory_count; ++n) {
            std::string key = std::to_string(n);
            if (!j["memories"].contains(key))
                continue;
            Quantity a = quantity(j["memories"][key][0]), b = quantity(j["memories"][key][1]);
            add(
                "memory " + key, "rk7153_SetStoreIdOutputValue",
                [=](Session &s) {
                    check_model(rk7153_SetStoreIdOutputValue(s.handle, n, a.unit, a.value, b.unit,
                                                             b.value, s.model),
                                "rk7153_SetStoreIdOutputValue", s);
                },
                [n](Session &t) { show_memory_values(t, n); });
        }
    }
    if (j.contains("labels")) {
        for (int n = 1; n <= 33; ++n) {
            std::string key = std::to_string(n);
            if (!j["labels"].contains(key))
                continue;
            std::string label = j["labels"][key].get<std::string>();
            add(
                "label " + key, "rk7153_SetMemoryLabel",
                [=](Session &s) {
                    check(rk7153_SetMemoryLabel(s.handle, n, label.c_str()),
                          "rk7153_SetMemoryLabel");
                },
                [n](Session &t) { show_label(t, n); });
        }
    }
    if (j.contains("access")) {
        std::vector<int> r;
        for (const char *name : access_names)
            r.push_back(static_cast<int>(j["access"][name].get<double>()));
        add(
            "access", "rk7153_SetConfigDeviceAccess",
            [=](Session &s) {
                check(rk7153_SetConfigDeviceAccess(s.handle, r[0], r[1], r[2], r[3], r[4], r[5],
                                                   r[6], r[7], r[8], r[9], r[10], r[11], r[12],
                                                   r[13], r[14], r[15], r[16], r[17], r[18], r[19]),
                      "rk7153_SetConfigDeviceAccess");
            },
            show_access, true);
    }
    if (j.contains("lock")) {
        int v = word(j["lock"], switches);
        add(
            "lock", "rk7153_SetLockSystemKeyboard",
            [=](Session &s) {
                check(rk7153_SetLockSystemKeyboard(s.handle, v), "rk7153_SetLockSystemKeyboard");
            },
            show_lock);
    }
    return steps;
}

// Writes the steps in order; a failure says what was written before it.
int apply_steps(Session &s, const std::vector<Step> &steps) {
    // Each step's check reads the queue empty; what it held before the first
    // is no refusal of the file.
    read_earlier_errors(s);
    if (s.json && !s.earlier.empty())
        put_entries(s.out, "earlier_errors", s.earlier);
    Progress progress(s, "apply", static_cast<int>(steps.size()));
    std::vector<std::string> done;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step &step = steps[i];
        progress.step(step.item);
        try {
            step.set(s);
            verify(s, step.call);
        } catch (DriverError &e) {
            std::string written;
            for (const std::string &d : done)
                written += (written.empty() ? "" : ", ") + d;
            written =
                written.empty() ? "nothing was written before it" : "written before it: " + written;
            if (i + 1 < steps.size())
                written += "; the settings after it were not sent";
            // A refusal of the first setting, whole, leaves the instrument as it was.
            if (!done.empty() || step.several)
                name_what_was_written(e, s, written, step.item, step.show);
            e.item = e.item.empty() ? step.item : step.item + " " + e.item;
            throw;
        }
        if (std::find(done.begin(), done.end(), step.item) == done.end())
            done.push_back(step.item);
    }
    s.out.integer("applied", static_cast<long>(steps.size()));
    return 0;
}

json read_snapshot(const std::string &path) {
    std::ifstream file;
    if (path != "-") {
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
        while (in.read(buf, sizeof buf) || in.gcount() > 0) {
            content.append(buf, static_cast<size_t>(in.gcount()));
            if (content.size() > max_size)
                throw UsageError(path + ": a snapshot has at most 1 MiB");
        }
    } catch (const UsageError &) {
        throw;
    } catch (const std::exception &e) {
        // The stream's own failures (a device that fails a read) come as exceptions.
        throw UsageError("cannot read " + path + ": " + e.what());
    }
    if (in.bad())
        throw UsageError("cannot read " + path);
    try {
        return json::parse(content);
    } catch (const json::parse_error &e) {
        // "[json.exception.parse_error.101] parse error at line 1, ...": the part after the tag.
        std::string what = e.what();
        size_t tag = what.find("] ");
        throw UsageError(path +
                         ": not JSON: " + (tag == std::string::npos ? what : what.substr(tag + 2)));
    }
}

} // namespace

void snapshot_commands(Cli &cli) {
    CLI::App *snap = command(cli, "snapshot",
                             "Print every setting the driver can read, with the time: for "
                             "calibration records and for restoring a bench (apply).");
    snap->footer(snapshot_footer);
    int &events = cli.ints.emplace_back(0);
    int &memories = cli.ints.emplace_back(0);
    snap->add_flag("--with-events", events,
                   "Also read the event registers and the error queue, which reading clears");
    snap->add_flag("--memories", memories, "Also read the value memories 0-99 (100 queries)");
    snap->callback([&cli, &events, &memories] {
        bool e = events != 0, m = memories != 0;
        cli.action = getter([e, m](Session &s) { snapshot(s, e, m); }, false);
    });

    CLI::App *apply = command(cli, "apply", "Set what a JSON snapshot holds.");
    apply->footer(apply_footer);
    std::string &file = cli.texts.emplace_back();
    apply->add_option("FILE", file, "The snapshot; - for standard input")->required();
    apply->callback([&cli, &file] {
        std::vector<Step> steps;
        int model = cli.link.model;
        if (model < 0)
            return; // the tool ends on the model before it opens the link
        parsing("apply", [&] {
            json j = read_snapshot(file); // its messages name the file
            try {
                steps = plan(j, model);
            } catch (const UsageError &e) {
                throw UsageError(file + ": " + e.what());
            }
        });
        cli.action = [steps](Session &s) { return apply_steps(s, steps); };
    });
}

} // namespace tool
