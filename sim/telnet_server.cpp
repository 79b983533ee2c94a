/*
 * Decodes the client's telnet stream byte by byte and builds the answers as byte strings for the
 * caller to send. decode puts plain data in Output, passes each option verb to negotiate and each
 * finished subnegotiation to subnegotiation, and these queue their answers through reply and
 * confirm. The parser state, the pending verb and the collected subnegotiation outlive a call, so
 * a command may be split at any byte. offer marks what the server has asked for and negotiate
 * clears those marks, so offer has to come before the client's first bytes are decoded.
 */
#include "telnet_server.h"

namespace {

constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr unsigned char BINARY = 0, SGA = 3, COM_PORT = 44;
// COM-PORT commands of the client; the server's answer to each is it + 100.
constexpr unsigned char SIGNATURE = 0, SET_BAUDRATE = 1, SET_DATASIZE = 2, SET_PARITY = 3,
                        SET_STOPSIZE = 4, SET_CONTROL = 5, FLOWCONTROL_SUSPEND = 8,
                        FLOWCONTROL_RESUME = 9, SET_LINESTATE_MASK = 10, SET_MODEMSTATE_MASK = 11,
                        PURGE_DATA = 12;
constexpr unsigned char SERVER = 100;
// The cap counts the option and command bytes, so 62 bytes of value are kept. The rest is still
// read up to IAC SE, which bounds the memory and keeps the parser in step.
constexpr std::size_t max_sub = 64; // a longer subnegotiation is cut
const char *const signature = "rk7153-sim";

const char *verb_name(unsigned char verb) {
    return verb == WILL ? "WILL" : verb == WONT ? "WONT" : verb == DO ? "DO" : "DONT";
}

std::string option_name(unsigned char option) {
    switch (option) {
    case BINARY:
        return "BINARY";
    case SGA:
        return "SGA";
    case COM_PORT:
        return "COM-PORT-OPTION";
    default:
        return "option " + std::to_string(option);
    }
}

const char *command_name(unsigned char command) {
    // Indexed by command code, so the two NOTIFY names must stay at 6 and 7 although no constant
    // exists for them.
    static const char *const names[] = {
        "SIGNATURE",           "SET-BAUDRATE",       "SET-DATASIZE",       "SET-PARITY",
        "SET-STOPSIZE",        "SET-CONTROL",        "NOTIFY-LINESTATE",   "NOTIFY-MODEMSTATE",
        "FLOWCONTROL-SUSPEND", "FLOWCONTROL-RESUME", "SET-LINESTATE-MASK", "SET-MODEMSTATE-MASK",
        "PURGE-DATA"};
    return command < sizeof names / sizeof names[0] ? names[command] : "unknown command";
}

// Ours both ways: binary, so no byte is translated, and no go-ahead. The
// client's COM-PORT option is the point of the connection; we offer none.
bool want_us(unsigned char option) {
    return option == BINARY || option == SGA;
}

bool want_him(unsigned char option) {
    return option == BINARY || option == SGA || option == COM_PORT;
}

// SET-CONTROL: a request (0, 4, 7, 10, 13) asks for the state of its group.
bool control_in_group(unsigned char value, unsigned char request, unsigned char last) {
    // The request itself is excluded: in the group 4 to 6, 5 and 6 are settings and 4 is the
    // question.
    return value > request && value <= last;
}

} // namespace

TelnetServer::TelnetServer(unsigned long baud) : baud_(baud) {}

std::string TelnetServer::encode(const std::string &data) {
    std::string out;
    out.reserve(data.size());
    for (char c : data) {
        out += c;
        // The cast matters where char is signed: byte 255 would otherwise compare as -1 and never
        // be doubled.
        if (static_cast<unsigned char>(c) == IAC)
            out += c;
    }
    return out;
}

std::string TelnetServer::offer(std::vector<std::string> &events) {
    Output out;
    for (unsigned char option : {BINARY, SGA}) {
        // Marked as asked so that negotiate takes the client's agreement without answering it. The
        // whole offer is five commands of three bytes, 15 bytes.
        options_[option].us_asked = options_[option].him_asked = true;
        reply(WILL, option, out);
        reply(DO, option, out);
    }
    options_[COM_PORT].him_asked = true;
    reply(DO, COM_PORT, out);
    events.insert(events.end(), out.events.begin(), out.events.end());
    return out.replies;
}

