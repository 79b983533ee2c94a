// Serial port service: checks, the input queue, reads by byte or up to a
// terminator, and the last error. The device itself is the operating
// system's file; every read of a call waits against one deadline, so no call
// outlasts its time-out.
#include "platform/serial.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "platform/serial_device.h"
#include "rk7153.h"

namespace {

constexpr double DEFAULT_TIMEOUT_S = 5.0;
// Keeps a deadline within 64 bits on every system's clock (nanoseconds on POSIX).
constexpr double MAX_TIMEOUT_S = 1e9;

struct Queue {
    int head, tail; // queued bytes are bytes[head, tail)
    unsigned char bytes[PLAT_SERIAL_QUEUE_SIZE];
};

Queue queues[PLAT_SERIAL_PORTS] = {};
int flushed[PLAT_SERIAL_PORTS] = {}; // bytes at the front of the queue's array
int last_error = 0;

int fail(int code) {
    last_error = code;
    return code;
}

int succeed(int result) {
    last_error = 0;
    return result;
}

Queue *open_port(int port) {
    if (port < 1 || port > PLAT_SERIAL_PORTS || !plat_serial_device_is_open(port))
        return nullptr;
    return &queues[port - 1];
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The rates taken on every system, so a caller sees the same refusals.
bool known_baud(int baud) {
    static const int rates[] = {50,   75,   110,  134,  150,   200,   300,   600,    1200,
                                1800, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};
    for (int rate : rates)
        if (rate == baud)
            return true;
    return false;
}

long long or_from_now(int port, long long deadline) {
    return deadline != PLAT_SERIAL_FROM_NOW ? deadline : plat_serial_device_deadline(port);
}

// Refills the (empty) queue with what one read gets before the deadline.
int fill(int port, Queue &q, long long deadline) {
    q.head = q.tail = 0;
    flushed[port - 1] = 0;
    int n = plat_serial_device_fill(port, q.bytes, PLAT_SERIAL_QUEUE_SIZE, deadline);
    if (n < 0)
        return n;
    q.tail = n;
    return 0;
}

} // namespace

double plat_serial_timeout_setting(const char *text) {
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

int plat_serial_open(int port, int baud, int parity, int data_bits, int stop_bits) {
    if (port < 1 || port > PLAT_SERIAL_PORTS)
        return fail(RK7153_SERIAL_CANNOT_OPEN);
    if (!known_baud(baud))
        return fail(RK7153_SERIAL_BAD_BAUD);
    if (parity < 0 || parity > 2 || (data_bits != 7 && data_bits != 8) ||
        (stop_bits != 1 && stop_bits != 2))
        return fail(RK7153_SERIAL_BAD_FORMAT);
    // A refused setting keeps a working connection; a new one replaces it.
    queues[port - 1].head = queues[port - 1].tail = 0;
    int code = plat_serial_device_open(port, baud, parity, data_bits, stop_bits);
    return code != 0 ? fail(code) : succeed(0);
}

int plat_serial_close(int port) {
    Queue *q = open_port(port);
    if (q == nullptr)
        return fail(RK7153_SERIAL_NOT_OPEN);
    plat_serial_device_close(port);
    q->head = q->tail = 0;
    return succeed(0);
}

int plat_serial_flush_input(int port) {
    Queue *q = open_port(port);
    if (q == nullptr)
        return fail(RK7153_SERIAL_NOT_OPEN);
    // The stale bytes stay readable for the trace: queued ones first, then the system's.
    const int queued = q->tail - q->head;
    std::memmove(q->bytes, q->bytes + q->head, static_cast<std::size_t>(queued));
    int drained =
        plat_serial_device_flush_input(port, q->bytes + queued, PLAT_SERIAL_QUEUE_SIZE - queued);
    q->head = q->tail = 0;
    flushed[port - 1] = queued + (drained > 0 ? drained : 0);
    return drained >= 0 ? succeed(0) : fail(RK7153_SERIAL_IO);
}

long long plat_serial_deadline(int port) {
    return open_port(port) != nullptr ? plat_serial_device_deadline(port) : PLAT_SERIAL_FROM_NOW;
}

int plat_serial_write(int port, const char *bytes, int count, long long deadline) {
    if (open_port(port) == nullptr)
        return fail(RK7153_SERIAL_NOT_OPEN);
    if (count < 0 || (bytes == nullptr && count > 0))
        return fail(RK7153_SERIAL_IO);
    int code = plat_serial_device_write(port, bytes, count, or_from_now(port, deadline));
    return code < 0 ? fail(code) : succeed(code);
}

int plat_serial_write_byte(int port, int byte, long long deadline) {
    const char c = static_cast<char>(byte);
    return plat_serial_write(port, &c, 1, deadline);
}

int plat_serial_read_byte(int port, long long deadline) {
    Queue *q = open_port(port);
    if (q == nullptr)
        return fail(RK7153_SERIAL_NOT_OPEN);
    if (q->head == q->tail) {
        int code = fill(port, *q, or_from_now(port, deadline));
        if (code != 0)
            return fail(code);
    }
    return succeed(q->bytes[q->head++]);
}

int plat_serial_read_until(int port, char *buffer, int max, int terminator, long long deadline) {
    Queue *q = open_port(port);
    if (q == nullptr)
        return fail(RK7153_SERIAL_NOT_OPEN);
    if (max <= 0)
        return succeed(0);
    if (buffer == nullptr)
        return fail(RK7153_SERIAL_IO);
    deadline = or_from_now(port, deadline);
    int stored = 0;
    for (;;) {
        while (q->head < q->tail && stored < max) {
            const unsigned char byte = q->bytes[q->head++];
            if (byte == terminator)
                return succeed(stored);
            buffer[stored++] = static_cast<char>(byte);
        }
        if (stored == max)
            return succeed(stored);
        int code = fill(port, *q, deadline);
        if (code != 0)
            return fail(code);
    }
}

int plat_serial_last_error(void) {
    return last_error;
}

double plat_serial_timeout(int port) {
    return open_port(port) != nullptr ? plat_serial_device_timeout(port) : 0.0;
}

int plat_serial_flushed(int port, const char **bytes) {
    Queue *q = open_port(port);
    if (q == nullptr || q->tail != 0)
        return 0;
    *bytes = reinterpret_cast<const char *>(q->bytes);
    return flushed[port - 1];
}
