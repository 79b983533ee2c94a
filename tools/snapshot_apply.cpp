// apply: a checked snapshot's members as steps, written in an order the
// instrument takes, each checked against the error queue as any change is.
#include <algorithm>
#include <iterator>

#include "audit.h"
#include "output.h"

#include "progress.h"
#include "rk7153.h"
#include "shows.h"
#include "snapshot.h"

namespace tool {

using nlohmann::json;

namespace {

using Steps = std::vector<Step>;

// Expects a value that check_member passed: an object with a number and a unit word. Like the
// other conversions here it runs while planning, so a step holds finished numbers and needs no
// JSON later.
Quantity quantity(const json &v) {
    return {v["value"].get<double>(), lookup(units, v["unit"].get<std::string>(), "unit")};
}

int word(const json &v, Words words) {
    return lookup(words, v.get<std::string>(), "");
}

void plan_tc(const json &j, int, Steps &steps) {
    const json &t = j["tc"];
    int type = word(t["type"], tc_types), scale = word(t["scale"], scales),
        unit = word(t["unit"], temperature_units);
    // The lambda copies the three integers, since it runs long after this function has returned.
    // The driver takes the unit first, unlike the order of the words above.
    steps.push_back({"tc", "rk7153_SetConfigTc",
                     [=](Session &s) { CHECKED(rk7153_SetConfigTc, s.handle, unit, type, scale); },
                     show_tc, true});
}

void plan_limit(const json &j, int, Steps &steps) {
    // Whole numbers, as checked. Read as int: with two double-to-int
    // conversions here, GCC 12's SLP vectorizer at -O2 loads both doubles in
    // one move placed after the step's zeroing, which shares the second one's
    // stack slot, and sends a current limit of 0 (gone with
    // -fno-tree-slp-vectorize).
    int v = j["limit"]["voltage"]["value"].get<int>();
    int c = j["limit"]["current"]["value"].get<int>();
    steps.push_back({"limit", "rk7153_SetConfigOutputLimitV",
                     [=](Session &s) {
                         // Two calls, so the voltage limit may already be in force when the
                         // current limit is refused; the step is therefore marked as several.
                         // verify and the audit name the first call for both, while a failing
                         // status carries the name of its own call.
                         CHECKED_MODEL(s, rk7153_SetConfigOutputLimitV, s.handle, v, s.model);
                         CHECKED_MODEL(s, rk7153_SetConfigOutputLimitC, s.handle, c, s.model);
                     },
                     show_limit, true});
}

// Used by plan_output and plan_range alike, so one file can yield two steps named "range".
Step range_step(int range) {
    return {
        "range", "rk7153_SetConfigRangeMode",
        [=](Session &s) { CHECKED_MODEL(s, rk7153_SetConfigRangeMode, s.handle, range, s.model); },
        show_range};
}

void plan_output(const json &j, int model, Steps &steps) {
    // Without a range in the file this stays -1 and no range step is added before the output.
    int range = j.contains("range") ? range_word(j["range"].get<std::string>(), model) : -1;
    // Auto first, so the present range cannot refuse the new value.
    if (range >= 0 && range != RK7153_RANGE_AUTO)
        steps.push_back(range_step(RK7153_RANGE_AUTO));
    Quantity q = quantity(j["output"]);
    steps.push_back({"output", "rk7153_SetConfigOutputStatus",
                     [=](Session &s) {
                         CHECKED_MODEL(s, rk7153_SetConfigOutputStatus, s.handle, q.unit, q.value,
                                       s.model);
                     },
                     show_output});
}

void plan_range(const json &j, int model, Steps &steps) {
    steps.push_back(range_step(range_word(j["range"].get<std::string>(), model)));
}

void plan_sense(const json &j, int, Steps &steps) {
    int v = word(j["sense"], senses);
    steps.push_back({"sense", "rk7153_SetConfigSense",
                     [=](Session &s) { CHECKED(rk7153_SetConfigSense, s.handle, v); }, show_sense});
}

void plan_divider(const json &j, int, Steps &steps) {
    double factor = j["divider"]["factor"].get<double>();
    int state = word(j["divider"]["state"], switches);
    steps.push_back({"divider", "rk7153_SetConfigVoltageDiv",
                     [=](Session &s) {
                         // The factor goes out before the state, so a divider being switched on
                         // does not start with the old factor.
                         CHECKED(rk7153_SetConfigVoltageDiv, s.handle, factor);
                         CHECKED(rk7153_SetConfigVoltageDivState, s.handle, state);
                     },
                     show_divider, true});
}

void plan_delta(const json &j, int, Steps &steps) {
    // Follows the order of delta_quantities, not the file's. Each quantity present is a step of
    // its own, so a failure names just that one, and an absent quantity is left as the instrument
    // has it. The index is captured by value because the loop is over when the read-back runs.
    for (int q = 0; q < 3; ++q) {
        std::string name = name_of(delta_quantities, q);
        if (!j["delta"].contains(name))
            continue;
        Quantity d = quantity(j["delta"][name]);
        steps.push_back({"delta " + name, "rk7153_SetConfigDeltaValue",
                         [=](Session &s) {
                             CHECKED_MODEL(s, rk7153_SetConfigDeltaValue, s.handle, d.unit, d.value,
                                           s.model);
                         },
                         [q](Session &t) { show_delta(t, q); }});
    }
}

void plan_rj(const json &j, int, Steps &steps) {
    Quantity manual = quantity(j["rj"]["manual"]);
    int mode = word(j["rj"]["mode"], rj_modes);
    steps.push_back({"rj", "rk7153_SetRjTempValueMan",
                     [=](Session &s) {
                         // The manual value is written before the mode, so a change to manual mode
                         // finds the new value in place.
                         CHECKED(rk7153_SetRjTempValueMan, s.handle, manual.unit, manual.value);
                         CHECKED(rk7153_SetConfigRjType, s.handle, mode);
                     },
                     show_rj, true});
}

void plan_pt100(const json &j, int, Steps &steps) {
    // Capturing an array by value copies all five elements into the step, so nothing refers to
    // this function's stack.
    double c[5];
    for (int i = 0; i < 5; ++i)
        c[i] = j["pt100"][coefficient_names[i]].get<double>();
    steps.push_back({"pt100", "rk7153_SetConfigCoefficient",
                     [=](Session &s) {
                         CHECKED(rk7153_SetConfigCoefficient, s.handle, c[0], c[1], c[2], c[3],
                                 c[4]);
                     },
                     show_pt100});
}

void plan_sweep(const json &j, int, Steps &steps) {
    // The file's form is turned into a Sweep here; the step keeps its own copy for write_sweep.
    Sweep w = sweep_at(j["sweep"]);
    steps.push_back({"sweep", "rk7153_SetConfigRamp1", [=](Session &s) { write_sweep(s, w); },
                     show_sweep, true});
}

void plan_list(const json &j, int, Steps &steps) {
    // The step owns this copy of the points, which must outlive the JSON they came from.
    PointList list = list_at(j["list"]);
    steps.push_back({"list", "rk7153_SetConfigRamp2",
                     [=](Session &s) { write_list(s, list, nullptr); }, show_list});
}

void plan_mode(const json &j, int, Steps &steps) {
    int m = word(j["mode"], modes);
    steps.push_back({"mode", "rk7153_SetConfigOutputMode",
                     [=](Session &s) { CHECKED(rk7153_SetConfigOutputMode, s.handle, m); },
                     show_mode});
}

void plan_contrast(const json &j, int, Steps &steps) {
    double c = j["contrast"].get<double>();
    steps.push_back({"contrast", "rk7153_SetConfigDisplayContrast",
                     [=](Session &s) { CHECKED(rk7153_SetConfigDisplayContrast, s.handle, c); },
                     show_contrast});
}

void plan_memories(const json &j, int, Steps &steps) {
    // Counting gives numeric order; walking the JSON object would go by text, with "10" before
    // "2". A number absent from the file gets no step, so that memory keeps its contents.
    for (int n = 0; n < memory_count; ++n) {
        std::string key = std::to_string(n);
        if (!j["memories"].contains(key))
            continue;
        Quantity a = quantity(j["memories"][key][0]), b = quantity(j["memories"][key][1]);
        steps.push_back({"memory " + key, "rk7153_SetStoreIdOutputValue",
                         [=](Session &s) {
                             CHECKED_MODEL(s, rk7153_SetStoreIdOutputValue, s.handle, n, a.unit,
                                           a.value, b.unit, b.value, s.model);
                         },
                         [n](Session &t) { show_memory_values(t, n); }});
    }
}

void plan_labels(const json &j, int, Steps &steps) {
    for (int n = 1; n <= 33; ++n) {
        std::string key = std::to_string(n);
        if (!j["labels"].contains(key))
            continue;
        // The string itself is captured and c_str() is taken only when the step runs, so the
        // pointer is valid during the call.
        std::string label = j["labels"][key].get<std::string>();
        steps.push_back(
            {"label " + key, "rk7153_SetMemoryLabel",
             [=](Session &s) { CHECKED(rk7153_SetMemoryLabel, s.handle, n, label.c_str()); },
             [n](Session &t) { show_label(t, n); }});
    }
}

void plan_access(const json &j, int, Steps &steps) {
    // access_names is in the library's argument order, so r[0] to r[19] line up with the twenty
    // parameters below. A change to the order or length of that table has to be matched in the
    // call. The numbers are read as double and cut to int, so 1 and 1.0 give the same right.
    std::vector<int> r;
    for (const char *name : access_names)
        r.push_back(static_cast<int>(j["access"][name].get<double>()));
    steps.push_back({"access", "rk7153_SetConfigDeviceAccess",
                     [=](Session &s) {
                         CHECKED(rk7153_SetConfigDeviceAccess, s.handle, r[0], r[1], r[2], r[3],
                                 r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12], r[13],
                                 r[14], r[15], r[16], r[17], r[18], r[19]);
                     },
                     show_access, true});
}

void plan_lock(const json &j, int, Steps &steps) {
    int v = word(j["lock"], switches);
    steps.push_back({"lock", "rk7153_SetLockSystemKeyboard",
                     [=](Session &s) { CHECKED(rk7153_SetLockSystemKeyboard, s.handle, v); },
                     show_lock});
}

// The members a snapshot sets, in the order they are written.
struct Member {
    const char *key;
    // Appends the member's steps, possibly none or several. The model matters only to plan_output
    // and plan_range, which need it to turn a range word into a number.
    void (*plan)(const json &j, int model, Steps &steps);
};

// The table's order is the writing order, whatever the order in the file. Output has to stay
// before range: plan_output may switch the range to auto, and the range step after it sets the
// file's own range again. A new member needs an entry here, or plan rejects it as unknown.
const Member members[] = {
    {"tc", plan_tc},
    {"limit", plan_limit},
    {"output", plan_output},
    {"range", plan_range},
    {"sense", plan_sense},
    {"divider", plan_divider},
    {"delta", plan_delta},
    {"rj", plan_rj},
    {"pt100", plan_pt100},
    {"sweep", plan_sweep},
    {"list", plan_list},
    {"mode", plan_mode},
    {"contrast", plan_contrast},
    {"memories", plan_memories},
    {"labels", plan_labels},
    {"access", plan_access},
    {"lock", plan_lock},
};

// Members a snapshot holds that only report.
const char *const read_only[] = {"time", "identification", "status", "errors", "cleared"};

// Compares the text, since key is a std::string.
bool settable(const std::string &key) {
    return std::any_of(std::begin(members), std::end(members),
                       [&](const Member &m) { return key == m.key; });
}

} // namespace

