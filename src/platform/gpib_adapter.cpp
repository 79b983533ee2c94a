// GPIB through an adapter of the ++ command set on a port of the serial
// service. The adapter's state is ours: set in full when its port opens
// (whatever an earlier program left), then changed only when a call needs
// another address or read time-out. A read that ended without its line
// feed leaves the adapter unsure: whatever it still sends is dropped before
// the next command, up to the answer of a ++ver sent behind it.
#include "platform/gpib_adapter.h"

#include <cmath>
#include <cstring>

#include "platform/gpib.h"
#include "platform/os.h"
#include "platform/serial.h"
#include "rk7153.h"

namespace {

constexpr char SETTING[] = "RK7153_GPIB_ADAPTER";
constexpr char SCHEME[] = "prologix:";
constexpr char DEFAULT_TCP_PORT[] = "1234";

// Status bits and error codes as the NI-488.2 libraries give them.
constexpr int TIMO = 0x4000;
constexpr int END = 0x2000;
constexpr int CMPL = 0x100;
constexpr int EDVR = 0; // system error: the port failed or no adapter answers
constexpr int EARG = 4;
constexpr int EABO = 6; // time-out

constexpr int MAX_ADAPTERS = PLAT_SERIAL_PATH_PORTS;
constexpr int MAX_DEVICES = 64;
constexpr int PREFIX_SIZE = 32;
constexpr int VERSION_SIZE = 128;
// Descriptors far above any a bus library hands out, so gpib.cpp tells them apart.
constexpr int UD_BASE = 1 << 24;
constexpr int BAUD = 115200; // USB adapters take any rate; a serial one this
constexpr double DEFAULT_TIMEOUT_S = 10;
constexpr int MAX_READ_TMO_MS = 3000; // the longest ++read_tmo_ms an adapter takes
constexpr long long MS = 1000000;
// Beyond the adapter's own read time-out: the answer's way over the port.
constexpr long long MARGIN_NS = 150 * MS;
// An unsure adapter may still be in a read of up to its time-out.
constexpr long long RESYNC_EXTRA_NS = 2000 * MS;
// After a line at open, this long without more tells the last line came.
constexpr long long QUIET_NS = 20 * MS;
constexpr unsigned char ESC = 27;

struct Adapter {
    char port_name[PLAT_GPIB_ADAPTER_SETTING_SIZE]; // "" : entry free
    bool open;                                      // the port is open and the state set
    int devices;                                    // open devices on it
    int address;                                    // what ++addr last set, -1 unknown
    int read_tmo_ms;                                // what ++read_tmo_ms last set
    bool unsure;                                    // a late answer may still come
    char version[VERSION_SIZE];                     // its answer to ++ver
};

struct Device {
    int ud; // 0: entry free
    int adapter;
    int pad;
    long long timeout_ns;
    char prefix[PREFIX_SIZE];
};

Adapter adapters[MAX_ADAPTERS] = {};
Device devices[MAX_DEVICES] = {};
thread_local int last_iberr = 0;
thread_local long last_ibcntl = 0;

int port_of(const Adapter &a) {
    return PLAT_SERIAL_COM_PORTS + 1 + static_cast<int>(&a - adapters);
}

int done(int status, int iberr, long count) {
    last_iberr = iberr;
    last_ibcntl = count;
    return status;
}

int failed(int iberr) {
    return done(PLAT_GPIB_ERR, iberr, 0);
}

Device *find(int ud) {
    if (ud < UD_BASE || ud >= UD_BASE + MAX_DEVICES || devices[ud - UD_BASE].ud != ud)
        return nullptr;
    return &devices[ud - UD_BASE];
}

long long timeout_ns_setting() {
    char text[64];
    double seconds = DEFAULT_TIMEOUT_S;
    if (!plat_setting("RK7153_GPIB_TIMEOUT", text, sizeof text) ||
        !plat_parse_seconds(text, &seconds))
        seconds = DEFAULT_TIMEOUT_S;
    if (seconds > PLAT_GPIB_MAX_TIMEOUT_S)
        seconds = PLAT_GPIB_MAX_TIMEOUT_S;
    return static_cast<long long>(std::ceil(seconds * 1e9));
}

// The adapter's read time-out for what is left of a call's: 1 to 3000 ms.
int read_tmo_ms(long long left_ns) {
    const long long ms = (left_ns + MS - 1) / MS;
    return ms < 1 ? 1 : ms > MAX_READ_TMO_MS ? MAX_READ_TMO_MS : static_cast<int>(ms);
}

// The port failed (unplugged, server gone): closed, so the next call opens it afresh.
void lose_port(Adapter &a) {
    plat_serial_close(port_of(a));
    a.open = false;
}

bool send(Adapter &a, const char *bytes, int count, long long deadline) {
    const int n = plat_serial_write(port_of(a), bytes, count, deadline);
    if (n == count)
        return true;
    lose_port(a);
    return false;
}

// A ++ command and its line end.
bool command(Adapter &a, const char *text, long long deadline) {
    char line[64];
    const int n = plat_format(line, sizeof line, "%s\n", text);
    return n > 0 && send(a, line, n, deadline);
}

bool command_number(Adapter &a, const char *name, int value, long long deadline) {
    char text[48];
    return plat_format(text, sizeof text, "%s %d", name, value) > 0 && command(a, text, deadline);
}

// One line from the adapter into out (cut to fit, CR and LF dropped).
// Returns 0, or the serial code when the deadline passed first.
int read_line(Adapter &a, char *out, int size, long long deadline) {
    int n = 0;
    for (;;) {
        const int b = plat_serial_read_byte(port_of(a), deadline);
        if (b < 0) {
            out[n] = '\0';
            return b;
        }
        if (b == '\n')
            break;
        if (b != '\r' && n < size - 1)
            out[n++] = static_cast<char>(b);
    }
    out[n] = '\0';
    return 0;
}

// Sets the adapter's state on a freshly opened port and takes its version.
// Whatever an earlier program left on the way comes before the answer to
// ++ver, which is the last line once the line has gone quiet.
bool set_up(Adapter &a, long long timeout_ns) {
    const long long deadline = plat_monotonic_ns() + timeout_ns;
    const int tmo = read_tmo_ms(timeout_ns);
    char setup[192];
    const int n = plat_format(setup, sizeof setup,
                              "++savecfg 0\n++mode 1\n++auto 0\n++eoi 1\n++eos 3\n"
                              "++eot_enable 0\n++read_tmo_ms %d\n++ver\n",
                              tmo);
    if (n < 0 || !send(a, setup, n, deadline))
        return false;
    char line[VERSION_SIZE] = "";
    int code = read_line(a, line, sizeof line, deadline);
    for (;;) {
        if (code != 0)
            return false;
        const int b = plat_serial_read_byte(port_of(a), plat_monotonic_ns() + QUIET_NS);
        if (b == RK7153_SERIAL_TIMEOUT)
            break;
        if (b < 0)
            return false;
        // More came: the line before was not the answer to ++ver.
        line[0] = '\0';
        if (b == '\n')
            continue;
        const int kept = b == '\r' ? 0 : 1;
        line[0] = static_cast<char>(b);
        code = read_line(a, line + kept, static_cast<int>(sizeof line) - kept, deadline);
    }
    // A port that echoes what it is sent is no adapter.
    if (line[0] == '\0' || std::strcmp(line, "++ver") == 0)
        return false;
    std::memcpy(a.version, line, std::strlen(line) + 1);
    a.address = -1;
    a.read_tmo_ms = tmo;
    a.unsure = false;
    return true;
}

// Opens the adapter's port and sets its state; false with the detail.
bool open_adapter(Adapter &a, long long timeout_ns) {
    const int port = port_of(a);
    if (plat_serial_open_path(port, SETTING, a.port_name, static_cast<double>(timeout_ns) / 1e9,
                              BAUD, 0, 8, 1) != 0)
        return false; // the serial service's detail names the port and why
    if (plat_serial_settle(port) != 0 || !set_up(a, timeout_ns)) {
        plat_serial_close(port);
        plat_set_detail("no adapter answers on %s", a.port_name);
        return false;
    }
    a.open = true;
    return true;
}

// Drops what an unsure adapter still sends: everything before the answer
// to a ++ver sent now.
bool resync(Adapter &a) {
    const long long deadline = plat_monotonic_ns() + a.read_tmo_ms * MS + RESYNC_EXTRA_NS;
    plat_serial_flush_input(port_of(a));
    if (!command(a, "++ver", deadline))
        return false;
    char line[VERSION_SIZE];
    do {
        const int code = read_line(a, line, sizeof line, deadline);
        if (code == RK7153_SERIAL_TIMEOUT)
            return false;
        if (code != 0) {
            lose_port(a);
            return false;
        }
    } while (std::strcmp(line, a.version) != 0);
    a.unsure = false;
    return true;
}

// The adapter of d ready for d's next message: open, in step, addressed.
// Returns 0 or the iberr code of the failure.
int prepare(Device &d, long long deadline) {
    Adapter &a = adapters[d.adapter];
    if (!a.open && !open_adapter(a, d.timeout_ns))
        return EDVR;
    if (a.unsure && !resync(a))
        return a.open ? EABO : EDVR;
    if (a.address != d.pad) {
        if (!command_number(a, "++addr", d.pad, deadline))
            return EDVR;
        a.address = d.pad;
    }
    return 0;
}

void close_device(Device &d) {
    Adapter &a = adapters[d.adapter];
    d.ud = 0;
    if (--a.devices > 0)
        return;
    if (a.open)
        plat_serial_close(port_of(a));
    a = {};
}

} // namespace

