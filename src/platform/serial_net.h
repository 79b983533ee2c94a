// Serial ports behind a device server on the network, chosen by the form of
// the port's setting RK7153_COMn: socket://HOST:PORT carries the bytes raw
// over TCP; rfc2217://HOST:PORT speaks telnet with the COM-PORT option, which
// also sets the far port's baud rate and format and purges its input. HOST is
// a name, an IPv4 address or an IPv6 address in brackets. The same calls as
// the device backends (serial_device.h), for the portable service.
#pragma once

// plat_serial_net_open's answer when the setting names no network port.
constexpr int PLAT_SERIAL_NET_NOT_MAPPED = 1;
constexpr int PLAT_SERIAL_NET_HOST_SIZE = 256;
constexpr int PLAT_SERIAL_NET_SERVICE_SIZE = 6;

enum class PlatNetKind { None, Raw, Telnet, Malformed };

// Splits a setting into its kind, host (brackets removed) and port. Host and
// service are set only for Raw and Telnet.
PlatNetKind plat_serial_net_parse(const char *setting, char (&host)[PLAT_SERIAL_NET_HOST_SIZE],
                                  char (&service)[PLAT_SERIAL_NET_SERVICE_SIZE]);

// Connects when RK7153_COMn names a network port, replacing the port's
// connection; PLAT_SERIAL_NET_NOT_MAPPED (the port's connection kept) when it
// names a device. Returns 0 or a code with the port closed and the
// platform's failure detail (os.h) naming the address and the reason.
int plat_serial_net_open(int port, int baud, int parity, int data_bits, int stop_bits);
bool plat_serial_net_is_open(int port);
void plat_serial_net_close(int port);
// Discards what the server has sent so far, keeping the first size stale
// bytes in scratch. Over RFC 2217 the server also purges its own input
// buffer, and the reads that follow drop what it sent before it confirmed.
// Returns the number of bytes kept, or -1 when the purge could not be sent.
int plat_serial_net_flush_input(int port, unsigned char *scratch, int size);
// The port's read time-out in seconds.
double plat_serial_net_timeout(int port);
int plat_serial_net_write(int port, const char *bytes, int count, long long deadline);
long long plat_serial_net_deadline(int port);
int plat_serial_net_fill(int port, unsigned char *queue, int size, long long deadline);

// What the last open of the port negotiated and how it failed, an event a
// line ("" before the first open of a network port).
const char *plat_serial_net_events(int port);
