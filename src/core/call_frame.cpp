// The frame of an exported call: its trace line with the wire lines under
// it, and the last-error detail it leaves.
#include <cstdarg>
#include <cstring>

#include "core/diag.h"
#include "core/state.h"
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

// The call line (head plus more text, ended) and the pending lines, in one write.
void write_with_pending(const rk7153_line &call) {
    char *at = pending_start() - call.length;
    std::memcpy(at, call.text, call.length);
    rk7153_sink_write(at, call.length + current.pending_length);
    current.pending_length = 0;
}

void flush_provisional() {
    rk7153_line call;
    std::memcpy(call.text, current.head.text, current.head.length + 1);
    call.length = current.head.length;
    call.cut = current.head.cut;
    rk7153_line_text(call, " ... continuing");
    rk7153_line_end(call);
    write_with_pending(call);
}

// A wire or event line: kept under the call in progress, or written now.
[[gnu::always_inline]] inline void emit(const rk7153_line &line) {
    if (!current.traced_call) {
        rk7153_sink_write(line.text, line.length);
        return;
    }
    if (line.length > PENDING_SIZE - current.pending_length)
        flush_provisional();
    std::memcpy(pending_start() + current.pending_length, line.text, line.length);
    current.pending_length += line.length;
}

void start_link_line(rk7153_line &line) {
    rk7153_line_start(line);
    rk7153_line_stamp(line, current.traced_call ? current.tid : rk7153_thread_id());
}

void serial_link_name(rk7153_line &line) {
    start_link_line(line);
    rk7153_line_text(line, "  COM");
    rk7153_line_int(line, rk7153_serial_port);
}

void gpib_link_name(rk7153_line &line, int slot) {
    start_link_line(line);
    rk7153_line_text(line, "  GPIB ");
    if (slot >= 1 && slot < RK7153_GPIB_SLOTS)
        rk7153_line_int(line, rk7153_gpib_table[slot].address);
    else
        rk7153_line_text(line, "?");
}

// What follows the stamp on a wire line ("  GPIB 5 -> "), laid out once for
// the link and its number, one for each direction.
struct WirePrefix {
    long long key = -1;
    std::size_t length = 0;
    char text[32]; // "  GPIB " or "  COM", an int, " -> "
};
WirePrefix wire_prefixes[2];

[[gnu::noinline]] void lay_wire_prefix(long long key, bool gpib, bool known, int number,
                                       bool sent) {
    rk7153_line laid;
    rk7153_line_start(laid);
    if (gpib)
        rk7153_line_text(laid, "  GPIB ");
    else
        rk7153_line_text(laid, "  COM");
    if (known)
        rk7153_line_int(laid, number);
    else
        rk7153_line_text(laid, "?");
    if (sent)
        rk7153_line_text(laid, " -> ");
    else
        rk7153_line_text(laid, " <- ");
    WirePrefix &prefix = wire_prefixes[sent ? 1 : 0];
    static_assert(sizeof laid.text >= sizeof prefix.text);
    std::memcpy(prefix.text, laid.text, sizeof prefix.text);
    prefix.length = laid.length;
    prefix.key = key;
}

// A wire line: the stamp, the prefix in one copy of fixed size, the bytes.
// number: the GPIB address or COM port, when known.
[[gnu::always_inline]] inline void wire_line(bool gpib, bool known, int number, bool sent,
                                             const char *bytes, std::size_t count) {
    const long long key = static_cast<long long>(static_cast<unsigned>(number)) << 2 |
                          (known ? 2 : 0) | (gpib ? 1 : 0);
    const WirePrefix &wire_prefix = wire_prefixes[sent ? 1 : 0];
    if (key != wire_prefix.key) [[unlikely]]
        lay_wire_prefix(key, gpib, known, number, sent);
    rk7153_line line;
    start_link_line(line);
    if (!line.cut && line.length + sizeof wire_prefix.text <= rk7153_line::ROOM) [[likely]] {
        std::memcpy(line.text + line.length, wire_prefix.text, sizeof wire_prefix.text);
        line.length += wire_prefix.length;
    } else {
        rk7153_line_append(line, wire_prefix.text, wire_prefix.length);
    }
    rk7153_line_bytes(line, bytes, count);
    rk7153_line_end(line);
    emit(line);
}

void event(rk7153_line &line, const char *format, std::va_list args) {
    char wide[4 * TEXT_SIZE];
    const int n = plat_vformat(wide, sizeof wide, format, args);
    char text[TEXT_SIZE];
    rk7153_copy_text(text, sizeof text, n < 0 ? "" : wide);
    rk7153_line_text(line, " !! ");
    rk7153_line_put(line, text);
    rk7153_line_end(line);
    emit(line);
}

// rk7153_GetSystemError returns the instrument's error number after a
// successful exchange (nothing stored): a result, not a failure.
bool instrument_number(bool number, int status) {
    return number && status != 0 && rk7153_err == 0;
}