bool plat_gpib_adapter_port(const char *setting, char *port, std::size_t size) {
    const std::size_t scheme = sizeof SCHEME - 1;
    if (setting == nullptr || std::strncmp(setting, SCHEME, scheme) != 0)
        return false;
    const char *rest = setting + scheme;
    if (std::strncmp(rest, "//", 2) != 0)
        return *rest != '\0' && plat_format(port, size, "%s", rest) >= 0;
    const char *host = rest + 2;
    const char *after = host;
    if (*host == '[') {
        after = std::strchr(host, ']');
        if (after == nullptr || after == host + 1)
            return false;
        ++after;
    } else {
        while (*after != '\0' && *after != ':')
            ++after;
        if (after == host)
            return false;
    }
    if (*after == '\0')
        return plat_format(port, size, "socket://%s:%s", host, DEFAULT_TCP_PORT) >= 0;
    if (*after != ':' || after[1] == '\0' || std::strchr(after + 1, ':') != nullptr)
        return false;
    return plat_format(port, size, "socket://%s", host) >= 0;
}

bool plat_gpib_adapter_chosen(void) {
    return plat_setting_length(SETTING) > 0;
}

bool plat_gpib_adapter_owns(int ud) {
    return ud >= UD_BASE && ud < UD_BASE + MAX_DEVICES;
}

