/*
 * Builds trace lines in memory and writes each with a single fwrite. wire and event lay out the
 * text, wire passing its bytes through escape and event taking its text as it is. write_line adds
 * the prefix, so the stamp tells when the line was written.
 */
#include "trace.h"

#include <chrono>
#include <ctime>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace simtrace {

namespace {

long thread_id() {
#if defined(_WIN32)
    return static_cast<long>(GetCurrentThreadId());
#else
    return static_cast<long>(syscall(SYS_gettid));
#endif
}

} // namespace

std::string escape(const std::string &bytes, bool quoted) {
    std::string out;
    for (char ch : bytes) {
        // Where char is signed, a byte such as 0xE9 would be negative and print as more than two
        // hex digits.
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case 0x02:
            out += "<STX>";
            break;
        case 0x03:
            out += "<ETX>";
            break;
        case 0x04:
            out += "<EOT>";
            break;
        case 0x06:
            out += "<ACK>";
            break;
        case 0x15:
            out += "<NAK>";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        // Doubled, so that a backslash followed by n in the data differs from an escaped line end.
        case '\\':
            out += "\\\\";
            break;
        default:
            if (c == '"' && quoted) {
                out += "\\\"";
            } else if (c < 0x20 || c >= 0x7f) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

std::string prefix() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    long micros =
        static_cast<long>(duration_cast<microseconds>(now.time_since_epoch()).count() % 1000000);
    // The remainder of a time before 1970 is negative: -250000 becomes 750000, which keeps the
    // field at six digits.
    if (micros < 0)
        micros += 1000000;
    // Filled by the variants that take a caller's buffer, since plain localtime may share one
    // between threads. The two take their arguments in opposite order.
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%06ld [%ld] ", local.tm_hour, local.tm_min,
                  local.tm_sec, micros, thread_id());
    return buf;
}

std::string wire(const char *link, bool sent, const std::string &bytes) {
    return std::string("  ") + link + (sent ? " -> " : " <- ") + escape(bytes);
}

std::string event(const char *link, const std::string &text) {
    return std::string("  ") + link + " !! " + text;
}

void write_line(std::FILE *out, const std::string &text) {
    if (!out)
        return;
    std::string line = prefix() + text + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
}

} // namespace simtrace