// Works in two passes: the first checks the members in the file's order, the second builds steps
// in the table's order. A file with a good "tc" and one unknown member thus throws before any step
// exists. The plan functions index the JSON without testing it again, so the checks must come
// first. The steps later send s.model, so the model given here has to be the session's for both to
// use the same bounds.
std::vector<Step> plan(const json &j, int model) {
    if (!j.is_object())
        throw UsageError("a snapshot is a JSON object");
    for (const auto &[key, value] : j.items()) {
        // Report-only members are passed over unchecked and yield no step, so a snapshot can be
        // applied as it was saved.
        if (std::find(std::begin(read_only), std::end(read_only), key) != std::end(read_only))
            continue;
        if (!settable(key))
            throw UsageError("unknown member '" + key + "'");
        check_member(key, value, model);
    }
    Steps steps;
    for (const Member &m : members)
        if (j.contains(m.key))
            m.plan(j, model, steps);
    return steps;
}

int apply_steps(Session &s, const std::vector<Step> &steps) {
    // Each step's check reads the queue empty; what it held before the first
    // is no refusal of the file.
    audit_ready();
    read_earlier_errors(s);
    if (s.json && !s.earlier.empty())
        put_entries(s.out, "earlier_errors", s.earlier);
    Progress progress(s, "apply", static_cast<int>(steps.size()));
    // The items written so far, in order and each once, for the message of a later failure.
    std::vector<std::string> done;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step &step = steps[i];
        progress.step(step.item);
        std::string asked = "{\"apply\":" + json_string(step.item) + "}";
        try {
            // A failing status throws from the set call and a refusal throws from verify. Both are
            // DriverErrors and end in the handler below, which records the failed change too.
            // Interrupted is not one and leaves the loop directly.
            step.set(s);
            verify(s, step.call);
            audit_change(s, step.call, asked, step.show, nullptr);
        } catch (DriverError &e) {
            audit_change(s, step.call, asked, step.show, &e);
            // With tc and limit done the text becomes "written before it: tc, limit".
            std::string written;
            for (const std::string &d : done)
                written += (written.empty() ? "" : ", ") + d;
            written =
                written.empty() ? "nothing was written before it" : "written before it: " + written;
            // The last step has nothing after it, so the remark is left out there.
            if (i + 1 < steps.size())
                written += "; the settings after it were not sent";
            // A refusal of the first setting, whole, leaves the instrument as it was.
            if (!done.empty() || step.several)
                name_what_was_written(e, s, written, step.item, step.show);
            // An item the step set itself is kept behind the step's name, so the message tells
            // both the setting and the part of it.
            e.item = e.item.empty() ? step.item : step.item + " " + e.item;
            // Rethrows the caught object itself, so the caller sees the changes made to e through
            // the reference.
            throw;
        }
        // The range can be written twice, to auto and then to its final value, but is listed once.
        if (std::find(done.begin(), done.end(), step.item) == done.end())
            done.push_back(step.item);
    }
    // Counts steps, not members: a file with only an output and a fixed range reports 3.
    s.out.integer("applied", static_cast<long>(steps.size()));
    return 0;
}

} // namespace tool
