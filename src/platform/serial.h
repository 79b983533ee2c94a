// Serial port service. Ports are numbered 1 to 4; the device path of port n is
// the setting RK7153_COMn (default /dev/ttyS<n-1>), the read time-out
// RK7153_SERIAL_TIMEOUT seconds (default 5.0), both read at every open.
// Every call sets the last error: 0 on success, else a RK7153_SERIAL_* code.
//
// The calls that wait take a deadline from plat_serial_deadline; the calls of
// one exchange share one, so the exchange as a whole ends within the time-out.
// PLAT_SERIAL_FROM_NOW gives the call a time-out of its own.
#pragma once

constexpr long long PLAT_SERIAL_FROM_NOW = 0;

// Ports 1 to 4 are the COM ports of RK7153_COMn; the ports after them are
// opened with a path a service of the driver brings (the GPIB adapters).
constexpr int PLAT_SERIAL_COM_PORTS = 4;
constexpr int PLAT_SERIAL_PATH_PORTS = 4;

// The end of the port's time-out from now (PLAT_SERIAL_FROM_NOW when the
// port is not open).
long long plat_serial_deadline(int port);

// parity: 0 none, 1 odd, 2 even. Returns 0 or a negative code.
int plat_serial_open(int port, int baud, int parity, int data_bits, int stop_bits);
// Opens port PLAT_SERIAL_COM_PORTS + 1 to + PLAT_SERIAL_PATH_PORTS on path
// (a device, COMn or a socket:// or rfc2217:// server, as RK7153_COMn takes)
// with its own read time-out; setting names the path in failure details.
int plat_serial_open_path(int port, const char *setting, const char *path, double timeout_s,
                          int baud, int parity, int data_bits, int stop_bits);
// After an open, waits until the line has been quiet a moment (bounded by
// the open's time-out), dropping what a device server sent first; fails
// with RK7153_SERIAL_NOT_TERMINAL when a socket:// server speaks telnet.
// The bytes dropped are plat_serial_flushed's until the next read. Nothing
// to do for a device. Returns 0 or a negative code.
int plat_serial_settle(int port);
// Returns 0, or RK7153_SERIAL_NOT_OPEN when the port is not open.
int plat_serial_close(int port);
// Empties the service's input queue and the kernel's.
int plat_serial_flush_input(int port);
// Reads and drops input until none has come for quiet_ns, then empties the
// queues as plat_serial_flush_input does. Returns the number of bytes
// dropped (the first of them are plat_serial_flushed's), or a negative code:
// RK7153_SERIAL_TIMEOUT when the line was not quiet that long before the
// deadline.
long long plat_serial_flush_quiet(int port, long long quiet_ns, long long deadline);
// Returns the number of bytes written, or a negative code.
int plat_serial_write(int port, const char *bytes, int count,
                      long long deadline = PLAT_SERIAL_FROM_NOW);
int plat_serial_write_byte(int port, int byte, long long deadline = PLAT_SERIAL_FROM_NOW);
// Returns the byte (0 to 255), or a negative code (time-out, hang-up, ...).
int plat_serial_read_byte(int port, long long deadline = PLAT_SERIAL_FROM_NOW);
// Reads until the terminator byte (consumed, not stored) or max bytes, whichever
// comes first. Returns the number of bytes stored, or a negative code when the
// time-out passes first (the bytes read so far are stored but not counted).
int plat_serial_read_until(int port, char *buffer, int max, int terminator,
                           long long deadline = PLAT_SERIAL_FROM_NOW);
int plat_serial_last_error(void);
// The read time-out of an open port in seconds (0 when not open).
double plat_serial_timeout(int port);
// The bytes the port's last flush discarded (service queue and system
// input): their count, and in *bytes the first of them (at most
// PLAT_SERIAL_FLUSH_KEPT), valid until the next read.
constexpr int PLAT_SERIAL_FLUSH_KEPT = 4096;
int plat_serial_flushed(int port, const char **bytes);
// Stale bytes a device server's purge dropped since the last call, after the
// flush that asked for it: their count, and in *bytes the first *kept of them.
long long plat_serial_dropped(int port, const char **bytes, int *kept);
// What the last open of the port negotiated with a device server, and how it
// failed, an event a line; "" for a device.
const char *plat_serial_open_events(int port);
