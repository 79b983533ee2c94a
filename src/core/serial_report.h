// What the serial link shows: the bytes it moves and its events in the
// trace, and what went wrong as the failure detail. Every text of the link
// is here; the shows cost one compare while the trace is off.
#pragma once

#include "core/serial_outcome.h"

// A fault's failure detail and trace event; nothing for an outcome without one.
void rk7153_serial_report(int port, const SerialOutcome &outcome);
// The open's failure detail (status: the open's), the device server's events
// of the open, and what was dropped at it.
void rk7153_serial_report_open(int port, int status);

void rk7153_serial_show_sent(const char *bytes, int count);
// Bytes as received (an answer may hold a NUL), with its <ETX> when
// terminated; first what a device server's purge dropped since the last read.
void rk7153_serial_show_received(int port, const char *bytes, int count, bool terminated);
// What the port's last flush dropped, after what.
void rk7153_serial_show_flushed(int port, const char *what);
// The end of a wait for quiet of quiet_ms: dropped is plat_serial_flush_quiet's result.
void rk7153_serial_show_quiet(int port, int quiet_ms, long long dropped);
void rk7153_serial_show_polling(void);
// count bytes of an answer dropped unread; ended: up to its <ETX>.
void rk7153_serial_show_drained(int count, bool ended);