// Appends to out and never clears it. The bytes 255 251 44 end in negotiate(WILL, 44); if a read
// stops after 251, state_ and verb_ carry the command over to the next call.
void TelnetServer::decode(const unsigned char *bytes, std::size_t count, Output &out) {
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char b = bytes[i];
        switch (state_) {
        case State::data:
            if (b == IAC)
                state_ = State::iac;
            else
                out.data += static_cast<char>(b);
            break;
        case State::iac:
            // A doubled IAC is one data byte 255, the reverse of encode.
            if (b == IAC) {
                out.data += static_cast<char>(b);
                state_ = State::data;
            } else if (b >= WILL) {
                // IAC was handled above, so b is 251 to 254 here, which are exactly the four
                // verbs.
                verb_ = b;
                state_ = State::verb;
            } else if (b == SB) {
                sub_.clear();
                state_ = State::sub;
            } else {
                state_ = State::data; // NOP, GA, BRK, ...: nothing to simulate
            }
            break;
        case State::verb:
            negotiate(verb_, b, out);
            state_ = State::data;
            break;
        case State::sub:
            if (b == IAC)
                state_ = State::sub_iac;
            else if (sub_.size() < max_sub)
                sub_ += static_cast<char>(b);
            break;
        case State::sub_iac:
            // Inside a subnegotiation too, a doubled IAC is one byte of the value and does not end
            // it.
            if (b == IAC) {
                if (sub_.size() < max_sub)
                    sub_ += static_cast<char>(b);
                state_ = State::sub;
            } else if (b == SE) {
                subnegotiation(out);
                state_ = State::data;
            } else {
                // An unterminated subnegotiation: drop it, take the command.
                state_ = State::iac;
                // The same byte is looked at again as the one after an IAC. At i = 0 the unsigned
                // index wraps and the loop's ++i brings it back to 0.
                --i;
            }
            break;
        }
    }
}

void TelnetServer::reply(unsigned char verb, unsigned char option, Output &out) {
    out.replies += static_cast<char>(IAC);
    out.replies += static_cast<char>(verb);
    out.replies += static_cast<char>(option);
    out.events.push_back(std::string("-> ") + verb_name(verb) + " " + option_name(option));
}

// Answers only changes of state, and no answer to an offer of ours, so the
// two sides never loop.
void TelnetServer::negotiate(unsigned char verb, unsigned char option, Output &out) {
    out.events.push_back(std::string("<- ") + verb_name(verb) + " " + option_name(option));
    Option &o = options_[option];
    // WILL and WONT speak of the client's side of the option, DO and DONT of ours; the references
    // below pick the matching pair of flags, so one set of rules serves both.
    const bool his = verb == WILL || verb == WONT;
    const bool enable = verb == WILL || verb == DO;
    bool &enabled = his ? o.him : o.us;
    bool &asked = his ? o.him_asked : o.us_asked;
    const bool wanted = his ? want_him(option) : want_us(option);
    const unsigned char yes = his ? DO : WILL, no = his ? DONT : WONT;
    // After offer, the client's WILL 44 only sets him, as asked is true; unasked, it would also be
    // answered with DO 44. A repeat of a state already in force matches no branch and gets no
    // answer.
    if (enable && !enabled && wanted) {
        enabled = true;
        if (!asked)
            reply(yes, option, out);
    } else if (enable && !enabled) {
        reply(no, option, out);
    } else if (!enable && enabled) {
        enabled = false;
        reply(no, option, out);
    }
    // One answer, yes or no, settles our offer. A client that first refuses and later sends WILL
    // is then answered like any other.
    asked = false;
}

void TelnetServer::confirm(unsigned char command, const std::string &value,
                           const std::string &shown, Output &out) {
    // Frames the answer as IAC SB 44, command + 100, value, IAC SE: data size 8 goes out as 255
    // 250 44 102 8 255 240. The value is encoded because a 255 in it would read as IAC.
    out.replies += static_cast<char>(IAC);
    out.replies += static_cast<char>(SB);
    out.replies += static_cast<char>(COM_PORT);
    out.replies += static_cast<char>(command + SERVER);
    out.replies += encode(value);
    out.replies += static_cast<char>(IAC);
    out.replies += static_cast<char>(SE);
    out.events.push_back(std::string("-> ") + command_name(command) + " " + shown);
}

