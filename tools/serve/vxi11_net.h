// The sockets of the VXI-11 channels and the portmapper (POSIX only: VXI-11
// is not built on Windows).
#pragma once

#include <string>

#include <netinet/in.h>

namespace tool::serve::vxi11net {

// A socket bound to host:port (port 0: any free one), listening for TCP or
// ready for UDP datagrams. Throws std::system_error with errno on failure;
// what() names the address.
int listen_tcp(const std::string &host, int port);
int bind_udp(const std::string &host, int port);
// The IPv4 address the host names, if it names one.
bool ipv4_address(const std::string &host, in_addr &address);
// The port a socket is bound to.
int bound_port(int fd);
// Closes fd if it is open and sets it to -1.
void close_fd(int &fd);

} // namespace tool::serve::vxi11net
