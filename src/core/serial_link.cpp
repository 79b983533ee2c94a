#include "core/serial_link.h"

#include "core/serial_frame.h"
#include "core/serial_out_of_step.h"
#include "core/serial_report.h"
#include "core/serial_wire.h"
#include "core/state.h"
#include "platform/serial.h"

namespace {

constexpr int COM_PORTS = 4;

// After an exchange that failed on the link, until one ends cleanly again.
bool out_of_step = false;

// The one end of every exchange: its fault goes to the trace and the failure
// detail, and leaves the link out of step.
int finish(int port, const SerialOutcome &outcome) {
    rk7153_serial_report(port, outcome);
    // A reply byte where another belongs: what follows it answers something
    // else, so the input is flushed.
    const SerialFault fault = outcome.fault;
    if (fault == SerialFault::wrong_reply || fault == SerialFault::wrong_opening ||
        fault == SerialFault::followed)
        rk7153_serial_flush(port);
    out_of_step = rk7153_serial_failed(outcome);
    return outcome.status;
}

} // namespace

int rk7153_open_instr_serial(int port, int baud, int parity, int data_bits, int stop_bits) {
    // One serial connection at a time: a port opened before would be left
    // open and no longer reached.
    for (int other = 1; other <= COM_PORTS; ++other)
        if (other != port)
            plat_serial_close(other);
    rk7153_err = plat_serial_open(port, baud, parity, data_bits, stop_bits);
    // A new connection starts in step; the open's settle drops what came first.
    out_of_step = false;
    rk7153_serial_set_follow_time(baud, parity, data_bits, stop_bits);
    // What a device server sends first (a banner, its negotiation) would be
    // taken for the reply to the first frame.
    if (rk7153_err == 0) {
        rk7153_err = plat_serial_settle(port);
        if (rk7153_err != 0)
            plat_serial_close(port);
    }
    rk7153_serial_report_open(port, rk7153_err);
    return rk7153_err == 0 ? 1 : -1;
}

int rk7153_close_instr_serial(int /*instrHandle*/) {
    if (const int code = plat_serial_close(rk7153_serial_port); code != 0)
        rk7153_err = code;
    return rk7153_err;
}

int rk7153_send_rs232(int instrHandle, const char *line) {
    if (rk7153_invalid_handle(instrHandle))
        return -1;
    const int port = rk7153_serial_port;
    return finish(port,
                  rk7153_serial_send_frame(port, line, plat_serial_deadline(port), out_of_step));
}

// One deadline for the whole exchange: no query outlasts one time-out.
int rk7153_receive_rs232(int instrHandle, const char *query, char *answer) {
    if (rk7153_invalid_handle(instrHandle))
        return -1;
    const int port = rk7153_serial_port;
    const long long deadline = plat_serial_deadline(port);
    const bool suspect = out_of_step;
    SerialOutcome outcome = rk7153_serial_send_frame(port, query, deadline, suspect);
    rk7153_err = outcome.status;
    if (outcome.status == 0)
        outcome = rk7153_serial_fetch_answer(port, answer, deadline, suspect);
    return finish(port, outcome);
}

void rk7153_decode_data_format(int selector, int *parity, int *data_bits, int *stop_bits) {
    *data_bits = selector <= 3 ? 8 : 7;
    *stop_bits = (selector == 3 || selector == 6) ? 2 : 1;
    *parity = (selector == 1 || selector == 4) ? 2 : (selector == 2 || selector == 5) ? 1 : 0;
}
