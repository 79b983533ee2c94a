// TCP sockets and the address lock of the network serial backend
// (serial_net.cpp), one of each per serial port number: the lookup and the
// loops in net_socket.cpp, over the calls (net_os.h) that each operating
// system's file (net_posix.cpp, net_win32.cpp) provides with the close and
// the lock. Ports are 1 to
// PLAT_SERIAL_PORTS and already checked; codes are RK7153_SERIAL_* values;
// deadlines are nanoseconds of plat_monotonic_ns(). On failure, reason gets
// the system's text.
#pragma once

constexpr int PLAT_NET_ADDRESSES = 8;     // the first addresses of a name; the others are not tried
constexpr int PLAT_NET_ADDRESS_SIZE = 72; // an IPv6 address with its zone
constexpr int PLAT_NET_HOST_SIZE = 256;   // a host to look up, NUL included
constexpr int PLAT_NET_SERVICE_SIZE = 6;  // a decimal port, NUL included

// The numeric addresses of a host, in the order the system gives them.
struct PlatNetAddresses {
    int count;
    char text[PLAT_NET_ADDRESSES][PLAT_NET_ADDRESS_SIZE];
};

// The addresses of host (a name or a numeric address without brackets) at
// the decimal service: a numeric address at once, a name's lookup bounded by
// the deadline; while the lookups given up on earlier still fill every
// thread bounded_call.h allows, at once a failure. Returns 0 with at least
// one address, or RK7153_SERIAL_CANNOT_OPEN (also for a host or service too
// long for its size above).
int plat_net_look_up(const char *host, const char *service, long long deadline,
                     PlatNetAddresses &found, char *reason, int reason_size);
// Connects to one numeric address of plat_net_look_up at the decimal service
// before the deadline, replacing the port's socket. Returns 0 or
// RK7153_SERIAL_CANNOT_OPEN.
int plat_net_connect(int port, const char *address, const char *service, long long deadline,
                     char *reason, int reason_size);
void plat_net_close(int port);
// Sends every byte before the deadline. Returns 0, RK7153_SERIAL_HANGUP when
// the peer has gone, RK7153_SERIAL_TIMEOUT or RK7153_SERIAL_IO.
int plat_net_send(int port, const unsigned char *bytes, int count, long long deadline, char *reason,
                  int reason_size);
// Waits until bytes are there or the deadline has passed, then reads what one
// read gets, up to size. Returns the number of bytes (1 or more),
// RK7153_SERIAL_HANGUP when the peer closed the connection,
// RK7153_SERIAL_TIMEOUT or RK7153_SERIAL_IO. A deadline already passed still
// takes the bytes that are there.
int plat_net_receive(int port, unsigned char *buffer, int size, long long deadline, char *reason,
                     int reason_size);

// Takes this machine's advisory lock on a server's numeric address (of
// plat_net_look_up) for the port, held until plat_net_unlock or the end of
// the process. Returns 0;
// RK7153_SERIAL_BUSY when another open holds it; 1 when no lock can be made
// here (reason says why), which does not refuse the open.
int plat_net_lock(int port, const char *address, const char *service, char *reason,
                  int reason_size);
void plat_net_unlock(int port);
