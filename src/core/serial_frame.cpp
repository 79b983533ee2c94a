// One exchange's frames on the serial link and their reply bytes.
#include "core/serial_frame.h"

#include "core/serial_out_of_step.h"
#include "core/serial_protocol.h"
#include "core/serial_report.h"
#include "core/serial_wire.h"
#include "platform/text.h"

namespace {

constexpr int FRAME_SIZE = 102;

char frame_buffer[FRAME_SIZE];
char receive_buffer[RK7153_SERIAL_ANSWER_KEPT + 1];

// A poll or an acknowledge that fails to go out is shown; the read after it decides.
void write_protocol_byte(int port, int byte, long long deadline) {
    if (const int written = rk7153_serial_write_byte(port, byte, deadline); written < 0)
        rk7153_serial_report(port, rk7153_serial_write_failed(written));
}

} // namespace

SerialOutcome rk7153_serial_send_frame(int port, const char *line, long long deadline,
                                       bool suspect) {
    if (suspect)
        if (SerialOutcome back = rk7153_serial_back_in_step(port, deadline);
            rk7153_serial_failed(back))
            return back;
    rk7153_serial_flush(port);
    const int length =
        plat_format(frame_buffer, sizeof frame_buffer, "%c%s%c", RK7153_STX, line, RK7153_ETX);
    if (length < 0)
        return rk7153_serial_fault(SerialFault::unformatted);
    if (const int written = rk7153_serial_write(port, frame_buffer, length, deadline); written < 0)
        return rk7153_serial_write_failed(written);
    const int reply = rk7153_serial_read(port, deadline);
    if (reply < 0)
        return rk7153_serial_read_failed(reply);
    // Only ACK takes the frame; NAK and EOT refuse it.
    int status = 0;
    if (reply == RK7153_NAK)
        status = RK7153_ERR_NAK;
    else if (reply == RK7153_EOT)
        status = RK7153_ERR_EOT;
    else if (reply != RK7153_ACK)
        return rk7153_serial_fault(SerialFault::wrong_reply, reply);
    const SerialOutcome outcome = rk7153_serial_reply(status, reply);
    return suspect ? rk7153_serial_check_alone(port, outcome, deadline) : outcome;
}

SerialOutcome rk7153_serial_fetch_answer(int port, char *answer, long long deadline, bool suspect) {
    rk7153_serial_flush(port);
    write_protocol_byte(port, RK7153_EOT, deadline);
    // EOT means no answer. Any byte but the STX that opens an answer means
    // the link is out of step (a late byte of an earlier exchange): what
    // follows is no answer to this query.
    const int opening = rk7153_serial_read(port, deadline);
    if (opening < 0)
        return rk7153_serial_read_failed(opening);
    if (opening == RK7153_EOT) {
        const SerialOutcome none = rk7153_serial_reply(RK7153_ERR_EOT, opening);
        return suspect ? rk7153_serial_check_alone(port, none, deadline) : none;
    }
    if (opening != RK7153_STX)
        return rk7153_serial_fault(SerialFault::wrong_opening, opening);
    const int received =
        rk7153_serial_read_answer(port, receive_buffer, RK7153_SERIAL_ANSWER_KEPT, deadline);
    if (received < 0)
        return rk7153_serial_read_failed(received);
    // A full buffer has not met the ETX yet: the caller keeps what fitted.
    if (received == RK7153_SERIAL_ANSWER_KEPT)
        if (SerialOutcome drained = rk7153_serial_drain(port, deadline);
            rk7153_serial_failed(drained))
            return drained;
    receive_buffer[received] = '\0';
    write_protocol_byte(port, RK7153_ACK, deadline);
    // The answer stands without its closing byte, whatever its value; one
    // that did not come in time may still come, so the link is then out of step.
    const int closing = rk7153_serial_read(port, deadline);
    SerialOutcome outcome = rk7153_serial_reply(0, closing);
    if (closing < 0) {
        outcome = rk7153_serial_read_failed(closing);
        outcome.status = 0;
    } else if (suspect) {
        outcome = rk7153_serial_check_alone(port, outcome, deadline);
        if (outcome.status != 0)
            return outcome;
    }
    // The instrument ends its text with CR LF; fewer than two bytes give "".
    plat_copy_string(answer, receive_buffer, received - 2);
    return outcome;
}
