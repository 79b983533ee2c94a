// The exported setter of the driver's settings: a program sets what the
// environment would, without writing the environment another thread reads.
#include <cstring>

#include "core/api.h"
#include "diag/fail_detail.h"
#include "diag/trace_sink.h"
#include "platform/os.h"
#include "rk7153.h"

namespace {

constexpr int REFUSED = -3;
constexpr char TRACE[] = "RK7153_TRACE";
// As long a value as the settings keep for the trace.
constexpr std::size_t TRACE_PATH_SIZE = 1024;

// Switches the trace to what its setting now says: the set value, else the
// environment's. Returns 0, or -1 with the trace's detail.
int follow_trace_setting(void) {
    char path[TRACE_PATH_SIZE];
    return rk7153_trace_open(plat_setting(TRACE, path, sizeof path) ? path : nullptr);
}

// The trace is read at the first call only: a change of its setting switches
// it now, and one whose file cannot be opened is refused, the old one kept.
int set_trace(const char *value) {
    char held[TRACE_PATH_SIZE];
    const bool was_set = plat_setting_held(TRACE, held, sizeof held);
    if (plat_setting_set(TRACE, value) != 0) {
        rk7153_fail_detail(REFUSED, "%s", plat_detail());
        return REFUSED;
    }
    if (follow_trace_setting() == 0)
        return 0;
    rk7153_fail_detail(REFUSED, "%s: %s", TRACE, rk7153_fail_text());
    plat_setting_set(TRACE, was_set ? held : nullptr);
    return REFUSED;
}

int set_setting_body(const char *name, const char *value) {
    if (name != nullptr && std::strcmp(name, TRACE) == 0)
        return set_trace(value);
    if (plat_setting_set(name, value) != 0) {
        rk7153_fail_detail(REFUSED, "%s", plat_detail());
        return REFUSED;
    }
    return 0;
}

} // namespace

int RK7153_CALL rk7153_set_setting(const char *name, const char *value) {
    return rk7153_api_call(__func__, set_setting_body, name, value);
}
