// The serial link out of step: the wait for quiet and the polls for the end
// of the failed exchange before a frame, and the check that a reply came alone.
#include "core/serial_out_of_step.h"

#include "core/serial_protocol.h"
#include "core/serial_report.h"
#include "core/serial_wire.h"
#include "platform/os.h"
#include "platform/serial.h"

namespace {

// The wait for quiet (at most half the time-out, so the exchange keeps time to run).
constexpr long long QUIET_NS = 100'000'000;
// A reply byte with another behind it within this many character times (and
// at least FOLLOW_MIN_NS, for a system's or a device server's delays) is a
// late reply with this exchange's own behind it.
constexpr int FOLLOW_CHARACTERS = 4;
constexpr long long FOLLOW_MIN_NS = 10'000'000;
long long follow_ns = FOLLOW_MIN_NS;

// The most polls: each further one follows an answer a failed query left behind.
constexpr int POLLS = 3;
// Bounds the bytes read past after a poll, besides the deadline.
constexpr int LATE_MAX_BYTES = 1 << 16;
// Not a byte: no end and no answer came within that bound.
constexpr int NO_END = 0x100;

// The deadline of a read for the byte right behind the last.
long long follow_deadline(long long deadline) {
    const long long end = plat_monotonic_ns() + follow_ns;
    return end < deadline ? end : deadline;
}

SerialOutcome wait_for_quiet(int port, long long deadline) {
    const long long half_timeout = static_cast<long long>(plat_serial_timeout(port) * 0.5e9);
    const long long quiet_ns = QUIET_NS < half_timeout ? QUIET_NS : half_timeout;
    const int quiet_ms = static_cast<int>(quiet_ns / 1'000'000);
    const long long dropped = plat_serial_flush_quiet(port, quiet_ns, deadline);
    rk7153_serial_show_quiet(port, quiet_ms, dropped);
    if (dropped == RK7153_SERIAL_TIMEOUT) {
        SerialOutcome outcome = rk7153_serial_fault(SerialFault::not_quiet);
        outcome.bound = quiet_ms;
        return outcome;
    }
    if (dropped < 0)
        return rk7153_serial_read_failed(static_cast<int>(dropped));
    return {};
}

// After a poll, reads past the failed exchange's late bytes up to the poll's
// own EOT (with none right behind it: a late EOT may come just before it) or
// the STX of an answer that exchange left. Returns EOT, STX, NO_END, or a code.
int read_past_late_bytes(int port, long long deadline) {
    int byte = rk7153_serial_read(port, deadline);
    for (int i = 0; i < LATE_MAX_BYTES; ++i) {
        if (byte < 0 || byte == RK7153_STX)
            return byte;
        if (byte == RK7153_EOT) {
            byte = rk7153_serial_read(port, follow_deadline(deadline));
            if (byte == RK7153_SERIAL_TIMEOUT)
                return RK7153_EOT;
        } else {
            byte = rk7153_serial_read(port, deadline);
        }
    }
    return byte < 0 ? byte : NO_END;
}

// A quiet line may only mean the instrument is still busy with the failed
// exchange. It answers a poll in turn, after that exchange's late reply, so
// what comes before the poll's EOT belongs to the failed exchange and is
// dropped; an answer it left is taken and acknowledged, then polled for again.
SerialOutcome poll_for_end(int port, long long deadline) {
    rk7153_serial_show_polling();
    for (int poll = 0; poll < POLLS; ++poll) {
        if (const int written = rk7153_serial_write_byte(port, RK7153_EOT, deadline); written < 0)
            return rk7153_serial_write_failed(written);
        const int last = read_past_late_bytes(port, deadline);
        if (last < 0)
            return rk7153_serial_read_failed(last);
        if (last == RK7153_EOT)
            return {};
        if (last != RK7153_STX)
            break;
        if (SerialOutcome drained = rk7153_serial_drain(port, deadline);
            rk7153_serial_failed(drained))
            return drained;
        // An acknowledge that fails to go out is shown; the closing byte's read decides.
        if (const int written = rk7153_serial_write_byte(port, RK7153_ACK, deadline); written < 0)
            rk7153_serial_report(port, rk7153_serial_write_failed(written));
        if (const int closing = rk7153_serial_read(port, deadline); closing < 0)
            return rk7153_serial_read_failed(closing);
    }
    return rk7153_serial_fault(SerialFault::no_end);
}

} // namespace

void rk7153_serial_set_follow_time(int baud, int parity, int data_bits, int stop_bits) {
    if (baud <= 0)
        return;
    const long long bits = 1 + data_bits + (parity != 0 ? 1 : 0) + stop_bits;
    const long long ns = FOLLOW_CHARACTERS * bits * 1'000'000'000LL / baud;
    follow_ns = ns > FOLLOW_MIN_NS ? ns : FOLLOW_MIN_NS;
}

SerialOutcome rk7153_serial_back_in_step(int port, long long deadline) {
    if (SerialOutcome quiet = wait_for_quiet(port, deadline); rk7153_serial_failed(quiet))
        return quiet;
    return poll_for_end(port, deadline);
}

SerialOutcome rk7153_serial_check_alone(int port, const SerialOutcome &reply, long long deadline) {
    const int next = plat_serial_read_byte(port, follow_deadline(deadline));
    if (next == RK7153_SERIAL_TIMEOUT)
        return reply;
    if (next < 0)
        return rk7153_serial_read_failed(next);
    SerialOutcome followed = rk7153_serial_fault(SerialFault::followed, reply.byte);
    followed.next = next;
    return followed;
}
