// The serial link out of step: after an exchange that failed on the link
// (no reply, a wrong one, a lost byte), a late reply of it may still come
// and pass for the next one's, until an exchange ends cleanly again.
#pragma once

#include "core/serial_outcome.h"

// The time a byte right behind another takes to come, for the line settings
// of an open (a baud rate of 0 keeps the last).
void rk7153_serial_set_follow_time(int baud, int parity, int data_bits, int stop_bits);
// Before a frame: waits (within the exchange's deadline) until the line has
// been quiet a moment, dropping the late bytes of the failed exchange, then
// polls for its end.
SerialOutcome rk7153_serial_back_in_step(int port, long long deadline);
// After the instrument's reply byte (reply, no fault): one followed at once
// by another is a late reply with this exchange's own behind it. reply
// unchanged when it came alone.
SerialOutcome rk7153_serial_check_alone(int port, const SerialOutcome &reply, long long deadline);
