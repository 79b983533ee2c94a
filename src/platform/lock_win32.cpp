#include "platform/lock.h"

#include <windows.h>

namespace {

// A ticket lock: each caller draws the next ticket and waits until the ticket
// served reaches it. SRW locks and condition variables need no
// initialisation call, unlike critical sections.
SRWLOCK guard = SRWLOCK_INIT;
CONDITION_VARIABLE turn = CONDITION_VARIABLE_INIT;
unsigned next_ticket = 0;
unsigned serving = 0;
int sleepers = 0;

} // namespace

void plat_lock_acquire(void) {
    AcquireSRWLockExclusive(&guard);
    const unsigned ticket = next_ticket++;
    if (serving != ticket) {
        ++sleepers;
        while (serving != ticket)
            SleepConditionVariableSRW(&turn, &guard, INFINITE, 0);
        --sleepers;
    }
    ReleaseSRWLockExclusive(&guard);
}

void plat_lock_release(void) {
    AcquireSRWLockExclusive(&guard);
    ++serving;
    const bool wake = sleepers != 0;
    ReleaseSRWLockExclusive(&guard);
    if (wake)
        WakeAllConditionVariable(&turn);
}

unsigned plat_lock_queued_for_tests(void) {
    AcquireSRWLockExclusive(&guard);
    const unsigned queued = next_ticket - serving;
    ReleaseSRWLockExclusive(&guard);
    return queued;
}

std::uintptr_t plat_thread_token(void) {
    return GetCurrentThreadId();
}
