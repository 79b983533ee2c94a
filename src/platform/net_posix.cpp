// The system's calls of net_os.h over BSD sockets, and the address lock as
// flock() on a file of the system's lock folder named for the numeric
// address. Sockets are non-blocking; every wait is a poll() against the
// caller's deadline.
#include "platform/net_os.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/net_socket.h"
#include "platform/os.h"
#include "platform/serial_backend.h"
#include "platform/serial_net.h"
#include "rk7153.h"

namespace {

int sockets[PLAT_SERIAL_PORTS] = {-1, -1, -1, -1, -1, -1, -1, -1};
struct Lock {
    int fd;
    pid_t owner; // a child of fork() shares the lock: it must not remove the file
    char path[PLAT_SERIAL_SETTING_SIZE + PLAT_SERIAL_NET_HOST_SIZE + 32];
};
Lock locks[PLAT_SERIAL_PORTS] = {{-1, 0, ""}, {-1, 0, ""}, {-1, 0, ""}, {-1, 0, ""},
                                 {-1, 0, ""}, {-1, 0, ""}, {-1, 0, ""}, {-1, 0, ""}};

void set_errno_reason(char *reason, int size, int error) {
    char text[128];
    plat_system_error_text(error, text, sizeof text);
    plat_net_set_reason(reason, size, text);
}

// The code of a failed send or recv, with its reason. A connection that timed
// out (ETIMEDOUT) is a hang-up to a receive, an I/O error to a send.
int failure(int error, bool receiving, char *reason, int reason_size) {
    if (error == EAGAIN || error == EWOULDBLOCK)
        return PLAT_NET_WOULD_BLOCK;
    set_errno_reason(reason, reason_size, error);
    const bool gone = error == EPIPE || error == ECONNRESET || error == ENOTCONN ||
                      (receiving && error == ETIMEDOUT);
    return gone ? RK7153_SERIAL_HANGUP : RK7153_SERIAL_IO;
}

int poll_ms(long long deadline) {
    const long long left = deadline - plat_monotonic_ns();
    if (left <= 0)
        return 0;
    const long long ms = (left + 999999) / 1000000;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// Waits for events until the deadline. Returns the revents (0 when the
// deadline passed), or -errno.
int wait_for(int fd, short events, long long deadline) {
    for (;;) {
        pollfd pfd{fd, events, 0};
        int r = poll(&pfd, 1, poll_ms(deadline));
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

// No AI_ADDRCONFIG: on a host whose only IPv6 address is loopback it refuses "[::1]";
// an address family the host cannot reach fails at once and the next one is tried.
// Returns 0 with the list, PLAT_NET_NOT_NUMERIC or RK7153_SERIAL_CANNOT_OPEN,
// each failure with its reason.
int resolve(const char *host, const char *service, bool numeric_only, addrinfo **list, char *reason,
            int reason_size) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | (numeric_only ? AI_NUMERICHOST : 0);
    const int rc = getaddrinfo(host, service, &hints, list);
    if (rc == 0)
        return 0;
    if (rc == EAI_SYSTEM)
        set_errno_reason(reason, reason_size, errno);
    else
        plat_net_set_reason(reason, reason_size, gai_strerror(rc));
    return numeric_only && rc == EAI_NONAME ? PLAT_NET_NOT_NUMERIC : RK7153_SERIAL_CANNOT_OPEN;
}

// The system's lock folder, shared by every user of the machine, else the
// user's runtime folder.
bool lock_folder(char *out, std::size_t size) {
    for (const char *dir : {"/run/lock", "/var/lock"})
        if (access(dir, W_OK | X_OK) == 0) {
            std::snprintf(out, size, "%s", dir);
            return true;
        }
    return plat_setting("XDG_RUNTIME_DIR", out, size) && access(out, W_OK | X_OK) == 0;
}

// Opens the lock file without following a link, creating it readable by
// every user (a read-only descriptor is enough for flock).
int open_lock_file(const char *path) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        fd = open(path, O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644);
        if (fd >= 0) {
            fchmod(fd, 0644); // whatever the umask, the next user can open it
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

} // namespace

int plat_net_os_start(char *, int) {
    return 0;
}

int plat_net_os_resolve(const char *host, const char *service, bool numeric_only,
                        PlatNetAddresses &found, char *reason, int reason_size) {
    found.count = 0;
    addrinfo *list = nullptr;
    if (const int rc = resolve(host, service, numeric_only, &list, reason, reason_size); rc != 0)
        return rc;
    for (const addrinfo *ai = list; ai != nullptr && found.count < PLAT_NET_ADDRESSES;
         ai = ai->ai_next)
        if (getnameinfo(ai->ai_addr, ai->ai_addrlen, found.text[found.count], PLAT_NET_ADDRESS_SIZE,
                        nullptr, 0, NI_NUMERICHOST) == 0)
            ++found.count;
    freeaddrinfo(list);
    return 0;
}

int plat_net_os_connect(int port, const char *address, const char *service, long long deadline,
                        char *reason, int reason_size) {
    addrinfo *list = nullptr;
    if (resolve(address, service, true, &list, reason, reason_size) != 0)
        return RK7153_SERIAL_CANNOT_OPEN;
    const int fd = connect_one(list, deadline);
    freeaddrinfo(list);
    if (fd >= 0) {
        sockets[port - 1] = fd;
        return 0;
    }
    if (fd == -ETIMEDOUT)
        return PLAT_NET_TIMED_OUT;
    set_errno_reason(reason, reason_size, -fd);
    return RK7153_SERIAL_CANNOT_OPEN;
}

void plat_net_close(int port) {
    if (sockets[port - 1] >= 0)
        close(sockets[port - 1]);
    sockets[port - 1] = -1;
}

int plat_net_os_send(int port, const unsigned char *bytes, int count, char *reason,
                     int reason_size) {
    for (;;) {
        // MSG_NOSIGNAL: a peer that has gone is a code, not a SIGPIPE.
        const ssize_t n =
            send(sockets[port - 1], bytes, static_cast<std::size_t>(count), MSG_NOSIGNAL);
        if (n > 0)
            return static_cast<int>(n);
        const int error = n < 0 ? errno : EAGAIN;
        if (error != EINTR)
            return failure(error, false, reason, reason_size);
    }
}

int plat_net_os_receive(int port, unsigned char *buffer, int size, char *reason, int reason_size) {
    const int fd = sockets[port - 1];
    for (;;) {
        const ssize_t n = recv(fd, buffer, static_cast<std::size_t>(size), 0);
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
        if (n == 0)
            return PLAT_NET_CLOSED;
        const int error = errno;
        if (error != EINTR)
            return failure(error, true, reason, reason_size);
    }
}

int plat_net_os_wait(int port, bool write, long long deadline, char *reason, int reason_size) {
    const int revents = wait_for(sockets[port - 1], write ? POLLOUT : POLLIN, deadline);
    if (revents < 0) {
        set_errno_reason(reason, reason_size, -revents);
        return RK7153_SERIAL_IO;
    }
    return revents == 0 ? 0 : 1;
}
int plat_net_lock(int port, const char *address, const char *service, char *reason,
                  int reason_size) {
    plat_net_unlock(port);
    char dir[PLAT_SERIAL_SETTING_SIZE];
    if (!lock_folder(dir, sizeof dir)) {
        plat_net_set_reason(reason, reason_size, "no lock folder to write in");
        return 1;
    }
    // A numeric address holds only hex digits, '.', ':' and after a '%' the
    // zone, an interface's name: anything there that is no plain character
    // of a file name becomes '_'.
    Lock &lock = locks[port - 1];
    int n = std::snprintf(lock.path, sizeof lock.path, "%s/rk7153-net-", dir);
    for (const char *c = address; *c != '\0' && n < static_cast<int>(sizeof lock.path) - 1; ++c) {
        const bool plain = (*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z') ||
                           (*c >= 'A' && *c <= 'Z') || *c == '.' || *c == ':' || *c == '%' ||
                           *c == '-';
        lock.path[n++] = !plain                   ? '_'
                         : *c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a')
                                                  : *c;
    }
    std::snprintf(lock.path + n, sizeof lock.path - static_cast<std::size_t>(n), "-%s.lock",
                  service);
    // The holder removes the file when it lets go: a lock taken on a file
    // removed meanwhile is no lock, so it is taken again on the new one.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = open_lock_file(lock.path);
        if (fd < 0) {
            set_errno_reason(reason, reason_size, errno);
            return 1;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            close(fd);
            set_errno_reason(reason, reason_size, error);
            return error == EWOULDBLOCK ? RK7153_SERIAL_BUSY : 1;
        }
        struct stat held {
        }, named{};
        if (fstat(fd, &held) == 0 && stat(lock.path, &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            lock.fd = fd;
            lock.owner = getpid();
            return 0;
        }
        close(fd);
    }
    plat_net_set_reason(reason, reason_size, "the lock file keeps changing");
    return 1;
}

void plat_net_unlock(int port) {
    Lock &lock = locks[port - 1];
    if (lock.fd < 0)
        return;
    if (lock.owner == getpid())
        unlink(lock.path);
    close(lock.fd);
    lock.fd = -1;
}
