// Serial port service, the portable part: the checks, the port configuration
// filled once at open (settings, time-out, format), the backend chosen by the
// form of the port's setting, the input queue, reads by byte or up to a
// terminator, and the last error. Every read of a call waits against one
// deadline, so no call outlasts its time-out.
#include "platform/serial.h"

#include <cmath>
#include <cstring>

#include "platform/os.h"
#include "platform/serial_backend.h"
#include "platform/serial_net.h"
#include "rk7153.h"

namespace {

constexpr double DEFAULT_TIMEOUT_S = 5.0;

struct Port {
    const PlatSerialBackend *backend; // nullptr: not open
    long long timeout_ns;
    int head, tail;      // queued bytes are bytes[head, tail)
    int flushed;         // bytes at the front of the array that the last flush discarded
    PlatEventLog events; // what the last open negotiated
    unsigned char bytes[PLAT_SERIAL_QUEUE_SIZE];
};

Port ports[PLAT_SERIAL_PORTS] = {};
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
    if (port < 1 || port > PLAT_SERIAL_PORTS || ports[port - 1].backend == nullptr)
        return nullptr;
    return &ports[port - 1];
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

long long or_from_now(const Port &p, long long deadline) {
    return deadline != PLAT_SERIAL_FROM_NOW ? deadline : plat_monotonic_ns() + p.timeout_ns;
}

// Refills the (empty) queue with what one read gets before the deadline.
int fill(int port, Port &p, long long deadline) {
    p.head = p.tail = 0;
    p.flushed = 0;
    int n = p.backend->fill(port, p.bytes, PLAT_SERIAL_QUEUE_SIZE, deadline);
    if (n < 0)
        return n;
    p.tail = n;
    return 0;
}

// The settings of the port, read once for this open. False when the port's
// setting is too long to hold: cut, it would name another device.
bool configure(PlatSerialConfig &c, int port) {
    std::memcpy(c.name, "RK7153_COM0", sizeof "RK7153_COM0");
    c.name[10] = static_cast<char>('0' + port);
    if (plat_setting_length(c.name) >= sizeof c.path) {
        plat_set_detail("%s is longer than %d characters", c.name,
                        static_cast<int>(sizeof c.path) - 1);
        return false;
    }
    if (!plat_setting(c.name, c.path, sizeof c.path))
        plat_serial_default_path(port, c.path, sizeof c.path);
    char timeout[64];
    const bool set = plat_setting("RK7153_SERIAL_TIMEOUT", timeout, sizeof timeout);
    c.timeout_ns = static_cast<long long>(
        std::ceil(plat_serial_timeout_setting(set ? timeout : nullptr) * 1e9));
    return true;
}

} // namespace

double plat_serial_timeout_setting(const char *text) {
    double value = 0.0;
    if (text == nullptr || !plat_parse_seconds(text, &value))
        return DEFAULT_TIMEOUT_S;
    return value < PLAT_SERIAL_MAX_TIMEOUT_S ? value : PLAT_SERIAL_MAX_TIMEOUT_S;
}

namespace {

// The checks and the open shared by both kinds of port; configured false
// when the port's setting could not be read (detail set).
int open_configured(PlatSerialConfig &c, bool configured, int baud, int parity, int data_bits,
                    int stop_bits) {
    if (!known_baud(baud))
        return fail(RK7153_SERIAL_BAD_BAUD);
    if (parity < 0 || parity > 2 || (data_bits != 7 && data_bits != 8) ||
        (stop_bits != 1 && stop_bits != 2))
        return fail(RK7153_SERIAL_BAD_FORMAT);
    Port &p = ports[c.port - 1];
    c.baud = baud;
    c.parity = parity;
    c.data_bits = data_bits;
    c.stop_bits = stop_bits;
    c.events = &p.events;
    // A new connection replaces the old one; its lock and exclusive mode
    // would refuse the new open.
    if (p.backend != nullptr)
        p.backend->close(c.port);
    p.backend = nullptr;
    p.head = p.tail = p.flushed = 0;
    plat_event_clear(p.events);
    if (!configured)
        return fail(RK7153_SERIAL_CANNOT_OPEN);
    const PlatSerialBackend *backend =
        plat_serial_net_names(c.path) ? &plat_serial_net_backend : &plat_serial_device_backend;
    const int code = backend->open(c);
    if (code != 0)
        return fail(code);
    p.backend = backend;
    p.timeout_ns = c.timeout_ns;
    return succeed(0);
}

} // namespace

