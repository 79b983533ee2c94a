#include "core/api.h"

#include "platform/lock.h"

namespace {

// Exported calls of this thread in progress. The default TLS model: one
// initial-exec variable marks the whole library STATIC_TLS, so all of its
// thread-local storage (the diagnostics' buffers too) must then fit the few
// bytes the C library keeps spare, and dlopen() fails in hosts such as
// Python ("cannot allocate memory in static TLS block").
constinit thread_local int depth = 0;

} // namespace

void rk7153_api_enter(void) {
    if (depth++ == 0)
        plat_lock_acquire();
}

void rk7153_api_leave(void) {
    if (--depth == 0)
        plat_lock_release();
}
