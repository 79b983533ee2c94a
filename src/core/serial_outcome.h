// What a step of an exchange on the serial link came to. Each step returns
// one; the exchange's end writes its fault to the trace and the failure
// detail (serial_report.h) and keeps the link out of step after it.
#pragma once

#include "rk7153.h"

// What went wrong on the line; none when the step went as the protocol has it.
enum class SerialFault {
    none,
    write_failed,  // code: the service's
    read_failed,   // code: the service's (time-out, hang-up, another)
    not_quiet,     // the line did not fall quiet for bound ms before the deadline
    wrong_reply,   // byte came where <ACK> belongs
    wrong_opening, // byte came where the answer's <STX> belongs
    followed,      // the reply byte had next right behind it
    over_long,     // the answer ran past bound bytes without <ETX>
    no_end,        // the polls found no end of the failed exchange
    unformatted,   // the frame could not be laid out
};

struct SerialOutcome {
    // What the exchange returns: 0, RK7153_ERR_NAK or RK7153_ERR_EOT when the
    // instrument's own reply came, else RK7153_ERR_WRITE or RK7153_ERR_READ.
    // An answer that stands without its closing byte is 0 with a fault.
    int status = 0;
    SerialFault fault = SerialFault::none;
    int code = 0;
    // The reply byte (a fault's, or the one a check for a byte behind it takes).
    int byte = 0;
    int next = 0;
    int bound = 0;
};

inline bool rk7153_serial_failed(const SerialOutcome &outcome) {
    return outcome.fault != SerialFault::none;
}

// The instrument's own reply byte: ACK (status 0), NAK or EOT.
inline SerialOutcome rk7153_serial_reply(int status, int byte) {
    SerialOutcome outcome;
    outcome.status = status;
    outcome.byte = byte;
    return outcome;
}

inline SerialOutcome rk7153_serial_fault(SerialFault fault, int byte = 0) {
    SerialOutcome outcome;
    const bool writing = fault == SerialFault::write_failed || fault == SerialFault::unformatted;
    outcome.status = writing ? RK7153_ERR_WRITE : RK7153_ERR_READ;
    outcome.fault = fault;
    outcome.byte = byte;
    return outcome;
}

// A service call that returned the negative code.
inline SerialOutcome rk7153_serial_write_failed(int code) {
    SerialOutcome outcome = rk7153_serial_fault(SerialFault::write_failed);
    outcome.code = code;
    return outcome;
}

inline SerialOutcome rk7153_serial_read_failed(int code) {
    SerialOutcome outcome = rk7153_serial_fault(SerialFault::read_failed);
    outcome.code = code;
    return outcome;
}
