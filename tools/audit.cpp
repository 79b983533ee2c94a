/*
 * Appends one JSON line to a trail file for a change asked of the instrument, whether it succeeded
 * or failed. audit_ready opens the file before the change and keeps the descriptor in fd for later
 * calls; audit_change then builds the line, reads the setting back through the session and writes
 * it. The option text, the audited link and the descriptor are shared by the whole process, so the
 * option and the link must be set before the first change.
 */
#include "audit.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

#include "output.h"
#include "run_record.h"

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace tool {

namespace {

std::string option;
// Not owned: the LinkOptions passed to audit_link must outlive the last audit_change.
const LinkOptions *audited = nullptr;
int fd = -1;

std::string path() {
    if (!option.empty())
        return option;
    const char *env = std::getenv("RK7153_AUDIT");
    return env ? env : "";
}

long process_id() {
#if defined(_WIN32)
    return _getpid();
#else
    return static_cast<long>(getpid());
#endif
}

// What holds reads, as a JSON object's text; "null" when it cannot be read.
std::string held(Session &s, const Show &holds, const DriverError *failure) {
    // Status 0 and -2 to -99 leave the link answering. After -1, or -100 and below, no read is
    // tried and the line records null.
    bool answers =
        !failure || failure->status == 0 || (failure->status < -1 && failure->status > -100);
    if (!holds || !answers)
        return "null";
    // The callback prints into the session's output, so that is set aside for an empty one; the
    // audit's read-back then stays out of what the command prints.
    Output kept = std::move(s.out);
    s.out = Output{};
    std::string text = "null";
    try {
        holds(s);
        text = s.out.json();
    } catch (const DriverError &) {
        text = "null";
    }
    s.out = std::move(kept);
    return text;
}

} // namespace

std::string &audit_option() {
    return option;
}

void audit_link(const LinkOptions *link) {
    audited = link;
}

std::string link_resource(const LinkOptions &l) {
    // A GPIB address wins over a device path, and an empty path falls back to the port number:
    // gpib 5 gives GPIB0::5::INSTR, serial 1 gives COM1.
    if (l.gpib >= 0)
        return "GPIB0::" + std::to_string(l.gpib) + "::INSTR";
    return l.device.empty() ? "COM" + std::to_string(l.serial) : l.device;
}

void audit_ready() {
    std::string p = path();
    if (p.empty() || fd >= 0)
        return;
#if defined(_WIN32)
    // Binary mode keeps the closing newline from becoming CR LF.
    fd = _open(p.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY, 0644);
#else
    fd = ::open(p.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
#endif
    if (fd < 0)
        throw DriverError("rk7153", 0, "the audit trail " + p + " cannot be written",
                          std::strerror(errno));
}

void audit_change(Session &s, const std::string &call, const std::string &asked, const Show &holds,
                  const DriverError *failure) {
    if (fd < 0)
        return;
    std::string line = "{\"time\":" + json_string(utc_now());
    line += ",\"user\":" + json_string(user_name());
    line += ",\"host\":" + json_string(host_name());
    line += ",\"pid\":" + std::to_string(process_id());
    line += ",\"program\":\"rk7153\"";
    line += ",\"resource\":" + json_string(audited ? link_resource(*audited) : "");
    line += ",\"call\":" + json_string(call);
    // Inserted unquoted, so asked must already be valid JSON.
    line += ",\"asked\":" + (asked.empty() ? std::string("null") : asked);
    line += ",\"holds\":" + held(s, holds, failure);
    line += ",\"status\":" + std::to_string(failure ? failure->status : 0);
    line += ",\"ok\":";
    line += failure ? "false" : "true";
    line += ",\"instrument_error\":";
    if (failure && !failure->refusals.empty())
        line += "{\"number\":" + std::to_string(failure->refusals.front().number) +
                ",\"text\":" + json_string(failure->refusals.front().text) + "}";
    else
        line += "null";
    std::string detail = failure ? own_detail(*failure) : "";
    if (failure && detail.empty())
        detail = failure->message;
    line += ",\"detail\":" + json_string(detail) + "}\n";
    // One write: lines of programs sharing the file never interleave.
#if defined(_WIN32)
    int n = _write(fd, line.data(), static_cast<unsigned>(line.size()));
#else
    ssize_t n = ::write(fd, line.data(), line.size());
#endif
    if (n != static_cast<decltype(n)>(line.size()))
        throw DriverError("rk7153", 0, "the audit trail " + path() + " could not be written",
                          std::strerror(errno));
}

} // namespace tool
