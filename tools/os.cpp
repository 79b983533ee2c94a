/*
 * Supplies one set of functions and help strings in two builds, chosen by _WIN32, so callers need
 * no platform tests of their own. Signal handling has two halves: catch_signals installs the
 * caller's handler, and ends_the_tool tells which of the caught signals mean termination. The
 * Windows build routes signals through a file-level pointer, while the POSIX build hands the
 * handler straight to sigaction. Port listing works from names and system records and leaves the
 * devices unopened.
 */
#include "os.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#include <unistd.h>
#endif

namespace tool {

#if defined(_WIN32)

const char help_term_lines[] =
    "On a console it shows a prompt and reads plain lines; Ctrl-C drops the line being typed, "
    "and Ctrl-C on an empty line twice, Ctrl-Z then Enter, or .quit ends it with exit 0.";
const char help_end_key[] = "Ctrl-Z then Enter";
const char help_history[] = "";
const char help_ports_source[] = "the COM ports the system names";
const char help_example_device[] = "\\\\.\\COM3";

// Microsoft's gmtime_s takes the destination first, the reverse of gmtime_r's order.
void utc_time(std::time_t t, std::tm &out) {
    gmtime_s(&out, &t);
}

namespace {

void (*user_handler)(int) = nullptr;

// Windows puts the default back before each handler runs: take it again.
void rearm(int signo) {
    // Done before the call, so a second signal that arrives while the handler runs comes here too
    // and does not end the process.
    std::signal(signo, rearm);
    user_handler(signo);
}

} // namespace

void catch_signals(void (*handler)(int)) {
    // Set before the signals are hooked, because rearm calls through the pointer without a null
    // test.
    user_handler = handler;
    std::signal(SIGINT, rearm);
    std::signal(SIGTERM, rearm);
}

bool ends_the_tool(int signo) {
    return signo == SIGTERM;
}

bool stderr_is_terminal() {
    return _isatty(_fileno(stderr)) != 0;
}

// The COM ports the system knows, by asking for each name's device.
std::vector<std::pair<std::string, std::string>> serial_ports() {
    std::vector<std::pair<std::string, std::string>> out;
    for (int n = 1; n <= 256; ++n) {
        const std::string name = "COM" + std::to_string(n);
        char target[512];
        // A result of 0 means the name is not defined, so gaps in the numbering are skipped. The
        // device prefix is needed to open ports above COM9.
        if (QueryDosDeviceA(name.c_str(), target, sizeof target) != 0)
            out.emplace_back("\\\\.\\" + name, target);
    }
    return out;
}

std::string default_com_device(int n) {
    return "\\\\.\\COM" + std::to_string(n);
}

#else

const char help_term_lines[] =
    "On a terminal it offers line editing and history; Ctrl-C drops the line being typed, "
    "and Ctrl-C on an empty line twice, Ctrl-D or .quit ends it with exit 0.";
const char help_end_key[] = "Ctrl-D";
const char help_history[] =
    " XDG_STATE_HOME: where the terminal keeps its history.\n"
    "\n"
    "Files: $XDG_STATE_HOME/rk7153/history (default ~/.local/state/rk7153/history), the "
    "terminal's history, readable by its owner only.";
const char help_ports_source[] =
    "/dev/serial/by-id (with the device each name points to), /dev/ttyUSB*, /dev/ttyACM* and "
    "the /dev/ttyS* that the kernel knows as real ports (on Windows the COM ports the system "
    "names)";
const char help_example_device[] = "/dev/ttyUSB0";

void utc_time(std::time_t t, std::tm &out) {
    gmtime_r(&t, &out);
}

void catch_signals(void (*handler)(int)) {
    // The empty braces zero sa_flags, so SA_RESETHAND is off and the handler stays installed after
    // each signal.
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a wait in progress ends early, within its own bound anyway.
    for (int signo : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signo, &sa, nullptr);
}

bool ends_the_tool(int signo) {
    return signo == SIGTERM || signo == SIGHUP;
}

bool stderr_is_terminal() {
    return isatty(STDERR_FILENO) != 0;
}

namespace {

// A directory that is missing or cannot be opened gives an empty list. An empty prefix matches
// every name, which is why the two dot entries are excluded by hand.
std::vector<std::string> entries(const std::string &dir, const std::string &prefix) {
    std::vector<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != ".." && name.rfind(prefix, 0) == 0)
                out.push_back(dir + "/" + name);
        }
        closedir(d);
    }
    // readdir promises no order; sorting keeps the listing stable between runs.
    std::sort(out.begin(), out.end());
    return out;
}

// The 8250 driver makes ttyS0-3 whether the hardware is there or not; the
// port type in sysfs (0: unknown) tells a real one, without opening it.
bool real_uart(const std::string &path) {
    // For example, /dev/ttyS0 gives ttyS0 and the file /sys/class/tty/ttyS0/type.
    std::string name = path.substr(path.rfind('/') + 1);
    std::ifstream type("/sys/class/tty/" + name + "/type");
    int t = 0;
    // When the file is absent or holds no number the extraction fails, and the port counts as not
    // real.
    return type >> t && t != 0;
}

} // namespace

std::vector<std::pair<std::string, std::string>> serial_ports() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string &p : entries("/dev/serial/by-id", "")) {
        char target[4096];
        // readlink adds no terminator, so one byte is held back for it. It returns -1 for an entry
        // that is not a link, which then gets an empty target.
        ssize_t n = readlink(p.c_str(), target, sizeof target - 1);
        std::string shown;
        if (n > 0) {
            target[n] = '\0';
            char *real = realpath(p.c_str(), nullptr);
            // A link whose target does not resolve shows its raw text instead. realpath allocates
            // its result, and free accepts null.
            shown = real ? real : target;
            std::free(real);
        }
        out.emplace_back(p, shown);
    }
    // An adapter with a by-id link appears here again under its plain device name, with no target.
    for (const char *prefix : {"ttyUSB", "ttyACM", "ttyS"})
        for (const std::string &p : entries("/dev", prefix))
            if (std::string(prefix) != "ttyS" || real_uart(p))
                out.emplace_back(p, "");
    return out;
}

std::string default_com_device(int n) {
    // COM numbers start at 1 and ttyS at 0, so COM1 becomes /dev/ttyS0.
    return "/dev/ttyS" + std::to_string(n - 1);
}

#endif

} // namespace tool
