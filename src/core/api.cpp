#include "core/api.h"

#include "platform/lock.h"

namespace {

// Exported calls of this thread in progress.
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
