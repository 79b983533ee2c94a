// The front door of every exported function: each one's body runs through
// rk7153_api_call, so calls from any thread are atomic with respect to each
// other, and one place sees every call with its arguments.
#pragma once

#include "core/diag_call.h"

// Take the process-wide lock when the calling thread is not inside an
// exported call already (exported functions call rk7153_send_scpi and
// rk7153_receive_scpi), and release it when the outermost call ends.
void rk7153_api_enter(void);
void rk7153_api_leave(void);

struct rk7153_api_scope {
    rk7153_api_scope() { rk7153_api_enter(); }
    ~rk7153_api_scope() { rk7153_api_leave(); }
    rk7153_api_scope(const rk7153_api_scope &) = delete;
    rk7153_api_scope &operator=(const rk7153_api_scope &) = delete;
};

// Runs body(args...) under the lock, with the trace call line and the
// last-error detail. Inputs are int, double and const char *; outputs int *,
// double * and char * (at most RK7153_ANSWER_SIZE bytes).
template <typename... Params, typename... Args>
int rk7153_api_call(const char *name, int (*body)(Params...), Args... args) {
    rk7153_api_scope scope;
    return rk7153_diag_call(name, body, args...);
}
