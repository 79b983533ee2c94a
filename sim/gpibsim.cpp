// Simulated NI-488.2 library: the nine calls the driver makes, one simulated
// calibrator per primary address (its controls: gpibsim_controls.cpp).
// Portable C++ only: the same files build the 32-bit Windows DLL.
#include "gpibsim_state.h"
#include "trace.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
// Lets a program talk to simulated calibrators through the GPIB calls it already uses. The calls
// that act on a device build a Call, which locks the shared Sim until they return and records
// them; its done method sets the error and count of the calling thread and writes the trace. ibdev
// turns an address into a descriptor, ibwrt gathers bytes into lines for the instrument at that
// address, and ibrd fetches its answer, altered by a planned fault if there is one. Planned
// failures end a call before it takes effect. In scripted mode writes are only recorded, and reads
// come from a queue.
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

using namespace gpibsim_detail;

namespace {

// Bits of the returned status word, combined with OR: a read that delivers the whole answer
// returns CMPL | END, which is 0x2100.
constexpr int ERR = 0x8000;
constexpr int TIMO = 0x4000;
constexpr int END = 0x2000;
constexpr int CMPL = 0x100;
// ECIC is reported when a call that sets up a device is refused, EABO when a read or write fails
// or times out.
constexpr int ECIC = 1;
constexpr int EABO = 6;
constexpr int IBC_EOT = 4;

// Kept per thread, so one thread's call does not overwrite the result another thread is about to
// query.
thread_local int last_iberr = 0;
thread_local long last_ibcntl = 0;

// Writes bytes as a quoted literal with escapes, so line ends and control bytes stay visible in
// the record. The conversion to unsigned char matters where char is signed: byte 0xFF would
// otherwise become -1 and print as eight digits instead of \xFF.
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
    out += '"';
    return out;
}

std::string ints(std::initializer_list<long> values, const char *sep = ",") {
    std::string out;
    for (long v : values) {
        if (!out.empty())
            out += sep;
        out += std::to_string(v);
    }
    return out;
}

// Makes room before adding, so that a long run holds the newest record_limit entries and drops the
// oldest.
template <typename T> void keep(std::deque<T> &record, T entry) {
    if (record.size() >= record_limit)
        record.pop_front();
    record.push_back(std::move(entry));
}

std::string status_text(int status) {
    // The order of the table is the order in the text: 0xC000 gives "ERR TIMO".
    static const struct {
        int bit;
        const char *name;
    } bits[] = {{ERR, "ERR"}, {TIMO, "TIMO"}, {END, "END"}, {CMPL, "CMPL"}};
    std::string out;
    for (const auto &b : bits)
        if (status & b.bit)
            out += std::string(out.empty() ? "" : " ") + b.name;
    return out;
}

std::string link_name(int pad) {
    return "GPIB " + std::to_string(pad);
}

// One call from entry to return: holds the lock, records the call, and
// writes its trace as one block, the call line first, then what went over
// the bus during it.
class Call {
  public:
    // Takes the arguments in two spellings, one without blanks for the record and one for the
    // trace. The member s must stay declared before guard_, because members are initialised in
    // that order and the lock is reached through s. The lock is held until the Call goes out of
    // scope.
    Call(const char *name, const std::string &record, const std::string &traced)
        : s(sim()), guard_(s.lock), line_(std::string(name) + "(" + traced + ")") {
        keep(s.calls, std::string(name) + "(" + record + ")");
    }
    Call(const char *name, std::initializer_list<long> args)
        : Call(name, ints(args), ints(args, ", ")) {}

