// The SCPI terminal: libedit on a terminal, plain lines from a pipe.
#include <fcntl.h>
#include <histedit.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "rk7153.h"
#include "session.h"

namespace tool {

namespace {

const char help_text[] =
    "A line whose first word ends in ? is a query: its answer is printed.\n"
    "Any other line is sent as a command.\n"
    "  .help            this text\n"
    "  .errors          drain the instrument's error queue and print it\n"
    "  .trace on|off    the library's trace (to the --trace file, else standard error)\n"
    "  .trace FILE      the trace into FILE\n"
    "  .quit            end (as Ctrl-D does)\n";

std::string trim(const std::string &line) {
    size_t b = line.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    size_t e = line.find_last_not_of(" \t\r\n");
    return line.substr(b, e - b + 1);
}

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
        std::fputs(help_text, stdout);
        return Result::ok;
    }
    if (name == ".errors") {
        std::vector<QueueEntry> entries = drain_errors(s);
        for (const QueueEntry &e : entries)
            std::printf("%d %s\n", e.number, e.text.c_str());
        if (entries.empty())
            std::printf("0 No error\n");
        return Result::ok;
    }
    if (name == ".trace" && !arg.empty()) {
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

Result run_line(Session &s, const std::string &raw) {
    std::string line = trim(raw);
    if (line.empty() || line[0] == '#')
        return Result::ok;
    try {
        if (line[0] == '.')
            return dot_command(s, line);
        if (is_query(line)) {
            std::printf("%s\n", ask(s, line).c_str());
        } else {
            check(rk7153_send_scpi(s.handle, line.c_str()), "rk7153_send_scpi");
        }
    } catch (const DriverError &e) {
        std::fflush(stdout);
        report_failure(e);
        return Result::failed;
    }
    std::fflush(stdout);
    return Result::ok;
}

// $XDG_STATE_HOME/rk7153/history, else ~/.local/state/rk7153/history; the
// folders it needs are made private to the user. Empty when there is no home.
std::string history_path() {
    std::string base;
    const char *state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') {
        base = state;
    } else {
        const char *home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            struct passwd *pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home || home[0] != '/')
            return {};
        base = std::string(home) + "/.local/state";
    }
    std::string dir = base + "/rk7153";
    for (size_t at = 1; at != std::string::npos; ++at) {
        at = dir.find('/', at);
        std::string part = dir.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return {};
        if (at == std::string::npos)
            break;
    }
    std::string path = dir + "/history";
    // Only a plain file: a link could point anywhere, and a FIFO would block
    // the terminal in the history's open.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return {};
    struct stat st;
    bool plain = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return plain ? path : std::string();
}

const char *prompt(EditLine *) {
    return "rk7153> ";
}

int interactive(Session &s) {
    EditLine *el = el_init("rk7153", stdin, stdout, stderr);
    History *hist = history_init();
    if (!el || !hist) {
        std::fprintf(stderr, "rk7153: cannot start line editing\n");
        if (el)
            el_end(el);
        if (hist)
            history_end(hist);
        return 1;
    }
    HistEvent ev;
    history(hist, &ev, H_SETSIZE, 1000);
    history(hist, &ev, H_SETUNIQUE, 1);
    el_set(el, EL_EDITOR, "emacs");
    el_set(el, EL_SIGNAL, 1);
    el_set(el, EL_PROMPT, prompt);
    el_set(el, EL_HIST, history, hist);
    el_source(el, nullptr);
    std::string path = history_path();
    if (!path.empty())
        history(hist, &ev, H_LOAD, path.c_str());

    for (;;) {
        int count = 0;
        const char *got = el_gets(el, &count);
        if (!got || count <= 0) { // Ctrl-D
            std::printf("\n");
            break;
        }
        std::string line = trim(got);
        if (line.empty())
            continue;
        history(hist, &ev, H_ENTER, line.c_str());
        if (!path.empty())
            history(hist, &ev, H_SAVE, path.c_str());
        if (run_line(s, line) == Result::quit)
            break;
    }
    el_end(el);
    history_end(hist);
    return 0;
}

int script(Session &s, bool keep_going) {
    bool failed = false;
    std::string line;
    while (std::getline(std::cin, line)) {
        Result r = run_line(s, line);
        if (r == Result::quit)
            break;
        if (r == Result::failed) {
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
