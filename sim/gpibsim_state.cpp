/*
 * Holds the one Sim of the process and the steps that change it from the environment or from
 * parsed plan items. sim() sets it up once; apply() then routes an item to the fault map, to
 * fail_call() or to the stale flag. The helpers take no lock themselves: the controls hold
 * Sim::lock around them, and during setup std::call_once keeps other threads waiting.
 */
#include "gpibsim_state.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace gpibsim_detail {

namespace {

const char *const call_names[] = {"ibdev", "ibonl", "ibpad", "ibeos", "ibconfig", "ibwrt", "ibrd"};

void close_trace(Sim &s) {
    // Only a file opened by open_trace() is closed; stderr belongs to the process and must stay
    // open.
    if (s.trace_owned)
        std::fclose(s.trace);
    s.trace = nullptr;
    s.trace_owned = false;
}

} // namespace

// The environment is read once, at the first call of the process.
Sim &sim() {
    static Sim s;
    static std::once_flag once;
    // The setup uses s directly; a call to sim() from inside it would enter the same once_flag
    // again and hang.
    std::call_once(once, [] {
        if (const char *path = std::getenv("GPIBSIM_TRACE"))
            if (open_trace(s, path) != 0)
                std::fprintf(stderr, "gpibsim: GPIBSIM_TRACE: cannot open %s\n", path);
        // The model the tool and rk7153-sim take from the same setting.
        if (const char *model = std::getenv("RK7153_MODEL")) {
            std::string m = model;
            if (m == "1" || m == "60V" || m == "60v")
                s.model = RK7153_MODEL_60V_22MA;
            else if (m == "0" || m == "30V" || m == "30v")
                s.model = RK7153_MODEL_30V_52MA;
        }
        if (const char *plan = std::getenv("GPIBSIM_FAULTS")) {
            std::vector<GpibPlanItem> items;
            std::string bad;
            if (!parse_gpib_plan(plan, items, bad))
                std::fprintf(stderr, "gpibsim: GPIBSIM_FAULTS: cannot read '%s'; no fault set\n",
                             bad.c_str());
            // After a failed parse the list is empty, so this loop then does nothing.
            for (const GpibPlanItem &item : items)
                apply(s, item);
        }
    });
    return s;
}

// A match replaces the earlier setting for that call. Negative values are folded: skip -2 and
// count -7 are stored as 0 and -1.
void fail_call(Sim &s, const char *call, int skip, int count) {
    for (const char *name : call_names)
        if (std::strcmp(name, call) == 0)
            s.failures[name] = Failure{skip > 0 ? skip : 0, count < 0 ? -1 : count};
}

void apply(Sim &s, const GpibPlanItem &item) {
    switch (item.kind) {
    case GpibPlanItem::instrument_fault:
        s.faults[item.address] = Fault{item.fault, item.count < 0 ? -1 : item.count};
        break;
    case GpibPlanItem::call_failure:
        fail_call(s, item.call.c_str(), item.skip, item.count);
        break;
    case GpibPlanItem::stale_iberr:
        s.stale_iberr = true;
        break;
    }
}

int open_trace(Sim &s, const char *path) {
    if (!path || !*path) {
        close_trace(s);
        return 0;
    }
    if (std::strcmp(path, "stderr") == 0) {
        close_trace(s);
        s.trace = stderr;
        return 0;
    }
    // The new file is opened before the old trace is closed, so a failure leaves the current trace
    // running.
    std::FILE *f = std::fopen(path, "a");
    if (!f)
        return -1;
    close_trace(s);
    s.trace = f;
    s.trace_owned = true;
    return 0;
}

} // namespace gpibsim_detail
