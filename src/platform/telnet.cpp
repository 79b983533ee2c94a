// The telnet codec (IAC doubling, option negotiation, subnegotiations) and
// the COM-PORT requests and confirmations of RFC 2217. No I/O.
#include "platform/telnet.h"

#include <cstdio>
#include <cstring>

#include "rk7153.h"

namespace {

// PURGE-DATA 1: the server's buffer of bytes received from the far port.
constexpr unsigned char PURGE_RECEIVE = 1;

// Indexed by command code, so the order must follow the RFC 2217 codes 0 to 12. subnegotiation()
// checks a code against RFC2217_COMMANDS before it looks up a name here.
const char *const command_names[RFC2217_COMMANDS] = {
    "SIGNATURE",           "SET-BAUDRATE",       "SET-DATASIZE",       "SET-PARITY",
    "SET-STOPSIZE",        "SET-CONTROL",        "NOTIFY-LINESTATE",   "NOTIFY-MODEMSTATE",
    "FLOWCONTROL-SUSPEND", "FLOWCONTROL-RESUME", "SET-LINESTATE-MASK", "SET-MODEMSTATE-MASK",
    "PURGE-DATA"};

// The default stands for DONT alone: telnet_decode() stores just the codes 251 to 254 as a verb,
// and negotiate() replies with one of the same four.
const char *verb_name(unsigned char verb) {
    switch (verb) {
    case TELNET_WILL:
        return "WILL";
    case TELNET_WONT:
        return "WONT";
    case TELNET_DO:
        return "DO";
    default:
        return "DONT";
    }
}

void note_option(Telnet &t, const char *direction, unsigned char verb, unsigned char option) {
    const char *name = option == TELNET_BINARY     ? "BINARY"
                       : option == TELNET_ECHO     ? "ECHO"
                       : option == TELNET_SGA      ? "SGA"
                       : option == TELNET_COM_PORT ? "COM-PORT-OPTION"
                                                   : nullptr;
    if (name != nullptr)
        plat_event_add(t.log, "rfc2217 %s %s %s", direction, verb_name(verb), name);
    else
        plat_event_add(t.log, "rfc2217 %s %s option %u", direction, verb_name(verb), option);
}

// The options we take: binary both ways, so no byte is translated; no
// go-ahead; the COM-PORT option on our side. Never echo.
bool wanted(bool his, unsigned char option) {
    // COM-PORT is taken when the server says DO for our side; a WILL for its own side is turned
    // down.
    return option == TELNET_BINARY || option == TELNET_SGA || (!his && option == TELNET_COM_PORT);
}

// A reply that no longer fits is dropped whole and not logged, so the buffer never ends in half a
// command: 1365 replies fill 4095 of its 4096 bytes.
void reply(Telnet &t, unsigned char verb, unsigned char option) {
    // Each reply answers a three-byte request, so the buffer holds a full
    // read's worth; more would be a server repeating itself without end.
    if (t.reply_length + 3 > TELNET_REPLY_SIZE)
        return;
    t.replies[t.reply_length++] = TELNET_IAC;
    t.replies[t.reply_length++] = verb;
    t.replies[t.reply_length++] = option;
    note_option(t, "->", verb, option);
}

// WILL/WONT speak of the server's side, DO/DONT of ours; the same rules hold
// for both. Only changes of state are answered, so two sides never loop.
void negotiate(Telnet &t, unsigned char verb, unsigned char option) {
    note_option(t, "<-", verb, option);
    const bool his = verb == TELNET_WILL || verb == TELNET_WONT;
    const bool enable = verb == TELNET_WILL || verb == TELNET_DO;
    // The option is one byte and the table has 256 entries, so whatever the server names has a
    // slot.
    TelnetOption &o = t.options[option];
    TelnetSide &side = his ? o.him : o.us;
    const unsigned char yes = his ? TELNET_DO : TELNET_WILL;
    const unsigned char no = his ? TELNET_DONT : TELNET_WONT;
    if (enable) {
        // When we asked for the option, this is the answer to our request and gets no reply;
        // otherwise we agree to it. After the hello, DO COM-PORT (253 44) just turns our side on.
        if (!side.enabled && wanted(his, option)) {
            side.enabled = true;
            if (!side.asked)
                reply(t, yes, option);
        } else if (!side.enabled) {
            // A refused option stays off, so a repeated request is refused again: WILL ECHO (251
            // 1) is answered with DONT ECHO (254 1).
            reply(t, no, option);
        }
    } else {
        // The server turns off an option that was on, and that change is acknowledged. Turning off
        // what was already off changes nothing and gets no reply.
        if (side.enabled && !side.asked)
            reply(t, no, option);
        side.enabled = false;
        // Set even when the option was never on, so a refused hello can be told from one not yet
        // answered; rfc2217_agreed() is false in both cases.
        if (!his && option == TELNET_COM_PORT)
            t.com_port_refused = true;
    }
    // Whatever the answer was, our request is settled. The next verb for this side is the server's
    // own and may need a reply.
    side.asked = false;
}

// sub holds the option, the command code plus 100, then the value, with doubled IACs already
// undone. Anything without a value byte, and codes up to 100 or from 113 on, is ignored.
void subnegotiation(Telnet &t) {
    if (t.sub_length < 3 || t.sub[0] != TELNET_COM_PORT || t.sub[1] <= 100)
        return;
    const int command = t.sub[1] - 100;
    if (command >= RFC2217_COMMANDS)
        return;
    unsigned long value = t.sub[2];
    if (command == RFC2217_SET_BAUDRATE) {
        if (t.sub_length < 6)
            return;
        value = 0;
        // The rate comes high byte first: 0 0 37 128 is 37 * 256 + 128 = 9600.
        for (int i = 2; i < 6; ++i)
            value = value << 8 | t.sub[i];
    }
    // Confirmed means answered, not granted: the value may differ from the one asked for, which
    // rfc2217_check_settings() finds out.
    t.settings[command].confirmed = true;
    t.settings[command].value = value;
    // Each confirmation settles one purge. The test against 0 keeps an unexpected confirmation
    // from making the count negative, which data() would take for a pending purge.
    if (command == RFC2217_PURGE_DATA && t.purges_pending > 0)
        --t.purges_pending;
    plat_event_add(t.log, "rfc2217 <- %s %lu", command_names[command], value);
}

// A data byte: kept, or dropped while a purge is unconfirmed.
void data(Telnet &t, unsigned char *bytes, int &count, unsigned char b) {
    if (t.purges_pending == 0) {
        // bytes is the buffer telnet_decode() is still reading. At most one byte is kept for each
        // one read, so the write never passes the read.
        bytes[count++] = b;
        return;
    }
    // Only the first TELNET_DROPPED_KEPT bytes are stored, while dropped counts them all and can
    // exceed the array's size.
    if (t.dropped < TELNET_DROPPED_KEPT)
        t.dropped_bytes[t.dropped] = b;
    ++t.dropped;
}

// A COM-PORT command with its value, the value's IAC bytes doubled.
int command(unsigned char *out, unsigned char code, const unsigned char *value, int length) {
    int n = 0;
    // The request takes 6 bytes and the value, so at most 6 + 2 * length. The size of out is not
    // checked here; the caller must have the room.
    out[n++] = TELNET_IAC;
    out[n++] = TELNET_SB;
    out[n++] = TELNET_COM_PORT;
    out[n++] = code;
    for (int i = 0; i < length; ++i) {
        out[n++] = value[i];
        if (value[i] == TELNET_IAC)
            out[n++] = TELNET_IAC;
    }
    out[n++] = TELNET_IAC;
    out[n++] = TELNET_SE;
    return n;
}

int ask(Telnet &t, unsigned char *out, Rfc2217Command code, unsigned long asked,
        const unsigned char *value, int length) {
    Rfc2217Setting &s = t.settings[code];
    // Clearing confirmed makes rfc2217_line_confirmed() wait for a new answer. value keeps its old
    // content until that answer comes.
    s.asked = asked;
    s.confirmed = false;
    return command(out, code, value, length);
}

} // namespace

