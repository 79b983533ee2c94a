// The little that differs between POSIX and Windows for the tool.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace tool {

// The calendar time of t in UTC.
void utc_time(std::time_t t, std::tm &out);
// Catches SIGINT, SIGTERM and, where there is one, SIGHUP.
void catch_signals(void (*handler)(int));
// A signal that ends the tool (SIGTERM, SIGHUP), not one that drops a line.
bool ends_the_tool(int signo);
// Whether standard error is a terminal (where a progress line may redraw).
bool stderr_is_terminal();

// The serial ports this machine has, as {path, target} (target empty when
// the path is the device itself), without opening any.
std::vector<std::pair<std::string, std::string>> serial_ports();
// The device COM port n names when RK7153_COMn is not set.
std::string default_com_device(int n);

// The help's words where the builds differ: how the terminal reads lines and
// is ended, where its history lives, where `ports` looks, and a serial device
// for the examples.
extern const char help_term_lines[];
extern const char help_end_key[];
extern const char help_history[];
extern const char help_ports_source[];
extern const char help_example_device[];

} // namespace tool
