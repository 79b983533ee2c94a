// POSIX sockets and Winsock behind socket.h; where the systems differ, the
// difference is here and nowhere else in the server.
#include "socket.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace tool::serve::net {

namespace {

#if defined(_WIN32)
using Native = SOCKET;
Native native(Socket s) {
    return static_cast<Native>(s);
}
std::string last_error_text() {
    return "Winsock error " + std::to_string(WSAGetLastError());
}
// An interrupted call counts as blocked too, so the caller goes back to waiting instead of
// dropping the connection. It reads the error of the last socket call, so nothing may come between
// that call and this one.
bool would_block() {
    int e = WSAGetLastError();
    return e == WSAEWOULDBLOCK || e == WSAEINTR;
}
void set_nonblocking(Native s) {
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
}
#else
using Native = int;
Native native(Socket s) {
    return static_cast<Native>(s);
}
std::string last_error_text() {
    return std::strerror(errno);
}
bool would_block() {
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}
void set_nonblocking(Native s) {
    int flags = fcntl(s, F_GETFL);
    fcntl(s, F_SETFL, flags | O_NONBLOCK);
    // A child process started by the server does not inherit the socket, which would otherwise
    // keep the port or the connection open after the server closes it.
    fcntl(s, F_SETFD, FD_CLOEXEC);
}
#endif

// SOCKET is unsigned on Windows, so a test for a negative value would never hold there; each
// system needs its own.
bool valid(Native s) {
#if defined(_WIN32)
    return s != INVALID_SOCKET;
#else
    return s >= 0;
#endif
}

} // namespace

