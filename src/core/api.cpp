#include "core/api.h"

#include "platform/lock.h"

namespace {

// Exported calls of this thread in progress. The default TLS model: an
// initial-exec variable would make the loader place all of the library's
// thread-local storage in the small static area, and loading the library at
// run time (Python's ctypes, dlopen) would then fail.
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