int plat_serial_open(int port, int baud, int parity, int data_bits, int stop_bits) {
    if (port < 1 || port > PLAT_SERIAL_COM_PORTS)
        return fail(RK7153_SERIAL_CANNOT_OPEN);
    PlatSerialConfig c{};
    c.port = port;
    const bool configured = configure(c, port);
    return open_configured(c, configured, baud, parity, data_bits, stop_bits);
}

int plat_serial_open_path(int port, const char *setting, const char *path, double timeout_s,
                          int baud, int parity, int data_bits, int stop_bits) {
    if (port <= PLAT_SERIAL_COM_PORTS || port > PLAT_SERIAL_PORTS || setting == nullptr ||
        path == nullptr || !(timeout_s > 0))
        return fail(RK7153_SERIAL_CANNOT_OPEN);
    PlatSerialConfig c{};
    c.port = port;
    const bool configured =
        std::strlen(setting) < sizeof c.name && *path != '\0' && std::strlen(path) < sizeof c.path;
    if (configured) {
        std::memcpy(c.name, setting, std::strlen(setting) + 1);
        std::memcpy(c.path, path, std::strlen(path) + 1);
    } else {
        plat_set_detail("%s names no port that can be held", setting);
    }
    const double seconds =
        timeout_s < PLAT_SERIAL_MAX_TIMEOUT_S ? timeout_s : PLAT_SERIAL_MAX_TIMEOUT_S;
    c.timeout_ns = static_cast<long long>(std::ceil(seconds * 1e9));
    return open_configured(c, configured, baud, parity, data_bits, stop_bits);
}

int plat_serial_settle(int port) {
    Port *p = open_port(port);
    if (p == nullptr)
        return fail(RK7153_SERIAL_NOT_OPEN);
    // What came is kept for the trace as a flush's stale bytes.
    const int kept = p->backend->settle(port, p->bytes, PLAT_SERIAL_QUEUE_SIZE);
    p->head = p->tail = 0;
    p->flushed = kept > 0 ? kept : 0;
    return kept < 0 ? fail(kept) : succeed(0);
}

int plat_serial_close(int port) {
    Port *p = open_port(port);
    if (p == nullptr)
        return fail(RK7153_SERIAL_NOT_OPEN);
    p->backend->close(port);
    p->backend = nullptr;
    p->head = p->tail = 0;
    return succeed(0);
}

int plat_serial_flush_input(int port) {
    Port *p = open_port(port);
    if (p == nullptr)
        return fail(RK7153_SERIAL_NOT_OPEN);
    // The stale bytes stay readable for the trace: queued ones first, then the system's.
    const int queued = p->tail - p->head;
    std::memmove(p->bytes, p->bytes + p->head, static_cast<std::size_t>(queued));
    const int drained = p->backend->flush(port, p->bytes + queued, PLAT_SERIAL_QUEUE_SIZE - queued);
    p->head = p->tail = 0;
    p->flushed = queued + (drained > 0 ? drained : 0);
    return drained >= 0 ? succeed(0) : fail(RK7153_SERIAL_IO);
}

