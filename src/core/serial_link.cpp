#include "core/serial_link.h"

#include <cstring>

#include "core/diag.h"
#include "core/state.h"
#include "platform/os.h"
#include "platform/serial.h"
#include "platform/text.h"

namespace {

constexpr int COM_PORTS = 4;
constexpr int FRAME_SIZE = 102;
constexpr int RECEIVE_SIZE = 100;

char frame_buffer[FRAME_SIZE];
char receive_buffer[RECEIVE_SIZE];

// The port's own events of the open (a device server's negotiation), one
// trace event each.
void trace_open_events(int port) {
    const char *events = plat_serial_open_events(port);
    while (*events != '\0') {
        char event[256];
        int n = 0;
        while (events[n] != '\0' && events[n] != '\n')
            ++n;
        const int max = static_cast<int>(sizeof event) - 1;
        plat_copy_string(event, events, n < max ? n : max);
        rk7153_trace_serial_event("%s", event);
        events += events[n] == '\n' ? n + 1 : n;
    }
}

// A device server's own words for a failure (its address and the system's
// reason) follow the link's; a device leaves them empty.
const char *detail_separator() {
    return plat_detail()[0] != '\0' ? ": " : "";
}

// Bytes dropped unread, shown as the first of them: an event has room for a
// line (five characters at most per byte escaped), not for 4 KiB.
void trace_dropped(const char *what, long long count, const char *bytes, int kept) {
    constexpr int SHOWN = 40;
    rk7153_line shown;
    rk7153_line_start(shown);
    rk7153_line_bytes(shown, bytes, static_cast<std::size_t>(kept < SHOWN ? kept : SHOWN));
    if (count > SHOWN)
        rk7153_line_put(shown, "...");
    rk7153_trace_serial_event("%s %d stale bytes %s", what, static_cast<int>(count), shown.text);
}

void trace_flushed(int port, const char *what) {
    const char *stale = nullptr;
    if (int n = plat_serial_flushed(port, &stale); n > 0)
        trace_dropped(what, n, stale, n);
}

// A device server drops what left the far port before a purge it confirms
// late, during the reads after the flush.
void trace_purged(int port) {
    const char *stale = nullptr;
    int kept = 0;
    if (long long n = plat_serial_dropped(port, &stale, &kept); n > 0)
        trace_dropped("flushed", n, stale, kept);
}

// What the service's last call did, for the trace and the failure detail;
// link is the status the failure becomes.
void observe_write(const char *bytes, int count) {
    const int error = plat_serial_last_error();
    if (rk7153_tracing()) [[unlikely]] {
        if (error == 0)
            rk7153_trace_serial(true, bytes, static_cast<std::size_t>(count));
        else
            rk7153_trace_serial_event("write failed (%d)", error);
    }
    if (error != 0)
        rk7153_fail_detail(RK7153_ERR_WRITE, "writing to COM%d failed (%d)%s%s", rk7153_serial_port,
                           error, detail_separator(), plat_detail());
}

void observe_read(const char *bytes, int count, bool terminated) {
    const int error = plat_serial_last_error();
    if (error == 0) {
        if (rk7153_tracing()) [[unlikely]] {
            trace_purged(rk7153_serial_port);
            // The bytes as received: an answer may hold a NUL.
            char line[RECEIVE_SIZE + 1];
            int n = count > 0 ? count : 0;
            if (n > 0)
                std::memcpy(line, bytes, static_cast<std::size_t>(n));
            if (terminated)
                line[n++] = static_cast<char>(RK7153_ETX);
            rk7153_trace_serial(false, line, static_cast<std::size_t>(n));
        }
        return;
    }
    char timeout[32];
    plat_format(timeout, sizeof timeout, "%.3f", plat_serial_timeout(rk7153_serial_port));
    if (error == RK7153_SERIAL_TIMEOUT) {
        rk7153_fail_detail(RK7153_ERR_READ, "no answer within %s s on COM%d", timeout,
                           rk7153_serial_port);
        if (rk7153_tracing()) [[unlikely]]
            rk7153_trace_serial_event("time-out after %s s", timeout);
    } else if (error == RK7153_SERIAL_HANGUP) {
        rk7153_fail_detail(RK7153_ERR_READ, "COM%d hung up%s%s", rk7153_serial_port,
                           detail_separator(), plat_detail());
        if (rk7153_tracing()) [[unlikely]]
            rk7153_trace_serial_event("hang-up");
    } else {
        rk7153_fail_detail(RK7153_ERR_READ, "reading COM%d failed (%d)%s%s", rk7153_serial_port,
                           error, detail_separator(), plat_detail());
        if (rk7153_tracing()) [[unlikely]]
            rk7153_trace_serial_event("read failed (%d)", error);
    }
}

int read_byte(int port, long long deadline) {
    const int byte = plat_serial_read_byte(port, deadline);
    const char c = static_cast<char>(byte);
    observe_read(&c, 1, false);
    return byte;
}

void flush_input(int port) {
    plat_serial_flush_input(port);
    if (rk7153_tracing()) [[unlikely]]
        trace_flushed(port, "flushed");
}

} // namespace

int rk7153_open_instr_serial(int port, int baud, int parity, int data_bits, int stop_bits) {
    // One serial connection at a time: a port opened before would be left
    // open and no longer reached.
    for (int other = 1; other <= COM_PORTS; ++other)
        if (other != port)
            plat_serial_close(other);
    rk7153_err = 0;
    rk7153_err = plat_serial_open(port, baud, parity, data_bits, stop_bits);
    // What a device server sends first (a banner, its negotiation) would be
    // taken for the reply to the first frame.
    if (rk7153_err == 0) {
        rk7153_err = plat_serial_settle(port);
        if (rk7153_err != 0)
            plat_serial_close(port);
    }
    if (rk7153_err != 0 && plat_detail()[0] != '\0')
        rk7153_fail_detail(rk7153_err, "%s", plat_detail());
    if (rk7153_tracing()) {
        trace_open_events(port);
        if (rk7153_err == 0)
            trace_flushed(port, "dropped at the open");
    }
    return rk7153_err == 0 ? 1 : -1;
}

