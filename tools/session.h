// The open link and the state one run of the tool shares between its parts.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "output.h"

namespace tool {

// A call of the library failed; the tool exits with 1.
struct DriverError : std::runtime_error {
    DriverError(const std::string &what, int status) : std::runtime_error(what), status(status) {}
    int status;
};

struct LinkOptions {
    std::string device;
    int serial = 1;
    int baud = 9600;
    int format = 0;
    int gpib = -1;      // -1: the serial link
    double timeout = 0; // 0: the library's default
    bool reset = false;
    std::string trace;
    bool json = false;
    int model = 0;
};

struct Session {
    int handle = 0;
    int model = 0;
    bool json = false;
    std::string trace; // the --trace target, for the terminal's .trace on
    Output out;
};

// Throws DriverError naming `call` unless status is 0.
void check(int status, const char *call);
// Prints a failure with the status text and the library's last-error detail.
void report_failure(const DriverError &e);
// Opens the link the options name; throws DriverError.
void open_link(const LinkOptions &options, Session &session);
// Closes it; returns the close's status.
int close_link(Session &session);

// Sends a query and returns the answer, bounded and terminated.
std::string ask(Session &s, const std::string &query);

// One entry of the instrument's error queue.
struct QueueEntry {
    int number;
    std::string text;
};
QueueEntry parse_queue_entry(const std::string &answer);
// Drains the error queue; at most RK7153_SYSTEM_ERROR_MAX_QUERIES queries.
std::vector<QueueEntry> drain_errors(Session &s);

// The diagnostics of the library (one place, see diag.cpp).
std::string status_text(int status);
std::string last_error_detail();
// Starts the trace into path ("-": standard error) or stops it (empty path).
int set_trace(const std::string &path);

// Runs the terminal; returns the exit code.
int run_terminal(Session &s, bool keep_going);

} // namespace tool
