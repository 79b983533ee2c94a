// TCP sockets for the network serial backend (serial_net.cpp), one per serial
// port number: what each operating system's file (net_posix.cpp,
// net_win32.cpp) provides. Ports are 1 to PLAT_SERIAL_PORTS and already
// checked; codes are RK7153_SERIAL_* values. Deadlines are in milliseconds on
// plat_net_now_ms()'s clock. On failure, reason gets the system's text.
#pragma once

long long plat_net_now_ms();

// The value of a setting of the process environment; false when it is unset,
// empty or does not fit in size bytes with its NUL.
bool plat_net_setting(const char *name, char *value, int size);

// Connects to host (a name or a numeric address without brackets) at the
// decimal service before the deadline, trying each address the name has,
// replacing the port's socket. Returns 0 or RK7153_SERIAL_CANNOT_OPEN.
int plat_net_connect(int port, const char *host, const char *service, long long deadline,
                     char *reason, int reason_size);
bool plat_net_is_open(int port);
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