void TelnetServer::subnegotiation(Output &out) {
    // sub_ holds the option, the command and then the value. Anything is dropped without an event
    // until the client's WILL for COM-PORT has set him.
    if (sub_.size() < 2 || static_cast<unsigned char>(sub_[0]) != COM_PORT ||
        !options_[COM_PORT].him)
        return;
    const unsigned char command = static_cast<unsigned char>(sub_[1]);
    const std::string value = sub_.substr(2);
    // The 0 for an empty value is never acted on: the signature and baud rate branches do not use
    // v, and the other commands return below when value is empty.
    const unsigned char v = value.empty() ? 0 : static_cast<unsigned char>(value[0]);
    if (command == SIGNATURE) {
        out.events.push_back("<- SIGNATURE \"" + value + "\"");
        // An empty signature asks for ours; a client's own signature is only logged.
        if (value.empty())
            confirm(command, signature, signature, out);
        return;
    }
    if (command == SET_BAUDRATE) {
        if (value.size() < 4) {
            out.events.push_back("<- SET-BAUDRATE with " + std::to_string(value.size()) +
                                 " bytes: ignored");
            return;
        }
        // Four bytes, highest first: 0 0 37 128 is 37 * 256 + 128 = 9600. Bytes after the fourth
        // are ignored.
        unsigned long asked = 0;
        for (int i = 0; i < 4; ++i)
            asked = asked << 8 | static_cast<unsigned char>(value[i]);
        out.events.push_back("<- SET-BAUDRATE " + std::to_string(asked));
        // Zero asks for the rate, so baud_ stays and the confirmation reports it.
        if (asked != 0)
            baud_ = asked;
        // Built from a list of four chars, so zero bytes, as in the upper half of 9600, are kept.
        const std::string now{
            static_cast<char>(baud_ >> 24 & 0xff), static_cast<char>(baud_ >> 16 & 0xff),
            static_cast<char>(baud_ >> 8 & 0xff), static_cast<char>(baud_ & 0xff)};
        confirm(command, now, std::to_string(baud_), out);
        return;
    }
    if (value.empty()) {
        out.events.push_back(std::string("<- ") + command_name(command) +
                             " without a value: ignored");
        return;
    }
    out.events.push_back(std::string("<- ") + command_name(command) + " " + std::to_string(v));
    // Each case that breaks out of the switch sets this pointer and the others return, so it is
    // not null at the end; a new case has to do one or the other.
    unsigned char *setting = nullptr;
    switch (command) {
    case SET_DATASIZE:
        setting = &data_size_;
        break;
    case SET_PARITY:
        setting = &parity_;
        break;
    case SET_STOPSIZE:
        setting = &stop_size_;
        break;
    case SET_LINESTATE_MASK:
        setting = &line_mask_;
        break;
    case SET_MODEMSTATE_MASK:
        setting = &modem_mask_;
        break;
    case SET_CONTROL: {
        // The groups split 0 to 19 without overlap. 7 asks for the state held in dtr_ and gets 8
        // at first; 9 is stored there and confirmed, and a later 7 then gets 9.
        struct Group {
            unsigned char request, last;
            unsigned char *state;
        } groups[] = {
            {0, 3, &flow_}, {4, 6, &break_}, {7, 9, &dtr_}, {10, 12, &rts_}, {13, 19, &inbound_}};
        for (Group &g : groups) {
            if (v == g.request) {
                confirm(command, std::string(1, static_cast<char>(*g.state)),
                        std::to_string(*g.state), out);
                return;
            }
            if (control_in_group(v, g.request, g.last)) {
                *g.state = v;
                confirm(command, std::string(1, static_cast<char>(v)), std::to_string(v), out);
                return;
            }
        }
        // Values above 19 belong to no group and are echoed without being stored.
        confirm(command, std::string(1, static_cast<char>(v)), std::to_string(v), out);
        return;
    }
    case FLOWCONTROL_SUSPEND:
    case FLOWCONTROL_RESUME:
        // No confirmation is sent; the flag only tells the caller, through suspended(), to hold
        // new data.
        suspended_ = command == FLOWCONTROL_SUSPEND;
        return;
    case PURGE_DATA:
        if (v >= 1 && v <= 3) {
            // The values are bits, so 3 purges both ways and several purges in one read add up.
            out.purge |= v;
            // Marks the data decoded so far: with "AB", a purge and "CD" in one read it is 2, and
            // "CD" survives. A later purge moves the mark forward.
            if (v & purge_to_line)
                out.purge_at = out.data.size();
        }
        confirm(command, std::string(1, static_cast<char>(v)), std::to_string(v), out);
        return;
    default:
        return; // NOTIFY-* come from a server, not to one
    }
    // Data size, parity and stop size: 0 asks for the setting. A mask is
    // always a setting.
    if (v != 0 || command == SET_LINESTATE_MASK || command == SET_MODEMSTATE_MASK)
        *setting = v;
    // Reports the stored value, not the one received: a data size request of 0 is answered with 8
    // until the client sets another.
    confirm(command, std::string(1, static_cast<char>(*setting)), std::to_string(*setting), out);
}
