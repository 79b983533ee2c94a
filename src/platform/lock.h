// The process-wide lock that makes every exported call atomic. Initialised
// statically, so the first calls of two threads cannot race to create it.
// Not recursive: the front door takes it once per outermost call. It is
// handed over in arrival order, so a thread calling back to back cannot
// starve another; on POSIX a fork() waits for the call in progress and the
// child starts with the lock free.
#pragma once

#include <cstdint>

void plat_lock_acquire(void);
void plat_lock_release(void);
// The calls holding or waiting for the lock now (tests).
unsigned plat_lock_queued_for_tests(void);
// A cheap token of the calling thread, never 0, unique among live threads.
std::uintptr_t plat_thread_token(void);
