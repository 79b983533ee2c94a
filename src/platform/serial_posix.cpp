// Serial port service over termios. Descriptors are non-blocking; every wait
// is a poll() against one deadline per call, so no call outlasts its time-out.
#include "platform/serial.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "rk7153.h"

namespace {

constexpr int PORT_COUNT = 4;
constexpr int QUEUE_SIZE = 4096;
constexpr double DEFAULT_TIMEOUT_S = 5.0;
// Keeps the deadline in 64-bit nanoseconds of the monotonic clock.
constexpr double MAX_TIMEOUT_S = 1e9;
// Bounds the drain of a flush against a peer that never stops sending.
constexpr int FLUSH_MAX_READS = 16;

struct Port {
    int fd;
    long long timeout_ns;
    int head, tail; // queued bytes are queue[head, tail)
    unsigned char queue[QUEUE_SIZE];
};

Port ports[PORT_COUNT] = {
    {-1, 0, 0, 0, {}}, {-1, 0, 0, 0, {}}, {-1, 0, 0, 0, {}}, {-1, 0, 0, 0, {}}};
int last_error = 0;

int fail(int code) {
    last_error = code;
    return code;
}

int succeed(int result) {
    last_error = 0;
    return result;
}

Port *open_port(int port) {
    if (port < 1 || port > PORT_COUNT || ports[port - 1].fd < 0)
        return nullptr;
    return &ports[port - 1];
}

long long now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

long long deadline_of(const Port &p) {
    return now_ns() + p.timeout_ns;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

double read_timeout_setting() {
    const char *text = std::getenv("RK7153_SERIAL_TIMEOUT");
    if (text == nullptr)
        return DEFAULT_TIMEOUT_S;
    const char *p = text;
    while (is_blank(*p))
        ++p;
    const char *end = p;
    while (*end != '\0')
        ++end;
    while (end > p && is_blank(end[-1]))
        --end;
    double value = 0.0;
    auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value) || value <= 0.0)
        return DEFAULT_TIMEOUT_S;
    return value < MAX_TIMEOUT_S ? value : MAX_TIMEOUT_S;
}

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
int wait_for(const Port &p, short events, long long deadline) {
    for (;;) {
        long long left = deadline - now_ns();
        if (left <= 0)
            return RK7153_SERIAL_TIMEOUT;
        long long ms = (left + 999999) / 1000000;
        pollfd pfd{p.fd, events, 0};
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

// Refills the (empty) queue with everything one read() gets once input is there.
int fill(Port &p, long long deadline) {
    p.head = p.tail = 0;
    for (;;) {
        int revents = wait_for(p, POLLIN, deadline);
        if (revents < 0)
            return revents;
        const bool hung_up = (revents & (POLLHUP | POLLERR)) != 0;
        ssize_t n = read(p.fd, p.queue, QUEUE_SIZE);
        if (n > 0) {
            p.tail = static_cast<int>(n);
            return 0;
        }
        if (n == 0 || hung_up)
            return RK7153_SERIAL_HANGUP;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return RK7153_SERIAL_IO;
    }
}

void forget(Port &p) {
    close(p.fd);
    p.fd = -1;
    p.head = p.tail = 0;
}

// Opens and configures the device; returns the descriptor or a negative code.
int open_device(const char *path, speed_t speed, int parity, int data_bits, int stop_bits) {
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EBUSY ? RK7153_SERIAL_BUSY : RK7153_SERIAL_CANNOT_OPEN;
    int code = 0;
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        code = errno == ENOTTY || errno == EINVAL ? RK7153_SERIAL_NOT_TERMINAL : RK7153_SERIAL_IO;
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Root is not refused by TIOCEXCL; the lock also keeps out our own second open.
        code = errno == EWOULDBLOCK ? RK7153_SERIAL_BUSY : RK7153_SERIAL_IO;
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

} // namespace

int plat_serial_open(int port, int baud, int parity, int data_bits, int stop_bits) {
    if (port < 1 || port > PORT_COUNT)
        return fail(RK7153_SERIAL_CANNOT_OPEN);
    Port &p = ports[port - 1];
    speed_t speed = B0;
    if (!speed_for(baud, &speed))
        return fail(RK7153_SERIAL_BAD_BAUD);
    if (parity < 0 || parity > 2 || (data_bits != 7 && data_bits != 8) ||
        (stop_bits != 1 && stop_bits != 2))
        return fail(RK7153_SERIAL_BAD_FORMAT);
    // A refused setting keeps a working connection; a new one replaces it
    // (our own lock would refuse the device otherwise).
    if (p.fd >= 0)
        forget(p);

    char setting[] = "RK7153_COM0";
    setting[sizeof setting - 2] = static_cast<char>('0' + port);
    char fallback[] = "/dev/ttyS0";
    fallback[sizeof fallback - 2] = static_cast<char>('0' + port - 1);
    const char *path = std::getenv(setting);
    if (path == nullptr || path[0] == '\0')
        path = fallback;

    int fd = open_device(path, speed, parity, data_bits, stop_bits);
    if (fd < 0)
        return fail(fd);
    p.fd = fd;
    p.timeout_ns = static_cast<long long>(read_timeout_setting() * 1e9);
    p.head = p.tail = 0;
    return succeed(0);
}

int plat_serial_close(int port) {
    Port *p = open_port(port);
    if (p == nullptr)
        return fail(RK7153_SERIAL_NOT_OPEN);
    forget(*p);
    return succeed(0);
}

int plat_serial_flush_input(int port) {
    Port *p = open_port(port);
    if (p == nullptr)
        return fail(RK7153_SERIAL_NOT_OPEN);
    bool flushed = tcflush(p->fd, TCIFLUSH) == 0;
    // A pseudo-terminal may keep bytes that tcflush does not reach: drain them too.
    for (int i = 0; i < FLUSH_MAX_READS; ++i)
        if (read(p->fd, p->queue, QUEUE_SIZE) <= 0)
            break;
    p->head = p->tail = 0;
    return flushed ? succeed(0) : fail(RK7153_SERIAL_IO);
}

int plat_serial_write(int port, const char *bytes, int count) {
    Port *p = open_port(port);
    if (p == nullptr)
        return fail(RK7153_SERIAL_NOT_OPEN);
    if (count < 0 || (bytes == nullptr && count > 0))
        return fail(RK7153_SERIAL_IO);
    const long long deadline = deadline_of(*p);
    int done = 0;
    while (done < count) {
        ssize_t n = write(p->fd, bytes + done, static_cast<std::size_t>(count - done));
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return fail(RK7153_SERIAL_IO);
        int revents = wait_for(*p, POLLOUT, deadline);
        if (revents < 0)
            return fail(revents);
        if (!(revents & POLLOUT))
            return fail(RK7153_SERIAL_IO);
    }
    return succeed(done);
}

int plat_serial_write_byte(int port, int byte) {
    const char c = static_cast<char>(byte);
    return plat_serial_write(port, &c, 1);
}

int plat_serial_read_byte(int port) {
    Port *p = open_port(port);
    if (p == nullptr)
        return fail(RK7153_SERIAL_NOT_OPEN);
    if (p->head == p->tail) {
        int code = fill(*p, deadline_of(*p));
        if (code != 0)
            return fail(code);
    }
    return succeed(p->queue[p->head++]);
}

int plat_serial_read_until(int port, char *buffer, int max, int terminator) {
    Port *p = open_port(port);
    if (p == nullptr)
        return fail(RK7153_SERIAL_NOT_OPEN);
    if (max <= 0)
        return succeed(0);
    if (buffer == nullptr)
        return fail(RK7153_SERIAL_IO);
    const long long deadline = deadline_of(*p);
    int stored = 0;
    for (;;) {
        while (p->head < p->tail && stored < max) {
            const unsigned char byte = p->queue[p->head++];
            if (byte == terminator)
                return succeed(stored);
            buffer[stored++] = static_cast<char>(byte);
        }
        if (stored == max)
            return succeed(stored);
        int code = fill(*p, deadline);
        if (code != 0)
            return fail(code);
    }
}

int plat_serial_last_error(void) {
    return last_error;
}