void telnet_start(Telnet &t, PlatEventLog *log) {
    // All zero means no option on or asked for, no purge pending and no reply owed. This must run
    // before any other call on t.
    std::memset(&t, 0, sizeof t);
    t.state = TelnetState::Data;
    t.log = log;
}

// A state machine fed one byte at a time; its state lives in t, so a command may be cut anywhere
// between two calls. Data is moved to the front of bytes: 65 255 255 66 becomes 65 255 66 and 3 is
// returned.
int telnet_decode(Telnet &t, unsigned char *bytes, int count) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned char b = bytes[i];
        switch (t.state) {
        case TelnetState::Data:
            if (b == TELNET_IAC)
                t.state = TelnetState::Iac;
            else
                data(t, bytes, kept, b);
            break;
        case TelnetState::Iac:
            // A subnegotiation counts once, at its SB; a doubled IAC is data and does not count.
            if (b != TELNET_IAC)
                ++t.commands;
            if (b == TELNET_IAC) {
                data(t, bytes, kept, b);
                t.state = TelnetState::Data;
            } else if (b >= TELNET_WILL) {
                // b is 251 to 254 here, as 255 was handled above. The verb waits in t because its
                // option byte may come with the next call.
                t.verb = b;
                t.state = TelnetState::Verb;
            } else if (b == TELNET_SB) {
                t.sub_length = 0;
                t.state = TelnetState::Sub;
            } else {
                t.state = TelnetState::Data; // NOP, GA, DM, BRK, ...: nothing for us
            }
            break;
        case TelnetState::Verb:
            negotiate(t, t.verb, b);
            t.state = TelnetState::Data;
            break;
        case TelnetState::Sub:
            // Bytes beyond TELNET_SUB_SIZE are discarded but still read, so the end of an overlong
            // subnegotiation is found.
            if (b == TELNET_IAC)
                t.state = TelnetState::SubIac;
            else if (t.sub_length < TELNET_SUB_SIZE)
                t.sub[t.sub_length++] = b;
            break;
        case TelnetState::SubIac:
            if (b == TELNET_IAC) {
                if (t.sub_length < TELNET_SUB_SIZE)
                    t.sub[t.sub_length++] = b;
                t.state = TelnetState::Sub;
            } else if (b == TELNET_SE) {
                subnegotiation(t);
                t.state = TelnetState::Data;
            } else {
                // An unterminated subnegotiation: drop it, take the command.
                t.state = TelnetState::Iac;
                // Steps back so the loop reads this byte again in the Iac state, as the command it
                // is.
                --i;
            }
            break;
        }
    }
    return kept;
}

