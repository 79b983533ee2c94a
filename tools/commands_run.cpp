// run: a calibration run. Each point of a checked plan is set, verified,
// read back, left to settle, its output status checked and its reading
// taken; the record keeps a row a point, and the output goes to the safe
// value at the end whatever ends the run.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>
#include <thread>

#include "audit.h"
#include "changes.h"
#include "os.h"
#include "output.h"
#include "rk7153.h"
#include "run_plan.h"
#include "run_plot.h"
#include "run_record.h"
#include "shows.h"

#if !defined(_WIN32)
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tool {

namespace {

using Clock = std::chrono::steady_clock;

// The option values as CLI11 writes them; prepare copies them into Prepared. Some values mean that
// a feature is off: an empty measure, record, plot or resume, and a ramp of 0. settle counts for
// points whose plan entry gives none.
struct RunOptions {
    std::string plan;
    double settle = 2;
    std::string measure;
    double measure_timeout = 60;
    bool prompt = false;
    std::string record;
    std::string plot;
    std::string safe = "0 V";
    bool leave = false;
    double ramp = 0; // unit per second; 0: none
    std::string resume;
    bool dry_run = false;
    bool quiet = false;
};

// What the command line and the plan decided, checked before the link opens.
struct Prepared {
    RunOptions o;
    Plan plan;
    Quantity safe{0, RK7153_UNIT_V};
    size_t first = 0; // the point to start at (after --resume)
};

#if defined(_WIN32)
#define RUN_READING                                                                                \
    "Then the reading: --measure and --prompt are not available in the Windows build, so the "     \
    "run puts the points out and records them. "
#define RUN_SIGNALS "Ctrl-C or SIGTERM"
#define RUN_SIGNAL_CODES "(130 Ctrl-C, 143 SIGTERM)"
#else
#define RUN_READING                                                                                \
    "Then the reading: --measure runs COMMAND through the shell with RK7153_POINT_INDEX, "         \
    "RK7153_POINT_VALUE, RK7153_POINT_UNIT and RK7153_POINT_LABEL set and takes the first number " \
    "it prints; --prompt asks on the terminal. "
#define RUN_SIGNALS "SIGINT, SIGTERM or SIGHUP"
#define RUN_SIGNAL_CODES "(130 SIGINT, 143 SIGTERM, 129 SIGHUP)"
#endif

const char run_help[] =
    "PLAN is a CSV file (a header line naming the columns value,unit,settle,tolerance,label; "
    "value and unit are needed; # starts a comment line) or, when its name ends in .json, a "
    "JSON list of objects with the same members. The whole plan is checked against the "
    "model's bounds before anything is sent: a bad line exits 2 naming it.\n"
    "\n"
    "Each point: the output is set (with --ramp in steps no faster than RATE), the error "
    "queue is read empty before and read after it, the output is read back and must equal "
    "what was sent, and after the settle time the output status (S:Q:C?) must show no "
    "problem. " RUN_READING "The deviation is the reading minus the asked value; a point "
    "passes within its tolerance.\n"
    "\n"
    "At the end, on a failed point and on " RUN_SIGNALS " the output goes to the --safe value "
    "(verified), unless --leave. A lost link is reopened for up to 10 s to make the output "
    "safe.\n"
    "\n"
    "Exit status: 0 every point done and within tolerance; 1 a point failed (named); 2 usage "
    "or plan; 3 done, with points out of tolerance; 128 plus the signal's number after a "
    "signal " RUN_SIGNAL_CODES ".";

// "5.000000 V"
std::string shown(double value, int unit) {
    return fixed6(value) + " " + unit_name(unit);
}

// The link still answers after a failure with this status (a refusal, a
// check of the driver, an output problem); else the link is lost.
bool link_answers(int status) {
    // Decides how run gets to the safe value: true means over the open link, false through
    // reconnect_and_make_safe. Status 0 belongs to errors the tool raises itself, such as a
    // read-back that differs. -2 to -99 and 310 to 315 count as answered too; -1, -100 and 309 do
    // not.
    return status == 0 || (status < -1 && status > -100) || (status >= 310 && status <= 315);
}

// Sleeps, ending early with Interrupted when a signal arrives.
void pause_for(double seconds) {
    // The end is set once on the steady clock, so slices that oversleep do not add up. Slices of
    // at most 20 ms bound how long a signal waits, and even a pause of 0 seconds looks for one.
    auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(seconds));
    for (;;) {
        check_signal();
        auto left = until - Clock::now();
        if (left <= Clock::duration::zero())
            return;
        std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(20)));
    }
}

// The first decimal number in text; false when it holds none.
[[maybe_unused]] bool first_number(const std::string &text, double &out) {
    // Searches and does not match the whole text: "V=-4.998E+0 V" gives -4.998, but "CH1 4.998 V"
    // gives 1, as the digit of the name comes first.
    static const std::regex number(R"([-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?)");
    std::smatch m;
    if (!std::regex_search(text, m, number))
        return false;
    out = std::strtod(m.str().c_str(), nullptr);
    // 1e999 matches the pattern but overflows to infinity in strtod, so it counts as no number.
    return std::isfinite(out);
}

