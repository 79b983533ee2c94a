// Serial port service over the Win32 communications API. Reads wait through
// COMMTIMEOUTS bounded by one deadline per call, so no call outlasts its
// time-out; bytes are taken from our own input queue, as on POSIX.
#include "platform/serial.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>

#include <windows.h>

#include "rk7153.h"

namespace {

constexpr int PORT_COUNT = 4;
constexpr DWORD QUEUE_SIZE = 4096;
constexpr double DEFAULT_TIMEOUT_S = 5.0;
// COMMTIMEOUTS keep milliseconds in a DWORD, and MAXDWORD has its own meaning.
constexpr double MAX_TIMEOUT_MS = 4294967294.0;
// Bounds the drain of a flush against a peer that never stops sending.
constexpr int FLUSH_MAX_READS = 16;
constexpr DWORD SETTING_SIZE = 512;

struct Port {
    HANDLE handle;
    ULONGLONG timeout_ms;
    DWORD read_ms;    // read time-out now set on the handle
    DWORD head, tail; // queued bytes are queue[head, tail)
    unsigned char queue[QUEUE_SIZE];
};

Port ports[PORT_COUNT] = {{INVALID_HANDLE_VALUE, 0, 0, 0, 0, {}},
                          {INVALID_HANDLE_VALUE, 0, 0, 0, 0, {}},
                          {INVALID_HANDLE_VALUE, 0, 0, 0, 0, {}},
                          {INVALID_HANDLE_VALUE, 0, 0, 0, 0, {}}};
int last_error = 0;

int fail(int code) {
    last_error = code;
    return code;
}

int succeed(int result) {
    last_error = 0;
    return result;
}

Port *open_port(int port) {
    if (port < 1 || port > PORT_COUNT || ports[port - 1].handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return &ports[port - 1];
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Settings come from the process environment, not the C run-time's copy: a
// caller that sets a variable after our run-time started still reaches us.
// False when unset, empty or too long for the buffer.
bool read_setting(const char *name, char *value, DWORD size) {
    DWORD n = GetEnvironmentVariableA(name, value, size);
    return n > 0 && n < size;
}

double read_timeout_setting() {
    char text[64];
    if (!read_setting("RK7153_SERIAL_TIMEOUT", text, sizeof text))
        return DEFAULT_TIMEOUT_S;
    const char *p = text;
    while (is_blank(*p))
        ++p;
    const char *end = p;
    while (*end != '\0')
        ++end;
    while (end > p && is_blank(end[-1]))
        --end;
    double value = 0.0;
    auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value) || value <= 0.0)
        return DEFAULT_TIMEOUT_S;
    return value;
}

ULONGLONG timeout_ms_of(double seconds) {
    double ms = std::ceil(seconds * 1000.0);
    if (ms < 1.0)
        ms = 1.0;
    return static_cast<ULONGLONG>(ms < MAX_TIMEOUT_MS ? ms : MAX_TIMEOUT_MS);
}

// The rates the POSIX service takes, so a caller sees the same refusals.
bool known_baud(int baud) {
    static const int rates[] = {50,   75,   110,  134,  150,   200,   300,   600,    1200,
                                1800, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};
    for (int rate : rates)
        if (rate == baud)
            return true;
    return false;
}

// Interval and multiplier MAXDWORD: a read returns at once with what is
// there, else with the first bytes to arrive, else empty after ms.
bool set_read_timeout(Port &p, DWORD ms) {
    if (ms == p.read_ms)
        return true;
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = MAXDWORD;
    t.ReadTotalTimeoutConstant = ms;
    t.WriteTotalTimeoutMultiplier = 0;
    t.WriteTotalTimeoutConstant = static_cast<DWORD>(p.timeout_ms);
    if (!SetCommTimeouts(p.handle, &t))
        return false;
    p.read_ms = ms;
    return true;
}

// Bytes waiting in the driver's input queue, or -1.
long long waiting(const Port &p) {
    DWORD errors = 0;
    COMSTAT stat{};
    if (!ClearCommError(p.handle, &errors, &stat))
        return -1;
    return stat.cbInQue;
}

// Refills the (empty) queue with what one read gets before the deadline.
// The read asks for the bytes waiting, or for one when none are: Wine holds
// a larger read for its whole time-out, even with bytes there.
int fill(Port &p, ULONGLONG deadline) {
    p.head = p.tail = 0;
    for (;;) {
        ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return RK7153_SERIAL_TIMEOUT;
        long long available = waiting(p);
        if (available < 0 || !set_read_timeout(p, static_cast<DWORD>(deadline - now)))
            return RK7153_SERIAL_IO;
        DWORD want = available == 0           ? 1
                     : available < QUEUE_SIZE ? static_cast<DWORD>(available)
                                              : QUEUE_SIZE;
        DWORD n = 0;
        if (!ReadFile(p.handle, p.queue, want, &n, nullptr))
            return RK7153_SERIAL_IO;
        if (n > 0) {
            p.tail = n;
            return 0;
        }
    }
}

void forget(Port &p) {
    CloseHandle(p.handle);
    p.handle = INVALID_HANDLE_VALUE;
    p.head = p.tail = 0;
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

} // namespace

int plat_serial_open(int port, int baud, int parity, int data_bits, int stop_bits) {
    if (port < 1 || port > PORT_COUNT)
        return fail(RK7153_SERIAL_CANNOT_OPEN);
    Port &p = ports[port - 1];
    if (!known_baud(baud))
        return fail(RK7153_SERIAL_BAD_BAUD);
    if (parity < 0 || parity > 2 || (data_bits != 7 && data_bits != 8) ||
        (stop_bits != 1 && stop_bits != 2))
        return fail(RK7153_SERIAL_BAD_FORMAT);
    // A refused setting keeps a working connection; a new one replaces it
    // (the port's exclusive open would refuse the device otherwise).
    if (p.handle != INVALID_HANDLE_VALUE)
        forget(p);

    char setting[] = "RK7153_COM0";
    setting[sizeof setting - 2] = static_cast<char>('0' + port);
    char path[SETTING_SIZE];
    DWORD length = GetEnvironmentVariableA(setting, path, SETTING_SIZE);
    if (length >= SETTING_SIZE)
        return fail(RK7153_SERIAL_CANNOT_OPEN); // cut, it would name another device
    if (length == 0) {
        const char fallback[] = "\\\\.\\COM0";
        for (std::size_t i = 0; i < sizeof fallback; ++i)
            path[i] = fallback[i];
        path[sizeof fallback - 2] = static_cast<char>('0' + port);
    }

    HANDLE h =
        CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return fail(open_error(GetLastError()));
    int code = configure(h, baud, parity, data_bits, stop_bits);
    if (code != 0) {
        CloseHandle(h);
        return fail(code);
    }
    // Queue sizes are a hint that a driver may ignore.
    SetupComm(h, QUEUE_SIZE, QUEUE_SIZE);
    p.handle = h;
    p.timeout_ms = timeout_ms_of(read_timeout_setting());
    p.read_ms = MAXDWORD; // forces the first set_read_timeout
    p.head = p.tail = 0;
    if (!set_read_timeout(p, static_cast<DWORD>(p.timeout_ms)) ||
        !PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR)) {
        forget(p);
        return fail(RK7153_SERIAL_IO);
    }
    return succeed(0);
}

