// TCP sockets over BSD sockets. Sockets are non-blocking; every wait is a
// poll() against the caller's deadline.
#include "platform/net_socket.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/serial_device.h"
#include "rk7153.h"

namespace {

int sockets[PLAT_SERIAL_PORTS] = {-1, -1, -1, -1};

void set_reason(char *reason, int size, const char *text) {
    if (reason != nullptr && size > 0)
        std::snprintf(reason, static_cast<std::size_t>(size), "%s", text);
}

void set_errno_reason(char *reason, int size, int error) {
    char text[128];
    // The GNU strerror_r may return a static text instead of filling ours.
    const char *message = strerror_r(error, text, sizeof text);
    set_reason(reason, size, message);
}

// Waits for events until the deadline. Returns the revents (0 when the
// deadline passed), or -errno.
int wait_for(int fd, short events, long long deadline) {
    for (;;) {
        long long left = deadline - plat_net_now_ms();
        if (left < 0)
            left = 0;
        pollfd pfd{fd, events, 0};
        int r = poll(&pfd, 1, left > INT_MAX ? INT_MAX : static_cast<int>(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -errno;
        return r == 0 ? 0 : pfd.revents;
    }
}

// One connection attempt to one address. Returns the socket or -errno.
int connect_one(const addrinfo *ai, long long deadline) {
    int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0)
        return -errno;
    // Frames are small and each waits for its reply: send them at once.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int error = 0;
    if (connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
        error = errno;
        if (error == EINPROGRESS || error == EINTR) {
            int revents = wait_for(fd, POLLOUT, deadline);
            socklen_t length = sizeof error;
            if (revents < 0)
                error = -revents;
            else if (revents == 0)
                error = ETIMEDOUT;
            else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
        }
    }
    if (error != 0) {
        close(fd);
        return -error;
    }
    return fd;
}

} // namespace

long long plat_net_now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000LL + ts.tv_nsec / 1000000;
}

bool plat_net_setting(const char *name, char *value, int size) {
    const char *text = std::getenv(name);
    if (text == nullptr || text[0] == '\0' || size <= 0)
        return false;
    std::size_t length = std::strlen(text);
    if (length >= static_cast<std::size_t>(size))
        return false;
    std::memcpy(value, text, length + 1);
    return true;
}

int plat_net_connect(int port, const char *host, const char *service, long long deadline,
                     char *reason, int reason_size) {
    plat_net_close(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // No AI_ADDRCONFIG: on a host whose only IPv6 address is loopback it refuses "[::1]";
    // an address family the host cannot reach fails at once and the next one is tried.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *list = nullptr;
    int rc = getaddrinfo(host, service, &hints, &list);
    if (rc != 0) {
        if (rc == EAI_SYSTEM)
            set_errno_reason(reason, reason_size, errno);
        else
            set_reason(reason, reason_size, gai_strerror(rc));
        return RK7153_SERIAL_CANNOT_OPEN;
    }
    int error = ETIMEDOUT;
    for (const addrinfo *ai = list; ai != nullptr && plat_net_now_ms() < deadline;
         ai = ai->ai_next) {
        int fd = connect_one(ai, deadline);
        if (fd >= 0) {
            freeaddrinfo(list);
            sockets[port - 1] = fd;
            return 0;
        }
        error = -fd;
    }
    freeaddrinfo(list);
    if (error == ETIMEDOUT)
        set_reason(reason, reason_size, "no answer within the time-out");
    else
        set_errno_reason(reason, reason_size, error);
    return RK7153_SERIAL_CANNOT_OPEN;
}

bool plat_net_is_open(int port) {
    return sockets[port - 1] >= 0;
}

void plat_net_close(int port) {
    if (sockets[port - 1] >= 0)
        close(sockets[port - 1]);
    sockets[port - 1] = -1;
}

int plat_net_send(int port, const unsigned char *bytes, int count, long long deadline, char *reason,
                  int reason_size) {
    const int fd = sockets[port - 1];
    int done = 0;
    while (done < count) {
        // MSG_NOSIGNAL: a peer that has gone is a code, not a SIGPIPE.
        ssize_t n = send(fd, bytes + done, static_cast<std::size_t>(count - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        int error = n < 0 ? errno : EAGAIN;
        if (error == EINTR)
            continue;
        if (error == EPIPE || error == ECONNRESET || error == ENOTCONN) {
            set_errno_reason(reason, reason_size, error);
            return RK7153_SERIAL_HANGUP;
        }
        if (error != EAGAIN && error != EWOULDBLOCK) {
            set_errno_reason(reason, reason_size, error);
            return RK7153_SERIAL_IO;
        }
        int revents = wait_for(fd, POLLOUT, deadline);
        if (revents < 0) {
            set_errno_reason(reason, reason_size, -revents);
            return RK7153_SERIAL_IO;
        }
        if (revents == 0) {
            set_reason(reason, reason_size, "the send did not finish within the time-out");
            return RK7153_SERIAL_TIMEOUT;
        }
    }
    return 0;
}

int plat_net_receive(int port, unsigned char *buffer, int size, long long deadline, char *reason,
                     int reason_size) {
    const int fd = sockets[port - 1];
    for (;;) {
        ssize_t n = recv(fd, buffer, static_cast<std::size_t>(size), 0);
        if (n > 0) {
#ifdef TCP_QUICKACK
            // A server that delays its small answers until they are
            // acknowledged (Nagle) would wait out our delayed ACK, 40 ms,
            // on many exchanges. The system clears the flag again by itself.
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#endif
            return static_cast<int>(n);
        }
        if (n == 0) {
            set_reason(reason, reason_size, "closed by the server");
            return RK7153_SERIAL_HANGUP;
        }
        int error = errno;
        if (error == EINTR)
            continue;
        if (error == ECONNRESET || error == EPIPE || error == ENOTCONN || error == ETIMEDOUT) {
            set_errno_reason(reason, reason_size, error);
            return RK7153_SERIAL_HANGUP;
        }
        if (error != EAGAIN && error != EWOULDBLOCK) {
            set_errno_reason(reason, reason_size, error);
            return RK7153_SERIAL_IO;
        }
        if (plat_net_now_ms() >= deadline)
            return RK7153_SERIAL_TIMEOUT;
        int revents = wait_for(fd, POLLIN, deadline);
        if (revents < 0) {
            set_errno_reason(reason, reason_size, -revents);
            return RK7153_SERIAL_IO;
        }
        if (revents == 0)
            return RK7153_SERIAL_TIMEOUT;
    }
}