int rk7153_close_instr_serial(int /*instrHandle*/) {
    plat_serial_close(rk7153_serial_port);
    if (plat_serial_last_error() != 0)
        rk7153_err = plat_serial_last_error();
    return rk7153_err;
}

namespace {

// Bounds the drain of an over-long answer in bytes, besides the deadline.
constexpr int DRAIN_MAX_BYTES = 1 << 16;

// A frame and its reply byte, before the deadline.
int send_frame(const char *line, long long deadline) {
    const int port = rk7153_serial_port;
    flush_input(port);
    int length =
        plat_format(frame_buffer, sizeof frame_buffer, "%c%s%c", RK7153_STX, line, RK7153_ETX);
    if (length < 0)
        return RK7153_ERR_WRITE;
    plat_serial_write(port, frame_buffer, length, deadline);
    observe_write(frame_buffer, length);
    if (plat_serial_last_error() != 0)
        return RK7153_ERR_WRITE;
    int reply = read_byte(port, deadline);
    if (plat_serial_last_error() != 0)
        return RK7153_ERR_READ;
    if (reply == RK7153_EOT)
        return RK7153_ERR_EOT;
    if (reply == RK7153_NAK)
        return RK7153_ERR_NAK;
    return 0;
}

// Reads what is left of a frame up to its ETX, so the next exchange starts in
// step. False when the deadline passed first.
bool drain_frame(int port, long long deadline) {
    int i = 0;
    bool ended = false;
    for (; i < DRAIN_MAX_BYTES && !ended; ++i) {
        int byte = plat_serial_read_byte(port, deadline);
        if (plat_serial_last_error() != 0)
            break;
        ended = byte == RK7153_ETX;
    }
    if (rk7153_tracing()) [[unlikely]]
        rk7153_trace_serial_event("dropped %d bytes of an over-long answer%s", i,
                                  ended ? " up to <ETX>" : "");
    if (!ended)
        observe_read(nullptr, 0, false);
    return ended;
}

// Poll, answer, acknowledge and the closing byte, before the deadline.
int fetch_answer(char *answer, long long deadline) {
    const int port = rk7153_serial_port;
    const char eot = static_cast<char>(RK7153_EOT), ack = static_cast<char>(RK7153_ACK);
    plat_serial_write_byte(port, RK7153_EOT, deadline);
    observe_write(&eot, 1);
    // EOT means no answer. Any byte but the STX that opens an answer means
    // the link is out of step (a late byte of an earlier exchange): what
    // follows is no answer to this query, so it fails and is flushed.
    const int opening = read_byte(port, deadline);
    if (opening == RK7153_EOT)
        return RK7153_ERR_EOT;
    if (plat_serial_last_error() != 0)
        return RK7153_ERR_READ;
    if (opening != RK7153_STX) {
        const char byte = static_cast<char>(opening);
        rk7153_line shown;
        rk7153_line_start(shown);
        rk7153_line_bytes(shown, &byte, 1);
        rk7153_fail_detail(RK7153_ERR_READ,
                           "the answer on COM%d opened with %s, not <STX>: out of step", port,
                           shown.text);
        if (rk7153_tracing()) [[unlikely]]
            rk7153_trace_serial_event("out of step: %s in place of <STX>", shown.text);
        flush_input(port);
        return RK7153_ERR_READ;
    }
    int received =
        plat_serial_read_until(port, receive_buffer, RECEIVE_SIZE - 1, RK7153_ETX, deadline);
    observe_read(receive_buffer, received, received < RECEIVE_SIZE - 1);
    if (plat_serial_last_error() != 0 || received < 0)
        return RK7153_ERR_READ;
    // A full buffer has not met the ETX yet: the caller keeps what fitted.
    if (received == RECEIVE_SIZE - 1 && !drain_frame(port, deadline))
        return RK7153_ERR_READ;
    receive_buffer[received] = '\0';
    // The instrument ends its text with CR LF; fewer than two bytes give "".
    plat_copy_string(answer, receive_buffer, received - 2);
    plat_serial_write_byte(port, RK7153_ACK, deadline);
    observe_write(&ack, 1);
    read_byte(port, deadline);
    return 0;
}

} // namespace

int rk7153_send_rs232(int instrHandle, const char *line) {
    if (rk7153_invalid_handle(instrHandle))
        return -1;
    return send_frame(line, plat_serial_deadline(rk7153_serial_port));
}

// One deadline for the whole exchange: no query outlasts one time-out.
int rk7153_receive_rs232(int instrHandle, const char *query, char *answer) {
    if (rk7153_invalid_handle(instrHandle))
        return -1;
    const long long deadline = plat_serial_deadline(rk7153_serial_port);
    int status = send_frame(query, deadline);
    rk7153_err = status;
    if (status != 0)
        return status;
    flush_input(rk7153_serial_port);
    return fetch_answer(answer, deadline);
}

void rk7153_decode_data_format(int selector, int *parity, int *data_bits, int *stop_bits) {
    *data_bits = selector <= 3 ? 8 : 7;
    *stop_bits = (selector == 3 || selector == 6) ? 2 : 1;
    *parity = (selector == 1 || selector == 4) ? 2 : (selector == 2 || selector == 5) ? 1 : 0;
}
