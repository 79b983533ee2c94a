// The diagnostics around the body of an exported call: the trace call line
// and the last-error detail. Inputs and outputs are told apart by type: int,
// double and const char * are inputs; int *, double * and char * outputs.
#pragma once

#include <cstring>

#include "core/diag.h"
#include "rk7153.h"

namespace rk7153_diag_detail {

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

} // namespace rk7153_diag_detail

// The body of an outermost exported call inside its diagnostics. Number: the
// function returns the instrument's error number, not a status, when its
// exchange went well.
// name: the function's own (__func__), its length known here.
template <bool Number, std::size_t N, typename... Params, typename... Args>
int rk7153_diag_call(const char (&name)[N], int (*body)(Params...), Args... args) {
    namespace d = rk7153_diag_detail;
    const bool tracing = rk7153_call_enter();
#ifndef RK7153_NO_TRACE
    if (tracing) [[unlikely]] {
        rk7153_line &head = rk7153_call_head();
        rk7153_line_append(head, name, N - 1);
        rk7153_line_text(head, "(");
        bool first = true;
        (d::input(head, first, static_cast<Params>(args)), ...);
        rk7153_line_text(head, ")");
        rk7153_call_head_done();
    }
#endif
    const int status = body(static_cast<Params>(args)...);
#ifndef RK7153_NO_TRACE
    if (tracing) [[unlikely]] {
        rk7153_line &tail = rk7153_call_tail(status, Number);
        if constexpr ((d::is_output<Params> || ...)) {
            if (status == 0) {
                bool first = true;
                rk7153_line_text(tail, " [");
                (d::output(tail, first, static_cast<Params>(args)), ...);
                rk7153_line_text(tail, "]");
            }
        }
    }
#endif
    rk7153_call_leave(name, status, Number, tracing);
    return status;
}