// Unused on Windows, where --measure and --prompt are not offered.
[[maybe_unused]] bool signal_pending() {
    try {
        // Turns the exception into an answer, for callers that must close a descriptor or kill a
        // process first. They call check_signal again afterwards to raise it.
        check_signal();
        return false;
    } catch (const Interrupted &) {
        return true;
    }
}

// Status 0 makes link_answers true: a missing reading says nothing against the link, so the run
// goes straight to make_safe.
DriverError reading_failure(const std::string &why) {
    return DriverError("measure", 0, "no reading", why);
}

#if !defined(_WIN32)

// Runs the measuring command through the shell; its first number is the reading.
double measure(const std::string &command, double timeout, const PlanPoint &p, int index) {
    // After the fork, the reading loop only notes timed_out or interrupted and breaks. The
    // exceptions are thrown further down, when the pipe is closed and the child has been waited
    // for; a throw from inside the loop would leave both behind.
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        throw reading_failure(std::string("no pipe for the command: ") + std::strerror(errno));
    std::string env_index = std::to_string(index), env_value = fixed6(p.value),
                env_unit = unit_name(p.unit);
    pid_t pid = fork();
    if (pid < 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        throw reading_failure(std::string("the command could not start: ") + std::strerror(errno));
    }
    if (pid == 0) {
        // Its own process group, so that a time-out ends all it started.
        setpgid(0, 0);
        dup2(pipe_fds[1], STDOUT_FILENO);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        // exec resets handlers but keeps an ignored signal ignored; with the default action set,
        // the command can be stopped by these signals.
        for (int signo : {SIGINT, SIGTERM, SIGHUP})
            signal(signo, SIG_DFL);
        setenv("RK7153_POINT_INDEX", env_index.c_str(), 1);
        setenv("RK7153_POINT_VALUE", env_value.c_str(), 1);
        setenv("RK7153_POINT_UNIT", env_unit.c_str(), 1);
        setenv("RK7153_POINT_LABEL", p.label.c_str(), 1);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        // Reached only when execl failed. _exit does not flush the stdio buffers copied from the
        // parent, which would print their content twice.
        _exit(127);
    }
    // Called in parent and child because either may run first, and kill(-pid) below needs the
    // group to exist. The result is not looked at: the call fails once the child has passed execl,
    // and by then the child has made the group itself.
    setpgid(pid, pid);
    // While the parent held the writing end, read would never see the end of the output.
    close(pipe_fds[1]);
    std::string out;
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(timeout));
    bool timed_out = false, interrupted = false;
    for (;;) {
        if (signal_pending()) {
            interrupted = true;
            break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd pfd{pipe_fds[0], POLLIN, 0};
        // Waits at most 100 ms at a time, so a signal is noticed even if it does not interrupt the
        // call. On 0 the slice passed without output, and the loop looks again at signal and
        // deadline.
        int r = poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
        if (r < 0 && errno != EINTR)
            break;
        if (r <= 0)
            continue;
        char buf[4096];
        ssize_t n = read(pipe_fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means that every process holding the writing end has closed it. A job left in the
        // background with its output open therefore keeps this loop going until the time-out.
        if (n <= 0)
            break;
        // Output beyond the limit is still read and dropped, as a command blocked on a full pipe
        // would not end. The last append may pass the limit: at most 65535 + 4096 = 69631 bytes
        // are kept.
        if (out.size() < 65536) // what a reading needs, and no more
            out.append(buf, static_cast<size_t>(n));
    }
    close(pipe_fds[0]);
    if (timed_out || interrupted)
        kill(-pid, SIGKILL);
    int status = 0;
    // The pipe is closed: a command still running ends on its next write.
    for (auto until = Clock::now() + std::chrono::seconds(2);;) {
        // WNOHANG keeps this from waiting without end on a command that closed its output and runs
        // on. After 2 s its group is killed, and the shell's death by signal then makes the
        // reading fail below.
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid || (w < 0 && errno != EINTR))
            break;
        if (Clock::now() > until) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The order matters: a command killed above has ended by a signal too, so the interrupt and
    // the time-out must be reported before WIFSIGNALED is asked.
    if (interrupted)
        check_signal();
    if (timed_out)
        throw reading_failure("the measuring command did not end within " + number_text(timeout) +
                              " s (--measure-timeout); it was killed");
    if (WIFSIGNALED(status))
        throw reading_failure("the measuring command was killed by signal " +
                              std::to_string(WTERMSIG(status)));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw reading_failure("the measuring command failed with exit status " +
                              std::to_string(WEXITSTATUS(status)));
    double v = 0;
    if (!first_number(out, v))
        throw reading_failure("the measuring command printed no number");
    return v;
}

// Asks the operator on the terminal; without one, on standard error and input.
double prompt(const PlanPoint &p, int index, int total) {
    // The terminal is opened by name, so the question reaches the operator even with standard
    // input and output redirected. When that fails, fd is negative and done has nothing to close.
    int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
    int in = fd >= 0 ? fd : STDIN_FILENO, out = fd >= 0 ? fd : STDERR_FILENO;
    std::string ask = "point " + std::to_string(index) + "/" + std::to_string(total) + " " +
                      shown(p.value, p.unit) + (p.label.empty() ? "" : " " + p.label) +
                      ": reading? ";
    auto done = [fd]() {
        if (fd >= 0)
            close(fd);
    };
    for (;;) {
        if (write(out, ask.data(), ask.size()) < 0 && errno != EINTR)
            break;
        std::string line;
        char c = 0;
        ssize_t n = 0;
        for (;;) {
            // Read byte by byte so that nothing after the newline is taken: on standard input the
            // next lines belong to the next points.
            n = read(in, &c, 1);
            if (n < 0 && errno == EINTR) {
                // done comes first, since check_signal throws. Any other interruption reads on
                // with the line so far.
                if (signal_pending()) {
                    done();
                    check_signal();
                }
                continue;
            }
            if (n <= 0 || c == '\n')
                break;
            if (line.size() < 1024)
                line += c;
        }
        double v = 0;
        // Tested before the end of input, so a last line without a newline still counts. A line
        // that holds no number brings the question again.
        if (first_number(line, v)) {
            done();
            return v;
        }
        if (n <= 0)
            break; // end of input
    }
    done();
    throw reading_failure("no reading was typed");
}

#else

double measure(const std::string &, double, const PlanPoint &, int) {
    throw reading_failure("--measure is not available on Windows");
}

double prompt(const PlanPoint &, int, int) {
    throw reading_failure("--prompt is not available on Windows");
}

#endif

// A unit as an affine map to its quantity's base (V, A, degC), for the ramp's start.
struct UnitMap {
    // base = value * factor + offset. Values can be converted only between units of the same
    // quantity; -1 stands for a unit outside the table.
    int quantity;
    double factor, offset;
};
UnitMap unit_map(int unit) {
    // Indexed by the unit number, so the order of the rows must follow it. The seventh row turns
    // 212 into 212 * 5/9 - 160/9 = 100, the eighth 273.15 into 0.
    static const UnitMap maps[8] = {{0, 1e-6, 0},
                                    {0, 1e-3, 0},
                                    {0, 1, 0},
                                    {1, 1e-6, 0},
                                    {1, 1e-3, 0},
                                    {2, 1, 0},
                                    {2, 5.0 / 9, -32 * 5.0 / 9},
                                    {2, 1, -273.15}};
    return unit >= 0 && unit < 8 ? maps[unit] : UnitMap{-1, 1, 0};
}

// What the driver's six decimals make of v.
double sendable(double v) {
    return std::strtod(fixed6(v).c_str(), nullptr);
}

// Carries one run over an open link. run goes through the points, do_point handles one of them,
// and each change of the output passes set_verified, which keeps the last_ members that pace the
// ramp. The session, the Cli and Prepared are held by reference and must outlive the object. The
// counters are not reset, so an object serves one run.
class Runner {
  public:
    Runner(Cli &cli, Session &s, const Prepared &p) : cli_(cli), s_(s), p_(p) {}
    int run();

  private:
    std::string set_verified(double value, int unit, bool whole_check, bool paced = true);
    void do_point(size_t i, RecordRow &row);
    void ramp_to(double value, int unit);
    std::string make_safe();
    void write_row(const RecordRow &row);
    void progress(size_t i, const RecordRow *row);
    std::string reconnect_and_make_safe();

    Cli &cli_;
    Session &s_;
    const Prepared &p_;
    Record record_;
    std::vector<PlotPoint> plotted_;
    // The last known output and the time of it, from which the ramp is paced. While have_last_ is
    // false there is no such value, and set_verified does not wait.
    bool have_last_ = false;
    double last_value_ = 0;
    int last_unit_ = 0;
    Clock::time_point last_change_{};
    int passed_ = 0, failed_ = 0, done_ = 0;
    // Below any deviation, so that even an exact reading (deviation 0) is taken as the first
    // largest; still -1 at the end, it means that there was no reading.
    double largest_ = -1;
    double signed_largest_ = 0;
    size_t width_ = 0;
    Clock::time_point started_ = Clock::now();
};

// One change of the output: set, the error queue read after it, the value read
// back (returned: "5.000000 V"); whole_check also reads the queue empty before it, and paced keeps
// to the --ramp rate from the change before.
std::string Runner::set_verified(double value, int unit, bool whole_check, bool paced) {
    const char *call = "rk7153_SetConfigOutputStatus";
    std::string held_text;
    std::string asked = "{\"output\":{\"value\":" + json_number(value) +
                        ",\"unit\":" + json_string(unit_name(unit)) + "}}";
    audit_ready();
    try {
        if (whole_check)
            read_earlier_errors(s_);
        // At a rate of 2 per second, going from 1 to 1.2 must take 0.2 / 2 = 0.1 s from
        // last_change_; when that much time has passed already, there is no wait.
        if (paced && p_.o.ramp > 0 && have_last_) {
            // No faster than the rate from the end of the change before.
            double seconds = std::fabs(value - last_value_) / p_.o.ramp;
            auto until = last_change_ + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(seconds));
            double left = std::chrono::duration<double>(until - Clock::now()).count();
            if (left > 0)
                pause_for(left);
        }
        CHECKED_MODEL(s_, rk7153_SetConfigOutputStatus, s_.handle, unit, value, s_.model);
        // Noted before verify, as the new value may be at the output even if a later step throws.
        // last_change_ is set again after the read-back, so the next wait counts from the end of
        // this change.
        last_change_ = Clock::now();
        have_last_ = true;
        last_value_ = value;
        last_unit_ = unit;
        verify(s_, call);
        int held_unit = no_int;
        double held = no_double();
        check(rk7153_GetConfigOutputStatus(s_.handle, &held_unit, &held),
              "rk7153_GetConfigOutputStatus");
        need_value(s_, written(held) && written(held_unit), "rk7153_GetConfigOutputStatus",
                   "sour:volt?");
        last_change_ = Clock::now();
        held_text = shown(held, held_unit);
        // A call without an error is not enough: the value held must agree with the value sent,
        // each given with its unit.
        if (!holds_sent(value, unit_name(unit), held, unit_name(held_unit)))
            throw DriverError(call, 0,
                              "sent " + shown(value, unit) + ", the calibrator holds " +
                                  shown(held, held_unit),
                              "");
    } catch (DriverError &e) {
        audit_change(s_, call, asked, show_output, &e);
        throw;
    }
    audit_change(s_, call, asked, show_output, nullptr);
    return held_text;
}

