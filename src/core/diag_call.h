// The diagnostics around the body of an outermost exported call: the trace
// call line and the last-error detail (diag/call_frame.h). Here because only
// the driver's state knows whether a result is the instrument's error number.
#pragma once

#include "core/state.h"
#include "diag/call_frame.h"

// The body of an outermost exported call inside its diagnostics. Number: the
// function returns the instrument's error number, not a status, when its
// exchange went well. name: the function's own (__func__).
template <bool Number, std::size_t N, typename... Params, typename... Args>
int rk7153_diag_call(const char (&name)[N], int (*body)(Params...), Args... args) {
    const bool tracing = rk7153_call_enter();
#ifndef RK7153_NO_TRACE
    if (tracing) [[unlikely]]
        rk7153_call_line::head(name, body, args...);
#endif
    const int status = body(static_cast<Params>(args)...);
    const bool number = Number && status != 0 && rk7153_err == 0;
#ifndef RK7153_NO_TRACE
    if (tracing) [[unlikely]]
        rk7153_call_line::tail(status, number, body, args...);
#endif
    rk7153_call_leave(name, status, number, tracing);
    return status;
}
