#include "platform/lock.h"

#include <windows.h>

namespace {

// An SRW lock needs no initialisation call, unlike a critical section.
SRWLOCK lock = SRWLOCK_INIT;

} // namespace

void plat_lock_acquire(void) {
    AcquireSRWLockExclusive(&lock);
}

void plat_lock_release(void) {
    ReleaseSRWLockExclusive(&lock);
}

std::uintptr_t plat_thread_token(void) {
    return GetCurrentThreadId();
}