void Runner::ramp_to(double value, int unit) {
    double from = 0;
    if (have_last_) {
        UnitMap a = unit_map(last_unit_), b = unit_map(unit);
        // Puts the last value into the new unit by way of the base: 500 at a factor of 1e-3
        // becomes 0.5 at a factor of 1.
        if (a.quantity == b.quantity)
            from = (last_value_ * a.factor + a.offset - b.offset) / b.factor;
    }
    if (!have_last_ || unit_map(last_unit_).quantity != unit_map(unit).quantity) {
        // From another quantity: the ramp starts at its zero.
        have_last_ = true;
        last_value_ = 0;
        last_unit_ = unit;
        last_change_ = Clock::now();
    } else {
        last_value_ = from;
        last_unit_ = unit;
    }
    // Steps of a tenth of a second's worth at the rate; the last is the point.
    double span = value - last_value_;
    // From 0 to 1 at a rate of 2, a step is 0.2 and steps is 5: the loop sets 0.2, 0.4, 0.6 and
    // 0.8, and do_point sets 1. Taking off 1e-9 keeps a quotient such as 5.0000000001 from adding
    // a step. The rate must be above 0, which do_point tests.
    int steps = static_cast<int>(std::ceil(std::fabs(span) / (p_.o.ramp * 0.1) - 1e-9));
    double start = last_value_;
    for (int k = 1; k < steps; ++k) {
        check_signal();
        // Rounded to what the driver sends, so that the read-back can equal it: a third of 1 goes
        // out as 0.333333. The error queue is not read before these steps, only after them.
        set_verified(sendable(start + span * k / steps), unit, false);
    }
}