long long plat_serial_flush_quiet(int port, long long quiet_ns, long long deadline) {
    Port *p = open_port(port);
    if (p == nullptr)
        return fail(RK7153_SERIAL_NOT_OPEN);
    // What is dropped stays readable for the trace, as a flush's: queued
    // bytes first, then what came while waiting, then the system's.
    int kept = p->tail - p->head;
    std::memmove(p->bytes, p->bytes + p->head, static_cast<std::size_t>(kept));
    p->head = p->tail = 0;
    p->flushed = kept;
    long long dropped = kept;
    unsigned char spill[256];
    for (;;) {
        // A backend reads what is there even after the deadline: a line that
        // never stops would hold the loop.
        const long long now = plat_monotonic_ns();
        if (now >= deadline)
            return fail(RK7153_SERIAL_TIMEOUT);
        const long long quiet_end = now + quiet_ns;
        const bool room = kept < PLAT_SERIAL_QUEUE_SIZE;
        const int n =
            p->backend->fill(port, room ? p->bytes + kept : spill,
                             room ? PLAT_SERIAL_QUEUE_SIZE - kept : static_cast<int>(sizeof spill),
                             quiet_end < deadline ? quiet_end : deadline);
        if (n == RK7153_SERIAL_TIMEOUT && quiet_end <= deadline)
            break;
        if (n < 0)
            return fail(n);
        if (room)
            p->flushed = kept += n;
        dropped += n;
    }
    const int drained = p->backend->flush(port, p->bytes + kept, PLAT_SERIAL_QUEUE_SIZE - kept);
    if (drained < 0)
        return fail(RK7153_SERIAL_IO);
    p->flushed = kept + drained;
    last_error = 0;
    return dropped + drained;
}

long long plat_serial_deadline(int port) {
    const Port *p = open_port(port);
    return p != nullptr ? or_from_now(*p, PLAT_SERIAL_FROM_NOW) : PLAT_SERIAL_FROM_NOW;
}

int plat_serial_write(int port, const char *bytes, int count, long long deadline) {
    Port *p = open_port(port);
    if (p == nullptr)
        return fail(RK7153_SERIAL_NOT_OPEN);
    if (count < 0 || (bytes == nullptr && count > 0))
        return fail(RK7153_SERIAL_IO);
    const int code = p->backend->write(port, bytes, count, or_from_now(*p, deadline));
    return code < 0 ? fail(code) : succeed(code);
}

int plat_serial_write_byte(int port, int byte, long long deadline) {
    const char c = static_cast<char>(byte);
    return plat_serial_write(port, &c, 1, deadline);
}

int plat_serial_read_byte(int port, long long deadline) {
    Port *p = open_port(port);
    if (p == nullptr)
        return fail(RK7153_SERIAL_NOT_OPEN);
    if (p->head == p->tail) {
        int code = fill(port, *p, or_from_now(*p, deadline));
        if (code != 0)
            return fail(code);
    }
    return succeed(p->bytes[p->head++]);
}

int plat_serial_read_until(int port, char *buffer, int max, int terminator, long long deadline) {
    Port *p = open_port(port);
    if (p == nullptr)
        return fail(RK7153_SERIAL_NOT_OPEN);
    if (max <= 0)
        return succeed(0);
    if (buffer == nullptr)
        return fail(RK7153_SERIAL_IO);
    deadline = or_from_now(*p, deadline);
    int stored = 0;
    for (;;) {
        while (p->head < p->tail && stored < max) {
            const unsigned char byte = p->bytes[p->head++];
            if (byte == terminator)
                return succeed(stored);
            buffer[stored++] = static_cast<char>(byte);
        }
        if (stored == max)
            return succeed(stored);
        int code = fill(port, *p, deadline);
        if (code != 0)
            return fail(code);
    }
}

int plat_serial_last_error(void) {
    return last_error;
}

double plat_serial_timeout(int port) {
    const Port *p = open_port(port);
    return p != nullptr ? static_cast<double>(p->timeout_ns) / 1e9 : 0.0;
}

int plat_serial_flushed(int port, const char **bytes) {
    Port *p = open_port(port);
    if (p == nullptr || p->tail != 0)
        return 0;
    *bytes = reinterpret_cast<const char *>(p->bytes);
    return p->flushed;
}

long long plat_serial_dropped(int port, const char **bytes, int *kept) {
    Port *p = open_port(port);
    if (p == nullptr || p->backend->dropped == nullptr)
        return 0;
    const unsigned char *first = nullptr;
    const long long n = p->backend->dropped(port, &first, kept);
    *bytes = reinterpret_cast<const char *>(first);
    return n;
}

const char *plat_serial_open_events(int port) {
    return port < 1 || port > PLAT_SERIAL_PORTS ? "" : ports[port - 1].events.text;
}