int plat_gpib_adapter_open_dev(const char *prefix) {
    char setting[PLAT_GPIB_ADAPTER_SETTING_SIZE];
    char port[PLAT_GPIB_ADAPTER_SETTING_SIZE];
    if (prefix == nullptr || std::strlen(prefix) >= PREFIX_SIZE) {
        failed(EARG);
        return -1;
    }
    if (plat_setting_length(SETTING) >= sizeof setting ||
        !plat_setting(SETTING, setting, sizeof setting)) {
        plat_set_detail("%s is unset or longer than %d characters", SETTING,
                        static_cast<int>(sizeof setting) - 1);
        failed(EARG);
        return -1;
    }
    if (!plat_gpib_adapter_port(setting, port, sizeof port)) {
        plat_set_detail("%s \"%s\" is neither prologix:PORT nor prologix://HOST[:PORT]", SETTING,
                        setting);
        failed(EARG);
        return -1;
    }
    Adapter *a = nullptr;
    for (Adapter &each : adapters)
        if (a == nullptr && std::strcmp(each.port_name, port) == 0)
            a = &each;
    for (Adapter &each : adapters)
        if (a == nullptr && each.port_name[0] == '\0')
            a = &each;
    Device *d = nullptr;
    for (Device &each : devices)
        if (d == nullptr && each.ud == 0)
            d = &each;
    if (a == nullptr || d == nullptr) {
        plat_set_detail(a == nullptr ? "all %d GPIB adapters in use" : "all %d devices in use",
                        a == nullptr ? MAX_ADAPTERS : MAX_DEVICES);
        failed(EDVR);
        return -1;
    }
    const long long timeout_ns = timeout_ns_setting();
    if (a->port_name[0] == '\0')
        std::memcpy(a->port_name, port, std::strlen(port) + 1);
    if (!a->open && !open_adapter(*a, timeout_ns)) {
        if (a->devices == 0)
            *a = {};
        failed(EDVR);
        return -1;
    }
    ++a->devices;
    d->ud = UD_BASE + static_cast<int>(d - devices);
    d->adapter = static_cast<int>(a - adapters);
    d->pad = 0;
    d->timeout_ns = timeout_ns;
    std::memcpy(d->prefix, prefix, std::strlen(prefix) + 1);
    done(CMPL, 0, 0);
    return d->ud;
}

int plat_gpib_adapter_close_dev(int ud) {
    Device *d = find(ud);
    if (d == nullptr)
        return failed(EDVR);
    close_device(*d);
    return done(CMPL, 0, 0);
}

