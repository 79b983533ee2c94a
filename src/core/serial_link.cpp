#include "core/serial_link.h"

#include <climits>
#include <cstring>

#include "core/link_trace.h"
#include "core/state.h"
#include "diag/fail_detail.h"
#include "diag/trace_line.h"
#include "diag/trace_sink.h"
#include "platform/os.h"
#include "platform/serial.h"
#include "platform/text.h"

namespace {

constexpr int COM_PORTS = 4;
constexpr int FRAME_SIZE = 102;
constexpr int RECEIVE_SIZE = 100;

char frame_buffer[FRAME_SIZE];
char receive_buffer[RECEIVE_SIZE];

// After an exchange that failed on the link (no reply, a wrong one, a lost
// byte), a late reply of it may still come and pass for the next one's: the
// link is out of step until an exchange ends cleanly again.
bool out_of_step = false;
// On a link out of step, an exchange first waits for the line to be quiet
// this long (at most half the time-out, so the exchange keeps time to run).
constexpr long long QUIET_NS = 100'000'000;
// There, a reply byte with another behind it within this many character
// times (and at least FOLLOW_MIN_NS, for a system's or a device server's
// delays) is a late reply with this exchange's own behind it.
constexpr int FOLLOW_CHARACTERS = 4;
constexpr long long FOLLOW_MIN_NS = 10'000'000;
long long follow_ns = FOLLOW_MIN_NS;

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
    const int counted = count < INT_MAX ? static_cast<int>(count) : INT_MAX;
    rk7153_trace_serial_event("%s %d stale bytes %s", what, counted, shown.text);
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

// A byte as the trace and the failure detail show it.
struct Shown {
    explicit Shown(int byte) {
        const char c = static_cast<char>(byte);
        rk7153_line_start(line);
        rk7153_line_bytes(line, &c, 1);
    }
    rk7153_line line;
};

// A reply byte where another belongs: what follows it answers something
// else, so the exchange fails and the input is flushed.
int fail_out_of_step(int port, int byte, const char *expected) {
    const Shown shown(byte);
    rk7153_fail_detail(RK7153_ERR_READ, "the reply on COM%d was %s, not %s: out of step", port,
                       shown.line.text, expected);
    if (rk7153_tracing()) [[unlikely]]
        rk7153_trace_serial_event("out of step: %s in place of %s", shown.line.text, expected);
    flush_input(port);
    return RK7153_ERR_READ;
}

// On a link out of step: waits (within the exchange's deadline) until the
// line has been quiet a moment, dropping the late bytes of the failed
// exchange.
int wait_for_quiet(int port, long long deadline) {
    const long long half_timeout = static_cast<long long>(plat_serial_timeout(port) * 0.5e9);
    const long long quiet_ns = QUIET_NS < half_timeout ? QUIET_NS : half_timeout;
    const int quiet_ms = static_cast<int>(quiet_ns / 1'000'000);
    const long long dropped = plat_serial_flush_quiet(port, quiet_ns, deadline);
    const int error = plat_serial_last_error();
    if (rk7153_tracing()) [[unlikely]] {
        const char *stale = nullptr;
        const int kept = plat_serial_flushed(port, &stale);
        char what[64];
        plat_format(what, sizeof what, "out of step: waited for %d ms of quiet, dropped", quiet_ms);
        if (kept > 0 || dropped > 0)
            trace_dropped(what, dropped > kept ? dropped : kept, stale, kept);
        else if (error == 0)
            rk7153_trace_serial_event("out of step: waited for %d ms of quiet, nothing came",
                                      quiet_ms);
    }
    if (error == RK7153_SERIAL_TIMEOUT) {
        char timeout[32];
        plat_format(timeout, sizeof timeout, "%.3f", plat_serial_timeout(port));
        rk7153_fail_detail(RK7153_ERR_READ,
                           "COM%d was not quiet for %d ms within %s s: out of step", port, quiet_ms,
                           timeout);
        if (rk7153_tracing()) [[unlikely]]
            rk7153_trace_serial_event("out of step: not quiet for %d ms within %s s", quiet_ms,
                                      timeout);
        return RK7153_ERR_READ;
    }
    if (error != 0) {
        observe_read(nullptr, 0, false);
        return RK7153_ERR_READ;
    }
    return 0;
}

// On a link out of step: a reply byte followed at once by another is a late
// reply with this exchange's own behind it.
int check_alone(int port, int reply, long long deadline) {
    const long long end = plat_monotonic_ns() + follow_ns;
    const int next = plat_serial_read_byte(port, end < deadline ? end : deadline);
    const int error = plat_serial_last_error();
    if (error == RK7153_SERIAL_TIMEOUT)
        return 0;
    if (error != 0) {
        observe_read(nullptr, 0, false);
        return RK7153_ERR_READ;
    }
    const Shown first(reply), second(next);
    rk7153_fail_detail(RK7153_ERR_READ,
                       "the reply %s on COM%d was followed at once by %s: out of step",
                       first.line.text, port, second.line.text);
    if (rk7153_tracing()) [[unlikely]]
        rk7153_trace_serial_event("out of step: %s followed at once by %s", first.line.text,
                                  second.line.text);
    flush_input(port);
    return RK7153_ERR_READ;
}

// Whether an exchange that ended with this status leaves the link in step:
// the instrument's own reply came where it belongs.
bool ends_in_step(int status) {
    return status == 0 || status == RK7153_ERR_NAK || status == RK7153_ERR_EOT;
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
    // A new connection starts in step; the open's settle drops what came first.
    out_of_step = false;
    if (baud > 0) {
        const long long bits = 1 + data_bits + (parity != 0 ? 1 : 0) + stop_bits;
        const long long ns = FOLLOW_CHARACTERS * bits * 1'000'000'000LL / baud;
        follow_ns = ns > FOLLOW_MIN_NS ? ns : FOLLOW_MIN_NS;
    }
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
    if (!ended && plat_serial_last_error() == 0)
        rk7153_fail_detail(RK7153_ERR_READ,
                           "the answer on COM%d ran past %d bytes without <ETX>: out of step", port,
                           RECEIVE_SIZE - 1 + DRAIN_MAX_BYTES);
    else if (!ended)
        observe_read(nullptr, 0, false);
    return ended;
}

// The most polls a resync sends: each further one follows an answer a failed
// query left behind.
constexpr int RESYNC_POLLS = 3;

// On a link out of step, after the quiet wait: a quiet line may only mean the
// instrument is still busy with the failed exchange. It answers a poll in
// turn, after that exchange's late reply, so what comes before the poll's EOT
// belongs to the failed exchange and is dropped; an answer it left is taken
// and acknowledged, then polled for again.
int resync(int port, long long deadline) {
    const char eot = static_cast<char>(RK7153_EOT), ack = static_cast<char>(RK7153_ACK);
    if (rk7153_tracing()) [[unlikely]]
        rk7153_trace_serial_event("out of step: polling for the end of the failed exchange");
    for (int poll = 0; poll < RESYNC_POLLS; ++poll) {
        plat_serial_write_byte(port, RK7153_EOT, deadline);
        observe_write(&eot, 1);
        if (plat_serial_last_error() != 0)
            return RK7153_ERR_WRITE;
        bool answer_left = false;
        int byte = read_byte(port, deadline);
        for (int i = 0; i < DRAIN_MAX_BYTES && !answer_left; ++i) {
            if (plat_serial_last_error() != 0)
                return RK7153_ERR_READ;
            if (byte == RK7153_STX) {
                answer_left = true;
            } else if (byte == RK7153_EOT) {
                // A late EOT of the failed exchange may come just before the
                // poll's own.
                const long long end = plat_monotonic_ns() + follow_ns;
                const int next = plat_serial_read_byte(port, end < deadline ? end : deadline);
                if (plat_serial_last_error() == RK7153_SERIAL_TIMEOUT)
                    return 0;
                byte = next;
                const char c = static_cast<char>(next);
                observe_read(&c, 1, false);
            } else {
                byte = read_byte(port, deadline);
            }
        }
        if (!answer_left)
            break;
        if (!drain_frame(port, deadline))
            return RK7153_ERR_READ;
        plat_serial_write_byte(port, RK7153_ACK, deadline);
        observe_write(&ack, 1);
        read_byte(port, deadline);
        if (plat_serial_last_error() != 0)
            return RK7153_ERR_READ;
    }
    rk7153_fail_detail(RK7153_ERR_READ, "COM%d gave no end to the failed exchange: out of step",
                       port);
    return RK7153_ERR_READ;
}

// A frame and its reply byte, before the deadline; suspect when the link is
// out of step.
int send_frame(const char *line, long long deadline, bool suspect) {
    const int port = rk7153_serial_port;
    if (suspect) {
        if (int status = wait_for_quiet(port, deadline))
            return status;
        if (int status = resync(port, deadline))
            return status;
    }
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
    // Only ACK takes the frame; NAK and EOT refuse it.
    if (reply != RK7153_ACK && reply != RK7153_NAK && reply != RK7153_EOT)
        return fail_out_of_step(port, reply, "<ACK>");
    if (suspect)
        if (int status = check_alone(port, reply, deadline))
            return status;
    if (reply == RK7153_EOT)
        return RK7153_ERR_EOT;
    if (reply == RK7153_NAK)
        return RK7153_ERR_NAK;
    return 0;
}

// Poll, answer, acknowledge and the closing byte, before the deadline;
// suspect when the link is out of step. *closed: the closing byte came.
int fetch_answer(char *answer, long long deadline, bool suspect, bool *closed) {
    const int port = rk7153_serial_port;
    const char eot = static_cast<char>(RK7153_EOT), ack = static_cast<char>(RK7153_ACK);
    plat_serial_write_byte(port, RK7153_EOT, deadline);
    observe_write(&eot, 1);
    // EOT means no answer. Any byte but the STX that opens an answer means
    // the link is out of step (a late byte of an earlier exchange): what
    // follows is no answer to this query, so it fails and is flushed.
    const int opening = read_byte(port, deadline);
    if (plat_serial_last_error() != 0)
        return RK7153_ERR_READ;
    if (opening == RK7153_EOT) {
        if (suspect)
            if (int status = check_alone(port, opening, deadline))
                return status;
        return RK7153_ERR_EOT;
    }
    if (opening != RK7153_STX) {
        const Shown shown(opening);
        rk7153_fail_detail(RK7153_ERR_READ,
                           "the answer on COM%d opened with %s, not <STX>: out of step", port,
                           shown.line.text);
        if (rk7153_tracing()) [[unlikely]]
            rk7153_trace_serial_event("out of step: %s in place of <STX>", shown.line.text);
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
    plat_serial_write_byte(port, RK7153_ACK, deadline);
    observe_write(&ack, 1);
    // The answer stands without its closing byte, whatever its value; one
    // that did not come in time may still come, so the link is then out of step.
    const int closing = read_byte(port, deadline);
    *closed = plat_serial_last_error() == 0;
    if (*closed && suspect)
        if (int status = check_alone(port, closing, deadline))
            return status;
    // The instrument ends its text with CR LF; fewer than two bytes give "".
    plat_copy_string(answer, receive_buffer, received - 2);
    return 0;
}

} // namespace

int rk7153_send_rs232(int instrHandle, const char *line) {
    if (rk7153_invalid_handle(instrHandle))
        return -1;
    const int status = send_frame(line, plat_serial_deadline(rk7153_serial_port), out_of_step);
    out_of_step = !ends_in_step(status);
    return status;
}

// One deadline for the whole exchange: no query outlasts one time-out.
int rk7153_receive_rs232(int instrHandle, const char *query, char *answer) {
    if (rk7153_invalid_handle(instrHandle))
        return -1;
    const long long deadline = plat_serial_deadline(rk7153_serial_port);
    const bool suspect = out_of_step;
    int status = send_frame(query, deadline, suspect);
    rk7153_err = status;
    bool closed = true;
    if (status == 0) {
        flush_input(rk7153_serial_port);
        status = fetch_answer(answer, deadline, suspect, &closed);
    }
    out_of_step = !ends_in_step(status) || !closed;
    return status;
}

void rk7153_decode_data_format(int selector, int *parity, int *data_bits, int *stop_bits) {
    *data_bits = selector <= 3 ? 8 : 7;
    *stop_bits = (selector == 3 || selector == 6) ? 2 : 1;
    *parity = (selector == 1 || selector == 4) ? 2 : (selector == 2 || selector == 5) ? 1 : 0;
}