// Fills row as it goes, so that after a failure halfway the error row still holds the read-back or
// output status known by then. Failure is told by an exception; a reading out of tolerance is a
// result, and the run goes on.
void Runner::do_point(size_t i, RecordRow &row) {
    const PlanPoint &pt = p_.plan.points[i];
    if (p_.o.ramp > 0)
        ramp_to(pt.value, pt.unit);
    row.read_back = set_verified(pt.value, pt.unit, true);
    pause_for(pt.settle ? *pt.settle : p_.o.settle);
    int code = rk7153_CheckErrorStatusOutput(s_.handle);
    check_signal();
    // These codes tell of a problem at the output and are kept in the row before the throw; any
    // other failure is left to check.
    if (code >= 310 && code <= 315) {
        row.output_status = std::to_string(code);
        throw DriverError("rk7153_CheckErrorStatusOutput", code);
    }
    check(code, "rk7153_CheckErrorStatusOutput");
    row.output_status = "0";
    int index = static_cast<int>(i) + 1;
    if (!p_.o.measure.empty())
        row.reading = measure(p_.o.measure, p_.o.measure_timeout, pt, index);
    else if (p_.o.prompt)
        row.reading = prompt(pt, index, static_cast<int>(p_.plan.points.size()));
    row.result = "done";
    if (row.reading && row.tolerance) {
        double dev = *row.reading - pt.value;
        // The slack is for binary rounding: asked 1, reading 1.1 and tolerance 0.1 give a
        // deviation of 0.10000000000000009, which the extra 1.1e-12 lets pass.
        bool within = std::fabs(dev) <= *row.tolerance + 1e-12 * std::max(std::fabs(pt.value),
                                                                          std::fabs(*row.reading));
        row.result = within ? "pass" : "fail";
    }
}

