// An rfc2217:// open's negotiation, once connected: the COM-PORT option,
// then the line settings, each step within one time-out of the open's two.
// The data bytes that come meanwhile are kept for the settle (serial_net.cpp).
#include "platform/serial_net_link.h"

#include "platform/event_log.h"
#include "platform/os.h"
#include "platform/telnet.h"
#include "rk7153.h"

namespace serial_net {
namespace {

// How long data may come without a telnet command before an rfc2217:// port
// is taken for a raw one.
constexpr long long RAW_GRACE_NS = 300000000;

// Reads once during the negotiation. The data bytes (a banner, the far
// port's) are kept for the settle, which shows them with what follows as
// dropped at the open.
int pump_open(int port, Link &l, long long deadline) {
    unsigned char spill[SCRATCH_SIZE];
    const bool room = l.early_length < PLAT_SERIAL_QUEUE_SIZE;
    const int n = pump(port, l, room ? l.early + l.early_length : spill,
                       room ? PLAT_SERIAL_QUEUE_SIZE - l.early_length : SCRATCH_SIZE, deadline);
    if (n > 0 && room)
        l.early_length += n;
    if (n > 0)
        l.data_received += n;
    return n;
}

// Reads until done() holds. Data from the far port is no answer: a stream of
// it must not hold the open past the deadline.
template <typename Done> int await_answer(int port, Link &l, long long deadline, Done done) {
    while (!done()) {
        const int n = pump_open(port, l, deadline);
        if (n < 0)
            return n;
        if (!done() && plat_monotonic_ns() >= deadline)
            return RK7153_SERIAL_TIMEOUT;
    }
    return 0;
}

// Waits for the server's word on the COM-PORT option. A telnet server
// negotiates as soon as it takes a client, before any data; data with no
// telnet command for RAW_GRACE_NS is a raw port's: RK7153_SERIAL_NOT_TERMINAL.
int await_agreement(int port, Link &l, long long deadline) {
    long long until = deadline;
    for (;;) {
        if (rfc2217_agreed(l.codec) || l.codec.com_port_refused)
            return 0;
        if (plat_monotonic_ns() >= until)
            return l.codec.commands == 0 && l.data_received > 0 ? RK7153_SERIAL_NOT_TERMINAL
                                                                : RK7153_SERIAL_TIMEOUT;
        const int n = pump_open(port, l, until);
        if (n == RK7153_SERIAL_TIMEOUT)
            continue;
        if (n < 0)
            return n;
        if (l.codec.commands > 0)
            until = deadline;
        else if (n > 0 && until == deadline)
            until = earlier(deadline, plat_monotonic_ns() + RAW_GRACE_NS);
    }
}

} // namespace

int open_telnet(int port, Link &l, const PlatSerialConfig &c) {
    unsigned char request[TELNET_REQUEST_SIZE];
    long long deadline = step_deadline(l);
    int code = send_bytes(port, l, request, rfc2217_hello(l.codec, request), deadline);
    // Most servers offer the option before they hear us; either way it must be agreed.
    if (code == 0)
        code = await_agreement(port, l, deadline);
    if (code == RK7153_SERIAL_NOT_TERMINAL)
        set_detail(l, "%s: no telnet answer, %lld bytes of data: a raw port? use socket://",
                   l.address, l.data_received);
    else if (code == RK7153_SERIAL_TIMEOUT && l.received == 0)
        set_detail(l,
                   "%s: no telnet answer within %s, nothing came at all: a raw port? use "
                   "socket://; or a server that serves one client at a time may be busy with "
                   "another",
                   l.address, seconds(l.timeout_ns).text);
    else if (code == RK7153_SERIAL_TIMEOUT)
        set_detail(l, "%s: no answer to the COM-PORT option within %s", l.address,
                   seconds(l.timeout_ns).text);
    if (code != 0)
        return code;
    if (l.codec.com_port_refused) {
        set_detail(l, "%s: the server refused the COM-PORT option", l.address);
        return RK7153_SERIAL_NOT_TERMINAL;
    }

    const int n =
        rfc2217_request_settings(l.codec, c.baud, c.parity, c.data_bits, c.stop_bits, request);
    deadline = step_deadline(l);
    code = send_bytes(port, l, request, n, deadline);
    if (code == 0)
        code = await_answer(port, l, deadline, [&l] { return rfc2217_line_confirmed(l.codec); });
    if (code == RK7153_SERIAL_TIMEOUT)
        set_detail(l, "%s: the server did not confirm the port settings within %s", l.address,
                   seconds(l.timeout_ns).text);
    if (code != 0)
        return code;
    char why[DETAIL_SIZE / 2];
    code = rfc2217_check_settings(l.codec, why, sizeof why);
    if (code != 0) {
        set_detail(l, "%s: %s", l.address, why);
        return code;
    }
    // After the line settings, which go out as they always did. Its
    // confirmation is not waited for: the settle that follows the open reads it.
    return send_bytes(port, l, request, rfc2217_request_no_flow_control(l.codec, request),
                      deadline);
}

// A far port left with flow control stalls behind a three-wire cable; a
// server may not take the request, which is no failure.
void note_flow_control(Link &l) {
    const Rfc2217Setting &flow = l.codec.settings[RFC2217_SET_CONTROL];
    if (!flow.confirmed)
        plat_event_add(l.events,
                       "the server did not confirm SET-CONTROL %lu: the far port keeps the flow "
                       "control set there",
                       flow.asked);
    else if (flow.value != flow.asked)
        plat_event_add(l.events, "the server set flow control %lu (asked for %lu)", flow.value,
                       flow.asked);
}

} // namespace serial_net