void plat_gpib_adapter_close_instr_devs(const char *prefix) {
    if (prefix == nullptr)
        return;
    for (Device &d : devices)
        if (d.ud != 0 && std::strcmp(d.prefix, prefix) == 0)
            close_device(d);
}

int plat_gpib_adapter_ibpad(int ud, int pad) {
    Device *d = find(ud);
    if (d == nullptr)
        return failed(EDVR);
    if (pad < 0 || pad > 30)
        return failed(EARG);
    d->pad = pad;
    return done(CMPL, 0, 0);
}

// Reads end at the adapter's EOI and at our line feed whatever the mode.
int plat_gpib_adapter_ibeos(int ud, int) {
    return find(ud) != nullptr ? done(CMPL, 0, 0) : failed(EDVR);
}

// Readdressing is ours: ++addr goes out whenever the address changes.
int plat_gpib_adapter_ibconfig(int ud, int, int) {
    return find(ud) != nullptr ? done(CMPL, 0, 0) : failed(EDVR);
}

int plat_gpib_adapter_ibwrt(int ud, const char *bytes, long count) {
    Device *d = find(ud);
    if (d == nullptr)
        return failed(EDVR);
    if (count < 0 || (bytes == nullptr && count > 0))
        return failed(EARG);
    const long long deadline = plat_monotonic_ns() + d->timeout_ns;
    if (const int error = prepare(*d, deadline))
        return failed(error);
    if (count == 0)
        return done(CMPL, 0, 0);
    Adapter &a = adapters[d->adapter];
    // Each data byte the adapter would take for itself goes behind an ESC.
    char out[512];
    int n = 0;
    for (long i = 0; i <= count; ++i) {
        if (n > static_cast<int>(sizeof out) - 2) {
            if (!send(a, out, n, deadline))
                return failed(EDVR);
            n = 0;
        }
        if (i == count) {
            out[n++] = '\n';
            break;
        }
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r' || c == '\n' || c == ESC || c == '+')
            out[n++] = static_cast<char>(ESC);
        out[n++] = static_cast<char>(c);
    }
    if (!send(a, out, n, deadline))
        return failed(EDVR);
    return done(CMPL, 0, count);
}

int plat_gpib_adapter_ibrd(int ud, char *buffer, long count) {
    Device *d = find(ud);
    if (d == nullptr)
        return failed(EDVR);
    if (buffer == nullptr || count < 0)
        return failed(EARG);
    if (count == 0)
        return done(CMPL, 0, 0);
    if (const int error = prepare(*d, plat_monotonic_ns() + d->timeout_ns))
        return failed(error);
    const long long start = plat_monotonic_ns();
    const long long end = start + d->timeout_ns;
    Adapter &a = adapters[d->adapter];
    const int port = port_of(a);
    long n = 0;
    bool line_end = false;
    // An adapter reads at most 3 s: a longer time-out asks again until it has passed.
    for (long long now = start; n < count && now < end; now = plat_monotonic_ns()) {
        const int tmo = read_tmo_ms(end - now);
        if (tmo != a.read_tmo_ms) {
            if (!command_number(a, "++read_tmo_ms", tmo, end))
                return failed(EDVR);
            a.read_tmo_ms = tmo;
        }
        if (!command(a, "++read eoi", end))
            return failed(EDVR);
        const long long round_end = plat_monotonic_ns() + tmo * MS + MARGIN_NS;
        const long before = n;
        while (n < count && !line_end) {
            const int b = plat_serial_read_byte(port, round_end);
            if (b == RK7153_SERIAL_TIMEOUT)
                break;
            if (b < 0) {
                lose_port(a);
                return failed(EDVR);
            }
            buffer[n++] = static_cast<char>(b);
            line_end = b == '\n';
        }
        if (n > before)
            break; // the adapter's read ended: what came is the answer
    }
    // Without its line feed the rest may still come: not for the next read.
    a.unsure = !line_end;
    if (n == 0)
        return done(PLAT_GPIB_ERR | TIMO, EABO, 0);
    return done(CMPL | (line_end ? END : 0), 0, n);
}

int plat_gpib_adapter_iberr(void) {
    return last_iberr;
}

long plat_gpib_adapter_ibcntl(void) {
    return last_ibcntl;
}

void plat_gpib_adapter_reset_for_tests(void) {
    for (Adapter &a : adapters)
        if (a.open)
            plat_serial_close(port_of(a));
    for (Adapter &a : adapters)
        a = {};
    for (Device &d : devices)
        d = {};
}