int telnet_escape(const unsigned char *in, int count, int *taken, unsigned char *out, int size) {
    int n = 0, i = 0;
    // Asks room for two bytes before it looks at the next one, so a doubled IAC is never split.
    // With size 5, four plain bytes are taken and one place stays free.
    while (i < count && n + 2 <= size) {
        out[n++] = in[i];
        if (in[i++] == TELNET_IAC)
            out[n++] = TELNET_IAC;
    }
    *taken = i;
    return n;
}

bool telnet_negotiates(const unsigned char *bytes, int count) {
    // IAC followed by 250 to 254 is a negotiation; IAC IAC would be the data byte 255. A single
    // byte is too little to tell.
    return count >= 2 && bytes[0] == TELNET_IAC && bytes[1] >= TELNET_SB && bytes[1] != TELNET_IAC;
}

int rfc2217_hello(Telnet &t, unsigned char *out) {
    const unsigned char hello[] = {TELNET_IAC, TELNET_WILL,   TELNET_BINARY,  TELNET_IAC,
                                   TELNET_DO,  TELNET_BINARY, TELNET_IAC,     TELNET_WILL,
                                   TELNET_SGA, TELNET_IAC,    TELNET_DO,      TELNET_SGA,
                                   TELNET_IAC, TELNET_WILL,   TELNET_COM_PORT};
    // Marked as asked so that negotiate() takes the server's answers as answers and does not reply
    // to them.
    t.options[TELNET_BINARY].us.asked = t.options[TELNET_BINARY].him.asked = true;
    t.options[TELNET_SGA].us.asked = t.options[TELNET_SGA].him.asked = true;
    t.options[TELNET_COM_PORT].us.asked = true;
    plat_event_add(t.log,
                   "rfc2217 -> WILL BINARY, DO BINARY, WILL SGA, DO SGA, WILL COM-PORT-OPTION");
    std::memcpy(out, hello, sizeof hello);
    return static_cast<int>(sizeof hello);
}

