// The serial link's trace lines and failure details.
#include "core/serial_report.h"

#include <climits>
#include <cstring>

#include "core/link_trace.h"
#include "diag/fail_detail.h"
#include "diag/trace_line.h"
#include "diag/trace_sink.h"
#include "core/serial_protocol.h"
#include "platform/os.h"
#include "platform/serial.h"
#include "platform/text.h"

namespace {

// A device server's own words for a failure (its address and the system's
// reason) follow the link's; a device leaves them empty.
const char *detail_separator() {
    // Goes with plat_detail() into the paired %s%s of a text, so an empty detail adds nothing:
    // "COM3 hung up" stays whole, with no colon left hanging.
    return plat_detail()[0] != '\0' ? ": " : "";
}

// A byte as the trace and the failure detail show it.
struct Shown {
    explicit Shown(int byte) {
        // The escaping of the trace lines does the work: 0x06 becomes <ACK>, 0x41 becomes A and
        // 0xFF becomes \xFF, so a control byte can't garble the text.
        const char c = static_cast<char>(byte);
        rk7153_line_start(line);
        rk7153_line_bytes(line, &c, 1);
    }
    // Holds the text itself, so a Shown must live until the calls that print line.text are done.
    rk7153_line line;
};

// The port's time-out as the texts show it.
struct Timeout {
    explicit Timeout(int port) {
        // Three decimals, so a time-out of 10 seconds reads "10.000". It is the port's time-out,
        // not a measured wait.
        plat_format(text, sizeof text, "%.3f", plat_serial_timeout(port));
    }
    char text[32];
};

// Bytes dropped unread, shown as the first of them: an event has room for a
// line (five characters at most per byte escaped), not for 4 KiB.
void trace_dropped(const char *what, long long count, const char *bytes, int kept) {
    constexpr int SHOWN = 40;
    rk7153_line shown;
    rk7153_line_start(shown);
    // With 40 bytes at up to five characters, the escaped part stays within 200 characters. A
    // smaller kept wins, as no more bytes than that lie behind the pointer.
    rk7153_line_bytes(shown, bytes, static_cast<std::size_t>(kept < SHOWN ? kept : SHOWN));
    // Decided by count, not kept: 4096 dropped bytes show the first 40 and then the dots.
    if (count > SHOWN)
        rk7153_line_put(shown, "...");
    // The event prints an int, so a larger count is held at INT_MAX rather than wrapped to a wrong
    // or negative number.
    const int counted = count < INT_MAX ? static_cast<int>(count) : INT_MAX;
    rk7153_trace_serial_event("%s %d stale bytes %s", what, counted, shown.text);
}

void trace_flushed(int port, const char *what) {
    const char *stale = nullptr;
    // A flush that dropped nothing leaves no event. Here the count and the bytes available are the
    // same number.
    if (int n = plat_serial_flushed(port, &stale); n > 0)
        trace_dropped(what, n, stale, n);
}

// The port's own events of the open (a device server's negotiation), one
// trace event each.
void trace_open_events(int port) {
    const char *events = plat_serial_open_events(port);
    // The events come as one string parted by newlines: "a\nb" gives two trace events, and a
    // newline at the very end adds no empty one.
    while (*events != '\0') {
        char event[256];
        int n = 0;
        while (events[n] != '\0' && events[n] != '\n')
            ++n;
        // One of the 256 bytes is left for the terminator, so an event longer than 255 characters
        // is cut.
        const int max = static_cast<int>(sizeof event) - 1;
        plat_copy_string(event, events, n < max ? n : max);
        // Passed through "%s", so a percent sign in the server's words is not taken for a format.
        rk7153_trace_serial_event("%s", event);
        // Steps over the full length, not the cut one, so the tail of a long event isn't traced as
        // another. The newline is stepped over too; without that the next round would find n = 0
        // and the loop would not end.
        events += events[n] == '\n' ? n + 1 : n;
    }
}

void report_read_failed(int port, int code) {
    // The codes share RK7153_ERR_READ and differ in their words. The time-out alone takes no text
    // from plat_detail(), as the port and the seconds say it all.
    if (code == RK7153_SERIAL_TIMEOUT) {
        const Timeout timeout(port);
        rk7153_fail_detail(RK7153_ERR_READ, "no answer within %s s on COM%d", timeout.text, port);
        if (rk7153_tracing()) [[unlikely]]
            rk7153_trace_serial_event("time-out after %s s", timeout.text);
    } else if (code == RK7153_SERIAL_HANGUP) {
        rk7153_fail_detail(RK7153_ERR_READ, "COM%d hung up%s%s", port, detail_separator(),
                           plat_detail());
        if (rk7153_tracing()) [[unlikely]]
            rk7153_trace_serial_event("hang-up");
    } else {
        rk7153_fail_detail(RK7153_ERR_READ, "reading COM%d failed (%d)%s%s", port, code,
                           detail_separator(), plat_detail());
        if (rk7153_tracing()) [[unlikely]]
            rk7153_trace_serial_event("read failed (%d)", code);
    }
}

// A reply byte where another belongs (expected); opening: the answer's first.
void report_out_of_place(int port, int byte, const char *expected, bool opening) {
    const Shown shown(byte);
    // The detail for an opening byte names <STX> itself, but the trace event below prints expected
    // in both cases, so the caller must pass a matching text along with the flag.
    if (opening)
        rk7153_fail_detail(RK7153_ERR_READ,
                           "the answer on COM%d opened with %s, not <STX>: out of step", port,
                           shown.line.text);
    else
        rk7153_fail_detail(RK7153_ERR_READ, "the reply on COM%d was %s, not %s: out of step", port,
                           shown.line.text, expected);
    if (rk7153_tracing()) [[unlikely]]
        rk7153_trace_serial_event("out of step: %s in place of %s", shown.line.text, expected);
}

} // namespace

