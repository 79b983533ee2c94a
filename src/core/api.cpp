#include "core/api.h"

#include <atomic>

#include "platform/lock.h"

namespace {

// The thread inside an exported call, and its nesting depth. No thread-local
// storage: a library loaded with dlopen (Python's ctypes) may find no static
// TLS left, and the dynamic kind costs a call per access. Only the owner ever
// reads its own token back, so relaxed order is enough; depth is touched by
// the owner alone, under the lock.
std::atomic<std::uintptr_t> owner{0};
int depth = 0;

} // namespace

void rk7153_api_enter(void) {
    const std::uintptr_t self = plat_thread_token();
    if (owner.load(std::memory_order_relaxed) == self) {
        ++depth;
        return;
    }
    plat_lock_acquire();
    owner.store(self, std::memory_order_relaxed);
    depth = 1;
}

void rk7153_api_leave(void) {
    if (--depth == 0) {
        owner.store(0, std::memory_order_relaxed);
        plat_lock_release();
    }
}