// The record comes first: if writing it throws, the point is not counted yet, and run can pass the
// row again as an error without counting it twice.
void Runner::write_row(const RecordRow &row) {
    if (record_.is_open())
        record_.write(row);
    // A row without a point number is recorded but not counted; run sets none for the safe value.
    if (row.index <= 0)
        return;
    ++done_;
    if (row.result == "pass")
        ++passed_;
    else if (row.result != "done")
        ++failed_;
    if (row.reading) {
        double dev = *row.reading - row.value;
        if (std::fabs(dev) > largest_) {
            largest_ = std::fabs(dev);
            signed_largest_ = dev;
        }
        plotted_.push_back({row.value, dev, row.tolerance ? *row.tolerance : -1,
                            row.result != "pass" && row.result != "done"});
    }
}

// The progress: one line that redraws on a terminal, a line a point on a pipe.
void Runner::progress(size_t i, const RecordRow *row) {
    if (p_.o.quiet || s_.json)
        return;
    size_t n = p_.plan.points.size();
    const PlanPoint &pt = p_.plan.points[i];
    std::string line = "point " + std::to_string(i + 1) + "/" + std::to_string(n) + " " +
                       shown(pt.value, pt.unit) + (pt.label.empty() ? "" : " " + pt.label);
    // run calls this before a point, with no row, and again after a point that raised no error. A
    // pipe gets only the second call, with the result; a terminal redraws on both.
    if (!stderr_is_terminal()) {
        if (!row)
            return;
        line += ": " + row->result;
        if (row->reading)
            line += ", reading " + reading_text(*row->reading) + ", deviation " +
                    reading_text(*row->reading - row->value);
        std::fprintf(stderr, "%s\n", line.c_str());
        return;
    }
    double left = 0;
    // The estimate adds settle times only, from this point on, without ramping or measuring.
    for (size_t k = i; k < n; ++k)
        left += p_.plan.points[k].settle ? *p_.plan.points[k].settle : p_.o.settle;
    char tail[48];
    std::snprintf(tail, sizeof tail, ", %.0f s left", std::ceil(left));
    // Cut to 79 columns, since a line that wraps could not be redrawn with a carriage return.
    line = (line + tail).substr(0, 79);
    std::string out = "\r" + line;
    // Blanks cover the rest of a longer old line, and the new one is written again to put the
    // cursor back behind its text. Going from 60 to 50 characters takes 10 blanks.
    if (line.size() < width_)
        out += std::string(width_ - line.size(), ' ') + "\r" + line;
    width_ = line.size();
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
}

// Sets the safe value, verified; returns what the record says of it.
std::string Runner::make_safe() {
    // A second signal must not stop the way to safety.
    for (int attempt = 0;; ++attempt) {
        take_signal();
        try {
            // At once: the safe value is where the output goes when something is wrong.
            set_verified(p_.safe.value, p_.safe.unit, true, false);
            return shown(p_.safe.value, p_.safe.unit);
        } catch (const Interrupted &) {
            // attempt counts from 0, so the third interruption gives up. A DriverError is not
            // caught here and goes to the caller at once.
            if (attempt >= 2)
                throw DriverError("rk7153_SetConfigOutputStatus", 0,
                                  "the safe value was interrupted three times", "");
        }
    }
}

