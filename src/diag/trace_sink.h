// Where the trace goes (standard error or a file), and whether it is on.
#pragma once

#include <atomic>
#include <cstddef>

// 0 before the first call, then off or on. Off costs one compare per call.
enum rk7153_trace_state : int { RK7153_TRACE_UNSET = 0, RK7153_TRACE_OFF = 1, RK7153_TRACE_ON = 2 };
extern std::atomic<int> rk7153_trace_mode;

// RK7153_NO_TRACE builds the driver without any trace code path, the
// benchmark's baseline (bench/trace).
inline bool rk7153_tracing() {
#ifdef RK7153_NO_TRACE
    return false;
#else
    return rk7153_trace_mode.load(std::memory_order_relaxed) == RK7153_TRACE_ON;
#endif
}

// Switches the trace: nullptr or "" off, "stderr" (any case, blanks around
// it ignored), or a file to append to. Returns 0, or -1 with a failure
// detail when the file cannot be opened (the previous setting stays).
int rk7153_trace_open(const char *path);
// RK7153_TRACE, read at the first call of the process.
void rk7153_trace_from_setting(void);
// Writes whole lines without waiting: what the sink cannot take at once is
// lost and counted, and the next line that goes out says how many; a sink
// whose write fails is closed with one line on standard error.
void rk7153_sink_write(const char *bytes, std::size_t count);
void rk7153_sink_reset_for_tests(void);
