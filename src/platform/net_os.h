// The system calls under the portable socket loops of net_socket.cpp, one
// file per operating system (net_posix.cpp, net_win32.cpp), which also holds
// the port's socket. Ports are 1 to PLAT_SERIAL_PORTS and already checked;
// codes are RK7153_SERIAL_* values; a call that returns one puts the system's
// text in reason.
#pragma once

struct PlatNetAddresses; // net_socket.h

// What a call returns besides bytes and codes (the codes are below -100).
constexpr int PLAT_NET_WOULD_BLOCK = -1; // nothing moves now: wait for the socket
constexpr int PLAT_NET_CLOSED = -2;      // the peer closed the connection
constexpr int PLAT_NET_NOT_NUMERIC = -3; // a host name, not a numeric address
constexpr int PLAT_NET_TIMED_OUT = -4;   // no answer before the deadline

// Once before the first lookup; again does nothing. Returns 0 or
// RK7153_SERIAL_CANNOT_OPEN.
int plat_net_os_start(char *reason, int reason_size);
// The numeric addresses of host at the decimal service, waiting as long as
// the system does. With numeric_only, PLAT_NET_NOT_NUMERIC for a name.
// Returns 0 (found may hold no address) or RK7153_SERIAL_CANNOT_OPEN.
int plat_net_os_resolve(const char *host, const char *service, bool numeric_only,
                        PlatNetAddresses &found, char *reason, int reason_size);
// Connects the port's closed socket to a numeric address before the deadline.
// Returns 0, PLAT_NET_TIMED_OUT or RK7153_SERIAL_CANNOT_OPEN.
int plat_net_os_connect(int port, const char *address, const char *service, long long deadline,
                        char *reason, int reason_size);
// One send, without waiting: the bytes taken (1 or more), PLAT_NET_WOULD_BLOCK,
// RK7153_SERIAL_HANGUP when the peer has gone, or RK7153_SERIAL_IO.
int plat_net_os_send(int port, const unsigned char *bytes, int count, char *reason,
                     int reason_size);
// One receive, without waiting: the bytes read (1 or more),
// PLAT_NET_WOULD_BLOCK, PLAT_NET_CLOSED, RK7153_SERIAL_HANGUP or
// RK7153_SERIAL_IO.
int plat_net_os_receive(int port, unsigned char *buffer, int size, char *reason, int reason_size);
// Waits until the socket can be written (write) or read, or the deadline has
// passed. Returns 1 when it can, 0 at the deadline, or RK7153_SERIAL_IO.
int plat_net_os_wait(int port, bool write, long long deadline, char *reason, int reason_size);

// Puts text in reason, cut to its size; nothing when there is no reason.
void plat_net_set_reason(char *reason, int reason_size, const char *text);