bool rfc2217_agreed(const Telnet &t) {
    return t.options[TELNET_COM_PORT].us.enabled;
}

int rfc2217_request_settings(Telnet &t, int baud, int parity, int data_bits, int stop_bits,
                             unsigned char *out) {
    const unsigned long rate = static_cast<unsigned long>(baud);
    // High byte first, the order in which subnegotiation() reads the confirmed rate back.
    const unsigned char rate_bytes[4] = {
        static_cast<unsigned char>(rate >> 24), static_cast<unsigned char>(rate >> 16),
        static_cast<unsigned char>(rate >> 8), static_cast<unsigned char>(rate)};
    // RFC 2217 numbers parity 1 none, 2 odd, 3 even.
    const unsigned char size = static_cast<unsigned char>(data_bits);
    const unsigned char par = static_cast<unsigned char>(parity + 1);
    const unsigned char stop = static_cast<unsigned char>(stop_bits);
    // Each request is placed behind the one before. The four take at most 14 + 3 * 8 = 38 bytes,
    // well within TELNET_REQUEST_SIZE.
    int n = ask(t, out, RFC2217_SET_BAUDRATE, rate, rate_bytes, 4);
    n += ask(t, out + n, RFC2217_SET_DATASIZE, size, &size, 1);
    n += ask(t, out + n, RFC2217_SET_PARITY, par, &par, 1);
    n += ask(t, out + n, RFC2217_SET_STOPSIZE, stop, &stop, 1);
    plat_event_add(t.log,
                   "rfc2217 -> SET-BAUDRATE %lu, SET-DATASIZE %u, SET-PARITY %u, SET-STOPSIZE %u",
                   rate, size, par, stop);
    return n;
}

int rfc2217_request_no_flow_control(Telnet &t, unsigned char *out) {
    plat_event_add(t.log, "rfc2217 -> SET-CONTROL %u", RFC2217_NO_FLOW_CONTROL);
    return ask(t, out, RFC2217_SET_CONTROL, RFC2217_NO_FLOW_CONTROL, &RFC2217_NO_FLOW_CONTROL, 1);
}

bool rfc2217_line_confirmed(const Telnet &t) {
    // Relies on the four line settings having consecutive codes, 1 to 4. SET-CONTROL is left out,
    // so an open need not wait for its answer.
    for (int c = RFC2217_SET_BAUDRATE; c <= RFC2217_SET_STOPSIZE; ++c)
        if (!t.settings[c].confirmed)
            return false;
    return true;
}

int rfc2217_check_settings(const Telnet &t, char *why, int size) {
    // Meaningful only once rfc2217_line_confirmed() is true, as an unconfirmed value is zero or
    // left from an earlier request. The baud rate is compared first and is reported alone when
    // other settings differ too.
    const Rfc2217Setting &baud = t.settings[RFC2217_SET_BAUDRATE];
    const Rfc2217Setting &data = t.settings[RFC2217_SET_DATASIZE];
    const Rfc2217Setting &parity = t.settings[RFC2217_SET_PARITY];
    const Rfc2217Setting &stop = t.settings[RFC2217_SET_STOPSIZE];
    const auto room = static_cast<std::size_t>(size);
    if (baud.value != baud.asked) {
        std::snprintf(why, room, "asked for %lu baud, the server set %lu", baud.asked, baud.value);
        return RK7153_SERIAL_BAD_BAUD;
    }
    if (data.value != data.asked || parity.value != parity.asked || stop.value != stop.asked) {
        std::snprintf(why, room,
                      "asked for data size %lu, parity %lu, stop size %lu; the server set %lu, "
                      "%lu, %lu",
                      data.asked, parity.asked, stop.asked, data.value, parity.value, stop.value);
        return RK7153_SERIAL_BAD_FORMAT;
    }
    return 0;
}

int rfc2217_purge(Telnet &t, unsigned char *out) {
    // From here on telnet_decode() drops data until every pending purge is confirmed, so the
    // request built here has to be sent.
    ++t.purges_pending;
    return command(out, RFC2217_PURGE_DATA, &PURGE_RECEIVE, 1);
}
