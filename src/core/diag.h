// Diagnostics: the text of each status code, the calling thread's last
// failure detail, and the communication trace. They observe the exchange
// road; they never change a byte, a code or an output of a call. Their state
// is process-wide and used under the front door's lock, the last failure of
// each thread excepted.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "core/format.h"

// src into dst of size bytes, cut to size - 1 and terminated.
inline void rk7153_copy_text(char *dst, std::size_t size, const char *src) {
    const std::size_t n = strnlen(src, size - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// ---- Status texts (status_text.cpp) -------------------------------------

// The text of status 0.
inline constexpr char RK7153_SUCCESS_TEXT[] = "success";
// Codes -2 to -99 tell which argument was refused: "argument N" and this.
inline constexpr int RK7153_LOWEST_ARGUMENT_CODE = -99;
inline constexpr char RK7153_ARGUMENT_TEXT[] = "argument ";
inline constexpr char RK7153_ARGUMENT_TEXT_TAIL[] =
    " out of range or not a number, or an answer not understood";
constexpr bool rk7153_is_argument_code(int status) {
    return status < -1 && status >= RK7153_LOWEST_ARGUMENT_CODE;
}
// The constant English text of a status code into text (cut to size - 1).
void rk7153_status_text(int status, char *text, std::size_t size);
// The text of a status code when it is a constant, or empty.
std::string_view rk7153_status_constant(int status);

// ---- Failure detail (fail_detail.cpp) -----------------------------------

// Records what went wrong for the status code, in words: the value and its
// range, the device and the system's reason. The exported call that returns
// code reports it as "function: detail (code)" through rk7153_last_error.
void rk7153_fail_detail(int code, const char *format, ...) RK7153_PRINTF(2, 3);
// A value outside low..high (integer or real) for the check's code.
void rk7153_fail_range(int code, double value, double low, double high);
// The detail of the call in progress ("" when none), and its clearing at the
// start of each outermost call.
const char *rk7153_fail_text(void);
void rk7153_fail_clear(void);
// Keeps "function: detail (code)" as the calling thread's last failure.
void rk7153_keep_failure(const char *name, int status);
// The calling thread's last failure: "function: detail (code)", or "".
const char *rk7153_last_failure(void);
void rk7153_fail_reset_for_tests(void);

// ---- Line builder (trace_line.cpp) --------------------------------------

// Builds one trace line; what does not fit is cut and marked.
struct rk7153_line {
    static constexpr std::size_t SIZE = 2048;
    // Room for text: the rest is kept for the cut mark and the line feed.
    static constexpr std::size_t ROOM = SIZE - 5;
    char text[SIZE];
    std::size_t length;
    bool cut;
};
inline void rk7153_line_start(rk7153_line &line) {
    line.length = 0;
    line.cut = false;
    line.text[0] = '\0';
}
// n bytes as they are; what does not fit is cut and marked.
void rk7153_line_cut(rk7153_line &line, const char *bytes, std::size_t n);
inline void rk7153_line_append(rk7153_line &line, const char *bytes, std::size_t n) {
    if (!line.cut && n <= rk7153_line::ROOM - line.length) [[likely]] {
        std::memcpy(line.text + line.length, bytes, n);
        line.length += n;
        line.text[line.length] = '\0';
        return;
    }
    rk7153_line_cut(line, bytes, n);
}
void rk7153_line_put(rk7153_line &line, const char *text);
// A constant text, its length known where it is written.
template <std::size_t N> inline void rk7153_line_text(rk7153_line &line, const char (&text)[N]) {
    rk7153_line_append(line, text, N - 1);
}
void rk7153_line_int_any(rk7153_line &line, long long value);
// Handles, addresses, statuses: mostly one or two digits, written here.
inline void rk7153_line_int(rk7153_line &line, long long value) {
    if (value > -100 && value < 100 && !line.cut && line.length + 3 <= rk7153_line::ROOM)
        [[likely]] {
        char *at = line.text + line.length;
        if (value < 0)
            *at++ = '-';
        const auto v = static_cast<unsigned>(value < 0 ? -value : value);
        if (v >= 10)
            *at++ = static_cast<char>('0' + v / 10);
        *at++ = static_cast<char>('0' + v % 10);
        line.length = static_cast<std::size_t>(at - line.text);
        *at = '\0';
        return;
    }
    rk7153_line_int_any(line, value);
}
void rk7153_line_double(rk7153_line &line, double value);
// Bytes escaped: control bytes by name, \n \r \\, other non-printables \xHH.
void rk7153_line_bytes(rk7153_line &line, const char *bytes, std::size_t count);
// A text in quotes, escaped, " as \"; at most bound bytes read; NULL as NULL.
void rk7153_line_quoted(rk7153_line &line, const char *text, std::size_t bound);
// count bytes of text in quotes, escaped as above.
void rk7153_line_quoted_count(rk7153_line &line, const char *text, std::size_t count);
// "HH:MM:SS.uuuuuu [TID] ": local time now and the thread id.
void rk7153_line_stamp(rk7153_line &line, unsigned long tid);
// The line feed that ends a line (room for it is always kept).
inline void rk7153_line_end(rk7153_line &line) {
    line.text[line.length++] = '\n';
    line.text[line.length] = '\0';
}
// The calling thread's id, as the stamp shows it.
unsigned long rk7153_thread_id(void);

// ---- Sink (trace_sink.cpp) ----------------------------------------------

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

// ---- The frame of an exported call (call_frame.cpp) ---------------------

// Wire lines and events of the links, kept under the call line of the
// exported call in progress. sent: written by the driver.
void rk7153_trace_serial(bool sent, const char *bytes, std::size_t count);
void rk7153_trace_gpib(int slot, bool sent, const char *bytes, std::size_t count);
void rk7153_trace_serial_event(const char *format, ...) RK7153_PRINTF(1, 2);
void rk7153_trace_gpib_event(int slot, const char *format, ...) RK7153_PRINTF(2, 3);

// Entry and exit of every outermost exported call (see core/diag_call.h).
// Entry reads RK7153_TRACE on the first call of the process, clears the
// pending detail and returns whether the call is traced.
bool rk7153_call_enter(void);
// The head of the call line: "rk7153_X(" then the inputs, then ")".
rk7153_line &rk7153_call_head(void);
void rk7153_call_head_done(void);
// The tail: " -> status (text)", outputs, the duration; then the line is
// written with its wire lines. Also keeps the last-error detail. number: the
// function returns the instrument's error number when its exchange went well.
rk7153_line &rk7153_call_tail(int status, bool number);
void rk7153_call_leave(const char *name, int status, bool number, bool tracing);

// Back to the at-load state (tests only): trace unset, no detail.
void rk7153_diag_reset_for_tests(void);