// " 0.123 ms": microseconds rounded, as "%.3f" of the milliseconds writes them.
[[maybe_unused]] void put_duration(rk7153_line &line, long long ns) {
    const auto us = static_cast<unsigned long long>(ns < 0 ? 0 : (ns + 500) / 1000);
    const auto fraction = static_cast<unsigned>(us % 1000);
    if (us < 10000 && !line.cut && line.length + 9 <= rk7153_line::ROOM) [[likely]] {
        // Below 10 ms, the usual case: " 0.123 ms" in place.
        char *at = line.text + line.length;
        const unsigned tens = fraction % 100;
        at[0] = ' ';
        at[1] = static_cast<char>('0' + us / 1000);
        at[2] = '.';
        at[3] = static_cast<char>('0' + fraction / 100);
        at[4] = static_cast<char>('0' + tens / 10);
        at[5] = static_cast<char>('0' + tens % 10);
        std::memcpy(at + 6, " ms", 3);
        line.length += 9;
        line.text[line.length] = '\0';
        return;
    }
    rk7153_line_text(line, " ");
    rk7153_line_int(line, static_cast<long long>(us / 1000));
    const unsigned tens = fraction % 100;
    const char digits[] = {'.',
                           static_cast<char>('0' + fraction / 100),
                           static_cast<char>('0' + tens / 10),
                           static_cast<char>('0' + tens % 10),
                           ' ',
                           'm',
                           's'};
    rk7153_line_append(line, digits, sizeof digits);
}

// Out of line: the untraced call pays no registers for it.
[[maybe_unused, gnu::noinline]] void finish_call_line() {
    put_duration(current.head, plat_monotonic_ns() - current.start_ns);
    rk7153_line_end(current.head);
    current.traced_call = false;
    write_with_pending(current.head);
}

} // namespace

void rk7153_trace_serial(bool sent, const char *bytes, std::size_t count) {
    wire_line(false, true, rk7153_serial_port, sent, bytes, count);
}

void rk7153_trace_gpib(int slot, bool sent, const char *bytes, std::size_t count) {
    const bool known = slot >= 1 && slot < RK7153_GPIB_SLOTS;
    wire_line(true, known, known ? rk7153_gpib_table[slot].address : 0, sent, bytes, count);
}

void rk7153_trace_serial_event(const char *format, ...) {
    rk7153_line line;
    serial_link_name(line);
    std::va_list args;
    va_start(args, format);
    event(line, format, args);
    va_end(args);
}

void rk7153_trace_gpib_event(int slot, const char *format, ...) {
    rk7153_line line;
    gpib_link_name(line, slot);
    std::va_list args;
    va_start(args, format);
    event(line, format, args);
    va_end(args);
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
    current.tid = rk7153_thread_id();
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
    if (status == 0) [[likely]] {
        rk7153_line_text(current.head, " -> 0 (success)");
        return current.head;
    }
    rk7153_line &head = current.head;
    constexpr std::size_t ARGUMENT_MOST = sizeof " -> -99 (" + sizeof RK7153_ARGUMENT_TEXT +
                                          sizeof "99" + sizeof RK7153_ARGUMENT_TEXT_TAIL +
                                          sizeof ")";
    if (rk7153_is_argument_code(status) && !instrument_number(number, status) && !head.cut &&
        head.length + ARGUMENT_MOST <= rk7153_line::ROOM) [[likely]] {
        // A refused argument, the usual failure: its room checked once.
        const auto argument = static_cast<unsigned>(-status);
        char *at = head.text + head.length;
        auto put = [&at](const char *text, std::size_t n) {
            std::memcpy(at, text, n);
            at += n;
        };
        auto put_argument = [&at, argument] {
            if (argument >= 10)
                *at++ = static_cast<char>('0' + argument / 10);
            *at++ = static_cast<char>('0' + argument % 10);
        };
        put(" -> -", 5);
        put_argument();
        put(" (", 2);
        put(RK7153_ARGUMENT_TEXT, sizeof RK7153_ARGUMENT_TEXT - 1);
        put_argument();
        put(RK7153_ARGUMENT_TEXT_TAIL, sizeof RK7153_ARGUMENT_TEXT_TAIL - 1);
        put(")", 1);
        head.length = static_cast<std::size_t>(at - head.text);
        *at = '\0';
        return head;
    }
    rk7153_line_text(current.head, " -> ");
    rk7153_line_int(current.head, status);
    rk7153_line_text(current.head, " (");
    if (instrument_number(number, status)) {
        rk7153_line_text(current.head, "the instrument's oldest error");
    } else if (rk7153_is_argument_code(status)) {
        rk7153_line_text(current.head, RK7153_ARGUMENT_TEXT);
        rk7153_line_int(current.head, -status);
        rk7153_line_text(current.head, RK7153_ARGUMENT_TEXT_TAIL);
    } else if (const std::string_view constant = rk7153_status_constant(status);
               !constant.empty()) {
        rk7153_line_append(current.head, constant.data(), constant.size());
    } else {
        char text[TEXT_SIZE];
        rk7153_status_text(status, text, sizeof text);
        rk7153_line_put(current.head, text);
    }
    rk7153_line_text(current.head, ")");
    return current.head;
}

void rk7153_call_leave(const char *name, int status, bool number, bool tracing) {
    if (status != 0 && !instrument_number(number, status)) [[unlikely]]
        rk7153_keep_failure(name, status);
#ifndef RK7153_NO_TRACE
    if (tracing) [[unlikely]]
        finish_call_line();
#else
    (void)tracing;
#endif
}

void rk7153_diag_reset_for_tests(void) {
    rk7153_sink_reset_for_tests();
    rk7153_fail_reset_for_tests();
    current.pending_length = 0;
    current.traced_call = false;
}
