// The serial link's reads and writes of the port: each returns the
// service's result (a negative RK7153_SERIAL_* code when it failed) and shows
// in the trace the bytes it moved; what a failure means is the caller's.
#pragma once

#include "core/serial_outcome.h"

// Returns count, or a code.
int rk7153_serial_write(int port, const char *bytes, int count, long long deadline);
int rk7153_serial_write_byte(int port, int byte, long long deadline);
// Returns the byte (0 to 255), or a code.
int rk7153_serial_read(int port, long long deadline);
// Reads up to an answer's <ETX> (not stored) or max bytes. Returns the
// number stored, or a code.
int rk7153_serial_read_answer(int port, char *buffer, int max, long long deadline);
// Drops the input.
void rk7153_serial_flush(int port);
// Reads and drops the rest of a frame up to its <ETX>, so the next exchange
// starts in step; a fault when its bound or the deadline passed first.
SerialOutcome rk7153_serial_drain(int port, long long deadline);
