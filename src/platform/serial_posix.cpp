// Serial devices over termios. Descriptors are non-blocking; every wait is a
// poll() against the caller's deadline.
#include "platform/serial_backend.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/os.h"
#include "rk7153.h"

namespace {

// Bounds the drain of a flush against a peer that never stops sending.
constexpr int FLUSH_MAX_READS = 16;

int fds[PLAT_SERIAL_PORTS] = {-1, -1, -1, -1, -1, -1, -1, -1};
// The process that opened each port: a child after fork shares the
// terminal's modes and the lock with its parent.
pid_t owners[PLAT_SERIAL_PORTS] = {};

bool speed_for(int baud, speed_t *speed) {
    static const struct {
        int baud;
        speed_t speed;
    } speeds[] = {
        {50, B50},       {75, B75},         {110, B110},       {134, B134},     {150, B150},
        {200, B200},     {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
        {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
        {57600, B57600}, {115200, B115200}, {230400, B230400},
    };
    for (const auto &row : speeds)
        if (row.baud == baud) {
            *speed = row.speed;
            return true;
        }
    return false;
}

// Waits for events on the port until the deadline. Returns the poll revents,
// or a negative code.
int wait_for(int fd, short events, long long deadline) {
    for (;;) {
        long long left = deadline - plat_monotonic_ns();
        if (left <= 0)
            return RK7153_SERIAL_TIMEOUT;
        long long ms = (left + 999999) / 1000000;
        pollfd pfd{fd, events, 0};
        int r = poll(&pfd, 1, ms > INT_MAX ? INT_MAX : static_cast<int>(ms));
        if (r < 0 && errno != EINTR)
            return RK7153_SERIAL_IO;
        if (r <= 0)
            continue;
        if (pfd.revents & POLLNVAL)
            return RK7153_SERIAL_IO;
        return pfd.revents;
    }
}

void forget(int port) {
    int &fd = fds[port - 1];
    if (fd < 0)
        return;
    // The exclusive mode outlives our descriptor while the other side holds the
    // terminal open: without this, the next open by a normal user is refused.
    // An inherited descriptor is the parent's port, still in its use.
    if (owners[port - 1] == getpid())
        ioctl(fd, TIOCNXCL);
    close(fd);
    fd = -1;
}

// The failure's detail for the caller: the device, the setting that names
// it, and the system's reason.
int refuse(int code, const char *before, const char *path, const char *setting, const char *after,
           int error) {
    char reason[128];
    plat_system_error_text(error, reason, sizeof reason);
    plat_set_detail("%s%s (%s)%s: %s", before, path, setting, after, reason);
    return code;
}

// Opens and configures the device; returns the descriptor or a negative code.
int open_device(const char *path, const char *setting, speed_t speed, int parity, int data_bits,
                int stop_bits) {
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse(errno == EBUSY ? RK7153_SERIAL_BUSY : RK7153_SERIAL_CANNOT_OPEN,
                      "cannot open ", path, setting, "", errno);
    int code = 0;
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        code = refuse(errno == ENOTTY || errno == EINVAL ? RK7153_SERIAL_NOT_TERMINAL
                                                         : RK7153_SERIAL_IO,
                      "", path, setting, " is not a serial port", errno);
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Root is not refused by TIOCEXCL; the lock also keeps out our own second open.
        code = refuse(errno == EWOULDBLOCK ? RK7153_SERIAL_BUSY : RK7153_SERIAL_IO, "cannot lock ",
                      path, setting, "", errno);
    } else {
        cfmakeraw(&tio);
        tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
        tio.c_cflag |= CLOCAL | CREAD | (data_bits == 7 ? CS7 : CS8);
        if (parity != 0)
            tio.c_cflag |= PARENB | (parity == 1 ? PARODD : 0);
        if (stop_bits == 2)
            tio.c_cflag |= CSTOPB;
        tio.c_iflag &= ~(IXON | IXOFF | IXANY);
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        termios check{};
        if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0)
            code = RK7153_SERIAL_BAD_BAUD;
        else if (tcsetattr(fd, TCSANOW, &tio) != 0 || tcgetattr(fd, &check) != 0)
            code = RK7153_SERIAL_IO;
        else if (cfgetospeed(&check) != speed) // tcsetattr succeeds on a partial change
            code = RK7153_SERIAL_BAD_BAUD;
        else if (ioctl(fd, TIOCEXCL) != 0)
            code = errno == EBUSY ? RK7153_SERIAL_BUSY : RK7153_SERIAL_IO;
    }
    if (code != 0) {
        close(fd);
        return code;
    }
    return fd;
}

int device_open(const PlatSerialConfig &c) {
    speed_t speed = B0;
    if (!speed_for(c.baud, &speed))
        return RK7153_SERIAL_BAD_BAUD;
    // Our own lock would refuse the device to a second open.
    forget(c.port);
    const int opened = open_device(c.path, c.name, speed, c.parity, c.data_bits, c.stop_bits);
    if (opened < 0)
        return opened;
    fds[c.port - 1] = opened;
    owners[c.port - 1] = getpid();
    return 0;
}

void device_close(int port) {
    forget(port);
}

int device_settle(int, unsigned char *, int) {
    return 0;
}

int device_flush(int port, unsigned char *scratch, int size) {
    const int fd = fds[port - 1];
    // What is waiting is read before it is dropped, so the trace can show it;
    // a pseudo-terminal may also keep bytes that tcflush does not reach.
    int drained = 0;
    auto drain = [&] {
        for (int i = 0; i < FLUSH_MAX_READS; ++i) {
            const bool full = drained >= size;
            unsigned char spill[256];
            ssize_t n = full
                            ? read(fd, spill, sizeof spill)
                            : read(fd, scratch + drained, static_cast<std::size_t>(size - drained));
            if (n <= 0)
                break;
            if (!full)
                drained += static_cast<int>(n);
        }
    };
    drain();
    bool flushed = tcflush(fd, TCIFLUSH) == 0;
    drain();
    return flushed ? drained : -1;
}

int device_write(int port, const char *bytes, int count, long long deadline) {
    const int fd = fds[port - 1];
    int done = 0;
    while (done < count) {
        ssize_t n = write(fd, bytes + done, static_cast<std::size_t>(count - done));
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return RK7153_SERIAL_IO;
        int revents = wait_for(fd, POLLOUT, deadline);
        if (revents < 0)
            return revents;
        if (!(revents & POLLOUT))
            return RK7153_SERIAL_IO;
    }
    return done;
}

int device_fill(int port, unsigned char *queue, int size, long long deadline) {
    const int fd = fds[port - 1];
    for (;;) {
        int revents = wait_for(fd, POLLIN, deadline);
        if (revents < 0)
            return revents;
        const bool hung_up = (revents & (POLLHUP | POLLERR)) != 0;
        ssize_t n = read(fd, queue, static_cast<std::size_t>(size));
        if (n > 0)
            return static_cast<int>(n);
        if (n == 0 || hung_up)
            return RK7153_SERIAL_HANGUP;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return RK7153_SERIAL_IO;
    }
}

} // namespace

const PlatSerialBackend plat_serial_device_backend = {
    device_open, device_close, device_settle, device_flush, device_write, device_fill, nullptr,
};

void plat_serial_default_path(int port, char *out, int size) {
    std::snprintf(out, static_cast<std::size_t>(size), "/dev/ttyS%d", port - 1);
}
