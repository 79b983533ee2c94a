/*
 * Steps the engine under lock_, then waits on the line with the lock released, round after round,
 * until the time is up or a wait reports a signal.
 */
#include "front_end.h"

#include <algorithm>
#include <chrono>
#include <mutex>

std::int64_t FrontEnd::now_ns() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

void FrontEnd::serve(int timeout_ms) {
    if (!has_line())
        return;
    const std::int64_t end = now_ns() + std::max(timeout_ms, 0) * 1000000LL;
    for (;;) {
        const std::int64_t now = now_ns();
        std::int64_t next;
        bool want_out;
        {
            std::lock_guard<std::mutex> guard(lock_);
            clock_ = now;
            act(now);
            transmit(now);
            flush_noise();
            next = next_event();
            want_out = waits_for_room(now);
        }
        // Tested after the step, so a timeout of zero or less still serves one round.
        if (now >= end)
            return;
        if (!wait_line(std::max<std::int64_t>(std::min(end, next) - now, 0), want_out))
            return; // a signal: let the caller look at it
    }
}
