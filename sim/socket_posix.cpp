/*
 * Puts the simnet calls on POSIX sockets for one listener and one client driven by a poll loop.
 * listen_tcp and accept_client switch a descriptor to non-blocking before they hand it out, so
 * that receive_some and send_some can answer -1 instead of stalling, and the waiting is left to
 * wait. Failures travel through errno, so last_error has to be asked before another call
 * overwrites it.
 */
#include "socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace simnet {

const Socket no_socket = -1;

namespace {

std::string address_text(const sockaddr *sa, socklen_t length) {
    char host[NI_MAXHOST], service[NI_MAXSERV];
    if (getnameinfo(sa, length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "?";
    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) about a + chain.
    std::string text;
    if (sa->sa_family == AF_INET6)
        text.append("[").append(host).append("]");
    else
        text.append(host);
    return text.append(":").append(service);
}

bool nonblocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    // The flags read first are kept and O_NONBLOCK is added to them. FD_CLOEXEC keeps a program
    // started from this process from inheriting the socket.
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
           fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

} // namespace

bool start(std::string &) {
    return true;
}

Socket listen_tcp(const std::string &host, const std::string &service, std::string &bound,
                  std::string &error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *list = nullptr;
    int r = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (r != 0) {
        error = "cannot resolve " + host + ": " + gai_strerror(r);
        return no_socket;
    }
    // Stands only when the list is empty: each address that fails replaces it, so the caller sees
    // the last failure. The text means something only when no_socket is returned.
    error = "no address for " + host;
    for (addrinfo *ai = list; ai; ai = ai->ai_next) {
        int fd = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
        if (fd < 0) {
            error = std::strerror(errno);
            continue;
        }
        // A restarted simulator takes its port again at once.
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || listen(fd, 4) != 0 || !nonblocking(fd)) {
            error = std::strerror(errno);
            close(fd);
            continue;
        }
        // Asked after bind, because port 0 has been replaced by the port really taken.
        sockaddr_storage ss{};
        socklen_t length = sizeof ss;
        getsockname(fd, reinterpret_cast<sockaddr *>(&ss), &length);
        bound = address_text(reinterpret_cast<sockaddr *>(&ss), length);
        freeaddrinfo(list);
        return fd;
    }
    freeaddrinfo(list);
    return no_socket;
}

Socket accept_client(Socket listener, std::string &peer) {
    sockaddr_storage ss{};
    socklen_t length = sizeof ss;
    int fd = accept(listener, reinterpret_cast<sockaddr *>(&ss), &length);
    if (fd < 0)
        return no_socket;
    // On Linux an accepted socket does not take over the listener's O_NONBLOCK, so it is set again
    // here.
    if (!nonblocking(fd)) {
        close(fd);
        return no_socket;
    }
    peer = address_text(reinterpret_cast<sockaddr *>(&ss), length);
    return fd;
}

long receive_some(Socket s, unsigned char *buffer, std::size_t size) {
    ssize_t n = recv(s, buffer, size, 0);
    if (n >= 0)
        return static_cast<long>(n);
    // An interrupted call counts as "nothing now": the caller simply tries again on its next pass.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : -2;
}

long send_some(Socket s, const char *data, std::size_t size) {
    // Without MSG_NOSIGNAL, sending to a peer that has closed would raise SIGPIPE and by default
    // end the process.
    ssize_t n = send(s, data, size, MSG_NOSIGNAL);
    if (n >= 0)
        return static_cast<long>(n);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : -2;
}

void close_socket(Socket s) {
    if (s >= 0)
        close(s);
}

bool wait(Socket listener, Socket client, bool want_out, int timeout_ms, Ready &ready) {
    pollfd p[2] = {{listener, POLLIN, 0},
                   {client, static_cast<short>(POLLIN | (want_out ? POLLOUT : 0)), 0}};
    ready = Ready{};
    int r = poll(p, client >= 0 ? 2 : 1, timeout_ms);
    // Only a signal gives false. Another poll failure gives true with nothing ready.
    if (r < 0)
        return errno != EINTR;
    ready.listener = p[0].revents & POLLIN;
    if (client >= 0) {
        // A hang-up or an error shows as input: the read that follows sees it.
        ready.in = p[1].revents & (POLLIN | POLLHUP | POLLERR);
        ready.out = p[1].revents & POLLOUT;
    }
    return true;
}

std::string last_error() {
    return std::strerror(errno);
}

} // namespace simnet
