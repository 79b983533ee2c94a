#include "session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rk7153.h"

namespace tool {

void check(int status, const char *call) {
    if (status != 0)
        throw DriverError(call, status);
}

void report_failure(const DriverError &e) {
    std::string detail = last_error_detail();
    if (e.status == 0)
        std::fprintf(stderr, "rk7153: %s\n", e.what());
    else
        std::fprintf(stderr, "rk7153: %s: %s (status %d)\n", e.what(),
                     status_text(e.status).c_str(), e.status);
    if (!detail.empty())
        std::fprintf(stderr, "rk7153: %s\n", detail.c_str());
}

void open_link(const LinkOptions &o, Session &s) {
    s.model = o.model;
    s.json = o.json;
    s.trace = o.trace;
    if (!o.trace.empty() && set_trace(o.trace) != 0)
        throw DriverError("cannot write the trace to " + o.trace, 0);
    if (o.gpib >= 0) {
        check(rk7153_InitGpib(o.gpib, o.reset ? 1 : 0, &s.handle), "rk7153_InitGpib");
        return;
    }
    // The library maps COM ports to devices through the environment; our
    // own process environment is the one it reads.
    if (!o.device.empty()) {
        std::string name = "RK7153_COM" + std::to_string(o.serial);
        if (o.serial >= 1 && o.serial <= 4)
            setenv(name.c_str(), o.device.c_str(), 1);
    }
    if (o.timeout > 0)
        setenv("RK7153_SERIAL_TIMEOUT", std::to_string(o.timeout).c_str(), 1);
    check(rk7153_InitSerial(o.serial, o.baud, o.format, o.reset ? 1 : 0, &s.handle),
          "rk7153_InitSerial");
}

int close_link(Session &s) {
    if (s.handle <= 0)
        return 0;
    int status = rk7153_close(s.handle);
    s.handle = 0;
    return status;
}

std::string ask(Session &s, const std::string &query) {
    char answer[RK7153_ANSWER_SIZE] = "";
    check(rk7153_receive_scpi(s.handle, query.c_str(), answer), "rk7153_receive_scpi");
    return std::string(answer, strnlen(answer, sizeof answer));
}

QueueEntry parse_queue_entry(const std::string &answer) {
    // -113,"Undefined header"
    char *end = nullptr;
    long number = std::strtol(answer.c_str(), &end, 10);
    if (end == answer.c_str())
        return {0, answer};
    std::string text = end;
    size_t b = text.find_first_not_of(", \t");
    text = b == std::string::npos ? "" : text.substr(b);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return {static_cast<int>(number), text};
}

std::vector<QueueEntry> drain_errors(Session &s) {
    std::vector<QueueEntry> entries;
    for (int i = 0; i < RK7153_SYSTEM_ERROR_MAX_QUERIES; ++i) {
        std::string answer = ask(s, "SYSTEM:ERROR?");
        QueueEntry e = parse_queue_entry(answer);
        // An answer without a number ends the queue as 0 does.
        if (e.number == 0)
            break;
        entries.push_back(e);
    }
    return entries;
}

} // namespace tool
