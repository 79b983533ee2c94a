// The telnet codec and the COM-PORT option (RFC 2217) of a network serial
// port, with no I/O: bytes from the server go in; data bytes, the replies
// owed to the server and events come out; the requests of an open and of a
// purge are built here. serial_net.cpp moves the bytes.
#pragma once

#include "platform/event_log.h"

constexpr unsigned char TELNET_IAC = 255, TELNET_DONT = 254, TELNET_DO = 253, TELNET_WONT = 252,
                        TELNET_WILL = 251, TELNET_SB = 250, TELNET_SE = 240;
constexpr unsigned char TELNET_BINARY = 0, TELNET_ECHO = 1, TELNET_SGA = 3, TELNET_COM_PORT = 44;

// COM-PORT commands of the client; the server confirms each with it + 100.
enum Rfc2217Command : unsigned char {
    RFC2217_SET_BAUDRATE = 1,
    RFC2217_SET_DATASIZE = 2,
    RFC2217_SET_PARITY = 3,
    RFC2217_SET_STOPSIZE = 4,
    RFC2217_SET_CONTROL = 5,
    RFC2217_PURGE_DATA = 12,
};
constexpr int RFC2217_COMMANDS = 13;
// SET-CONTROL 1: no flow control, both ways.
constexpr unsigned char RFC2217_NO_FLOW_CONTROL = 1;

constexpr int TELNET_REPLY_SIZE = 4096;
constexpr int TELNET_SUB_SIZE = 16; // our subnegotiations are at most 6 bytes long
constexpr int TELNET_DROPPED_KEPT = 64;
// Room for the requests of an open: hello, and the settings with every
// value byte doubled.
constexpr int TELNET_REQUEST_SIZE = 96;

enum class TelnetState : unsigned char { Data, Iac, Verb, Sub, SubIac };

// One side of one option: enabled, and whether our request for it is
// outstanding (so the answer to it is not answered again).
struct TelnetSide {
    bool enabled, asked;
};

struct TelnetOption {
    TelnetSide us, him;
};

// One COM-PORT setting: the value asked for, whether the server confirmed,
// and the value it confirmed.
struct Rfc2217Setting {
    unsigned long asked;
    bool confirmed;
    unsigned long value;
};

struct Telnet {
    TelnetState state;
    unsigned char verb;
    unsigned char sub[TELNET_SUB_SIZE];
    int sub_length;
    TelnetOption options[256];
    bool com_port_refused;
    long long commands; // telnet commands the server sent: none from a raw port
    Rfc2217Setting settings[RFC2217_COMMANDS];
    // Purges sent and not yet confirmed: the data before the confirmation
    // left the far port before the purge and is dropped, counted.
    int purges_pending;
    long long dropped;
    unsigned char dropped_bytes[TELNET_DROPPED_KEPT];
    unsigned char replies[TELNET_REPLY_SIZE];
    int reply_length;
    PlatEventLog *log; // nullptr: events are not kept
};

void telnet_start(Telnet &t, PlatEventLog *log);

// Takes the telnet commands out of bytes from the server, in place, and
// returns the number of data bytes left. Commands split between two calls
// are carried over; the replies they need accumulate in t.replies.
int telnet_decode(Telnet &t, unsigned char *bytes, int count);

// Data for the server with each IAC doubled: copies from in while out has
// room for the byte and its double. Returns the bytes put in out; *taken
// gets the bytes of in consumed.
int telnet_escape(const unsigned char *in, int count, int *taken, unsigned char *out, int size);

// True when the bytes a server sent first open a telnet negotiation.
bool telnet_negotiates(const unsigned char *bytes, int count);

// Our offer: binary both ways, no go-ahead, the COM-PORT option on our side.
// Returns the request's length in out (TELNET_REQUEST_SIZE bytes).
int rfc2217_hello(Telnet &t, unsigned char *out);
bool rfc2217_agreed(const Telnet &t);

// The line settings (parity 0 none, 1 odd, 2 even). Returns the request's
// length in out (TELNET_REQUEST_SIZE bytes).
int rfc2217_request_settings(Telnet &t, int baud, int parity, int data_bits, int stop_bits,
                             unsigned char *out);
bool rfc2217_line_confirmed(const Telnet &t);
// No flow control on the far port, as a local open has none: a wish, not a
// must. Returns the request's length in out (TELNET_REQUEST_SIZE bytes).
int rfc2217_request_no_flow_control(Telnet &t, unsigned char *out);
// 0 when the server set what was asked; else RK7153_SERIAL_BAD_BAUD or
// RK7153_SERIAL_BAD_FORMAT with what it set in why.
int rfc2217_check_settings(const Telnet &t, char *why, int size);

// A purge of the server's buffer of bytes from the far port. Returns the
// request's length in out (at least 8 bytes).
int rfc2217_purge(Telnet &t, unsigned char *out);
