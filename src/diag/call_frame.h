// The frame of an outermost exported call: its trace line (inputs, status,
// outputs, duration) with the links' wire lines and events under it, and the
// last-error detail it leaves. One call at a time, behind the front door.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstring>

#include "diag/trace_line.h"
#include "rk7153.h"

// A wire line of a link ("COM1", "GPIB 5"); sent: written by the driver.
void rk7153_trace_wire(const char *link, bool sent, const char *bytes, std::size_t count);
// An event of a link: " !! " and the text.
void rk7153_trace_event(const char *link, const char *format, std::va_list args);

// Entry: reads RK7153_TRACE on the first call of the process, clears the
// pending detail and returns whether the call is traced.
bool rk7153_call_enter(void);
// The head of the call line: "rk7153_X(" then the inputs, then ")".
rk7153_line &rk7153_call_head(void);
void rk7153_call_head_done(void);
// The tail: " -> status (text)"; the outputs follow. number: status is the
// instrument's error number, a result and not a failure.
rk7153_line &rk7153_call_tail(int status, bool number);
// Exit: keeps the last-error detail of a failure and, when traced, writes the
// call line with its duration and its wire lines.
void rk7153_call_leave(const char *name, int status, bool number, bool tracing);

// Back to the at-load state (tests only): trace unset, no detail.
void rk7153_diag_reset_for_tests(void);

// The arguments on the call line, told apart by type: int, double and
// const char * are inputs; int *, double * and char * outputs.
namespace rk7153_call_line {

inline void separate(rk7153_line &line, bool &first) {
    if (!first)
        rk7153_line_text(line, ", ");
    first = false;
}

inline void input(rk7153_line &line, bool &first, int v) {
    separate(line, first);
    rk7153_line_int(line, v);
}
inline void input(rk7153_line &line, bool &first, double v) {
    separate(line, first);
    rk7153_line_double(line, v);
}
inline void input(rk7153_line &line, bool &first, const char *v) {
    separate(line, first);
    rk7153_line_quoted(line, v, RK7153_MAX_COMMAND_LENGTH + 1);
}
inline void input(rk7153_line &, bool &, int *) {}
inline void input(rk7153_line &, bool &, double *) {}
inline void input(rk7153_line &, bool &, char *) {}

inline void output(rk7153_line &, bool &, int) {}
inline void output(rk7153_line &, bool &, double) {}
inline void output(rk7153_line &, bool &, const char *) {}
inline void output(rk7153_line &line, bool &first, int *v) {
    separate(line, first);
    if (v == nullptr)
        rk7153_line_text(line, "NULL");
    else
        rk7153_line_int(line, *v);
}
inline void output(rk7153_line &line, bool &first, double *v) {
    separate(line, first);
    if (v == nullptr)
        rk7153_line_text(line, "NULL");
    else
        rk7153_line_double(line, *v);
}
inline void output(rk7153_line &line, bool &first, char *v) {
    separate(line, first);
    if (v == nullptr)
        return rk7153_line_text(line, "NULL");
    // Never past the caller's array, nor an unterminated text.
    const std::size_t n = strnlen(v, RK7153_ANSWER_SIZE);
    if (n == RK7153_ANSWER_SIZE)
        rk7153_line_text(line, "<unterminated>");
    else
        rk7153_line_quoted_count(line, v, n);
}

template <typename T> constexpr bool is_output = false;
template <> inline constexpr bool is_output<int *> = true;
template <> inline constexpr bool is_output<double *> = true;
template <> inline constexpr bool is_output<char *> = true;

// "name(inputs)" on the head of the call line.
template <std::size_t N, typename... Params, typename... Args>
void head(const char (&name)[N], int (*)(Params...), Args... args) {
    rk7153_line &line = rk7153_call_head();
    rk7153_line_append(line, name, N - 1);
    rk7153_line_text(line, "(");
    bool first = true;
    (input(line, first, static_cast<Params>(args)), ...);
    rk7153_line_text(line, ")");
    rk7153_call_head_done();
}

// The status and, after a success, " [outputs]".
template <typename... Params, typename... Args>
void tail(int status, bool number, int (*)(Params...), Args... args) {
    rk7153_line &line = rk7153_call_tail(status, number);
    if constexpr ((is_output<Params> || ...)) {
        if (status == 0) {
            bool first = true;
            rk7153_line_text(line, " [");
            (output(line, first, static_cast<Params>(args)), ...);
            rk7153_line_text(line, "]");
        }
    }
}

} // namespace rk7153_call_line
