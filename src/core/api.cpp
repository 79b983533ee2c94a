#include "core/api.h"

#include "platform/lock.h"

namespace {

// In a shared object every access to thread-local storage otherwise goes
// through __tls_get_addr, doubling the cost of an uncontended call; four
// bytes fit the static TLS that the C library keeps for loaded libraries.
#if defined(__ELF__)
#define RK7153_FAST_TLS __attribute__((tls_model("initial-exec")))
#else
#define RK7153_FAST_TLS
#endif

// Exported calls of this thread in progress.
constinit thread_local int depth RK7153_FAST_TLS = 0;

} // namespace

void rk7153_api_enter(void) {
    if (depth++ == 0)
        plat_lock_acquire();
}

void rk7153_api_leave(void) {
    if (--depth == 0)
        plat_lock_release();
}
