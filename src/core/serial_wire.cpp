// The serial link's reads and writes of the port, as the trace shows them.
#include "core/serial_wire.h"

#include "core/serial_protocol.h"
#include "core/serial_report.h"
#include "platform/serial.h"

namespace {

// Bounds the drain of an over-long answer in bytes, besides the deadline.
constexpr int DRAIN_MAX_BYTES = 1 << 16;
// The bytes an over-long answer ran past: the kept ones, then the drain's.
constexpr int ANSWER_BOUND = RK7153_SERIAL_ANSWER_KEPT + DRAIN_MAX_BYTES;

} // namespace

int rk7153_serial_write(int port, const char *bytes, int count, long long deadline) {
    const int written = plat_serial_write(port, bytes, count, deadline);
    if (written >= 0)
        rk7153_serial_show_sent(bytes, count);
    return written;
}

int rk7153_serial_write_byte(int port, int byte, long long deadline) {
    const char c = static_cast<char>(byte);
    return rk7153_serial_write(port, &c, 1, deadline);
}

int rk7153_serial_read(int port, long long deadline) {
    const int byte = plat_serial_read_byte(port, deadline);
    if (byte >= 0) {
        const char c = static_cast<char>(byte);
        rk7153_serial_show_received(port, &c, 1, false);
    }
    return byte;
}

int rk7153_serial_read_answer(int port, char *buffer, int max, long long deadline) {
    const int stored = plat_serial_read_until(port, buffer, max, RK7153_ETX, deadline);
    if (stored >= 0)
        rk7153_serial_show_received(port, buffer, stored, stored < max);
    return stored;
}

void rk7153_serial_flush(int port) {
    plat_serial_flush_input(port);
    rk7153_serial_show_flushed(port, "flushed");
}

SerialOutcome rk7153_serial_drain(int port, long long deadline) {
    int dropped = 0, byte = 0;
    bool ended = false;
    while (dropped < DRAIN_MAX_BYTES && !ended) {
        byte = plat_serial_read_byte(port, deadline);
        if (byte < 0)
            break;
        ++dropped;
        ended = byte == RK7153_ETX;
    }
    rk7153_serial_show_drained(dropped, ended);
    if (ended)
        return {};
    if (byte < 0)
        return rk7153_serial_read_failed(byte);
    SerialOutcome outcome = rk7153_serial_fault(SerialFault::over_long);
    outcome.bound = ANSWER_BOUND;
    return outcome;
}
