// snapshot and apply: every setting the driver reads, and back again.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "cli.h"
#include "os.h"
#include "rk7153.h"
#include "shows.h"

namespace tool {

namespace {

using nlohmann::json;

// The order named here is the order of the blocks in plan(); change both together.
const char apply_footer[] =
    "FILE is a JSON snapshot (rk7153 --json snapshot). Its settings are written in an order "
    "the instrument takes (thermocouple, limits, output and range, sense, divider, delta, "
    "reference junction, sweep, mode, contrast, labels, access rights, keyboard lock), each "
    "checked against the error queue as any change is; a member that is missing is left as "
    "it is. identification, time, status and errors are read-only and skipped.";

// The result is 20 characters long, so it fits the buffer with its terminator. The Z is literal
// text and is true only because utc_time fills tm in UTC.
std::string utc_now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    utc_time(t, tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// Puts what a show function prints into an object of its own. This keeps equal names apart: the
// output mode is "mode" at the top level, the reference junction's is "mode" inside "rj".
void section(Session &s, const char *key, const Show &show) {
    s.out.open(key);
    show(s);
    s.out.close();
}

// Writes the format that plan() reads. A member added at the top level must also go into `known`,
// or apply refuses the file; to be restored it needs a block in plan() as well. The order here
// does not matter to apply, which looks members up by name.
void snapshot(Session &s) {
    s.out.word("time", utc_now());
    show_identity(s);
    show_output(s);
    show_mode(s);
    show_range(s);
    section(s, "limit", show_limit);
    show_sense(s);
    section(s, "delta", [](Session &t) { show_delta(t, -1); });
    section(s, "divider", show_divider);
    section(s, "tc", show_tc);
    section(s, "rj", show_rj);
    section(s, "sweep", show_sweep);
    show_contrast(s);
    show_lock(s);
    section(s, "access", show_access);
    section(s, "labels", [](Session &t) {
        // The same range, 1 to 33, is walked when plan() reads the labels back.
        for (int n = 1; n <= 33; ++n)
            show_label(t, n);
    });
    section(s, "status", show_status);
    show_errors(s);
}

// The members of a snapshot, checked before anything is sent.
const char *const known[] = {"time",     "identification", "output",  "mode",   "range",  "limit",
                             "sense",    "delta",          "divider", "tc",     "rj",     "sweep",
                             "contrast", "lock",           "access",  "labels", "status", "errors"};

// A value that is not an object is reported like an absent member, as a UsageError, so the JSON
// library's own exception is not raised by at(). The returned reference points into j and is valid
// only as long as j is.
const json &member(const json &j, const char *key) {
    if (!j.is_object() || !j.contains(key))
        throw UsageError(std::string("'") + key + "' is missing");
    return j.at(key);
}

double number(const json &j, const char *key) {
    const json &v = member(j, key);
    if (!v.is_number())
        throw UsageError(std::string("'") + key + "' is not a number");
    return v.get<double>();
}

// The type is tested first because get() would throw the library's exception, which the handler in
// apply does not catch and so could not give the file name.
std::string text(const json &j, const char *key) {
    const json &v = member(j, key);
    if (!v.is_string())
        throw UsageError(std::string("'") + key + "' is not a string");
    return v.get<std::string>();
}

// Reads an object such as {"value": 5, "unit": "V"}. `allowed` restricts the unit, so a
// temperature must come with a temperature unit.
Quantity quantity(const json &j, const char *key, Words allowed) {
    const json &v = member(j, key);
    return {number(v, "value"), lookup(allowed, text(v, "unit"), "unit")};
}

// JSON numbers arrive as doubles: 3.0 gives 3, while 3.5 is refused. The bound of 1e6 comes before
// the cast because converting a double that does not fit an int is undefined behaviour.
int whole(double v, const char *what) {
    if (v != std::floor(v) || std::fabs(v) > 1e6)
        throw UsageError(std::string(what) + " is not a whole number");
    return static_cast<int>(v);
}

// One setting of the file: its calls, checked as a change is.
struct Step {
    // The snapshot member the step comes from; apply copies it into a DriverError so that the
    // message can tell which setting failed.
    std::string item;
    // Passed to verify after the step has run. A step that makes two driver calls carries the name
    // of the first.
    const char *call;
    // Must own copies of its values, since the JSON document is gone by the time it runs.
    Action set;
};

// Turns the whole snapshot into steps without touching the instrument, so a bad value in the last
// member is found before the first setting is sent. The order of the blocks is the order of
// writing. A missing member adds no step, but one that is present must be complete, except that
// "delta" and "labels" may hold only some of their entries.
std::vector<Step> plan(const json &j, int model) {
    if (!j.is_object())
        throw UsageError("a snapshot is a JSON object");
    // A misspelt member such as "limits" would otherwise be skipped without a word. The read-only
    // members pass this test and simply have no block below.
    for (const auto &[key, value] : j.items()) {
        bool ok = false;
        for (const char *k : known)
            ok = ok || key == k;
        if (!ok)
            throw UsageError("unknown member '" + key + "'");
    }
    std::vector<Step> steps;
    auto add = [&](const char *key, const char *call, Action set) {
        steps.push_back({key, call, std::move(set)});
    };
    if (j.contains("tc")) {
        const json &t = j["tc"];
        int type = lookup(tc_types, text(t, "type"), "thermocouple type");
        int scale = lookup(scales, text(t, "scale"), "temperature scale");
        int unit = lookup(temperature_units, text(t, "unit"), "temperature unit");
        add("tc", "rk7153_SetConfigTc", [=](Session &s) {
            check(rk7153_SetConfigTc(s.handle, unit, type, scale), "rk7153_SetConfigTc");
        });
    }
    // Both limits are required. They are sent in one step, so the error queue is read once, after
    // the second.
    if (j.contains("limit")) {
        int v = whole(quantity(j["limit"], "voltage", units).value, "the voltage limit");
        int c = whole(quantity(j["limit"], "current", units).value, "the current limit");
        add("limit", "rk7153_SetConfigOutputLimitV", [=](Session &s) {
            check_model(rk7153_SetConfigOutputLimitV(s.handle, v, s.model),
                        "rk7153_SetConfigOutputLimitV", s);
            check_model(rk7153_SetConfigOutputLimitC(s.handle, c, s.model),
                        "rk7153_SetConfigOutputLimitC", s);
        });
    }
    // -1 means the file names no range, so the range constants must not be negative.
    int range = -1;
    if (j.contains("range")) {
        // "30V" and "60V" both stand for RK7153_RANGE_TOP, whose span depends on the model. A file
        // with "30V" applied to the 60 V model would silently select the wider range, so it is
        // refused.
        std::string r = text(j, "range");
        if (r == "30V" || r == "60V") {
            if (r != (model == RK7153_MODEL_60V_22MA ? "60V" : "30V"))
                throw UsageError("the range " + r + " is not the top range of the " +
                                 (model == RK7153_MODEL_60V_22MA ? "60V" : "30V") + " model");
            range = RK7153_RANGE_TOP;
        } else {
            range = lookup(ranges, r, "range");
        }
    }
    if (j.contains("output")) {
        // With a top range in the file the steps become auto range, output, top range. Without a
        // range in the file the auto step is left out, as no later step would set the range again.
        Quantity q = quantity(j, "output", units);
        // Auto first, so the present range cannot refuse the new value.
        if (range >= 0 && range != RK7153_RANGE_AUTO)
            add("range", "rk7153_SetConfigRangeMode", [](Session &s) {
                check_model(rk7153_SetConfigRangeMode(s.handle, RK7153_RANGE_AUTO, s.model),
                            "rk7153_SetConfigRangeMode", s);
            });
        add("output", "rk7153_SetConfigOutputStatus", [=](Session &s) {
            check_model(rk7153_SetConfigOutputStatus(s.handle, q.unit, q.value, s.model),
                        "rk7153_SetConfigOutputStatus", s);
        });
    }
    // The file's range follows the output value. If the file holds no output, this is the only
    // range step.
    if (range >= 0)
        add("range", "rk7153_SetConfigRangeMode", [=](Session &s) {
            check_model(rk7153_SetConfigRangeMode(s.handle, range, s.model),
                        "rk7153_SetConfigRangeMode", s);
        });
    if (j.contains("sense")) {
        int v = lookup(senses, text(j, "sense"), "sense");
        add("sense", "rk7153_SetConfigSense", [=](Session &s) {
            check(rk7153_SetConfigSense(s.handle, v), "rk7153_SetConfigSense");
        });
    }
    if (j.contains("divider")) {
        double factor = number(j["divider"], "factor");
        int state = lookup(switches, text(j["divider"], "state"), "divider state");
        // The factor is written before the state, so a divider being switched on already has its
        // new factor.
        add("divider", "rk7153_SetConfigVoltageDiv", [=](Session &s) {
            check(rk7153_SetConfigVoltageDiv(s.handle, factor), "rk7153_SetConfigVoltageDiv");
            check(rk7153_SetConfigVoltageDivState(s.handle, state),
                  "rk7153_SetConfigVoltageDivState");
        });
    }
    if (j.contains("delta")) {
        // Each quantity present gets its own step and so its own check; one that is absent keeps
        // its value in the instrument.
        for (int q = 0; q < 3; ++q) {
            std::string name = name_of(delta_quantities, q);
            if (!j["delta"].contains(name))
                continue;
            Quantity d = quantity(j["delta"], name.c_str(), units);
            add("delta", "rk7153_SetConfigDeltaValue", [=](Session &s) {
                check_model(rk7153_SetConfigDeltaValue(s.handle, d.unit, d.value, s.model),
                            "rk7153_SetConfigDeltaValue", s);
            });
        }
    }
    if (j.contains("rj")) {
        const json &r = j["rj"];
        Quantity manual = quantity(r, "manual", temperature_units);
        int mode = lookup(rj_modes, text(r, "mode"), "reference junction mode");
        // The manual temperature is set before the mode, so a change to manual does not start from
        // the old temperature.
        add("rj", "rk7153_SetRjTempValueMan", [=](Session &s) {
            check(rk7153_SetRjTempValueMan(s.handle, manual.unit, manual.value),
                  "rk7153_SetRjTempValueMan");
            check(rk7153_SetConfigRjType(s.handle, mode), "rk7153_SetConfigRjType");
        });
    }
    if (j.contains("sweep")) {
        const json &w = j["sweep"];
        int wave = lookup(waves, text(w, "waveform"), "waveform");
        int count = whole(number(w, "count"), "the sweep count");
        // The number is turned back into text so that parse_dwell does the split into hours,
        // minutes and seconds that the driver call wants.
        Dwell d = parse_dwell(fixed6(number(w, "dwell")));
        Quantity start = quantity(w, "start", units), stop = quantity(w, "stop", units),
                 step = quantity(w, "step", units);
        // The driver takes one unit for all three values. Without this test a start of 500 mV and
        // a stop of 2 V would be sent as 500 and 2, both in mV.
        if (stop.unit != start.unit || step.unit != start.unit)
            throw UsageError("the sweep's start, stop and step need one unit");
        add("sweep", "rk7153_SetConfigRamp1", [=](Session &s) {
            // The driver wants step, start, stop, not the order in which they are read above; all
            // three are doubles, so the compiler would not notice a swap.
            check_model(rk7153_SetConfigRamp1(s.handle, wave, count, d.hours, d.minutes, d.seconds,
                                              start.unit, step.value, start.value, stop.value,
                                              s.model),
                        "rk7153_SetConfigRamp1", s);
        });
    }
    if (j.contains("mode")) {
        int m = lookup(modes, text(j, "mode"), "mode");
        add("mode", "rk7153_SetConfigOutputMode", [=](Session &s) {
            check(rk7153_SetConfigOutputMode(s.handle, m), "rk7153_SetConfigOutputMode");
        });
    }
    if (j.contains("contrast")) {
        double c = number(j, "contrast");
        add("contrast", "rk7153_SetConfigDisplayContrast", [=](Session &s) {
            check(rk7153_SetConfigDisplayContrast(s.handle, c), "rk7153_SetConfigDisplayContrast");
        });
    }
    if (j.contains("labels")) {
        // One step for each label, so a refusal is found right after the label that caused it.
        for (int n = 1; n <= 33; ++n) {
            std::string key = std::to_string(n);
            if (!j["labels"].contains(key))
                continue;
            std::string label = text(j["labels"], key.c_str());
            add("labels", "rk7153_SetMemoryLabel", [=](Session &s) {
                check(rk7153_SetMemoryLabel(s.handle, n, label.c_str()), "rk7153_SetMemoryLabel");
            });
        }
    }
    if (j.contains("access")) {
        // All twenty names are required: the driver writes them in one call, and there is no
        // Session here from which to fill in missing ones, as the access command does.
        std::vector<int> r;
        for (const char *name : access_names)
            r.push_back(whole(number(j["access"], name), name));
        add("access", "rk7153_SetConfigDeviceAccess", [=](Session &s) {
            check(rk7153_SetConfigDeviceAccess(s.handle, r[0], r[1], r[2], r[3], r[4], r[5], r[6],
                                               r[7], r[8], r[9], r[10], r[11], r[12], r[13], r[14],
                                               r[15], r[16], r[17], r[18], r[19]),
                  "rk7153_SetConfigDeviceAccess");
        });
    }
    if (j.contains("lock")) {
        int v = lookup(switches, text(j, "lock"), "lock");
        add("lock", "rk7153_SetLockSystemKeyboard", [=](Session &s) {
            check(rk7153_SetLockSystemKeyboard(s.handle, v), "rk7153_SetLockSystemKeyboard");
        });
    }
    return steps;
}

// Reads the file, or standard input for "-", and parses it. Failures come out as UsageError.
json read_snapshot(const std::string &path) {
    std::ifstream file;
    if (path != "-") {
        // Binary mode keeps Windows from translating line ends or stopping at a Ctrl-Z byte.
        file.open(path, std::ios::binary);
        if (!file)
            throw UsageError("cannot read " + path + ": " + std::strerror(errno));
    }
    std::istream &in = path == "-" ? std::cin : file;
    // A snapshot is a few kilobytes; a bound keeps /dev/zero out.
    constexpr size_t max_size = 1 << 20;
    std::string content;
    char buf[4096];
    // The last, short block makes read() fail although bytes arrived, so gcount() is tested too,
    // or the tail would be lost. A file of 5000 bytes gives 4096, then a failed read with 904,
    // then 0, which ends the loop.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        content.append(buf, static_cast<size_t>(in.gcount()));
        if (content.size() > max_size)
            throw UsageError(path + ": a snapshot has at most 1 MiB");
    }
    // The last argument turns exceptions off, so malformed or empty input yields a discarded
    // value, tested next.
    json j = json::parse(content, nullptr, false);
    if (j.is_discarded())
        throw UsageError(path + ": not JSON");
    return j;
}

} // namespace

void snapshot_commands(Cli &cli) {
    command(cli, "snapshot",
            "Print every setting the driver can read, with the time: for calibration records "
            "and for restoring a bench (apply).")
        ->callback([&cli] { cli.action = getter(snapshot, false); });

    CLI::App *apply = command(cli, "apply", "Set what a JSON snapshot holds.");
    apply->footer(apply_footer);
    std::string &file = cli.texts.emplace_back();
    apply->add_option("FILE", file, "The snapshot; - for standard input")->required();
    apply->callback([&cli, &file] {
        std::vector<Step> steps;
        // There is no Session during parsing, so the model comes from the link options.
        int model = cli.link.model;
        parsing("apply", [&] {
            try {
                steps = plan(read_snapshot(file), model);
            } catch (const UsageError &e) {
                // rfind(file, 0) == 0 tests whether the message already starts with the file name.
                // "a.json: not JSON" stays as it is, while "'type' is missing" becomes "a.json:
                // 'type' is missing". For standard input no name is added.
                throw UsageError(file == "-" || std::string(e.what()).rfind(file, 0) == 0
                                     ? e.what()
                                     : file + ": " + e.what());
            }
        });
        // The steps are copied into the action because the vector is a local of the callback. The
        // first failure ends the run: the steps before it stay in force and those after it are not
        // sent.
        cli.action = [steps](Session &s) {
            for (const Step &step : steps) {
                try {
                    step.set(s);
                    // The check follows each step directly, so a refusal is tied to the setting
                    // that caused it.
                    verify(s, step.call);
                } catch (DriverError &e) {
                    // The exception is caught by reference and rethrown with a bare throw, so the
                    // added item travels on with it.
                    e.item = step.item;
                    throw;
                }
            }
            // This counts steps, not members: a file with only an output and a top range gives 3.
            s.out.integer("applied", static_cast<long>(steps.size()));
            return 0;
        };
    });
}

} // namespace tool