int plat_serial_close(int port) {
    Port *p = open_port(port);
    if (p == nullptr)
        return fail(RK7153_SERIAL_NOT_OPEN);
    forget(*p);
    return succeed(0);
}

int plat_serial_flush_input(int port) {
    Port *p = open_port(port);
    if (p == nullptr)
        return fail(RK7153_SERIAL_NOT_OPEN);
    bool flushed = PurgeComm(p->handle, PURGE_RXCLEAR) != 0;
    // A pseudo-terminal behind Wine may keep bytes the purge does not reach.
    for (int i = 0; i < FLUSH_MAX_READS; ++i) {
        long long available = waiting(*p);
        if (available <= 0)
            break;
        DWORD n = 0;
        DWORD want = available < QUEUE_SIZE ? static_cast<DWORD>(available) : QUEUE_SIZE;
        if (!ReadFile(p->handle, p->queue, want, &n, nullptr) || n == 0)
            break;
    }
    p->head = p->tail = 0;
    return flushed ? succeed(0) : fail(RK7153_SERIAL_IO);
}

int plat_serial_write(int port, const char *bytes, int count) {
    Port *p = open_port(port);
    if (p == nullptr)
        return fail(RK7153_SERIAL_NOT_OPEN);
    if (count < 0 || (bytes == nullptr && count > 0))
        return fail(RK7153_SERIAL_IO);
    // The write time-out is the port's time-out: a stuck line gives up.
    DWORD written = 0;
    if (count > 0 && !WriteFile(p->handle, bytes, static_cast<DWORD>(count), &written, nullptr))
        return fail(RK7153_SERIAL_IO);
    if (written < static_cast<DWORD>(count))
        return fail(RK7153_SERIAL_TIMEOUT);
    return succeed(count);
}

int plat_serial_write_byte(int port, int byte) {
    const char c = static_cast<char>(byte);
    return plat_serial_write(port, &c, 1);
}

int plat_serial_read_byte(int port) {
    Port *p = open_port(port);
    if (p == nullptr)
        return fail(RK7153_SERIAL_NOT_OPEN);
    if (p->head == p->tail) {
        int code = fill(*p, GetTickCount64() + p->timeout_ms);
        if (code != 0)
            return fail(code);
    }
    return succeed(p->queue[p->head++]);
}

int plat_serial_read_until(int port, char *buffer, int max, int terminator) {
    Port *p = open_port(port);
    if (p == nullptr)
        return fail(RK7153_SERIAL_NOT_OPEN);
    if (max <= 0)
        return succeed(0);
    if (buffer == nullptr)
        return fail(RK7153_SERIAL_IO);
    const ULONGLONG deadline = GetTickCount64() + p->timeout_ms;
    int stored = 0;
    for (;;) {
        while (p->head < p->tail && stored < max) {
            const unsigned char byte = p->queue[p->head++];
            if (byte == terminator)
                return succeed(stored);
            buffer[stored++] = static_cast<char>(byte);
        }
        if (stored == max)
            return succeed(stored);
        int code = fill(*p, deadline);
        if (code != 0)
            return fail(code);
    }
}

int plat_serial_last_error(void) {
    return last_error;
}