void startup() {
#if defined(_WIN32)
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
#else
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

void split_host_port(const std::string &text, const std::string &default_host, std::string &host,
                     int &port) {
    // Without a colon the whole text is the port and the host stays default_host: "5025" gives
    // default_host and 5025.
    std::string port_text = text;
    host = default_host;
    if (!text.empty() && text.front() == '[') {
        size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            throw std::invalid_argument("'" + text + "' is not [ADDRESS]:PORT");
        // For "[::1]:5025" the bracket closes at index 4: the host is the 3 characters from index
        // 1, "::1", and the port text starts at index 6.
        host = text.substr(1, close - 1);
        port_text = text.substr(close + 2);
    } else if (size_t colon = text.rfind(':'); colon != std::string::npos) {
        // The first colon is not the last, as in "::1" or "::1:5025", where no rule could tell the
        // address from the port.
        if (text.find(':') != colon)
            throw std::invalid_argument("'" + text + "': an IPv6 address goes in brackets, " +
                                        "[ADDRESS]:PORT");
        host = text.substr(0, colon);
        port_text = text.substr(colon + 1);
    }
    // ":5025" ends here, as does a bare port with an empty default_host.
    if (host.empty())
        throw std::invalid_argument("'" + text + "' names no host");
    char *end = nullptr;
    errno = 0;
    // strtol sets end only when it runs, so the empty text is tested first below and *end is not
    // read through a null pointer. Text after the digits, as in "80x", leaves *end at the x; a
    // number too large for long sets errno.
    long value = port_text.empty() ? -1 : std::strtol(port_text.c_str(), &end, 10);
    if (port_text.empty() || *end != '\0' || errno != 0 || value < 0 || value > 65535)
        throw std::invalid_argument("'" + text + "': the port is a number 0 to 65535");
    port = static_cast<int>(value);
}

std::string host_port(const std::string &host, int port) {
    // A colon in the host can only mean an IPv6 address, which needs brackets to keep its colons
    // apart from the port's; split_host_port reads the result back.
    bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

Socket listen_tcp(const std::string &host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo *found = nullptr;
    std::string service = std::to_string(port);
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0 || !found)
        throw std::runtime_error("cannot find the address " + host);
    std::string why = "no address";
    // A name can give several addresses, IPv4 and IPv6. The first one that both binds and listens
    // is the only one used; why keeps the reason of the last failure for the exception.
    for (addrinfo *a = found; a; a = a->ai_next) {
        Native s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (!valid(s)) {
            why = last_error_text();
            continue;
        }
        int on = 1;
#if defined(_WIN32)
        // On Windows SO_REUSEADDR would let another program bind the same port, so the exclusive
        // option is set there.
        setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char *>(&on),
                   sizeof on);
#else
        // Lets a restarted server bind while connections of the previous run are still in
        // TIME_WAIT.
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#endif
        if (::bind(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0 && ::listen(s, 16) == 0) {
            set_nonblocking(s);
            freeaddrinfo(found);
            return static_cast<Socket>(s);
        }
        // The error text is taken before close, which may overwrite the error code.
        why = last_error_text();
        close(static_cast<Socket>(s));
    }
    freeaddrinfo(found);
    throw std::runtime_error("cannot listen on " + host_port(host, port) + ": " + why);
}

int local_port(Socket s) {
    sockaddr_storage a{};
    socklen_t size = sizeof a;
    if (getsockname(native(s), reinterpret_cast<sockaddr *>(&a), &size) != 0)
        return 0;
    // The port lies in a different structure for each family, so the family is looked at first.
    // After listen_tcp with port 0 this gives the port the system picked; 0 here means the socket
    // could not be asked.
    if (a.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in *>(&a)->sin_port);
    return ntohs(reinterpret_cast<sockaddr_in6 *>(&a)->sin6_port);
}

Socket accept_client(Socket listener, Peer &peer) {
    // Peer keeps raw bytes so that socket.h needs no system header; this checks that the bytes can
    // hold an address of either family.
    static_assert(sizeof peer.storage >= sizeof(sockaddr_storage));
    socklen_t size = sizeof peer.storage;
    std::memset(peer.storage, 0, sizeof peer.storage);
    Native s = ::accept(native(listener), reinterpret_cast<sockaddr *>(peer.storage), &size);
    if (!valid(s))
        return no_socket;
    // Set on each client, since on Linux an accepted socket does not take the non-blocking mode
    // over from its listener.
    set_nonblocking(s);
    int on = 1;
    // Small replies go out at once instead of waiting for the acknowledgement of earlier data.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on);
    return static_cast<Socket>(s);
}

int wait(Socket s, int events, int ms) {
#if defined(_WIN32)
    WSAPOLLFD p{};
    p.fd = native(s);
    p.events = static_cast<short>(((events & ready_read) ? POLLRDNORM : 0) |
                                  ((events & ready_write) ? POLLWRNORM : 0));
    int n = WSAPoll(&p, 1, ms);
#else
    pollfd p{};
    p.fd = native(s);
    p.events = static_cast<short>(((events & ready_read) ? POLLIN : 0) |
                                  ((events & ready_write) ? POLLOUT : 0));
    int n = ::poll(&p, 1, ms);
#endif
    if (n <= 0)
        return 0;
    int mask = 0;
    // Every flag other than POLLOUT lands here, so POLLERR and POLLHUP become ready_read along
    // with real input.
    if (p.revents & ~POLLOUT)
        mask |= ready_read;
    if (p.revents & POLLOUT)
        mask |= ready_write;
    // ready_read passes even when it was not asked for. A wait for ready_write (2) on a broken
    // connection that reports only POLLERR has mask 1, and 1 & (2 | 1) returns 1; without the
    // added bit the caller would see 0, the same as a time-out.
    return mask & (events | ready_read);
}

long receive(Socket s, char *data, std::size_t size) {
#if defined(_WIN32)
    int n = ::recv(native(s), data, static_cast<int>(size), 0);
#else
    ssize_t n = ::recv(native(s), data, size, 0);
#endif
    if (n >= 0)
        return static_cast<long>(n);
    return would_block() ? -1 : -2;
}

long send(Socket s, const char *data, std::size_t size) {
#if defined(_WIN32)
    int n = ::send(native(s), data, static_cast<int>(size), 0);
#else
    // MSG_NOSIGNAL makes a write to a closed peer fail with an error here instead of raising
    // SIGPIPE.
    ssize_t n = ::send(native(s), data, size, MSG_NOSIGNAL);
#endif
    if (n >= 0)
        return static_cast<long>(n);
    return would_block() ? -1 : -2;
}

void set_send_buffer(Socket s, int bytes) {
    setsockopt(native(s), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char *>(&bytes),
               sizeof bytes);
}

void close(Socket s) {
    if (s == no_socket)
        return;
#if defined(_WIN32)
    closesocket(native(s));
#else
    ::close(native(s));
#endif
}

// The descriptor stays open and its number stays taken; close is still needed afterwards.
void shut(Socket s) {
#if defined(_WIN32)
    shutdown(native(s), SD_BOTH);
#else
    shutdown(native(s), SHUT_RDWR);
#endif
}

bool decode(const sockaddr *peer, Address &out) {
    // Cleared first, so an address of another family returns false with family and port 0 and
    // nothing left from an earlier use.
    out = Address{};
    if (peer->sa_family == AF_INET) {
        auto *in = reinterpret_cast<const sockaddr_in *>(peer);
        out.family = 4;
        std::memcpy(out.bytes, &in->sin_addr, 4);
        out.port = ntohs(in->sin_port);
        return true;
    }
    if (peer->sa_family != AF_INET6)
        return false;
    auto *in6 = reinterpret_cast<const sockaddr_in6 *>(peer);
    out.port = ntohs(in6->sin6_port);
    const unsigned char *b = reinterpret_cast<const unsigned char *>(&in6->sin6_addr);
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(b, mapped, 12) == 0) {
        out.family = 4;
        std::memcpy(out.bytes, b + 12, 4);
    } else {
        out.family = 6;
        std::memcpy(out.bytes, b, 16);
    }
    return true;
}

bool parse_address(const std::string &text, Address &out) {
    out = Address{};
    if (inet_pton(AF_INET, text.c_str(), out.bytes) == 1) {
        out.family = 4;
        return true;
    }
    if (inet_pton(AF_INET6, text.c_str(), out.bytes) == 1) {
        out.family = 6;
        return true;
    }
    return false;
}

std::string address_text(const Address &a) {
    char text[INET6_ADDRSTRLEN] = "";
    unsigned char copy[16];
    std::memcpy(copy, a.bytes, sizeof copy);
    if (!inet_ntop(a.family == 4 ? AF_INET : AF_INET6, copy, text, sizeof text))
        return "?";
    return text;
}

} // namespace tool::serve::net
