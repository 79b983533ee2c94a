// Simulated NI-488.2 library: the nine calls the driver makes, one simulated
// calibrator per primary address, plus the controls of gpibsim_control.h.
// Portable C++ only: the same file builds the 32-bit Windows DLL.
#include "gpibsim_control.h"
#include "instrument.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#if defined(_WIN32) && !defined(_WIN64)
#define GPIBSIM_CALL __stdcall
#else
#define GPIBSIM_CALL
#endif

#if defined(_WIN32)
#define GPIBSIM_EXPORT __declspec(dllexport)
#else
#define GPIBSIM_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
GPIBSIM_EXPORT int GPIBSIM_CALL ibdev(int board, int pad, int sad, int tmo, int eot, int eos);
GPIBSIM_EXPORT int GPIBSIM_CALL ibonl(int ud, int v);
GPIBSIM_EXPORT int GPIBSIM_CALL ibpad(int ud, int pad);
GPIBSIM_EXPORT int GPIBSIM_CALL ibeos(int ud, int v);
GPIBSIM_EXPORT int GPIBSIM_CALL ibconfig(int ud, int option, int value);
GPIBSIM_EXPORT int GPIBSIM_CALL ibwrt(int ud, const void *buf, long count);
GPIBSIM_EXPORT int GPIBSIM_CALL ibrd(int ud, void *buf, long count);
GPIBSIM_EXPORT int GPIBSIM_CALL ThreadIberr(void);
GPIBSIM_EXPORT long GPIBSIM_CALL ThreadIbcntl(void);
}

namespace {

constexpr int ERR = 0x8000;
constexpr int TIMO = 0x4000;
constexpr int END = 0x2000;
constexpr int CMPL = 0x100;
constexpr int ECIC = 1;
constexpr int EABO = 6;
constexpr int IBC_EOT = 4;
constexpr int default_model = 1;

struct Device {
    int pad = 0;
    bool eoi = true; // EOI with the last byte of a write ends the message
    bool online = true;
    std::string partial; // bytes written after the last line feed
};

struct Failure {
    int skip = 0;
    int count = 0; // -1: forever
};

struct Fault {
    int kind = GPIBSIM_FAULT_NONE;
    int count = 0; // -1: until reset
};

struct Sim {
    std::mutex lock;
    int next_ud = 1;
    int model = default_model;
    bool scripted = false;
    bool stale_iberr = false;
    std::map<int, Device> devices;
    std::map<int, std::unique_ptr<Instrument>> instruments;
    std::map<int, Fault> faults;
    std::map<std::string, Failure> failures;
    std::deque<std::string> queued;
    std::vector<std::string> calls;
    std::vector<std::string> writes;
};

Sim &sim() {
    static Sim s;
    return s;
}

thread_local int last_iberr = 0;
thread_local long last_ibcntl = 0;

// Called with the lock held.
int done(int status, int err, long cntl) {
    // Real libraries leave iberr from the last error after a success.
    if (err != 0 || !sim().stale_iberr)
        last_iberr = err;
    last_ibcntl = cntl;
    return status;
}

std::string literal(const char *bytes, long count) {
    std::string out = "\"";
    for (long i = 0; i < count; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f)
            out += static_cast<char>(c);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out + "\"";
}

void record(Sim &s, const char *name, const std::string &args) {
    s.calls.push_back(std::string(name) + "(" + args + ")");
}

std::string ints(std::initializer_list<long> values) {
    std::string out;
    for (long v : values) {
        if (!out.empty())
            out += ',';
        out += std::to_string(v);
    }
    return out;
}

// Consumes one call of `name` from the failure plan: true when it must fail.
bool must_fail(Sim &s, const char *name) {
    auto it = s.failures.find(name);
    if (it == s.failures.end())
        return false;
    Failure &f = it->second;
    if (f.skip > 0) {
        --f.skip;
        return false;
    }
    if (f.count == 0)
        return false;
    if (f.count > 0)
        --f.count;
    return true;
}

Device *device(Sim &s, int ud) {
    auto it = s.devices.find(ud);
    if (it == s.devices.end() || !it->second.online)
        return nullptr;
    return &it->second;
}

Instrument &instrument(Sim &s, int pad) {
    auto &slot = s.instruments[pad];
    if (!slot)
        slot = std::make_unique<Instrument>(s.model);
    return *slot;
}

// The bytes the instrument at `pad` puts on the bus for one read, after its
// fault plan; false when it stays silent.
bool bus_answer(Sim &s, int pad, std::string &bytes) {
    std::string text;
    if (!instrument(s, pad).take_answer(text))
        return false;
    bytes = text + "\r\n";
    auto it = s.faults.find(pad);
    if (it == s.faults.end() || it->second.count == 0)
        return true;
    Fault &f = it->second;
    if (f.count > 0)
        --f.count;
    switch (f.kind) {
    case GPIBSIM_FAULT_SILENCE:
        return false;
    case GPIBSIM_FAULT_GARBAGE:
        // No digit, sign or unit letter, so nothing in it parses.
        bytes = std::string(text.size(), '#') + "\r\n";
        break;
    case GPIBSIM_FAULT_LONG:
        bytes = text + std::string(text.size() < 148 ? 148 - text.size() : 0, '0') + "\r\n";
        bytes.resize(150);
        break;
    case GPIBSIM_FAULT_SHORT:
        bytes = text.empty() ? std::string("0") : text.substr(0, 1);
        break;
    default:
        break;
    }
    return true;
}

} // namespace

