// The server's log lines: one write each, under one lock, so threads never mix them.
#include "log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "../os.h"

namespace tool::serve {

namespace {

// Builds a UTC-stamped line from those of peer, protocol and event text that are not empty, and
// writes it to standard error under this lock. The line is put together before the lock is taken,
// so threads wait only for each other's write and flush.
std::mutex log_lock;

std::string now_text() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    // The remainder keeps only the part within the second: 1500 ms since the epoch gives 500,
    // printed as .500.
    long millis =
        static_cast<long>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    utc_time(seconds, tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return text;
}

} // namespace

void log_event(const std::string &peer, const std::string &protocol, const std::string &what) {
    std::string line = now_text();
    for (const std::string *part : {&peer, &protocol, &what})
        if (!part->empty())
            line += " " + *part;
    line += '\n';
    std::lock_guard<std::mutex> hold(log_lock);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace tool::serve
