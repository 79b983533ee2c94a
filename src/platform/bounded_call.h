// A blocking system call (a host name's lookup) run on a thread of its own,
// so that the caller can give up on it at its deadline: the thread then ends
// by itself, when the call returns, and drops its result. A call the system
// never answers keeps its thread, so only a few may run at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/os.h"
#include "platform/unload.h"

// Past this many calls still running (given up on or not), a new one is
// refused at once rather than leave one more thread waiting on the system.
constexpr int PLAT_BOUNDED_CALLS_MAX = 4;
inline std::atomic<int> plat_bounded_calls_running{0};

// Runs work() (returning a Result) and waits for it until the deadline (ns of
// plat_monotonic_ns). Returns 1 with its result in out; 0 when the deadline
// came first (drop(result) frees what work returns later); -1 when no thread
// could be started; -2 when PLAT_BOUNDED_CALLS_MAX calls are still running.
template <typename Result, typename Work, typename Drop>
int plat_bounded_call(long long deadline, Work &&work, Drop drop, Result &out) {
    // Shared by the caller and the thread; whichever ends last frees it.
    struct Shared {
        std::mutex mutex;
        std::condition_variable done_changed;
        bool done = false, abandoned = false;
        Result result{};
    };
    if (plat_bounded_calls_running.fetch_add(1) >= PLAT_BOUNDED_CALLS_MAX) {
        plat_bounded_calls_running.fetch_sub(1);
        return -2;
    }
    // The thread may outlive the call and the library's unload.
    plat_pin_module();
    std::shared_ptr<Shared> shared;
    try {
        shared = std::make_shared<Shared>();
        std::thread([shared, work = std::forward<Work>(work), drop]() mutable {
            Result result = work();
            std::lock_guard<std::mutex> hold(shared->mutex);
            // Counted out before the caller hears of the result, so its next
            // call finds the slot free.
            plat_bounded_calls_running.fetch_sub(1);
            if (shared->abandoned) {
                drop(result);
                return;
            }
            shared->result = result;
            shared->done = true;
            shared->done_changed.notify_one();
        }).detach();
    } catch (...) {
        plat_bounded_calls_running.fetch_sub(1);
        return -1;
    }
    std::unique_lock<std::mutex> hold(shared->mutex);
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::nanoseconds(deadline - plat_monotonic_ns());
    if (!shared->done_changed.wait_until(hold, until, [&] { return shared->done; })) {
        shared->abandoned = true;
        return 0;
    }
    out = shared->result;
    return 1;
}