// Tries for 10 s to open the link again and set the safe value; a link that opens but then fails
// is closed and tried again. The time is tested between attempts, so one under way may run past
// it. Returns the note for the user, or throws with the last reason when the output could not be
// reached.
std::string Runner::reconnect_and_make_safe() {
    close_link(s_);
    auto until = Clock::now() + std::chrono::seconds(10);
    std::string last = "no answer";
    while (Clock::now() < until) {
        take_signal();
        try {
            open_link(cli_.link, s_);
            s_.check = true;
            have_last_ = false; // a ramp does not hold for a link that came back
            make_safe();
            return "the link was lost; it was reopened and the output set to the safe value " +
                   shown(p_.safe.value, p_.safe.unit);
        } catch (const DriverError &e) {
            last = own_detail(e).empty() ? status_text(e.status) : own_detail(e);
            close_link(s_);
        } catch (const Interrupted &) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    throw DriverError("rk7153", 0,
                      "the link was lost and could not be reopened within 10 s: the output is "
                      "not known to be safe",
                      last);
}

// Works through record header, points, safe value, plot and summary in this order. A failed point
// or a signal is kept in failure or signo and ends the loop, not the function, because the output
// still has to go to the safe value.
int Runner::run() {
    const std::vector<PlanPoint> &points = p_.plan.points;
    std::string path = !p_.o.resume.empty() ? p_.o.resume : p_.o.record;
    if (!path.empty()) {
        RecordHeader h;
        h.identification = ask(s_, "*IDN?");
        h.link = link_resource(cli_.link);
        h.model = model_name(s_.model);
        h.plan = p_.o.plan;
        h.plan_sha256 = p_.plan.sha256;
        h.version = RK7153_TOOL_VERSION;
        h.user = user_name();
        h.host = host_name();
        h.started = utc_now();
        try {
            record_.open(path, h, !p_.o.resume.empty());
        } catch (const std::runtime_error &e) {
            throw DriverError("rk7153", 0, e.what(), "");
        }
    }
    // The ramp has to start from what the instrument puts out now, so this is read before the
    // first point. Without a value have_last_ stays false, and ramp_to starts from zero.
    if (p_.o.ramp > 0) {
        int unit = no_int;
        double value = no_double();
        check(rk7153_GetConfigOutputStatus(s_.handle, &unit, &value),
              "rk7153_GetConfigOutputStatus");
        if (written(value) && written(unit)) {
            have_last_ = true;
            last_value_ = value;
            last_unit_ = unit;
            last_change_ = Clock::now();
        }
    }

    int signo = 0;
    std::optional<DriverError> failure;
    std::string link_note;
    for (size_t i = p_.first; i < points.size(); ++i) {
        const PlanPoint &pt = points[i];
        RecordRow row;
        row.index = static_cast<int>(i) + 1;
        row.label = pt.label;
        row.value = pt.value;
        row.unit = pt.unit;
        row.tolerance = pt.tolerance;
        progress(i, nullptr);
        try {
            try {
                do_point(i, row);
                row.time = utc_now();
                write_row(row);
            } catch (const std::runtime_error &e) {
                // A record that cannot be written, or any other surprise, still ends safe.
                if (dynamic_cast<const DriverError *>(&e) || dynamic_cast<const Interrupted *>(&e))
                    throw;
                // Wrapped with status 0, so that it takes the same way as a failed point and
                // link_answers holds for it.
                throw DriverError("rk7153", 0, e.what(), "");
            }
        } catch (const Interrupted &e) {
            // The interrupted point gets no row and is not counted.
            signo = e.signo;
            break;
        } catch (DriverError &e) {
            row.result = "error";
            // Takes the first that is there: the instrument's refusal, the message with its
            // detail, the detail alone, the text of the status.
            row.error = !e.refusals.empty() ? std::to_string(e.refusals.front().number) + " " +
                                                  e.refusals.front().text
                        : !e.message.empty()
                            ? e.message + (own_detail(e).empty() ? "" : ": " + own_detail(e))
                        : !own_detail(e).empty() ? own_detail(e)
                                                 : status_text(e.status);
            // Line breaks become blanks, so that the error does not split its row in the record.
            for (char &c : row.error)
                if (c == '\n' || c == '\r')
                    c = ' ';
            row.time = utc_now();
            try {
                write_row(row);
            } catch (const std::runtime_error &) {
                // The failure is reported as it is; the record's own is secondary.
            }
            e.item = "point " + std::to_string(i + 1) +
                     (p_.plan.json ? "" : " (line " + std::to_string(pt.line) + ")");
            failure = e;
            break;
        }
        progress(i, &row);
    }
    if (width_ > 0)
        std::fputs("\n", stderr);

    // Safe at the end, whatever ended the run.
    RecordRow safe_row;
    safe_row.label = "safe";
    safe_row.value = p_.safe.value;
    safe_row.unit = p_.safe.unit;
    std::optional<DriverError> safe_failure;
    if (!p_.o.leave) {
        try {
            // Only a lost link is reopened. After a signal or a complete run there is no failure,
            // and the link is used as it is.
            if (failure && !link_answers(failure->status))
                link_note = reconnect_and_make_safe();
            else
                make_safe();
            safe_row.read_back = shown(p_.safe.value, p_.safe.unit);
            safe_row.result = "safe";
        } catch (DriverError &e) {
            safe_row.result = "error";
            safe_row.error = own_detail(e).empty()
                                 ? (e.message.empty() ? status_text(e.status) : e.message)
                                 : e.message + ": " + own_detail(e);
            safe_failure = e;
        }
        safe_row.time = utc_now();
        try {
            write_row(safe_row);
        } catch (const std::runtime_error &) {
        }
    }

    if (!p_.o.plot.empty()) {
        // A plot that cannot be written is only reported; it does not change the exit status.
        try {
            write_plot(p_.o.plot, plotted_, unit_name(points.front().unit),
                       "rk7153 run " + p_.o.plan);
        } catch (const std::runtime_error &e) {
            std::fprintf(stderr, "rk7153: run: %s\n", e.what());
        }
    }

    double elapsed = std::chrono::duration<double>(Clock::now() - started_).count();
    // After --resume these count the points of this run alone. A row with the result "error"
    // counts among both points and failed.
    s_.out.integer("points", done_);
    s_.out.integer("passed", passed_);
    s_.out.integer("failed", failed_);
    if (largest_ >= 0)
        s_.out.number("largest_deviation", signed_largest_);
    s_.out.word("safe", p_.o.leave                  ? "left"
                        : safe_row.result == "safe" ? shown(p_.safe.value, p_.safe.unit)
                                                    : "unknown");
    s_.out.number("elapsed", std::round(elapsed * 1e6) / 1e6);
    if (!link_note.empty())
        std::fprintf(stderr, "rk7153: run: %s\n", link_note.c_str());
    if (failure)
        report_failure(s_, *failure);
    if (safe_failure) {
        safe_failure->item = "the safe value";
        report_failure(s_, *safe_failure);
    }
    if (signo != 0) {
        if (!s_.json)
            std::fprintf(stderr, "rk7153: run: stopped by signal %d at point %d; %s\n", signo,
                         done_ + static_cast<int>(p_.first) + 1,
                         p_.o.leave ? "the output was left as it was"
                                    : "the output is at the safe value");
        return 128 + signo;
    }
    // An error outranks points out of tolerance: 3 is returned only when neither a point nor the
    // safe value raised one.
    if (failure || safe_failure)
        return 1;
    return failed_ > 0 ? 3 : 0;
}

// Runs without an instrument, so the output's real value is not known and the first ramp is
// counted from 0. One point at 10 with a rate of 2 per second and 3 s to settle makes 10 / 2 + 3 =
// 8 s. Time for measuring is not included.
int dry_run(Session &s, const Prepared &p) {
    double seconds = 0;
    bool have = false;
    double last = 0;
    s.out.open_list("points");
    for (size_t i = p.first; i < p.plan.points.size(); ++i) {
        const PlanPoint &pt = p.plan.points[i];
        double settle = pt.settle ? *pt.settle : p.o.settle;
        seconds += settle;
        if (p.o.ramp > 0)
            seconds += std::fabs(pt.value - (have ? last : 0)) / p.o.ramp;
        have = true;
        last = pt.value;
        s.out.open_item();
        s.out.integer("index", static_cast<long>(i) + 1);
        s.out.value("value", pt.value, unit_name(pt.unit));
        s.out.value("settle", settle, "s");
        if (pt.tolerance)
            s.out.number("tolerance", *pt.tolerance);
        if (!pt.label.empty())
            s.out.word("label", pt.label);
        s.out.close();
    }
    s.out.close();
    s.out.value("duration", seconds, "s");
    return 0;
}

// Everything the run needs checked before the link opens; throws UsageError.
Prepared prepare(const RunOptions &o, const LinkOptions &link) {
    Prepared p;
    p.o = o;
    if (link.no_check)
        throw UsageError("a run always verifies each point: --no-check does not apply");
    check_settle(o.settle);
    // Written as a negated range so that NaN, for which both comparisons are false, is refused as
    // well; --ramp below is tested in the same way.
    if (!(o.measure_timeout > 0 && o.measure_timeout <= max_settle))
        throw UsageError("--measure-timeout takes seconds from 0 (not included) to 86400");
    if (!o.measure.empty() && o.prompt)
        throw UsageError("--measure and --prompt exclude each other");
#if defined(_WIN32)
    if (!o.measure.empty() || o.prompt)
        throw UsageError("--measure and --prompt are not available on Windows");
#endif
    if (!(o.ramp >= 0 && std::isfinite(o.ramp)))
        throw UsageError("--ramp takes a rate above 0");
    if (!o.resume.empty() && !o.record.empty() && o.record != o.resume)
        throw UsageError("--resume continues the record it names; --record names another");
    std::vector<std::string> words;
    // Splits at blanks and tabs, so "0 V" gives the words 0 and V. Leading and doubled blanks are
    // skipped, and trailing ones end the loop, so no word is empty.
    for (size_t at = 0; at < o.safe.size();) {
        size_t b = o.safe.find_first_not_of(" \t", at);
        if (b == std::string::npos)
            break;
        size_t e = o.safe.find_first_of(" \t", b);
        words.push_back(o.safe.substr(b, e == std::string::npos ? std::string::npos : e - b));
        at = e == std::string::npos ? o.safe.size() : e;
    }
    try {
        p.safe = whole_quantity(words, 0, units);
        check_output_value("the value", p.safe.value, p.safe.unit, link.model);
    } catch (const UsageError &e) {
        throw UsageError(std::string("--safe: ") + e.what());
    }
    p.plan = read_plan(o.plan, link.model);
    if (o.ramp > 0) {
        // ramp_to converts only within one quantity and would start again at zero when it changes,
        // so a mixed plan is refused here.
        int q = unit_map(p.plan.points.front().unit).quantity;
        for (const PlanPoint &pt : p.plan.points)
            if (unit_map(pt.unit).quantity != q)
                throw UsageError(o.plan + (p.plan.json ? " point " : " line ") +
                                 std::to_string(pt.line) +
                                 ": --ramp needs every point in units of one quantity");
    }
    if (!o.resume.empty()) {
        RecordState state;
        try {
            state = read_record(o.resume);
        } catch (const std::runtime_error &e) {
            throw UsageError(std::string("--resume: ") + e.what());
        }
        // The record tells how far the run got by point number, which holds only while the plan is
        // the same.
        if (state.plan_sha256 != p.plan.sha256)
            throw UsageError("--resume: the plan changed since " + o.resume +
                             " was recorded (its SHA-256 was " + state.plan_sha256 + ", now " +
                             p.plan.sha256 + ")");
        if (state.last_done >= static_cast<int>(p.plan.points.size()))
            throw UsageError("--resume: " + o.resume + " holds every point of the plan already");
        // last_done counts from 1 and first from 0, so one number serves both: with 3 points done,
        // first = 3 is the fourth. The test above keeps it below the size of the plan.
        p.first = static_cast<size_t>(state.last_done);
    }
    return p;
}

// CLI11 writes here while parsing, after run_command has returned, so the storage must outlast
// that function.
RunOptions options;

double seconds_option(std::string &text, const char *name) {
    return parse_number(text, name);
}

} // namespace

