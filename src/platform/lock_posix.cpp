#include "platform/lock.h"

#include <pthread.h>

namespace {

pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;

} // namespace

void plat_lock_acquire(void) {
    pthread_mutex_lock(&mutex);
}

void plat_lock_release(void) {
    pthread_mutex_unlock(&mutex);
}

std::uintptr_t plat_thread_token(void) {
    return reinterpret_cast<std::uintptr_t>(reinterpret_cast<void *>(pthread_self()));
}
