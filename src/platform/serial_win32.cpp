// Serial devices over the Win32 communications API. Reads wait through
// COMMTIMEOUTS bounded by the caller's deadline.
#include "platform/serial_backend.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <windows.h>

#include "platform/os.h"
#include "rk7153.h"

namespace {

// COMMTIMEOUTS keep milliseconds in a DWORD, and MAXDWORD has its own meaning.
constexpr long long MAX_TIMEOUT_MS = 4294967294LL;
// Bounds the drain of a flush against a peer that never stops sending.
constexpr int FLUSH_MAX_READS = 16;

struct Port {
    HANDLE handle;
    DWORD read_ms, write_ms; // time-outs now set on the handle
};

Port ports[PLAT_SERIAL_PORTS] = {{INVALID_HANDLE_VALUE, 0, 0}, {INVALID_HANDLE_VALUE, 0, 0},
                                 {INVALID_HANDLE_VALUE, 0, 0}, {INVALID_HANDLE_VALUE, 0, 0},
                                 {INVALID_HANDLE_VALUE, 0, 0}, {INVALID_HANDLE_VALUE, 0, 0},
                                 {INVALID_HANDLE_VALUE, 0, 0}, {INVALID_HANDLE_VALUE, 0, 0}};

// Milliseconds from now to the deadline (from now to now + ns for a span),
// rounded up, within a DWORD; 0 when it has passed.
DWORD ms_until(long long deadline) {
    const long long left = deadline - plat_monotonic_ns();
    if (left <= 0)
        return 0;
    const long long ms = (left + 999999) / 1000000;
    return static_cast<DWORD>(ms < MAX_TIMEOUT_MS ? ms : MAX_TIMEOUT_MS);
}

// Interval and multiplier MAXDWORD: a read returns at once with what is
// there, else with the first bytes to arrive, else empty after read_ms.
bool set_timeouts(Port &p, DWORD read_ms, DWORD write_ms) {
    if (read_ms == p.read_ms && write_ms == p.write_ms)
        return true;
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = MAXDWORD;
    t.ReadTotalTimeoutConstant = read_ms;
    t.WriteTotalTimeoutMultiplier = 0;
    t.WriteTotalTimeoutConstant = write_ms;
    if (!SetCommTimeouts(p.handle, &t))
        return false;
    p.read_ms = read_ms;
    p.write_ms = write_ms;
    return true;
}

bool set_read_timeout(Port &p, DWORD ms) {
    return set_timeouts(p, ms, p.write_ms);
}

// Bytes waiting in the driver's input queue, or -1.
long long waiting(const Port &p) {
    DWORD errors = 0;
    COMSTAT stat{};
    if (!ClearCommError(p.handle, &errors, &stat))
        return -1;
    return stat.cbInQue;
}

void forget(Port &p) {
    CloseHandle(p.handle);
    p.handle = INVALID_HANDLE_VALUE;
}

int open_error(DWORD error) {
    // A port that another program holds answers with access denied.
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
        return RK7153_SERIAL_BUSY;
    return RK7153_SERIAL_CANNOT_OPEN;
}

// Sets the line: the baud rate first, so a refused rate has its own code.
int configure(HANDLE h, int baud, int parity, int data_bits, int stop_bits) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (GetFileType(h) != FILE_TYPE_CHAR || !GetCommState(h, &dcb))
        return RK7153_SERIAL_NOT_TERMINAL;
    dcb.BaudRate = static_cast<DWORD>(baud);
    if (!SetCommState(h, &dcb))
        return RK7153_SERIAL_BAD_BAUD;
    dcb.fBinary = TRUE;
    dcb.fParity = parity != 0;
    dcb.Parity = parity == 0 ? NOPARITY : parity == 1 ? ODDPARITY : EVENPARITY;
    dcb.ByteSize = static_cast<BYTE>(data_bits);
    dcb.StopBits = stop_bits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    // No flow control: DTR and RTS stay raised and nothing waits on CTS or DSR.
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(h, &dcb))
        return RK7153_SERIAL_BAD_FORMAT;
    DCB check{};
    check.DCBlength = sizeof check;
    if (!GetCommState(h, &check))
        return RK7153_SERIAL_IO;
    if (check.BaudRate != dcb.BaudRate)
        return RK7153_SERIAL_BAD_BAUD;
    return 0;
}

