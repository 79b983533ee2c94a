// The front door of every exported function: each one's body runs through
// rk7153_api_call, so calls from any thread are atomic with respect to each
// other, and one place sees every call with its arguments. Each exported
// function passes its own name, __func__.
#pragma once

#include "core/diag_call.h"

// True, with the process-wide lock taken, when the calling thread is not
// inside an exported call already (the driver's own calls of exported
// functions are not calls of their own); rk7153_api_leave then releases it.
bool rk7153_api_enter(void);
void rk7153_api_leave(void);

template <bool Number, std::size_t N, typename... Params, typename... Args>
int rk7153_api_call_as(const char (&name)[N], int (*body)(Params...), Args... args) {
    if (!rk7153_api_enter()) [[unlikely]]
        return body(static_cast<Params>(args)...);
    const int status = rk7153_diag_call<Number>(name, body, args...);
    rk7153_api_leave();
    return status;
}

// Runs body(args...) under the lock, with the trace call line and the
// last-error detail. Inputs are int, double and const char *; outputs int *,
// double * and char * (at most RK7153_ANSWER_SIZE bytes).
template <std::size_t N, typename... Params, typename... Args>
int rk7153_api_call(const char (&name)[N], int (*body)(Params...), Args... args) {
    return rk7153_api_call_as<false>(name, body, args...);
}

// As rk7153_api_call, for a function whose non-zero result after a good
// exchange is the instrument's error number: neither a failure nor a status.
template <std::size_t N, typename... Params, typename... Args>
int rk7153_api_call_number(const char (&name)[N], int (*body)(Params...), Args... args) {
    return rk7153_api_call_as<true>(name, body, args...);
}
