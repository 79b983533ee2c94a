// The SCPI terminal: edited lines on a terminal, plain lines from a pipe.
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <iostream>
#include <string>

#include "audit.h"
#include "line_edit.h"
#include "os.h"
#include "rk7153.h"
#include "session.h"
#include "shows.h"
#include "words.h"

namespace tool {

namespace {

// The interactive loop applies this to the trimmed line, the script to the raw one, blanks
// included.
constexpr size_t max_line = 256;

std::string help_text() {
    return "A line whose first word ends in ? is a query: its answer is printed.\n"
           "Any other line is sent as a command; a refusal by the instrument is shown.\n"
           "  .help            this text\n"
           "  .errors          drain the instrument's error queue and print it\n"
           "  .trace on|off    the library's trace (to the --trace file, else standard error)\n"
           "  .trace FILE      the trace into FILE\n"
           "  .quit            end (as " +
           std::string(help_end_key) + " does)\n";
}

// The carriage return is in the set so that a script with CRLF line ends does not send it to the
// instrument. A line of blanks alone becomes empty.
std::string trim(const std::string &line) {
    size_t b = line.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    size_t e = line.find_last_not_of(" \t\r\n");
    return line.substr(b, e - b + 1);
}

// The line must be trimmed and not empty, because back() on an empty string is undefined; run_line
// sees to both. The first word is tested so that a query with parameters after its question mark
// counts too.
bool is_query(const std::string &line) {
    size_t blank = line.find_first_of(" \t");
    std::string head = line.substr(0, blank);
    return line.back() == '?' || head.back() == '?';
}

enum class Result { ok, failed, quit };

Result dot_command(Session &s, const std::string &line) {
    size_t blank = line.find_first_of(" \t");
    std::string name = line.substr(0, blank);
    std::string arg = blank == std::string::npos ? "" : trim(line.substr(blank));
    if (name == ".quit" || name == ".exit")
        return Result::quit;
    if (name == ".help") {
        std::fputs(help_text().c_str(), stdout);
        return Result::ok;
    }
    if (name == ".errors") {
        Output out;
        put_errors(out, drain_errors(s));
        for (const std::string &l : out.lines())
            std::printf("%s\n", l.c_str());
        return Result::ok;
    }
    // A bare ".trace" has no argument, so it falls through to the unknown-command message.
    if (name == ".trace" && !arg.empty()) {
        // "on" reuses the session's trace file if one was given, else "-". "off" hands set_trace
        // an empty path.
        std::string path = arg == "off"  ? ""
                           : arg == "on" ? (s.trace.empty() ? "-" : s.trace)
                                         : arg;
        if (set_trace(path) != 0)
            throw DriverError("cannot write the trace to " + path, 0);
        return Result::ok;
    }
    std::fprintf(stderr, "rk7153: unknown terminal command '%s' (.help lists them)\n",
                 line.c_str());
    return Result::failed;
}

// Runs one line and turns a DriverError into Result::failed, so a refusal does not end the loop
// that called it. Interrupted is left to pass through to the caller.
Result run_line(Session &s, const std::string &raw) {
    std::string line = trim(raw);
    if (line.empty() || line[0] == '#')
        return Result::ok;
    try {
        // Dot commands are taken out before the query test, so a line starting with a dot is never
        // sent, even if it ends in a question mark.
        if (line[0] == '.')
            return dot_command(s, line);
        if (is_query(line)) {
            std::printf("%s\n", ask(s, line).c_str());
        } else {
            // This comes before anything is sent, so if it throws, the instrument has not been
            // changed.
            audit_ready();
            // Errors already in the queue are read before sending, so that verify does not take an
            // old one for a refusal of this command.
            read_earlier_errors(s);
            if (s.json && !s.earlier.empty()) {
                Output o;
                o.word("command", s.command);
                o.word("warning", earlier_text(s.earlier));
                put_entries(o, "earlier_errors", s.earlier);
                std::fprintf(stderr, "%s\n", o.json().c_str());
            }
            s.earlier.clear(); // warned of, so not repeated with a refusal
            std::string asked = "{\"send\":" + json_string(line) + "}";
            try {
                check(rk7153_send_scpi(s.handle, line.c_str()), "rk7153_send_scpi");
                verify(s, "rk7153_send_scpi");
            } catch (DriverError &e) {
                // The failed command goes into the audit as well, with its error; the rethrow then
                // lets the outer handler report it.
                audit_change(s, "rk7153_send_scpi", asked, {}, &e);
                throw;
            }
            audit_change(s, "rk7153_send_scpi", asked, {}, nullptr);
        }
    } catch (const DriverError &e) {
        // Standard output is flushed before the report goes out, so earlier answers stay ahead of
        // the error when both streams end in the same place.
        std::fflush(stdout);
        report_failure(s, e);
        return Result::failed;
    }
    std::fflush(stdout);
    return Result::ok;
}

// Failed lines do not affect the exit status here: it is 1 only when the editor cannot start.
int interactive(Session &s) {
    LineEditor editor;
    std::string error;
    if (!editor.start(error)) {
        std::fprintf(stderr, "rk7153: %s\n", error.c_str());
        return 1;
    }
    bool interrupted_empty = false; // the last Ctrl-C came on an empty line
    for (;;) {
        std::string got;
        bool empty = true;
        waiting_for_input(s.handle, false);
        LineEditor::Got r = editor.read(got, empty);
        waiting_for_input(0);
        // The signal is looked at before the result of the read, so one that ends the tool wins
        // over a line that was just completed.
        int signo = take_signal();
        if (ends_the_tool(signo))
            throw Interrupted(signo);
        if (r == LineEditor::Got::end) { // end of input (Ctrl-D)
            std::printf("\n");
            break;
        }
        if (r == LineEditor::Got::interrupt) {
            std::printf("\n");
            // Twice on an empty line ends the terminal, as a shell user expects.
            if (empty && interrupted_empty)
                break;
            // Ctrl-C on a line with text stores false, so two more on an empty line are then
            // needed to leave.
            interrupted_empty = empty;
            continue;
        }
        interrupted_empty = false;
        std::string line = trim(got);
        if (line.empty())
            continue;
        if (line.size() > max_line) {
            std::fprintf(stderr, "rk7153: a line has at most %zu bytes\n", max_line);
            continue;
        }
        // Remembered before it runs, so a line that fails can be recalled and corrected.
        editor.remember(line);
        try {
            if (run_line(s, line) == Result::quit)
                break;
        } catch (const Interrupted &e) {
            // Ctrl-C during a call: the line is abandoned, the terminal goes on.
            if (e.signo != SIGINT)
                throw;
            // The signal is taken here so that the next turn of the loop does not find it still
            // pending.
            take_signal();
            std::fprintf(stderr, "rk7153: interrupted\n");
        }
    }
    return 0;
}

// Returns 0 when every line succeeded, 1 when one failed and 2 for a line that is too long. The
// first failure ends the run unless keep_going is set.
int script(Session &s, bool keep_going) {
    bool failed = false;
    std::string line;
    for (int number = 1;; ++number) {
        waiting_for_input(s.handle);
        LineRead r = read_line(std::cin, line, max_line);
        waiting_for_input(0);
        check_signal();
        if (r == LineRead::end)
            break;
        if (r == LineRead::too_long) {
            std::fprintf(stderr, "rk7153: term: line %d: a line has at most %zu bytes\n", number,
                         max_line);
            // This stops the run even with keep_going: read_line gives up in the middle of the
            // line, and the rest of it would be read as a new command.
            return 2;
        }
        Result res = run_line(s, line);
        // Quitting does not clear an earlier failure, so the status is still 1 after one.
        if (res == Result::quit)
            break;
        if (res == Result::failed) {
            failed = true;
            if (!keep_going)
                break;
        }
    }
    return failed ? 1 : 0;
}

} // namespace

int run_terminal(Session &s, bool keep_going) {
    if (isatty(STDIN_FILENO))
        return interactive(s);
    return script(s, keep_going);
}

} // namespace tool