    void wire(int pad, bool sent, const std::string &bytes) {
        // Bus lines are collected here and written by done, so they follow the call line they
        // belong to.
        if (s.trace)
            lines_.push_back(simtrace::wire(link_name(pad).c_str(), sent, bytes));
    }
    void event(int pad, const std::string &text) {
        if (s.trace)
            lines_.push_back(simtrace::event(link_name(pad).c_str(), text));
    }
    // Sets iberr and ibcntl of the calling thread and returns the status.
    int done(int status, int err, long cntl, bool descriptor = false) {
        // Real libraries leave iberr from the last error after a success.
        if (err != 0 || !s.stale_iberr)
            last_iberr = err;
        last_ibcntl = cntl;
        if (s.trace) {
            char word[16];
            std::snprintf(word, sizeof word, "0x%04X", static_cast<unsigned>(status));
            // ibdev returns a descriptor instead of a status word, so its result is printed as a
            // plain number.
            std::string block =
                simtrace::prefix() + line_ + " -> " +
                (descriptor ? std::to_string(status)
                            : std::string(word) + " (" + status_text(status) + ")") +
                " [iberr " + std::to_string(last_iberr) + ", ibcntl " +
                std::to_string(last_ibcntl) + "]\n";
            for (const std::string &l : lines_)
                block += simtrace::prefix() + l + "\n";
            // The block goes out in a single write while the lock is held, so calls from different
            // threads do not mix. Flushing keeps the trace complete up to the last finished call.
            std::fwrite(block.data(), 1, block.size(), s.trace);
            std::fflush(s.trace);
        }
        return status;
    }

    Sim &s;

  private:
    std::lock_guard<std::mutex> guard_;
    std::string line_;
    std::vector<std::string> lines_;
};

// Consumes one call of `name` from the failure plan: true when it must fail.
bool must_fail(Call &c, const char *name, int pad) {
    // The plan first lets skip calls pass, then fails count calls; a negative count never runs
    // out. With skip 2 and count 1 the third call fails and the fourth passes again.
    auto it = c.s.failures.find(name);
    if (it == c.s.failures.end())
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
    c.event(pad, std::string(name) + " fails as planned");
    return true;
}

// Returns null for a descriptor that was never given out or has been freed, which the callers turn
// into an error.
Device *device(Sim &s, int ud) {
    auto it = s.devices.find(ud);
    return it == s.devices.end() ? nullptr : &it->second;
}

int pad_of(Sim &s, int ud) {
    Device *d = device(s, ud);
    // An unknown descriptor gives 0, which is used only to label the trace line of a planned
    // failure.
    return d ? d->pad : 0;
}

Instrument &instrument(Sim &s, int pad) {
    // The instrument is created when its address is first used, with the model set at that time.
    // Descriptors opened on the same address share it, including its settings and pending answers.
    auto &slot = s.instruments[pad];
    if (!slot)
        slot = std::make_unique<Instrument>(s.model);
    return *slot;
}

const char *fault_name(int kind) {
    switch (kind) {
    case GPIBSIM_FAULT_SILENCE:
        return "silence";
    case GPIBSIM_FAULT_GARBAGE:
        return "garbage";
    case GPIBSIM_FAULT_LONG:
        return "long";
    case GPIBSIM_FAULT_SHORT:
        return "short";
    default:
        return "none";
    }
}

