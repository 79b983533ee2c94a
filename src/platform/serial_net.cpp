// Serial ports behind a device server: the address, the telnet codec (IAC
// doubling, option negotiation, subnegotiations) and the COM-PORT option of
// RFC 2217. The sockets are the operating system's file (net_socket.h).
#include "platform/serial_net.h"

#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/net_socket.h"
#include "platform/os.h"
#include "platform/serial_device.h"
#include "rk7153.h"

namespace {

// Telnet commands and options.
constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr unsigned char OPT_BINARY = 0, OPT_ECHO = 1, OPT_SGA = 3, OPT_COM_PORT = 44;
// COM-PORT commands from the client; the server answers each with it + 100.
constexpr unsigned char SET_BAUDRATE = 1, SET_DATASIZE = 2, SET_PARITY = 3, SET_STOPSIZE = 4,
                        PURGE_DATA = 12;
constexpr unsigned char SERVER_REPLY = 100;
constexpr int COMMANDS = 13;
// PURGE-DATA 1: the server's buffer of bytes received from the far port.
constexpr unsigned char PURGE_RECEIVE = 1;

constexpr int SETTING_SIZE = 512;
constexpr int ADDRESS_SIZE = SETTING_SIZE;
constexpr int DETAIL_SIZE = 768;
constexpr int EVENTS_SIZE = 2048;
constexpr int REASON_SIZE = 160;
constexpr int SUB_SIZE = 16;        // our subnegotiations are at most 6 bytes long
constexpr int FLUSH_MAX_READS = 16; // bounds the drain against a peer that never stops
constexpr int SCRATCH_SIZE = 512;

enum class Parse { Data, Iac, Verb, Sub, SubIac };

// One telnet option in each direction: enabled, and whether we asked for it
// (so an answer to our request is not answered again).
struct Option {
    bool us, us_asked, him, him_asked;
};

struct Link {
    bool open;
    bool telnet;
    long long timeout_ms;
    char address[ADDRESS_SIZE];
    Parse state;
    unsigned char verb;
    unsigned char sub[SUB_SIZE];
    int sub_length;
    Option options[256];
    bool com_port_refused;
    bool confirmed[COMMANDS];
    unsigned long value[COMMANDS];
    // Purges sent and not yet confirmed: the bytes before the confirmation
    // left the far port before the purge and are dropped.
    int purges_pending;
    bool purge_unanswered;
    unsigned char replies[PLAT_SERIAL_QUEUE_SIZE];
    int reply_length;
    // What the open negotiated, for the trace; kept until the next open.
    char events[EVENTS_SIZE];
    int events_length;
};

Link links[PLAT_SERIAL_PORTS] = {};
Link *opening = nullptr; // the link being opened: its events are kept

void note_text(Link &l, const char *text) {
    const int length = static_cast<int>(std::strlen(text));
    if (opening != &l || l.events_length + length + 2 > EVENTS_SIZE)
        return;
    std::memcpy(l.events + l.events_length, text, static_cast<std::size_t>(length));
    l.events_length += length;
    l.events[l.events_length++] = '\n';
    l.events[l.events_length] = '\0';
}

__attribute__((format(printf, 2, 3))) void note(Link &l, const char *format, ...) {
    char text[DETAIL_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    note_text(l, text);
}

// Our own formatting, so the platform's detail needs no more than "%s".
__attribute__((format(printf, 1, 2))) void set_detail(const char *format, ...) {
    char text[DETAIL_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    plat_set_detail("%s", text);
    if (opening != nullptr)
        note_text(*opening, text);
}

const char *verb_name(unsigned char verb) {
    switch (verb) {
    case WILL:
        return "WILL";
    case WONT:
        return "WONT";
    case DO:
        return "DO";
    default:
        return "DONT";
    }
}

void note_option(Link &l, const char *direction, unsigned char verb, unsigned char option) {
    const char *name = option == OPT_BINARY     ? "BINARY"
                       : option == OPT_ECHO     ? "ECHO"
                       : option == OPT_SGA      ? "SGA"
                       : option == OPT_COM_PORT ? "COM-PORT-OPTION"
                                                : nullptr;
    if (name != nullptr)
        note(l, "rfc2217 %s %s %s", direction, verb_name(verb), name);
    else
        note(l, "rfc2217 %s %s option %u", direction, verb_name(verb), option);
}

// The time-out as seconds with three decimals, whatever the locale (at most
// 1e9 s, so the seconds fit an int).
#define TIMEOUT_FORMAT "%d.%03d s"
#define TIMEOUT_ARGS(l)                                                                            \
    static_cast<int>((l).timeout_ms / 1000), static_cast<int>((l).timeout_ms % 1000)

// The detail of a failed send or receive; returns the code.
int report(const Link &l, int code, const char *reason) {
    if (code == RK7153_SERIAL_TIMEOUT)
        set_detail("%s: nothing from the server within " TIMEOUT_FORMAT, l.address,
                   TIMEOUT_ARGS(l));
    else if (code == RK7153_SERIAL_HANGUP)
        set_detail("%s: connection lost: %s", l.address, reason);
    else
        set_detail("%s: %s", l.address, reason);
    return code;
}

bool starts_with(const char *text, const char *prefix) {
    for (; *prefix != '\0'; ++text, ++prefix) {
        char c = *text >= 'A' && *text <= 'Z' ? static_cast<char>(*text - 'A' + 'a') : *text;
        if (c != *prefix)
            return false;
    }
    return true;
}

bool is_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Options we take on each side: binary both ways, so no byte is translated;
// no go-ahead; the COM-PORT option on ours. Never echo.
bool want_us(unsigned char option) {
    return option == OPT_BINARY || option == OPT_SGA || option == OPT_COM_PORT;
}

bool want_him(unsigned char option) {
    return option == OPT_BINARY || option == OPT_SGA;
}

void reply(Link &l, unsigned char verb, unsigned char option) {
    // Each reply answers a three-byte request, so the buffer holds a full
    // read's worth; more would be a server repeating itself without end.
    if (l.reply_length + 3 > static_cast<int>(sizeof l.replies))
        return;
    l.replies[l.reply_length++] = IAC;
    l.replies[l.reply_length++] = verb;
    l.replies[l.reply_length++] = option;
    note_option(l, "->", verb, option);
}

// Answers only changes of state, so two sides never loop.
void negotiate(Link &l, unsigned char verb, unsigned char option) {
    Option &o = l.options[option];
    note_option(l, "<-", verb, option);
    switch (verb) {
    case WILL:
        if (!o.him && want_him(option)) {
            o.him = true;
            if (!o.him_asked)
                reply(l, DO, option);
        } else if (!o.him) {
            reply(l, DONT, option);
        }
        o.him_asked = false;
        break;
    case WONT:
        if (o.him && !o.him_asked)
            reply(l, DONT, option);
        o.him = o.him_asked = false;
        break;
    case DO:
        if (!o.us && want_us(option)) {
            o.us = true;
            if (!o.us_asked)
                reply(l, WILL, option);
        } else if (!o.us) {
            reply(l, WONT, option);
        }
        o.us_asked = false;
        break;
    case DONT:
        if (o.us && !o.us_asked)
            reply(l, WONT, option);
        o.us = o.us_asked = false;
        if (option == OPT_COM_PORT)
            l.com_port_refused = true;
        break;
    }
}

void subnegotiation(Link &l) {
    if (l.sub_length < 3 || l.sub[0] != OPT_COM_PORT || l.sub[1] <= SERVER_REPLY)
        return;
    const int command = l.sub[1] - SERVER_REPLY;
    if (command >= COMMANDS)
        return;
    unsigned long value = l.sub[2];
    if (command == SET_BAUDRATE) {
        if (l.sub_length < 6)
            return;
        value = 0;
        for (int i = 2; i < 6; ++i)
            value = value << 8 | l.sub[i];
    }
    l.confirmed[command] = true;
    l.value[command] = value;
    if (command == PURGE_DATA && l.purges_pending > 0)
        --l.purges_pending;
    static const char *const names[COMMANDS] = {
        "SIGNATURE",           "SET-BAUDRATE",       "SET-DATASIZE",       "SET-PARITY",
        "SET-STOPSIZE",        "SET-CONTROL",        "NOTIFY-LINESTATE",   "NOTIFY-MODEMSTATE",
        "FLOWCONTROL-SUSPEND", "FLOWCONTROL-RESUME", "SET-LINESTATE-MASK", "SET-MODEMSTATE-MASK",
        "PURGE-DATA"};
    note(l, "rfc2217 <- %s %lu", names[command], value);
}

// Takes the telnet commands out of what the server sent, in place, and
// returns the number of data bytes left. The state carries a command split
// between two reads.
int decode(Link &l, unsigned char *bytes, int count) {
    int data = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned char b = bytes[i];
        switch (l.state) {
        case Parse::Data:
            if (b == IAC)
                l.state = Parse::Iac;
            else if (l.purges_pending == 0)
                bytes[data++] = b;
            break;
        case Parse::Iac:
            if (b == IAC) {
                if (l.purges_pending == 0)
                    bytes[data++] = b;
                l.state = Parse::Data;
            } else if (b >= WILL) {
                l.verb = b;
                l.state = Parse::Verb;
            } else if (b == SB) {
                l.sub_length = 0;
                l.state = Parse::Sub;
            } else {
                l.state = Parse::Data; // NOP, GA, DM, BRK, ...: nothing for us
            }
            break;
        case Parse::Verb:
            negotiate(l, l.verb, b);
            l.state = Parse::Data;
            break;
        case Parse::Sub:
            if (b == IAC)
                l.state = Parse::SubIac;
            else if (l.sub_length < SUB_SIZE)
                l.sub[l.sub_length++] = b;
            break;
        case Parse::SubIac:
            if (b == IAC) {
                if (l.sub_length < SUB_SIZE)
                    l.sub[l.sub_length++] = b;
                l.state = Parse::Sub;
            } else if (b == SE) {
                subnegotiation(l);
                l.state = Parse::Data;
            } else {
                // An unterminated subnegotiation: drop it, take the command.
                l.state = Parse::Iac;
                --i;
            }
            break;
        }
    }
    return data;
}

int send_bytes(int port, Link &l, const unsigned char *bytes, int count, long long deadline) {
    char reason[REASON_SIZE] = "";
    int code = plat_net_send(port, bytes, count, deadline, reason, sizeof reason);
    return code == 0 ? 0 : report(l, code, reason);
}

int send_replies(int port, Link &l, long long deadline) {
    if (l.reply_length == 0)
        return 0;
    int code = send_bytes(port, l, l.replies, l.reply_length, deadline);
    l.reply_length = 0;
    return code;
}

// Reads once and acts on the telnet commands; data bytes go to the queue.
// Returns the number of data bytes (0 or more) or a code.
int pump(int port, Link &l, unsigned char *queue, int size, long long deadline) {
    char reason[REASON_SIZE] = "";
    int n = plat_net_receive(port, queue, size, deadline, reason, sizeof reason);
    if (n < 0)
        return n == RK7153_SERIAL_TIMEOUT ? n : report(l, n, reason);
    if (!l.telnet)
        return n;
    int data = decode(l, queue, n);
    int code = send_replies(port, l, deadline);
    // Data already here is worth more than a failed reply, which the next call sees.
    if (data > 0)
        return data;
    // A server sending nothing but commands must not hold the caller past the deadline.
    if (code == 0 && plat_net_now_ms() >= deadline)
        return RK7153_SERIAL_TIMEOUT;
    return code;
}

// Reads until done() holds. Data from the far port is no answer: a stream of
// it must not hold the open past the deadline.
template <typename Done>
int await_answer(int port, Link &l, unsigned char *scratch, int size, long long deadline,
                 Done done) {
    while (!done()) {
        const int n = pump(port, l, scratch, size, deadline);
        if (n < 0)
            return n;
        if (!done() && plat_net_now_ms() >= deadline)
            return RK7153_SERIAL_TIMEOUT;
    }
    return 0;
}

// A COM-PORT command with its value, the value's IAC bytes doubled.
int append_command(unsigned char *out, unsigned char command, const unsigned char *value,
                   int length) {
    int n = 0;
    out[n++] = IAC;
    out[n++] = SB;
    out[n++] = OPT_COM_PORT;
    out[n++] = command;
    for (int i = 0; i < length; ++i) {
        out[n++] = value[i];
        if (value[i] == IAC)
            out[n++] = IAC;
    }
    out[n++] = IAC;
    out[n++] = SE;
    return n;
}

int open_telnet(int port, Link &l, int baud, int parity, int data_bits, int stop_bits) {
    unsigned char scratch[SCRATCH_SIZE];
    const unsigned char hello[] = {IAC,        WILL,    OPT_BINARY, IAC,     DO,
                                   OPT_BINARY, IAC,     WILL,       OPT_SGA, IAC,
                                   DO,         OPT_SGA, IAC,        WILL,    OPT_COM_PORT};
    l.options[OPT_BINARY].us_asked = l.options[OPT_BINARY].him_asked = true;
    l.options[OPT_SGA].us_asked = l.options[OPT_SGA].him_asked = true;
    l.options[OPT_COM_PORT].us_asked = true;
    note(l, "rfc2217 -> WILL BINARY, DO BINARY, WILL SGA, DO SGA, WILL COM-PORT-OPTION");
    long long deadline = plat_net_now_ms() + l.timeout_ms;
    int code = send_bytes(port, l, hello, sizeof hello, deadline);
    // Some servers offer the option before they hear us; either way it must be agreed.
    if (code == 0)
        code = await_answer(port, l, scratch, sizeof scratch, deadline,
                            [&l] { return l.options[OPT_COM_PORT].us || l.com_port_refused; });
    if (code == RK7153_SERIAL_TIMEOUT)
        set_detail("%s: no answer to the COM-PORT option within " TIMEOUT_FORMAT, l.address,
                   TIMEOUT_ARGS(l));
    if (code != 0)
        return code;
    if (l.com_port_refused) {
        set_detail("%s: the server refused the COM-PORT option", l.address);
        return RK7153_SERIAL_NOT_TERMINAL;
    }

    const unsigned long rate = static_cast<unsigned long>(baud);
    const unsigned char rate_bytes[4] = {
        static_cast<unsigned char>(rate >> 24), static_cast<unsigned char>(rate >> 16),
        static_cast<unsigned char>(rate >> 8), static_cast<unsigned char>(rate)};
    // RFC 2217 numbers parity 1 none, 2 odd, 3 even.
    const unsigned char size_byte = static_cast<unsigned char>(data_bits);
    const unsigned char parity_byte = static_cast<unsigned char>(parity + 1);
    const unsigned char stop_byte = static_cast<unsigned char>(stop_bits);
    unsigned char settings[64];
    int n = append_command(settings, SET_BAUDRATE, rate_bytes, 4);
    n += append_command(settings + n, SET_DATASIZE, &size_byte, 1);
    n += append_command(settings + n, SET_PARITY, &parity_byte, 1);
    n += append_command(settings + n, SET_STOPSIZE, &stop_byte, 1);
    for (int c = SET_BAUDRATE; c <= SET_STOPSIZE; ++c)
        l.confirmed[c] = false;
    note(l, "rfc2217 -> SET-BAUDRATE %lu, SET-DATASIZE %u, SET-PARITY %u, SET-STOPSIZE %u", rate,
         size_byte, parity_byte, stop_byte);
    deadline = plat_net_now_ms() + l.timeout_ms;
    code = send_bytes(port, l, settings, n, deadline);
    auto all_confirmed = [&l] {
        return l.confirmed[SET_BAUDRATE] && l.confirmed[SET_DATASIZE] && l.confirmed[SET_PARITY] &&
               l.confirmed[SET_STOPSIZE];
    };
    if (code == 0)
        code = await_answer(port, l, scratch, sizeof scratch, deadline, all_confirmed);
    if (code == RK7153_SERIAL_TIMEOUT)
        set_detail("%s: the server did not confirm the port settings within " TIMEOUT_FORMAT,
                   l.address, TIMEOUT_ARGS(l));
    if (code != 0)
        return code;
    if (l.value[SET_BAUDRATE] != rate) {
        set_detail("%s: asked for %lu baud, the server set %lu", l.address, rate,
                   l.value[SET_BAUDRATE]);
        return RK7153_SERIAL_BAD_BAUD;
    }
    if (l.value[SET_DATASIZE] != size_byte || l.value[SET_PARITY] != parity_byte ||
        l.value[SET_STOPSIZE] != stop_byte) {
        set_detail("%s: asked for data size %u, parity %u, stop size %u; the server set %lu, %lu, "
                   "%lu",
                   l.address, size_byte, parity_byte, stop_byte, l.value[SET_DATASIZE],
                   l.value[SET_PARITY], l.value[SET_STOPSIZE]);
        return RK7153_SERIAL_BAD_FORMAT;
    }
    return 0;
}

} // namespace

PlatNetKind plat_serial_net_parse(const char *setting, char (&host)[PLAT_SERIAL_NET_HOST_SIZE],
                                  char (&service)[PLAT_SERIAL_NET_SERVICE_SIZE]) {
    if (setting == nullptr)
        return PlatNetKind::None;
    PlatNetKind kind = PlatNetKind::None;
    const char *p = setting;
    if (starts_with(setting, "socket://")) {
        kind = PlatNetKind::Raw;
        p += 9;
    } else if (starts_with(setting, "rfc2217://")) {
        kind = PlatNetKind::Telnet;
        p += 10;
    } else {
        return kind;
    }
    const char *begin = p;
    const char *end = p;
    if (*p == '[') {
        begin = ++p;
        bool colon = false;
        while (is_alnum(*p) || *p == ':' || *p == '.' || *p == '%') {
            colon = colon || *p == ':';
            ++p;
        }
        if (*p != ']' || !colon)
            return PlatNetKind::Malformed;
        end = p++;
    } else {
        while (is_alnum(*p) || *p == '-' || *p == '.' || *p == '_')
            ++p;
        end = p;
    }
    if (end == begin || end - begin >= PLAT_SERIAL_NET_HOST_SIZE || *p++ != ':')
        return PlatNetKind::Malformed;
    const char *digits = p;
    long number = 0;
    while (*p >= '0' && *p <= '9' && p - digits < PLAT_SERIAL_NET_SERVICE_SIZE - 1)
        number = number * 10 + (*p++ - '0');
    if (p == digits || *p != '\0' || number < 1 || number > 65535)
        return PlatNetKind::Malformed;
    std::memcpy(host, begin, static_cast<std::size_t>(end - begin));
    host[end - begin] = '\0';
    std::snprintf(service, sizeof service, "%ld", number);
    return kind;
}

int plat_serial_net_open(int port, int baud, int parity, int data_bits, int stop_bits) {
    char name[] = "RK7153_COM0";
    name[sizeof name - 2] = static_cast<char>('0' + port);
    char setting[SETTING_SIZE];
    char host[PLAT_SERIAL_NET_HOST_SIZE];
    char service[PLAT_SERIAL_NET_SERVICE_SIZE];
    // A device open has no events; an earlier network open's are gone.
    links[port - 1].events_length = 0;
    links[port - 1].events[0] = '\0';
    if (!plat_net_setting(name, setting, sizeof setting))
        return PLAT_SERIAL_NET_NOT_MAPPED;
    const PlatNetKind kind = plat_serial_net_parse(setting, host, service);
    if (kind == PlatNetKind::None)
        return PLAT_SERIAL_NET_NOT_MAPPED;
    plat_serial_net_close(port);
    Link &l = links[port - 1];
    l = Link{};
    opening = &l;
    if (kind == PlatNetKind::Malformed) {
        set_detail("%s=%.300s: not an address of the form socket://HOST:PORT or "
                   "rfc2217://HOST:PORT",
                   name, setting);
        opening = nullptr;
        return RK7153_SERIAL_CANNOT_OPEN;
    }
    l.telnet = kind == PlatNetKind::Telnet;
    std::snprintf(l.address, sizeof l.address, "%s", setting);
    char timeout[64];
    bool set = plat_net_setting("RK7153_SERIAL_TIMEOUT", timeout, sizeof timeout);
    double ms = std::ceil(plat_serial_timeout_setting(set ? timeout : nullptr) * 1000.0);
    l.timeout_ms = ms < 1.0 ? 1 : static_cast<long long>(ms);

    char reason[REASON_SIZE] = "";
    int code = plat_net_connect(port, host, service, plat_net_now_ms() + l.timeout_ms, reason,
                                sizeof reason);
    if (code != 0) {
        set_detail("cannot connect to %s: %s", l.address, reason);
    } else {
        note(l, "connected to %s", l.address);
        if (l.telnet)
            code = open_telnet(port, l, baud, parity, data_bits, stop_bits);
        if (code != 0)
            plat_net_close(port);
    }
    opening = nullptr;
    l.open = code == 0;
    return code;
}

const char *plat_serial_net_events(int port) {
    return links[port - 1].events;
}

bool plat_serial_net_is_open(int port) {
    return links[port - 1].open;
}

void plat_serial_net_close(int port) {
    plat_net_close(port);
    links[port - 1].open = false;
}

int plat_serial_net_flush_input(int port, unsigned char *scratch, int size) {
    Link &l = links[port - 1];
    if (l.telnet && !l.purge_unanswered) {
        // Not waited for here: the reads of the exchange drop what comes
        // before the confirmation, within the exchange's own deadline.
        const unsigned char purge = PURGE_RECEIVE;
        unsigned char command[8];
        int n = append_command(command, PURGE_DATA, &purge, 1);
        if (send_bytes(port, l, command, n, plat_net_now_ms() + l.timeout_ms) != 0)
            return -1;
        ++l.purges_pending;
    }
    int kept = 0;
    unsigned char spill[SCRATCH_SIZE];
    for (int i = 0; i < FLUSH_MAX_READS; ++i) {
        // What arrived so far, kept while scratch has room.
        const bool room = kept < size;
        int got = pump(port, l, room ? scratch + kept : spill,
                       room ? size - kept : static_cast<int>(sizeof spill), plat_net_now_ms() - 1);
        if (got < 0)
            break;
        if (room)
            kept += got;
    }
    return kept;
}

double plat_serial_net_timeout(int port) {
    return static_cast<double>(links[port - 1].timeout_ms) / 1000.0;
}

int plat_serial_net_write(int port, const char *bytes, int count, long long deadline) {
    Link &l = links[port - 1];
    const unsigned char *in = reinterpret_cast<const unsigned char *>(bytes);
    if (!l.telnet) {
        int code = send_bytes(port, l, in, count, deadline);
        return code == 0 ? count : code;
    }
    unsigned char chunk[SCRATCH_SIZE];
    int done = 0;
    while (done < count) {
        int n = 0;
        while (done < count && n < SCRATCH_SIZE - 1) {
            chunk[n++] = in[done];
            if (in[done++] == IAC)
                chunk[n++] = IAC;
        }
        int code = send_bytes(port, l, chunk, n, deadline);
        if (code != 0)
            return code;
    }
    return count;
}

long long plat_serial_net_deadline(int port) {
    return plat_net_now_ms() + links[port - 1].timeout_ms;
}

int plat_serial_net_fill(int port, unsigned char *queue, int size, long long deadline) {
    Link &l = links[port - 1];
    for (;;) {
        // A read of telnet commands alone gives no data: wait on.
        int n = pump(port, l, queue, size, deadline);
        if (n == RK7153_SERIAL_TIMEOUT && l.purges_pending > 0) {
            // A server that does not confirm purges would have every byte
            // dropped: stop purging on this connection.
            l.purges_pending = 0;
            l.purge_unanswered = true;
            set_detail("%s: the server did not confirm the purge of its input within the "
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