// True for a bare COMn, in any case: the system knows only COM1 to COM9 by
// that name, so it is opened as \\.\COMn.
bool bare_com_name(const char *name) {
    if (std::strlen(name) < 4 || std::toupper(static_cast<unsigned char>(name[0])) != 'C' ||
        std::toupper(static_cast<unsigned char>(name[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(name[2])) != 'M')
        return false;
    for (const char *d = name + 3; *d != '\0'; ++d)
        if (*d < '0' || *d > '9')
            return false;
    return true;
}

int device_open(const PlatSerialConfig &c) {
    Port &p = ports[c.port - 1];
    // The port's exclusive open would refuse the device to a second open.
    if (p.handle != INVALID_HANDLE_VALUE)
        forget(p);
    char device[sizeof c.path + 4];
    std::snprintf(device, sizeof device, "%s%s", bare_com_name(c.path) ? "\\\\.\\" : "", c.path);
    HANDLE h =
        CreateFileA(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        char reason[128];
        plat_system_error_text(static_cast<int>(error), reason, sizeof reason);
        plat_set_detail("cannot open %s (%s): %s", device, c.name, reason);
        return open_error(error);
    }
    int code = configure(h, c.baud, c.parity, c.data_bits, c.stop_bits);
    if (code != 0) {
        char reason[128];
        plat_system_error_text(static_cast<int>(GetLastError()), reason, sizeof reason);
        plat_set_detail("cannot set up %s (%s): %s", device, c.name, reason);
        CloseHandle(h);
        return code;
    }
    // Queue sizes are a hint that a driver may ignore.
    SetupComm(h, PLAT_SERIAL_QUEUE_SIZE, PLAT_SERIAL_QUEUE_SIZE);
    p.handle = h;
    p.read_ms = p.write_ms = MAXDWORD; // forces the first set_timeouts
    const DWORD timeout_ms = ms_until(plat_monotonic_ns() + c.timeout_ns);
    if (!set_timeouts(p, timeout_ms, timeout_ms) || !PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR)) {
        forget(p);
        return RK7153_SERIAL_IO;
    }
    return 0;
}

void device_close(int port) {
    Port &p = ports[port - 1];
    if (p.handle != INVALID_HANDLE_VALUE)
        forget(p);
}

int device_settle(int, unsigned char *, int) {
    return 0;
}

int device_flush(int port, unsigned char *scratch, int size) {
    const Port &p = ports[port - 1];
    // What is waiting is read before it is dropped, so the trace can show it;
    // a pseudo-terminal behind Wine may also keep bytes the purge does not reach.
    int drained = 0;
    auto drain = [&] {
        for (int i = 0; i < FLUSH_MAX_READS; ++i) {
            long long available = waiting(p);
            if (available <= 0)
                break;
            unsigned char spill[256];
            const bool full = drained >= size;
            unsigned char *into = full ? spill : scratch + drained;
            const long long room = full ? static_cast<long long>(sizeof spill) : size - drained;
            DWORD n = 0;
            DWORD want = static_cast<DWORD>(available < room ? available : room);
            if (!ReadFile(p.handle, into, want, &n, nullptr) || n == 0)
                break;
            if (!full)
                drained += static_cast<int>(n);
        }
    };
    drain();
    bool flushed = PurgeComm(p.handle, PURGE_RXCLEAR) != 0;
    drain();
    return flushed ? drained : -1;
}

int device_write(int port, const char *bytes, int count, long long deadline) {
    Port &p = ports[port - 1];
    // What is left of the deadline bounds the write: a stuck line gives up.
    const DWORD left = ms_until(deadline);
    if (count > 0 && left == 0)
        return RK7153_SERIAL_TIMEOUT;
    if (count > 0 && !set_timeouts(p, p.read_ms, left))
        return RK7153_SERIAL_IO;
    DWORD written = 0;
    if (count > 0 && !WriteFile(p.handle, bytes, static_cast<DWORD>(count), &written, nullptr))
        return RK7153_SERIAL_IO;
    if (written < static_cast<DWORD>(count))
        return RK7153_SERIAL_TIMEOUT;
    return count;
}

// The read asks for the bytes waiting, or for one when none are: Wine holds
// a larger read for its whole time-out, even with bytes there.
int device_fill(int port, unsigned char *queue, int size, long long deadline) {
    Port &p = ports[port - 1];
    for (;;) {
        const DWORD left = ms_until(deadline);
        if (left == 0)
            return RK7153_SERIAL_TIMEOUT;
        long long available = waiting(p);
        if (available < 0 || !set_read_timeout(p, left))
            return RK7153_SERIAL_IO;
        DWORD want = available == 0     ? 1
                     : available < size ? static_cast<DWORD>(available)
                                        : static_cast<DWORD>(size);
        DWORD n = 0;
        if (!ReadFile(p.handle, queue, want, &n, nullptr))
            return RK7153_SERIAL_IO;
        if (n > 0)
            return static_cast<int>(n);
    }
}

} // namespace

const PlatSerialBackend plat_serial_device_backend = {
    device_open, device_close, device_settle, device_flush, device_write, device_fill, nullptr,
};

void plat_serial_default_path(int port, char *out, int size) {
    std::snprintf(out, static_cast<std::size_t>(size), "\\\\.\\COM%d", port);
}