// The bytes the instrument at `pad` puts on the bus for one read, after its
// fault plan; false when it stays silent.
bool bus_answer(Call &c, int pad, std::string &bytes) {
    Sim &s = c.s;
    std::string text;
    // The answer is taken before the fault plan is looked at. A silent instrument therefore uses
    // up no fault, and an answer lost to a fault is not offered again by the next read.
    if (!instrument(s, pad).take_answer(text))
        return false;
    bytes = text + "\r\n";
    auto it = s.faults.find(pad);
    if (it == s.faults.end() || it->second.count == 0)
        return true;
    Fault &f = it->second;
    // A negative count is left as it is, so such a fault goes on for every answer.
    if (f.count > 0)
        --f.count;
    switch (f.kind) {
    case GPIBSIM_FAULT_SILENCE:
        bytes.clear();
        break;
    case GPIBSIM_FAULT_GARBAGE:
        // No digit, sign or unit letter, so nothing in it parses.
        bytes = std::string(text.size(), '#') + "\r\n";
        break;
    case GPIBSIM_FAULT_LONG:
        // Pads with zeros to 148 characters, and the line end makes 150: an answer of 10
        // characters gets 138 zeros. A text already longer than that is cut to 150 by the resize
        // and loses its line end.
        bytes = text + std::string(text.size() < 148 ? 148 - text.size() : 0, '0') + "\r\n";
        bytes.resize(150);
        break;
    case GPIBSIM_FAULT_SHORT:
        // One byte without a line end; an empty answer is replaced by "0" so that there is
        // something to send.
        bytes = text.empty() ? std::string("0") : text.substr(0, 1);
        break;
    default:
        return true;
    }
    c.event(pad, std::string("fault ") + fault_name(f.kind) + ": sent " +
                     std::to_string(bytes.size()) + " bytes for \"" + simtrace::escape(text, true) +
                     "\"");
    // For silence the result is false, which ibrd reports as a timeout.
    return f.kind != GPIBSIM_FAULT_SILENCE;
}

} // namespace

