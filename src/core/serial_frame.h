// One exchange's frames on the serial link: a line in STX ... ETX and its
// reply byte, then for a query the poll, its answer, the acknowledge and the
// closing byte, all before the exchange's deadline. suspect: the link is out
// of step (serial_out_of_step.h).
#pragma once

#include "core/serial_outcome.h"

// The reply byte's status: 0 for ACK, RK7153_ERR_NAK or RK7153_ERR_EOT.
SerialOutcome rk7153_serial_send_frame(int port, const char *line, long long deadline,
                                       bool suspect);
// Status 0 with the answer in answer (without the instrument's CR LF; at
// least RK7153_SERIAL_ANSWER_KEPT - 1 characters), RK7153_ERR_EOT when there
// is none; answer is untouched unless the status is 0.
SerialOutcome rk7153_serial_fetch_answer(int port, char *answer, long long deadline, bool suspect);
