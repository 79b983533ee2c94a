// The open link and the state one run of the tool shares between its parts.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "output.h"

namespace tool {

// One entry of the instrument's error queue.
struct QueueEntry {
    int number;
    std::string text;
};

// A call of the library failed, the instrument refused a change, or an
// answer held no value; the tool exits with 1.
struct DriverError : std::runtime_error {
    DriverError(const std::string &function, int status)
        : std::runtime_error(function), function(function), status(status) {}
    DriverError(const std::string &function, int status, std::string message, std::string detail)
        : std::runtime_error(function), function(function), status(status),
          message(std::move(message)), detail(std::move(detail)) {}
    std::string function;
    int status;
    std::string message;              // in place of the status text
    std::string detail;               // in place of the library's detail
    std::vector<QueueEntry> refusals; // the instrument's own errors, when they were the cause
    int model = -1;                   // the model whose bounds refused a value
    std::string item;                 // what part of a larger change failed
};

struct LinkOptions {
    std::string device;
    int serial = 1;
    int baud = 9600;
    int format = 0;
    int gpib = -1;       // -1: the serial link
    std::string adapter; // RK7153_GPIB_ADAPTER for this run, when given
    double timeout = 0;  // 0: the library's default
    bool reset = false;
    bool no_check = false;
    std::string trace;
    bool json = false;
    int model = 0;
};

struct Session {
    int handle = 0;
    int model = 0;
    bool json = false;
    bool check = true;   // read the error queue after every change
    std::string command; // the subcommand, for messages
    std::string trace;   // the --trace target, for the terminal's .trace on
    // What the error queue held before the change in progress: not its refusal.
    std::vector<QueueEntry> earlier;
    Output out;
};

// "60V", "30V", "1" or "0" (any case); -1 for anything else.
int parse_model(const std::string &text);
const char *model_name(int model);
// RK7153_MODEL, else the header's default; throws std::invalid_argument.
int default_model();

// A signal (SIGINT, SIGTERM, SIGHUP) arrived: the tool closes the port and ends.
struct Interrupted : std::runtime_error {
    explicit Interrupted(int signo) : std::runtime_error("interrupted"), signo(signo) {}
    int signo;
};
// Catches the three signals; calls then end with Interrupted (see check).
void install_signal_handlers();
// The signal caught since the last call, 0 if none; clears it.
int take_signal();
// Throws Interrupted when a signal was caught.
void check_signal();
// While the terminal waits for a line no call runs: a signal then closes the
// handle's port and ends the tool at once. One caught just before throws
// Interrupted (a SIGINT only when sigint_ends). handle 0: the wait is over.
void waiting_for_input(int handle, bool sigint_ends = true);

// Throws DriverError naming `call` unless status is 0 (Interrupted first).
void check(int status, const char *call);
// The same for a call that took the model: a refused value names its bounds.
void check_model(int status, const char *call, const Session &s);
// A library call checked under its own name: CHECKED(rk7153_SetConfigSense, s.handle, v).
#define CHECKED(f, ...) ::tool::check(f(__VA_ARGS__), #f)
#define CHECKED_MODEL(s, f, ...) ::tool::check_model(f(__VA_ARGS__), #f, s)
// Before a change: empties the error queue into s.earlier, so that only what
// the change leaves counts as its refusal; warns of what it held (on standard
// error without --json). Nothing is read with --no-check.
void read_earlier_errors(Session &s);
// "before this change the error queue held: -113 Undefined header".
std::string earlier_text(const std::vector<QueueEntry> &entries);
// After a change: reads the error queue and throws when the instrument
// refused it (unless --no-check).
void verify(Session &s, const char *call);
// An output the library left unwritten: throws with the query's raw answer.
void need_value(Session &s, bool written, const char *call, const char *query);

// The failure's own detail: the tool's, else the library's last one when it
// belongs to this failure (its function and status); "" if none.
std::string own_detail(const DriverError &e);
// Prints a failure on one line, or as a JSON object with --json.
void report_failure(const Session &s, const DriverError &e);
// Opens the link the options name; throws DriverError.
void open_link(const LinkOptions &options, Session &session);
// Closes it; returns the close's status.
int close_link(Session &session);

// Sends a query and returns the answer, bounded and terminated.
std::string ask(Session &s, const std::string &query);

// NUMBER or NUMBER,"TEXT"; false for an answer of another shape.
bool parse_queue_entry(const std::string &answer, QueueEntry &entry);
// Drains the error queue; at most RK7153_SYSTEM_ERROR_MAX_QUERIES queries.
// An answer that is not an entry throws: a garbled answer is no empty queue.
std::vector<QueueEntry> drain_errors(Session &s);
// Adds the entries as the list `key` of out.
void put_entries(Output &out, const char *key, const std::vector<QueueEntry> &entries);

// The diagnostics of the library (one place, see diag.cpp).
std::string status_text(int status);
std::string last_error_detail();
// Starts the trace into path ("-": standard error) or stops it (empty path).
int set_trace(const std::string &path);

// Runs the terminal; returns the exit code.
int run_terminal(Session &s, bool keep_going);

// One step of a subcommand on the open link.
using Action = std::function<void(Session &)>;

} // namespace tool
