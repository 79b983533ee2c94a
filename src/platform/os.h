// Operating-system services of the diagnostics: thread id, clocks, the
// system's error texts, the trace sink, settings, and the detail of the
// platform's last failure.
#pragma once

#include <cstddef>

#include "platform/text.h"

// The OS thread id (gettid(), GetCurrentThreadId()).
unsigned long plat_thread_id(void);
// The wall clock since 1970 (UTC): seconds and the microseconds within the
// second; and the local time of day of a time in microseconds.
struct PlatWall {
    long long second;
    long microsecond;
};
PlatWall plat_wall(void);
struct PlatClock {
    int hour, minute, second;
    long microsecond;
};
PlatClock plat_local_clock_at(long long wall_us);
// A monotonic clock in nanoseconds, for durations.
long long plat_monotonic_ns(void);

// The system's last error number (errno, GetLastError()) and its text.
int plat_system_error(void);
void plat_system_error_text(int error, char *out, std::size_t size);

// The driver's settings (settings.cpp), each read at its use: the value a
// caller set (plat_setting_set), else the environment's. Called under the
// front door's lock, as every call of the driver is.
//
// The value of a setting into out; false when unset, empty or too long.
bool plat_setting(const char *name, char *out, std::size_t size);
// The length of a setting's value; 0 when unset or empty.
std::size_t plat_setting_length(const char *name);
// Sets a setting of the driver (RK7153_COM1 to RK7153_COM4,
// RK7153_SERIAL_TIMEOUT, RK7153_GPIB_TIMEOUT, RK7153_GPIB_LIBRARY,
// RK7153_GPIB_ADAPTER, RK7153_TRACE) for every later read; nullptr returns it to the
// environment's value. Returns 0, or one of the codes below with the detail
// naming the setting, nothing changed.
constexpr int PLAT_SETTING_UNKNOWN = -1;
constexpr int PLAT_SETTING_BAD_VALUE = -2;
int plat_setting_set(const char *name, const char *value);
// The value a caller set into out; false when none is set (or it does not fit).
bool plat_setting_held(const char *name, char *out, std::size_t size);
// Every setting back to the environment's (tests only).
void plat_settings_reset_for_tests(void);
// A time-out's text in seconds, blanks around it ignored: false when it is
// not a positive finite number.
bool plat_parse_seconds(const char *text, double *seconds);
// The environment's value of name (os_posix.cpp, os_win32.cpp): as
// plat_setting, and its length.
bool plat_environment(const char *name, char *out, std::size_t size);
std::size_t plat_environment_length(const char *name);

// The trace sink: standard error, or a file opened for appending. A handle
// of PLAT_SINK_NONE is no sink. plat_sink_open returns 0 or the system's
// error number.
using PlatSink = long long;
constexpr PlatSink PLAT_SINK_NONE = -1;
PlatSink plat_sink_stderr(void);
int plat_sink_open(const char *path, PlatSink *sink);
void plat_sink_close(PlatSink sink);
// Writes without waiting: *written tells how much the sink took. Returns 0
// when it took all, PLAT_SINK_BUSY when it would have blocked, or the
// system's error number when the write failed.
constexpr int PLAT_SINK_BUSY = -1;
int plat_sink_write(PlatSink sink, const char *bytes, std::size_t count, std::size_t *written);

// The detail of the last platform failure (a device path
// and the system's reason, a loader's message), "" after plat_clear_detail.
// The platform sets it; the core reads it when it reports a failure.
void plat_clear_detail(void);
void plat_set_detail(const char *format, ...) PLAT_PRINTF(1, 2);
const char *plat_detail(void);