extern "C" {

int GPIBSIM_CALL ibdev(int board, int pad, int sad, int tmo, int eot, int eos) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    record(s, "ibdev", ints({board, pad, sad, tmo, eot, eos}));
    if (must_fail(s, "ibdev") || board != 0 || pad < 0 || pad > 30)
        return done(-1, ECIC, 0);
    int ud = s.next_ud++;
    s.devices[ud].pad = pad;
    s.devices[ud].eoi = eot != 0;
    return done(ud, 0, 0);
}

int GPIBSIM_CALL ibonl(int ud, int v) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    record(s, "ibonl", ints({ud, v}));
    Device *d = device(s, ud);
    if (must_fail(s, "ibonl") || !d)
        return done(ERR, ECIC, 0);
    if (v == 0)
        d->online = false;
    return done(CMPL, 0, 0);
}

int GPIBSIM_CALL ibpad(int ud, int pad) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    record(s, "ibpad", ints({ud, pad}));
    Device *d = device(s, ud);
    if (must_fail(s, "ibpad") || !d || pad < 0 || pad > 30)
        return done(ERR, ECIC, 0);
    d->pad = pad;
    return done(CMPL, 0, 0);
}

int GPIBSIM_CALL ibeos(int ud, int v) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    record(s, "ibeos", ints({ud, v}));
    if (must_fail(s, "ibeos") || !device(s, ud))
        return done(ERR, ECIC, 0);
    return done(CMPL, 0, 0);
}

int GPIBSIM_CALL ibconfig(int ud, int option, int value) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    record(s, "ibconfig", ints({ud, option, value}));
    Device *d = device(s, ud);
    if (must_fail(s, "ibconfig") || !d)
        return done(ERR, ECIC, 0);
    if (option == IBC_EOT)
        d->eoi = value != 0;
    return done(CMPL, 0, 0);
}

int GPIBSIM_CALL ibwrt(int ud, const void *buf, long count) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    const char *bytes = static_cast<const char *>(buf);
    if (!bytes || count < 0)
        count = 0;
    record(s, "ibwrt",
           std::to_string(ud) + "," + literal(bytes, count) + "," + std::to_string(count));
    Device *d = device(s, ud);
    if (must_fail(s, "ibwrt") || !d)
        return done(ERR, EABO, 0);
    s.writes.emplace_back(bytes, static_cast<size_t>(count));
    if (!s.scripted) {
        d->partial.append(bytes, static_cast<size_t>(count));
        size_t lf;
        while ((lf = d->partial.find('\n')) != std::string::npos) {
            std::string line = d->partial.substr(0, lf);
            d->partial.erase(0, lf + 1);
            instrument(s, d->pad).handle_line(line);
        }
        if (d->eoi && !d->partial.empty()) {
            instrument(s, d->pad).handle_line(d->partial);
            d->partial.clear();
        }
    }
    return done(CMPL, 0, count);
}

