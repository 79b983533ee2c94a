// Serial ports behind a device server on the network, chosen by the form of
// the port's setting RK7153_COMn: socket://HOST:PORT carries the bytes raw
// over TCP; rfc2217://HOST:PORT speaks telnet with the COM-PORT option, which
// also sets the far port's baud rate, format and flow control and purges its
// input. HOST is a name, an IPv4 address or an IPv6 address in brackets. The
// backend itself is plat_serial_net_backend (serial_backend.h).
#pragma once

constexpr int PLAT_SERIAL_NET_HOST_SIZE = 256;
constexpr int PLAT_SERIAL_NET_SERVICE_SIZE = 6;

enum class PlatNetKind { None, Raw, Telnet, Malformed };

// Splits a setting into its kind, host (brackets removed) and port. Host and
// service are set only for Raw and Telnet.
PlatNetKind plat_serial_net_parse(const char *setting, char (&host)[PLAT_SERIAL_NET_HOST_SIZE],
                                  char (&service)[PLAT_SERIAL_NET_SERVICE_SIZE]);
// True when the setting names a network port (well formed or not).
bool plat_serial_net_names(const char *setting);
