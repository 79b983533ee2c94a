// The family's way to the instrument: a line built into the command buffer
// and sent, or sent with its answer read into the answer buffer.
#pragma once

#include "core/format.h"

// The bodies of rk7153_send_scpi and rk7153_receive_scpi, for the driver's
// own exchanges: the call they serve has passed the front door already.
int rk7153_send_scpi_body(int instrHandle, const char *command);
int rk7153_receive_scpi_body(int instrHandle, const char *query, char *answer);

// Formats the line into the command buffer and sends it. Returns the
// exchange's status; -2 (stored) without sending when the line does not fit.
int rk7153_send_line(int instrHandle, const char *format, ...) RK7153_PRINTF(2, 3);
// As rk7153_send_line, reading the answer into the answer buffer.
int rk7153_query_line(int instrHandle, const char *format, ...) RK7153_PRINTF(2, 3);
// Sends a query as it is, reading the answer into the answer buffer.
int rk7153_query(int instrHandle, const char *query);
// As rk7153_query, then reads the number the answer starts with, in radix
// 10, 16 or 8, into *value. An answer without one fails with RK7153_ERR_READ
// (stored), its detail naming the query and the answer; *value is then
// untouched.
int rk7153_query_number(int instrHandle, const char *query, int radix, int *value);
// A setter that sends the row of a command table its selector names: clears
// the status, checks the handle (-1), then the selector against low..high
// (-2), and sends table[selector].
int rk7153_send_row(int instrHandle, int selector, int low, int high, const char *const *table);
