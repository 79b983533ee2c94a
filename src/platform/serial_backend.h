// What each kind of port (a device; a device server on the network) does for
// the portable serial service (serial.cpp), which reads the settings once at
// open into a port configuration, keeps the input queues, the deadlines and
// the last error, and chooses the backend at open. Ports are 1 to
// PLAT_SERIAL_PORTS and already checked; codes are RK7153_SERIAL_* values;
// deadlines are nanoseconds of plat_monotonic_ns().
#pragma once

#include "platform/event_log.h"
#include "platform/serial.h"

// The COM ports, then the ports opened by path (serial.h).
constexpr int PLAT_SERIAL_PORTS = PLAT_SERIAL_COM_PORTS + PLAT_SERIAL_PATH_PORTS;
static_assert(PLAT_SERIAL_PORTS == 8, "the backends' tables list every port");
constexpr int PLAT_SERIAL_QUEUE_SIZE = 4096;
constexpr int PLAT_SERIAL_SETTING_SIZE = 512;

struct PlatSerialConfig {
    int port;
    char name[24];                          // the setting naming the port: RK7153_COMn, ...
    char path[PLAT_SERIAL_SETTING_SIZE];    // its value, or the system's default device
    long long timeout_ns;                   // the read time-out
    int baud, parity, data_bits, stop_bits; // checked; parity 0 none, 1 odd, 2 even
    PlatEventLog *events;                   // what the open negotiated, for the trace
};

struct PlatSerialBackend {
    // Opens the port (closed before). Returns 0, or a code with the port
    // closed and the platform's failure detail (os.h) set.
    int (*open)(const PlatSerialConfig &config);
    void (*close)(int port);
    // Waits until the line has been quiet a moment after the open, keeping
    // the first size bytes that came in scratch. Returns the number kept, or
    // a code (the port stays open).
    int (*settle)(int port, unsigned char *scratch, int size);
    // Empties the system's input, keeping the first size stale bytes in
    // scratch. Returns the number kept, or -1 when the system refused.
    int (*flush)(int port, unsigned char *scratch, int size);
    // Writes every byte before the deadline. Returns count or a code.
    int (*write)(int port, const char *bytes, int count, long long deadline);
    // Waits until input is there or the deadline has passed, then reads what
    // one read gets, up to size. Returns the number of bytes (1 or more) or a code.
    int (*fill)(int port, unsigned char *queue, int size, long long deadline);
    // Stale bytes dropped since the last call outside a flush (a device
    // server's purge confirmed late), the first of them in *bytes.
    long long (*dropped)(int port, const unsigned char **bytes, int *kept);
};

extern const PlatSerialBackend plat_serial_device_backend; // serial_posix.cpp, serial_win32.cpp
extern const PlatSerialBackend plat_serial_net_backend;    // serial_net.cpp

// The device of port n when RK7153_COMn is unset (/dev/ttyS<n-1>, \\.\COM<n>).
void plat_serial_default_path(int port, char *out, int size);

// The longest read time-out: keeps a deadline within 64 bits of nanoseconds.
constexpr double PLAT_SERIAL_MAX_TIMEOUT_S = 1e9;
// The read time-out in seconds from the text of RK7153_SERIAL_TIMEOUT
// (nullptr: unset); the default when the text is not a positive number.
double plat_serial_timeout_setting(const char *text);
