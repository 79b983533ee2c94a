// One network serial port's state and the reads and writes of it that both
// the backend (serial_net.cpp) and an rfc2217:// open's negotiation
// (serial_net_rfc2217.cpp) use. Internal to those two files.
#pragma once

#include "platform/serial_backend.h"
#include "platform/telnet.h"
#include "platform/text.h"

namespace serial_net {

constexpr int DETAIL_SIZE = 768;
constexpr int SAID_SIZE = 80;
constexpr int SCRATCH_SIZE = 512;

struct Link {
    bool open;
    bool telnet;
    long long timeout_ns;
    long long open_deadline; // the end of the open's two time-outs
    char address[PLAT_SERIAL_SETTING_SIZE];
    Telnet codec;
    bool purge_unanswered;
    // Until the open has settled: where its events go, how much the server
    // sent, and the start of its words (a refusal's reason).
    PlatEventLog *events;
    long long received;
    char said[SAID_SIZE];
    int said_length;
    // The data bytes that came during the negotiation, the first of them
    // kept for the settle.
    long long data_received;
    unsigned char early[PLAT_SERIAL_QUEUE_SIZE];
    int early_length;
};

inline long long earlier(long long a, long long b) {
    return a < b ? a : b;
}

// The time-out as seconds with three decimals, whatever the locale (at most
// 1e9 s, so the seconds fit an int).
struct Seconds {
    char text[32];
};
Seconds seconds(long long ns);

// The platform's failure detail, also an event of the open.
void set_detail(const Link &l, const char *format, ...) PLAT_PRINTF(2, 3);

// Sends every byte before the deadline. Returns 0, or a code with the detail set.
int send_bytes(int port, Link &l, const unsigned char *bytes, int count, long long deadline);

// Reads once and acts on the telnet commands; data bytes go to the queue.
// Returns the number of data bytes (0 or more) or a code.
int pump(int port, Link &l, unsigned char *queue, int size, long long deadline);

// The deadline of one step of the open: one time-out, within the open's two.
long long step_deadline(const Link &l);

// After the connection of an rfc2217:// open: agrees the COM-PORT option and
// the line settings. Returns 0, or a code with the detail set.
int open_telnet(int port, Link &l, const PlatSerialConfig &c);

// Tells the open's events how the far port's flow control was left.
void note_flow_control(Link &l);

} // namespace serial_net
