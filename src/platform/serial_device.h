// What each operating system's serial file (serial_posix.cpp,
// serial_win32.cpp) does for the portable service (serial.cpp), which keeps
// the input queues and the last error. Ports are 1 to PLAT_SERIAL_PORTS and
// already checked; codes are RK7153_SERIAL_* values.
#pragma once

constexpr int PLAT_SERIAL_PORTS = 4;
constexpr int PLAT_SERIAL_QUEUE_SIZE = 4096;

// Opens the device the setting RK7153_COMn names at a baud rate and format
// already checked, replacing the port's connection, and takes the read
// time-out from the setting. Returns 0, or a code with the port closed.
int plat_serial_device_open(int port, int baud, int parity, int data_bits, int stop_bits);
bool plat_serial_device_is_open(int port);
void plat_serial_device_close(int port);
// Empties the system's input queue, draining what it can read first into
// scratch. Returns the number of bytes drained (at most size), or -1 when
// the system refused.
int plat_serial_device_flush_input(int port, unsigned char *scratch, int size);
// The port's read time-out in seconds.
double plat_serial_device_timeout(int port);
// Writes every byte before the deadline. Returns count or a code.
int plat_serial_device_write(int port, const char *bytes, int count, long long deadline);
// The end of the port's time-out from now, on the system's own clock.
long long plat_serial_device_deadline(int port);
// Waits until input is there or the deadline has passed, then reads what
// one read gets, up to size. Returns the number of bytes (1 or more) or a code.
int plat_serial_device_fill(int port, unsigned char *queue, int size, long long deadline);

// The read time-out in seconds from the text of RK7153_SERIAL_TIMEOUT
// (nullptr: unset); the default when the text is not a positive number.
double plat_serial_timeout_setting(const char *text);