extern "C" {

int GPIBSIM_CALL ibdev(int board, int pad, int sad, int tmo, int eot, int eos) {
    Call c("ibdev", {board, pad, sad, tmo, eot, eos});
    Sim &s = c.s;
    // must_fail stands first so that the call counts against the failure plan even when its
    // arguments are refused anyway. The other calls keep the same order.
    if (must_fail(c, "ibdev", pad) || board != 0 || pad < 0 || pad > 30)
        return c.done(-1, ECIC, 0, true);
    // Descriptors count up; past the largest int they start again at the
    // lowest free one.
    while (s.devices.count(s.next_ud))
        s.next_ud = s.next_ud == INT_MAX ? 1 : s.next_ud + 1;
    int ud = s.next_ud;
    // Counting on from the number just used means that a descriptor freed by ibonl is not given
    // out again until the count wraps, so a stale one is reported as an error meanwhile.
    s.next_ud = ud == INT_MAX ? 1 : ud + 1;
    s.devices[ud].pad = pad;
    s.devices[ud].eoi = eot != 0;
    return c.done(ud, 0, 0, true);
}

// Taking a device off line frees it.
int GPIBSIM_CALL ibonl(int ud, int v) {
    Call c("ibonl", {ud, v});
    Sim &s = c.s;
    if (must_fail(c, "ibonl", pad_of(s, ud)) || !device(s, ud))
        return c.done(ERR, ECIC, 0);
    // Other values of v succeed and leave the device open. Erasing also discards a line that was
    // only partly written.
    if (v == 0)
        s.devices.erase(ud);
    return c.done(CMPL, 0, 0);
}

int GPIBSIM_CALL ibpad(int ud, int pad) {
    Call c("ibpad", {ud, pad});
    Sim &s = c.s;
    Device *d = device(s, ud);
    if (must_fail(c, "ibpad", pad_of(s, ud)) || !d || pad < 0 || pad > 30)
        return c.done(ERR, ECIC, 0);
    // The unfinished line belongs to the device, so it moves along and will go to the instrument
    // at the new address.
    d->pad = pad;
    return c.done(CMPL, 0, 0);
}

int GPIBSIM_CALL ibeos(int ud, int v) {
    Call c("ibeos", {ud, v});
    Sim &s = c.s;
    if (must_fail(c, "ibeos", pad_of(s, ud)) || !device(s, ud))
        return c.done(ERR, ECIC, 0);
    // The value is recorded with the call but has no further effect: ibwrt splits at line feeds
    // whatever it is.
    return c.done(CMPL, 0, 0);
}

int GPIBSIM_CALL ibconfig(int ud, int option, int value) {
    Call c("ibconfig", {ud, option, value});
    Sim &s = c.s;
    Device *d = device(s, ud);
    if (must_fail(c, "ibconfig", pad_of(s, ud)) || !d)
        return c.done(ERR, ECIC, 0);
    // Other options are accepted and reported as complete without changing anything.
    if (option == IBC_EOT)
        d->eoi = value != 0;
    return c.done(CMPL, 0, 0);
}

int GPIBSIM_CALL ibwrt(int ud, const void *buf, long count) {
    const char *bytes = static_cast<const char *>(buf);
    // A null buffer or a negative count becomes an empty write. This has to come before the
    // conversion to size_t, which would turn a negative count into a huge one.
    if (!bytes || count < 0)
        count = 0;
    const size_t kept = std::min(static_cast<size_t>(count), bytes_limit);
    const std::string data(bytes ? bytes : "", kept);
    Call c("ibwrt",
           std::to_string(ud) + "," + literal(data.data(), static_cast<long>(kept)) + "," +
               std::to_string(count),
           std::to_string(ud) + ", \"" + simtrace::escape(data, true) + "\", " +
               std::to_string(count));
    Sim &s = c.s;
    Device *d = device(s, ud);
    if (must_fail(c, "ibwrt", pad_of(s, ud)) || !d)
        return c.done(ERR, EABO, 0);
    keep(s.writes, data);
    c.wire(d->pad, false, data);
    if (!s.scripted) {
        // A line longer than any command is cut, so a writer that never sends
        // a line feed cannot grow it without bound.
        size_t room = bytes_limit - std::min(bytes_limit, d->partial.size());
        if (count > 0)
            d->partial.append(bytes, std::min(static_cast<size_t>(count), room));
        size_t lf;
        // One write may carry several commands, and one command may be spread over several writes.
        // After "A\nB" the instrument gets A at once, while B stays in partial.
        while ((lf = d->partial.find('\n')) != std::string::npos) {
            std::string line = d->partial.substr(0, lf);
            d->partial.erase(0, lf + 1);
            instrument(s, d->pad).handle_line(line);
        }
        // With eoi set, the end of the write also ends the line, so the remaining B is handled
        // now. Without it, B waits for a line feed in a later write.
        if (d->eoi && !d->partial.empty()) {
            instrument(s, d->pad).handle_line(d->partial);
            d->partial.clear();
        }
    }
    // The full count is reported as sent, even if part of it was dropped from an overlong line.
    return c.done(CMPL, 0, count);
}

int GPIBSIM_CALL ibrd(int ud, void *buf, long count) {
    Call c("ibrd", {ud, count});
    Sim &s = c.s;
    Device *d = device(s, ud);
    if (must_fail(c, "ibrd", pad_of(s, ud)) || !d || !buf || count < 0)
        return c.done(ERR, EABO, 0);
    std::string bytes;
    if (s.scripted) {
        // An empty script queue looks like an instrument that does not answer, with the same
        // status and error code as below.
        if (s.queued.empty())
            return c.done(ERR | TIMO, EABO, 0);
        bytes = std::move(s.queued.front());
        s.queued.pop_front();
    } else if (!bus_answer(c, d->pad, bytes)) {
        return c.done(ERR | TIMO, EABO, 0);
    }
    // The rest of an answer longer than the read is dropped.
    long n = static_cast<long>(bytes.size()) < count ? static_cast<long>(bytes.size()) : count;
    std::memcpy(buf, bytes.data(), static_cast<size_t>(n));
    c.wire(d->pad, true, bytes.substr(0, static_cast<size_t>(n)));
    // END is reported only when the whole answer fitted. For 12 bytes, a read of 12 returns END,
    // while a read of 5 returns CMPL alone with a count of 5.
    return c.done(CMPL | (n == static_cast<long>(bytes.size()) ? END : 0), 0, n);
}

// Reads the calling thread's own value without building a Call, so the query takes no lock, is not
// recorded and leaves the result of the previous call intact.
int GPIBSIM_CALL ThreadIberr(void) {
    return last_iberr;
}
long GPIBSIM_CALL ThreadIbcntl(void) {
    return last_ibcntl;
}

} // extern "C"
