// The frame of an exported call: its trace line with the wire lines under
// it, and the last-error detail it leaves.
#include "diag/call_frame.h"

#include "diag/fail_detail.h"
#include "diag/status_text.h"
#include "diag/trace_sink.h"
#include "platform/os.h"
#include "platform/text.h"

namespace {

constexpr std::size_t TEXT_SIZE = 256;
// Wire lines of one call kept until its call line is written; GetSystemError
// alone can make a hundred exchanges, so a full buffer is written early.
constexpr std::size_t PENDING_SIZE = 8192;

// The trace of the exported call in progress. One per process: an outermost
// call holds the front door's lock from its start to its end.
struct CallTrace {
    bool traced_call;
    unsigned long tid;
    long long start_ns;
    rk7153_line head;
    std::size_t pending_length;
    // The call line goes right before the pending lines, so both leave in one write.
    char block[rk7153_line::SIZE + PENDING_SIZE];
};
CallTrace current;

char *pending_start() {
    return current.block + rk7153_line::SIZE;
}

// The call line (ended) and the pending lines, in one write.
void write_with_pending(const rk7153_line &call) {
    char *at = pending_start() - call.length;
    std::memcpy(at, call.text, call.length);
    rk7153_sink_write(at, call.length + current.pending_length);
    current.pending_length = 0;
}

// The head so far, marked, with the pending lines: they fill their buffer.
void flush_provisional() {
    rk7153_line call = current.head;
    rk7153_line_text(call, " ... continuing");
    rk7153_line_end(call);
    write_with_pending(call);
}

// A wire or event line: kept under the call in progress, or written now.
void emit(const rk7153_line &line) {
    if (!current.traced_call)
        return rk7153_sink_write(line.text, line.length);
    if (line.length > PENDING_SIZE - current.pending_length)
        flush_provisional();
    std::memcpy(pending_start() + current.pending_length, line.text, line.length);
    current.pending_length += line.length;
}

// The stamp and the link: "HH:MM:SS.uuuuuu [TID]   COM1".
void start_link_line(rk7153_line &line, const char *link) {
    rk7153_line_start(line);
    rk7153_line_stamp(line, current.traced_call ? current.tid : plat_thread_id());
    rk7153_line_text(line, "  ");
    rk7153_line_put(line, link);
}

} // namespace

void rk7153_trace_wire(const char *link, bool sent, const char *bytes, std::size_t count) {
    rk7153_line line;
    start_link_line(line, link);
    if (sent)
        rk7153_line_text(line, " -> ");
    else
        rk7153_line_text(line, " <- ");
    rk7153_line_bytes(line, bytes, count);
    rk7153_line_end(line);
    emit(line);
}

void rk7153_trace_event(const char *link, const char *format, std::va_list args) {
    char wide[4 * TEXT_SIZE];
    const int n = plat_vformat(wide, sizeof wide, format, args);
    char text[TEXT_SIZE];
    plat_copy_string(text, n < 0 ? "" : wide, static_cast<int>(sizeof text) - 1);
    rk7153_line line;
    start_link_line(line, link);
    rk7153_line_text(line, " !! ");
    rk7153_line_put(line, text);
    rk7153_line_end(line);
    emit(line);
}

bool rk7153_call_enter(void) {
    bool tracing = false;
#ifndef RK7153_NO_TRACE
    // The one branch the trace costs while it is off.
    int mode = rk7153_trace_mode.load(std::memory_order_relaxed);
    if (mode != RK7153_TRACE_OFF) [[unlikely]] {
        if (mode == RK7153_TRACE_UNSET) {
            rk7153_trace_from_setting();
            mode = rk7153_trace_mode.load(std::memory_order_relaxed);
        }
        tracing = mode == RK7153_TRACE_ON;
    }
#endif
    rk7153_fail_clear();
    return tracing;
}

rk7153_line &rk7153_call_head(void) {
    current.tid = plat_thread_id();
    rk7153_line_start(current.head);
    rk7153_line_stamp(current.head, current.tid);
    current.start_ns = plat_monotonic_ns();
    current.pending_length = 0;
    return current.head;
}

void rk7153_call_head_done(void) {
    current.traced_call = true;
}

rk7153_line &rk7153_call_tail(int status, bool number) {
    rk7153_line_text(current.head, " -> ");
    rk7153_line_int(current.head, status);
    rk7153_line_text(current.head, " (");
    if (number)
        rk7153_line_text(current.head, "the instrument's oldest error");
    else
        rk7153_line_status(current.head, status);
    rk7153_line_text(current.head, ")");
    return current.head;
}

void rk7153_call_leave(const char *name, int status, bool number, bool tracing) {
    if (status != 0 && !number) [[unlikely]]
        rk7153_keep_failure(name, status);
    if (!tracing)
        return;
    // " 0.123 ms": the duration in microseconds rounded, as "%.3f" of the milliseconds.
    const long long ns = plat_monotonic_ns() - current.start_ns;
    const auto us = static_cast<unsigned long long>(ns < 0 ? 0 : (ns + 500) / 1000);
    rk7153_line_text(current.head, " ");
    rk7153_line_padded(current.head, us / 1000, 1);
    rk7153_line_text(current.head, ".");
    rk7153_line_padded(current.head, us % 1000, 3);
    rk7153_line_text(current.head, " ms");
    rk7153_line_end(current.head);
    current.traced_call = false;
    write_with_pending(current.head);
}

void rk7153_diag_reset_for_tests(void) {
    rk7153_sink_reset_for_tests();
    rk7153_fail_reset_for_tests();
    current.pending_length = 0;
    current.traced_call = false;
}
