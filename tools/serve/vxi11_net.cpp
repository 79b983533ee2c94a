// Sockets of the VXI-11 channels and the portmapper (see vxi11_net.h).
#include "vxi11_net.h"

#include <cerrno>
#include <system_error>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tool::serve::vxi11net {

namespace {

// Turns a host and port into a bound socket, and offers small helpers for addresses, ports and
// descriptors. The TCP and UDP entry points differ only in the socket type they pass here. The
// resolved addresses are tried in order and the first that binds wins; an empty host means the
// wildcard address. The caller owns the returned descriptor.
int bind_socket(const std::string &host, int port, int type) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = type;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    std::string service = std::to_string(port);
    std::string where = host + ":" + service;
    int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found);
    // The resolver has its own error codes, not errno values, so its text goes into the message
    // under EINVAL.
    if (rc != 0)
        throw std::system_error(EINVAL, std::generic_category(), where + ": " + ::gai_strerror(rc));
    int err = EADDRNOTAVAIL;
    int fd = -1;
    for (addrinfo *a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            err = errno;
            continue;
        }
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (type == SOCK_DGRAM)
            ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 ||
            (type == SOCK_STREAM && ::listen(fd, 16) != 0)) {
            // Saved before close, which may change errno.
            err = errno;
            ::close(fd);
            // Back to -1, so the loop goes on to the next address.
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0)
        throw std::system_error(err, std::generic_category(), where);
    return fd;
}

} // namespace

int listen_tcp(const std::string &host, int port) {
    return bind_socket(host, port, SOCK_STREAM);
}

int bind_udp(const std::string &host, int port) {
    return bind_socket(host, port, SOCK_DGRAM);
}

// Takes the first IPv4 result; address is untouched when false is returned.
bool ipv4_address(const std::string &host, in_addr &address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    address = reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

// After a bind to port 0 this gives the port the system chose; 0 means failure or another address
// family.
int bound_port(int fd) {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return 0;
    if (a.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in *>(&a)->sin_port);
    if (a.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6 *>(&a)->sin6_port);
    return 0;
}

void close_fd(int &fd) {
    if (fd >= 0)
        ::close(fd);
    // A second call then does nothing, rather than closing a descriptor number that has since been
    // reused.
    fd = -1;
}

} // namespace tool::serve::vxi11net