void rk7153_serial_report(int port, const SerialOutcome &outcome) {
    // The fault decides which fields of the outcome count: code for a failed read or write, byte
    // for a misplaced one, byte and next for followed, and bound in milliseconds for not_quiet but
    // in bytes for over_long.
    switch (outcome.fault) {
    case SerialFault::none:
    case SerialFault::unformatted:
        return;
    case SerialFault::write_failed:
        if (rk7153_tracing()) [[unlikely]]
            rk7153_trace_serial_event("write failed (%d)", outcome.code);
        rk7153_fail_detail(RK7153_ERR_WRITE, "writing to COM%d failed (%d)%s%s", port, outcome.code,
                           detail_separator(), plat_detail());
        return;
    case SerialFault::read_failed:
        report_read_failed(port, outcome.code);
        return;
    case SerialFault::not_quiet: {
        const Timeout timeout(port);
        rk7153_fail_detail(RK7153_ERR_READ,
                           "COM%d was not quiet for %d ms within %s s: out of step", port,
                           outcome.bound, timeout.text);
        if (rk7153_tracing()) [[unlikely]]
            rk7153_trace_serial_event("out of step: not quiet for %d ms within %s s", outcome.bound,
                                      timeout.text);
        return;
    }
    case SerialFault::wrong_reply:
        report_out_of_place(port, outcome.byte, "<ACK>", false);
        return;
    case SerialFault::wrong_opening:
        report_out_of_place(port, outcome.byte, "<STX>", true);
        return;
    case SerialFault::followed: {
        const Shown first(outcome.byte), second(outcome.next);
        rk7153_fail_detail(RK7153_ERR_READ,
                           "the reply %s on COM%d was followed at once by %s: out of step",
                           first.line.text, port, second.line.text);
        if (rk7153_tracing()) [[unlikely]]
            rk7153_trace_serial_event("out of step: %s followed at once by %s", first.line.text,
                                      second.line.text);
        return;
    }
    // Sets the detail without a trace event: rk7153_serial_drain, which returns this fault, has
    // already traced its dropped bytes. Its bound is 99 kept bytes plus 65536 drained, so the text
    // says 65635.
    case SerialFault::over_long:
        rk7153_fail_detail(RK7153_ERR_READ,
                           "the answer on COM%d ran past %d bytes without <ETX>: out of step", port,
                           outcome.bound);
        return;
    case SerialFault::no_end:
        rk7153_fail_detail(RK7153_ERR_READ, "COM%d gave no end to the failed exchange: out of step",
                           port);
        return;
    }
}

