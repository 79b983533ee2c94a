// Programs a test runs beside the driver (a device server, the simulated
// calibrator) and the loopback ports they listen on.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

// The path of an installed program (PATH, then the sbin folders), or "".
std::string find_program(const std::string &name);
// A port on 127.0.0.1 that nobody listens on right now, and whose address
// lock no driver holds.
int free_port();
// True once /proc/net/tcp lists a listening socket at port (IPv4). A probe
// connection would be taken for a client.
bool listening(int port);
// Waits (bounded, 5 s) until something listens at port.
bool wait_listening(int port);
// Starts args[0] with standard output and error to out_fd; -1 on failure.
pid_t spawn(const std::vector<std::string> &args, int out_fd);
// SIGKILL at once, or a SIGTERM first (so a server can clean up); pid becomes -1.
void stop(pid_t &pid, bool at_once = true);
// The simulated calibrator on a pseudo-terminal linked at link; the
// terminal's path in *pty. Returns its pid, or -1.
pid_t start_sim(const std::string &link, const std::vector<std::string> &options, std::string *pty);
