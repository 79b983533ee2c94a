// Diagnostics: the text of each status code, the calling thread's last
// failure detail, and the communication trace. They observe the exchange
// road; they never change a byte, a code or an output of a call.
#pragma once

#include <atomic>
#include <cstddef>

#include "core/format.h"

// ---- Status texts -------------------------------------------------------

// The constant English text of a status code into text (cut to size - 1).
void rk7153_status_text(int status, char *text, std::size_t size);

// ---- Failure detail -----------------------------------------------------

// Records what went wrong for the status code, in words: the value and its
// range, the device and the system's reason. The exported call that returns
// code reports it as "function: detail (code)" through rk7153_last_error.
void rk7153_fail_detail(int code, const char *format, ...) RK7153_PRINTF(2, 3);
// A value outside low..high (integer or real) for the check's code.
void rk7153_fail_range(int code, double value, double low, double high);

// ---- Trace --------------------------------------------------------------

// Builds one trace line; what does not fit is cut and marked.
struct rk7153_line {
    static constexpr std::size_t SIZE = 2048;
    char text[SIZE];
    std::size_t length;
    bool cut;
};
void rk7153_line_start(rk7153_line &line);
void rk7153_line_put(rk7153_line &line, const char *text);
void rk7153_line_int(rk7153_line &line, long long value);
void rk7153_line_double(rk7153_line &line, double value);
// Bytes escaped: control bytes by name, \n \r \\, other non-printables \xHH.
void rk7153_line_bytes(rk7153_line &line, const char *bytes, std::size_t count);
// A text in quotes, escaped, " as \"; at most bound bytes read; NULL as NULL.
void rk7153_line_quoted(rk7153_line &line, const char *text, std::size_t bound);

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

// Switches the trace: nullptr or "" off, "stderr", or a file to append to.
// Returns 0, or -1 with a failure detail when the file cannot be opened
// (the previous setting stays).
int rk7153_trace_open(const char *path);

// Wire lines and events of the links, kept under the call line of the
// exported call in progress. sent: written by the driver.
void rk7153_trace_serial(bool sent, const char *bytes, std::size_t count);
void rk7153_trace_gpib(int slot, bool sent, const char *bytes, std::size_t count);
void rk7153_trace_serial_event(const char *format, ...) RK7153_PRINTF(1, 2);
void rk7153_trace_gpib_event(int slot, const char *format, ...) RK7153_PRINTF(2, 3);

// ---- The frame of an exported call --------------------------------------

struct rk7153_call_frame {
    bool outer;   // the outermost exported call of this thread
    bool tracing; // a call line is being kept for it
};

// Entry and exit of every exported call (see core/diag_call.h). Entry of the
// outermost call reads RK7153_TRACE on the first call of the process and
// clears the pending detail.
void rk7153_call_enter(rk7153_call_frame &frame);
// The head of the call line: "rk7153_X(" then the inputs, then ")".
rk7153_line &rk7153_call_head(void);
void rk7153_call_head_done(void);
// The tail: " -> status (text)", outputs, the duration; then the line is
// written with its wire lines. Also keeps the last-error detail.
rk7153_line &rk7153_call_tail(const char *name, int status);
void rk7153_call_leave(rk7153_call_frame &frame, const char *name, int status);

// The calling thread's last failure: "function: detail (code)", or "".
const char *rk7153_last_failure(void);

// Back to the at-load state (tests only): trace unset, no detail.
void rk7153_diag_reset_for_tests(void);