int GPIBSIM_CALL ibrd(int ud, void *buf, long count) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    record(s, "ibrd", ints({ud, count}));
    Device *d = device(s, ud);
    if (must_fail(s, "ibrd") || !d || !buf || count < 0)
        return done(ERR, EABO, 0);
    std::string bytes;
    if (s.scripted) {
        if (s.queued.empty())
            return done(ERR | TIMO, EABO, 0);
        bytes = std::move(s.queued.front());
        s.queued.pop_front();
    } else if (!bus_answer(s, d->pad, bytes)) {
        return done(ERR | TIMO, EABO, 0);
    }
    // The rest of an answer longer than the read is dropped.
    long n = static_cast<long>(bytes.size()) < count ? static_cast<long>(bytes.size()) : count;
    std::memcpy(buf, bytes.data(), static_cast<size_t>(n));
    return done(CMPL | (n == static_cast<long>(bytes.size()) ? END : 0), 0, n);
}

int GPIBSIM_CALL ThreadIberr(void) {
    return last_iberr;
}
long GPIBSIM_CALL ThreadIbcntl(void) {
    return last_ibcntl;
}

GPIBSIM_EXPORT void gpibsim_reset(void) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    s.next_ud = 1;
    s.model = default_model;
    s.scripted = false;
    s.stale_iberr = false;
    s.devices.clear();
    s.instruments.clear();
    s.faults.clear();
    s.failures.clear();
    s.queued.clear();
    s.calls.clear();
    s.writes.clear();
}

GPIBSIM_EXPORT void gpibsim_set_stale_iberr(int on) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    s.stale_iberr = on != 0;
}

GPIBSIM_EXPORT void gpibsim_set_model(int variant) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    s.model = variant;
}

GPIBSIM_EXPORT void gpibsim_set_scripted(int on) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    s.scripted = on != 0;
}

GPIBSIM_EXPORT void gpibsim_queue_answer(const char *bytes, int len) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    s.queued.emplace_back(bytes && len > 0 ? std::string(bytes, static_cast<size_t>(len))
                                           : std::string());
}

GPIBSIM_EXPORT void gpibsim_fail(const char *call, int count) {
    gpibsim_fail_after(call, 0, count);
}

GPIBSIM_EXPORT void gpibsim_fail_after(const char *call, int skip, int count) {
    if (!call)
        return;
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    s.failures[call] = Failure{skip > 0 ? skip : 0, count < 0 ? -1 : count};
}

GPIBSIM_EXPORT void gpibsim_set_fault(int address, int fault, int count) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    s.faults[address] = Fault{fault, count < 0 ? -1 : count};
}

GPIBSIM_EXPORT int gpibsim_call_count(void) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    return static_cast<int>(s.calls.size());
}

GPIBSIM_EXPORT const char *gpibsim_call(int index) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    if (index < 0 || index >= static_cast<int>(s.calls.size()))
        return nullptr;
    return s.calls[static_cast<size_t>(index)].c_str();
}

GPIBSIM_EXPORT void gpibsim_clear_calls(void) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    s.calls.clear();
    s.writes.clear();
}

GPIBSIM_EXPORT int gpibsim_written(int index, char *buffer, int size) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    if (index < 0 || index >= static_cast<int>(s.writes.size()))
        return -1;
    const std::string &w = s.writes[static_cast<size_t>(index)];
    if (buffer && size > 0)
        std::memcpy(buffer, w.data(),
                    w.size() < static_cast<size_t>(size) ? w.size() : static_cast<size_t>(size));
    return static_cast<int>(w.size());
}

GPIBSIM_EXPORT int gpibsim_write_count(void) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    return static_cast<int>(s.writes.size());
}

GPIBSIM_EXPORT int gpibsim_error_count(int address) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.instruments.find(address);
    return it == s.instruments.end() ? 0 : it->second->error_count();
}

} // extern "C"