void rk7153_serial_report_open(int port, int status) {
    // With no words from the platform the failure detail is left as it stands, not overwritten by
    // an empty one.
    if (status != 0 && plat_detail()[0] != '\0')
        rk7153_fail_detail(status, "%s", plat_detail());
    if (rk7153_tracing()) {
        // Traced for a failed open as well, where the negotiation tells most; the flush is shown
        // after a successful one only.
        trace_open_events(port);
        if (status == 0)
            trace_flushed(port, "dropped at the open");
    }
}

void rk7153_serial_show_sent(const char *bytes, int count) {
    if (rk7153_tracing()) [[unlikely]]
        rk7153_trace_serial(true, bytes, static_cast<std::size_t>(count));
}

void rk7153_serial_show_received(int port, const char *bytes, int count, bool terminated) {
    if (!rk7153_tracing()) [[likely]]
        return;
    // A device server drops what left the far port before a purge it
    // confirms late, during the reads after the flush.
    const char *stale = nullptr;
    int kept = 0;
    // Comes before the received bytes are traced, so the trace keeps the order of the line. n
    // counts all that was dropped, kept the bytes still there to show.
    if (long long n = plat_serial_dropped(port, &stale, &kept); n > 0)
        trace_dropped("flushed", n, stale, kept);
    char line[128];
    // Holds n to 127, which leaves room for the <ETX> added below. A full answer of 99 bytes fits
    // uncut.
    int n = count < static_cast<int>(sizeof line) - 1 ? count : static_cast<int>(sizeof line) - 1;
    if (n > 0)
        std::memcpy(line, bytes, static_cast<std::size_t>(n));
    // The read doesn't store the <ETX>, so it is put back here; an empty answer shows as <ETX>
    // alone.
    if (terminated)
        line[n++] = static_cast<char>(RK7153_ETX);
    rk7153_trace_serial(false, line, static_cast<std::size_t>(n));
}

void rk7153_serial_show_flushed(int port, const char *what) {
    if (rk7153_tracing()) [[unlikely]]
        trace_flushed(port, what);
}

void rk7153_serial_show_quiet(int port, int quiet_ms, long long dropped) {
    if (!rk7153_tracing()) [[likely]]
        return;
    const char *stale = nullptr;
    const int kept = plat_serial_flushed(port, &stale);
    char what[64];
    // The fixed words take 45 characters and an int at most 11, so the text fits its 64 bytes.
    plat_format(what, sizeof what, "out of step: waited for %d ms of quiet, dropped", quiet_ms);
    // The larger number is reported: dropped = 5000 with kept = 30 reads "dropped 5000 stale
    // bytes", 30 of them shown. A negative dropped still reports kept bytes, but with none kept it
    // gives no event, as "nothing came" would be untrue.
    if (kept > 0 || dropped > 0)
        trace_dropped(what, dropped > kept ? dropped : kept, stale, kept);
    else if (dropped >= 0)
        rk7153_trace_serial_event("out of step: waited for %d ms of quiet, nothing came", quiet_ms);
}

void rk7153_serial_show_polling(void) {
    if (rk7153_tracing()) [[unlikely]]
        rk7153_trace_serial_event("out of step: polling for the end of the failed exchange");
}

void rk7153_serial_show_drained(int count, bool ended) {
    // The count includes the <ETX>: twelve bytes and then <ETX> make 13. Without the ending, the
    // drain stopped at its bound or at a failed read.
    if (rk7153_tracing()) [[unlikely]]
        rk7153_trace_serial_event("dropped %d bytes of an over-long answer%s", count,
                                  ended ? " up to <ETX>" : "");
}
