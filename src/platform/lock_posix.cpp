#include "platform/lock.h"

#include <pthread.h>

#include <atomic>

namespace {

// A ticket lock: each caller draws the next ticket and goes when the ticket
// served reaches it. Uncontended, that is two atomic operations; a caller
// that must wait sleeps on the condition variable.
std::atomic<unsigned> next_ticket{0};
std::atomic<unsigned> serving{0};
std::atomic<int> sleepers{0};
pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t turn = PTHREAD_COND_INITIALIZER;

void wait_for(unsigned ticket) {
    pthread_mutex_lock(&mutex);
    // Counted before serving is read again: a release that misses the
    // count has already moved serving on, and this read sees it.
    sleepers.fetch_add(1, std::memory_order_seq_cst);
    while (serving.load(std::memory_order_seq_cst) != ticket)
        pthread_cond_wait(&turn, &mutex);
    sleepers.fetch_sub(1, std::memory_order_relaxed);
    pthread_mutex_unlock(&mutex);
}

// fork(): the parent waits its turn, so no call is in progress when the
// child is made; the child, alone with its one thread, starts afresh.
void before_fork() {
    plat_lock_acquire();
}
void after_fork_parent() {
    plat_lock_release();
}
void after_fork_child() {
    next_ticket.store(0, std::memory_order_relaxed);
    serving.store(0, std::memory_order_relaxed);
    sleepers.store(0, std::memory_order_relaxed);
    pthread_mutex_init(&mutex, nullptr);
    pthread_cond_init(&turn, nullptr);
}

struct ForkHandlers {
    ForkHandlers() { pthread_atfork(before_fork, after_fork_parent, after_fork_child); }
};
const ForkHandlers fork_handlers;

} // namespace

void plat_lock_acquire(void) {
    const unsigned ticket = next_ticket.fetch_add(1, std::memory_order_relaxed);
    if (serving.load(std::memory_order_acquire) != ticket) [[unlikely]]
        wait_for(ticket);
}

void plat_lock_release(void) {
    serving.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers.load(std::memory_order_seq_cst) != 0) [[unlikely]] {
        // Taken so that no sleeper is between its check and its wait.
        pthread_mutex_lock(&mutex);
        pthread_cond_broadcast(&turn);
        pthread_mutex_unlock(&mutex);
    }
}

unsigned plat_lock_queued_for_tests(void) {
    return next_ticket.load() - serving.load();
}

std::uintptr_t plat_thread_token(void) {
    return reinterpret_cast<std::uintptr_t>(reinterpret_cast<void *>(pthread_self()));
}
