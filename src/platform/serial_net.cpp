// The network serial backend: a device server's port as a serial port. The
// open looks the host up, takes this machine's lock on the address it
// connects to, agrees the COM-PORT option and the line settings
// (rfc2217://, serial_net_rfc2217.cpp) and then waits until the line is
// quiet; reads and writes pass through the telnet codec (telnet.h) on an
// rfc2217:// port. The sockets are the operating system's file
// (net_socket.h). A whole open takes at most two time-outs.
#include "platform/serial_net.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/event_log.h"
#include "platform/net_socket.h"
#include "platform/os.h"
#include "platform/serial_backend.h"
#include "platform/serial_net_link.h"
#include "platform/telnet.h"
#include "rk7153.h"

namespace serial_net {
namespace {

constexpr int REASON_SIZE = 256;
constexpr int FLUSH_MAX_READS = 16; // bounds the drain against a peer that never stops
// How long the line must stay quiet after an open before the first frame.
constexpr long long QUIET_NS = 100000000;

Link links[PLAT_SERIAL_PORTS] = {};

// Ends the open's bookkeeping: later traffic keeps no events, and a later
// failure quotes no words of the open.
void settled(Link &l) {
    l.events = nullptr;
    l.codec.log = nullptr;
    l.said_length = 0;
    l.said[0] = '\0';
}

// What the server said in words during the open, for a refusal's detail.
void keep_words(Link &l, const unsigned char *bytes, int count) {
    for (int i = 0; i < count && l.said_length < SAID_SIZE - 1; ++i) {
        const unsigned char b = bytes[i];
        const bool blank = b == '\r' || b == '\n' || b == '\t' || b == ' ';
        if (blank && (l.said_length == 0 || l.said[l.said_length - 1] == ' '))
            continue;
        if (blank || (b > ' ' && b < 0x7f))
            l.said[l.said_length++] = blank ? ' ' : static_cast<char>(b);
    }
    while (l.said_length > 0 && l.said[l.said_length - 1] == ' ')
        --l.said_length;
    l.said[l.said_length] = '\0';
}

// The detail of a failed send or receive; returns the code.
int report(const Link &l, int code, const char *reason) {
    const char *words = l.said_length > 0 ? "; the server said: " : "";
    if (code == RK7153_SERIAL_TIMEOUT)
        set_detail(l, "%s: nothing from the server within %s", l.address,
                   seconds(l.timeout_ns).text);
    else if (code == RK7153_SERIAL_HANGUP)
        set_detail(l, "%s: connection lost: %s%s%s", l.address, reason, words, l.said);
    else
        set_detail(l, "%s: %s", l.address, reason);
    return code;
}

int send_replies(int port, Link &l, long long deadline) {
    if (l.codec.reply_length == 0)
        return 0;
    int code = send_bytes(port, l, l.codec.replies, l.codec.reply_length, deadline);
    l.codec.reply_length = 0;
    return code;
}

} // namespace

Seconds seconds(long long ns) {
    const long long ms = (ns + 999999) / 1000000;
    Seconds s;
    std::snprintf(s.text, sizeof s.text, "%d.%03d s", static_cast<int>(ms / 1000),
                  static_cast<int>(ms % 1000));
    return s;
}

void set_detail(const Link &l, const char *format, ...) {
    char text[DETAIL_SIZE];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    plat_set_detail("%s", text);
    plat_event_add(l.events, "%s", text);
}

int send_bytes(int port, Link &l, const unsigned char *bytes, int count, long long deadline) {
    char reason[REASON_SIZE] = "";
    int code = plat_net_send(port, bytes, count, deadline, reason, sizeof reason);
    return code == 0 ? 0 : report(l, code, reason);
}

int pump(int port, Link &l, unsigned char *queue, int size, long long deadline) {
    char reason[REASON_SIZE] = "";
    int n = plat_net_receive(port, queue, size, deadline, reason, sizeof reason);
    if (n < 0)
        return n == RK7153_SERIAL_TIMEOUT ? n : report(l, n, reason);
    l.received += n;
    if (l.telnet) {
        const int data = telnet_decode(l.codec, queue, n);
        const int code = send_replies(port, l, deadline);
        if (l.events != nullptr)
            keep_words(l, queue, data);
        // Data already here is worth more than a failed reply, which the next call sees.
        if (data > 0)
            return data;
        // A server sending nothing but commands must not hold the caller past the deadline.
        if (code == 0 && plat_monotonic_ns() >= deadline)
            return RK7153_SERIAL_TIMEOUT;
        return code;
    }
    if (l.events != nullptr)
        keep_words(l, queue, n);
    return n;
}

long long step_deadline(const Link &l) {
    return earlier(plat_monotonic_ns() + l.timeout_ns, l.open_deadline);
}

namespace {

void close_link(int port) {
    plat_net_close(port);
    plat_net_unlock(port);
    links[port - 1].open = false;
}

// Looks the host up, then takes this machine's lock on each address before
// connecting to it: however the address is spelled, one server port has one
// lock. The lock of an address that refuses the connection is let go.
int connect_locked(int port, Link &l, const char *host, const char *service, long long deadline) {
    char reason[REASON_SIZE] = "";
    PlatNetAddresses found;
    int code = plat_net_look_up(host, service, deadline, found, reason, sizeof reason);
    if (code != 0) {
        set_detail(l, "cannot connect to %s: %s", l.address, reason);
        return code;
    }
    std::snprintf(reason, sizeof reason, "no answer within the time-out");
    for (int i = 0; i < found.count && plat_monotonic_ns() < deadline; ++i) {
        const char *address = found.text[i];
        code = plat_net_lock(port, address, service, reason, sizeof reason);
        if (code == RK7153_SERIAL_BUSY) {
            set_detail(l,
                       "%s: another program of this machine has this server port open (%s port "
                       "%s)",
                       l.address, address, service);
            return code;
        }
        if (code != 0)
            plat_event_add(l.events, "no lock on %s port %s: %s", address, service, reason);
        code = plat_net_connect(port, address, service, deadline, reason, sizeof reason);
        if (code == 0)
            return 0;
        plat_net_unlock(port);
    }
    set_detail(l, "cannot connect to %s: %s", l.address, reason);
    return RK7153_SERIAL_CANNOT_OPEN;
}

int net_open(const PlatSerialConfig &c) {
    const int port = c.port;
    Link &l = links[port - 1];
    close_link(port);
    l = Link{};
    l.events = c.events;
    char host[PLAT_SERIAL_NET_HOST_SIZE];
    char service[PLAT_SERIAL_NET_SERVICE_SIZE];
    const PlatNetKind kind = plat_serial_net_parse(c.path, host, service);
    if (kind != PlatNetKind::Raw && kind != PlatNetKind::Telnet) {
        set_detail(l,
                   "%s=%.300s: not an address of the form socket://HOST:PORT or "
                   "rfc2217://HOST:PORT",
                   c.name, c.path);
        return RK7153_SERIAL_CANNOT_OPEN;
    }
    l.telnet = kind == PlatNetKind::Telnet;
    std::snprintf(l.address, sizeof l.address, "%s", c.path);
    telnet_start(l.codec, c.events);
    l.timeout_ns = c.timeout_ns;
    const long long start = plat_monotonic_ns();
    l.open_deadline = start + 2 * l.timeout_ns;

    int code = connect_locked(port, l, host, service, start + l.timeout_ns);
    if (code == 0) {
        plat_event_add(l.events, "connected to %s", l.address);
        if (l.telnet)
            code = open_telnet(port, l, c);
    }
    if (code != 0)
        close_link(port);
    l.open = code == 0;
    return code;
}

int net_settle(int port, unsigned char *scratch, int size) {
    Link &l = links[port - 1];
    const long long now = plat_monotonic_ns();
    const long long deadline = now > l.open_deadline ? now : step_deadline(l);
    unsigned char spill[SCRATCH_SIZE];
    // What came during the negotiation first, then what follows it.
    int kept = l.early_length < size ? l.early_length : size;
    std::memcpy(scratch, l.early, static_cast<std::size_t>(kept));
    l.early_length = 0;
    int code = 0;
    for (;;) {
        const bool room = kept < size;
        unsigned char *into = room ? scratch + kept : spill;
        const long long quiet = plat_monotonic_ns() + QUIET_NS;
        const int n =
            pump(port, l, into, room ? size - kept : SCRATCH_SIZE, earlier(quiet, deadline));
        if (n == RK7153_SERIAL_TIMEOUT) {
            if (quiet > deadline && deadline > now)
                plat_event_add(l.events, "the server kept sending for %s after the open",
                               seconds(deadline - now).text);
            break;
        }
        if (n < 0) {
            code = n;
            break;
        }
        if (!l.telnet && kept == 0 && room && telnet_negotiates(into, n)) {
            set_detail(l, "%s: the server speaks telnet: use rfc2217://", l.address);
            code = RK7153_SERIAL_NOT_TERMINAL;
            break;
        }
        if (room)
            kept += n;
    }
    if (code == 0 && l.telnet)
        note_flow_control(l);
    settled(l);
    return code != 0 ? code : kept;
}

void net_close(int port) {
    close_link(port);
}

int net_flush(int port, unsigned char *scratch, int size) {
    Link &l = links[port - 1];
    settled(l);
    // What arrived so far, kept while scratch has room, before the purge
    // (which would drop it uncounted).
    int kept = 0;
    unsigned char spill[SCRATCH_SIZE];
    for (int i = 0; i < FLUSH_MAX_READS; ++i) {
        const bool room = kept < size;
        int got = pump(port, l, room ? scratch + kept : spill, room ? size - kept : SCRATCH_SIZE,
                       plat_monotonic_ns() - 1);
        if (got < 0)
            break;
        if (room)
            kept += got;
    }
    if (l.telnet && !l.purge_unanswered) {
        // Not waited for here: the reads of the exchange drop what comes
        // before the confirmation, within the exchange's own deadline.
        unsigned char command[8];
        const int n = rfc2217_purge(l.codec, command);
        if (send_bytes(port, l, command, n, plat_monotonic_ns() + l.timeout_ns) != 0)
            return -1;
    }
    return kept;
}

int net_write(int port, const char *bytes, int count, long long deadline) {
    Link &l = links[port - 1];
    settled(l);
    const unsigned char *in = reinterpret_cast<const unsigned char *>(bytes);
    if (!l.telnet) {
        int code = send_bytes(port, l, in, count, deadline);
        return code == 0 ? count : code;
    }
    unsigned char chunk[SCRATCH_SIZE];
    int done = 0;
    while (done < count) {
        int taken = 0;
        const int n = telnet_escape(in + done, count - done, &taken, chunk, SCRATCH_SIZE);
        done += taken;
        int code = send_bytes(port, l, chunk, n, deadline);
        if (code != 0)
            return code;
    }
    return count;
}

int net_fill(int port, unsigned char *queue, int size, long long deadline) {
    Link &l = links[port - 1];
    settled(l);
    for (;;) {
        // A read of telnet commands alone gives no data: wait on.
        int n = pump(port, l, queue, size, deadline);
        if (n == RK7153_SERIAL_TIMEOUT && l.codec.purges_pending > 0) {
            // A server that does not confirm purges would have every byte
            // dropped: stop purging on this connection.
            l.codec.purges_pending = 0;
            l.purge_unanswered = true;
            set_detail(l,
                       "%s: the server did not confirm the purge of its input within the "
                       "time-out; no more purges on this connection",
                       l.address);
            return n;
        }
        if (n == RK7153_SERIAL_TIMEOUT)
            return report(l, n, "");
        if (n != 0)
            return n;
    }
}

long long net_dropped(int port, const unsigned char **bytes, int *kept) {
    Telnet &t = links[port - 1].codec;
    const long long n = t.dropped;
    *bytes = t.dropped_bytes;
    *kept = n < TELNET_DROPPED_KEPT ? static_cast<int>(n) : TELNET_DROPPED_KEPT;
    t.dropped = 0;
    return n;
}

} // namespace
} // namespace serial_net

const PlatSerialBackend plat_serial_net_backend = {
    serial_net::net_open,  serial_net::net_close, serial_net::net_settle,  serial_net::net_flush,
    serial_net::net_write, serial_net::net_fill,  serial_net::net_dropped,
};