void run_command(Cli &cli) {
    CLI::App *sub = command(cli, "run",
                            "Run a calibration plan: each point set, verified, "
                            "settled, read and recorded; the output safe at the end.");
    sub->add_option("plan", options.plan, "The plan file, CSV or .json")
        ->required()
        ->type_name("PLAN");
    auto seconds = [](const char *name) {
        return CLI::Validator(
            [name](std::string &text) {
                // Only tests that the text is a number: for CLI11 an empty string from a validator
                // means accepted, and any other is the error message. Ranges are left to prepare.
                try {
                    seconds_option(text, name);
                    return std::string();
                } catch (const UsageError &e) {
                    return std::string(e.what());
                }
            },
            "");
    };
    sub->add_option("--settle", options.settle,
                    "Seconds each point settles before its status and reading (default 2; a "
                    "plan's settle column wins)")
        ->check(seconds("--settle"))
        ->type_name("SECONDS");
    sub->add_option("--measure", options.measure,
                    "Shell command printing the reading; its first number is taken")
        ->type_name("COMMAND");
    sub->add_option("--measure-timeout", options.measure_timeout,
                    "Seconds the measuring command may take before it is killed (default 60)")
        ->check(seconds("--measure-timeout"))
        ->type_name("SECONDS");
    sub->add_flag("--prompt", options.prompt, "Ask the operator for each reading on the terminal");
    sub->add_option("--record", options.record,
                    "Write the record to FILE: CSV, or JSON lines when it ends in .jsonl")
        ->type_name("FILE");
    sub->add_option("--plot", options.plot,
                    "Write an SVG plot of the deviations, the tolerance band shaded")
        ->type_name("FILE.svg");
    sub->add_option("--safe", options.safe,
                    "The value the output goes to at the end (default '0 V')")
        ->type_name("'VALUE UNIT'");
    sub->add_flag("--leave", options.leave, "Leave the output at the last point at the end");
    sub->add_option("--ramp", options.ramp,
                    "Step to each point no faster than RATE units per second")
        ->check(seconds("--ramp"))
        ->type_name("RATE");
    sub->add_option("--resume", options.resume,
                    "Continue the run recorded in FILE after its last point done")
        ->type_name("FILE");
    sub->add_flag("--dry-run", options.dry_run,
                  "Check the plan and print its points and duration; send nothing");
    sub->add_flag("-q,--quiet", options.quiet, "No progress on standard error");
    sub->footer(run_help);
    // Checks the plan while the command line is parsed. A UsageError is not thrown into CLI11 but
    // kept in cli.offline, which throws it when it is run, with no link needed.
    sub->callback([&cli]() {
        std::shared_ptr<Prepared> p;
        try {
            p = std::make_shared<Prepared>(prepare(options, cli.link));
        } catch (const UsageError &e) {
            std::string why = e.what();
            cli.offline = [why](Session &) -> int { throw UsageError(why); };
            return;
        }
        if (p->o.dry_run) {
            cli.offline = [p](Session &s) { return dry_run(s, *p); };
            return;
        }
        // The shared pointer keeps Prepared alive as long as the action, since Runner holds only a
        // reference to it. cli is passed on for its link options, which are needed to reopen a
        // lost link.
        cli.action = [p, &cli](Session &s) {
            Runner runner(cli, s, *p);
            return runner.run();
        };
    });
}

} // namespace tool
