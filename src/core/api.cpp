#include "core/api.h"

#include <atomic>

#include "platform/lock.h"

namespace {

// The thread inside an exported call: the one nesting count there is. Only
// the owner ever reads its own token back, so relaxed order is enough.
std::atomic<std::uintptr_t> owner{0};

} // namespace

bool rk7153_api_enter(void) {
    const std::uintptr_t self = plat_thread_token();
    if (owner.load(std::memory_order_relaxed) == self) [[unlikely]]
        return false;
    plat_lock_acquire();
    owner.store(self, std::memory_order_relaxed);
    return true;
}

void rk7153_api_leave(void) {
    owner.store(0, std::memory_order_relaxed);
    plat_lock_release();
}
