/*
 * Runs the host's byte stream through a line buffer and turns each finished line into a settings
 * change or into traffic with a simulated instrument. take collects the bytes, line_done sorts the
 * line, command and apply carry out "++" lines, and data passes the others on; both ways can end
 * in read_bus, which fetches the answer and applies a queued fault. Nothing here waits: delays go
 * back to the caller as nanoseconds in a Step. The settings in now_, the half lines in partial_
 * and the fault queue outlive a single host line.
 */
#include "prologix.h"

#include <algorithm>
#include <cstdlib>

#include "trace.h"

namespace {

constexpr unsigned char ESC = 27;
// Nanoseconds in a millisecond, 64 bits wide so that the longest read time-out, 3000 ms or
// 3000000000 ns, does not overflow an int.
constexpr std::int64_t MS = 1000000;
constexpr std::int64_t LATE_NS = 1000 * MS; // after the read time-out
constexpr std::size_t MAX_LINE = 4096;      // a host line longer is cut
const char VERSION[] = "rk7153-sim GPIB adapter version 1.0";

const struct {
    const char *name;
    PrologixFault fault;
} fault_names[] = {{"silence", PrologixFault::silence},
                   {"garbage", PrologixFault::garbage},
                   {"long", PrologixFault::long_answer},
                   {"short", PrologixFault::short_answer},
                   {"late", PrologixFault::late}};

const char *fault_name(PrologixFault fault) {
    for (const auto &n : fault_names)
        if (n.fault == fault)
            return n.name;
    return "none";
}

std::string bus_name(int address) {
    return "GPIB " + std::to_string(address);
}

// A whole number from lo to hi, and nothing else; false otherwise.
bool whole(const std::string &text, int lo, int hi, int &out) {
    // Nine digits make at most 999999999, which fits an int, so atoi cannot overflow. A sign or a
    // blank is refused, and out keeps its old value on failure, which setting relies on.
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int v = std::atoi(text.c_str());
    if (v < lo || v > hi)
        return false;
    out = v;
    return true;
}

} // namespace

bool parse_prologix_fault(const std::string &name, PrologixFault &fault) {
    for (const auto &n : fault_names)
        if (name == n.name) {
            fault = n.fault;
            return true;
        }
    return false;
}

PrologixAdapter::PrologixAdapter(int model_variant, const std::vector<int> &addresses) {
    for (int a : addresses)
        if (!bus_.count(a))
            bus_[a] = std::make_unique<Instrument>(model_variant);
}

PrologixAdapter::Step PrologixAdapter::take(unsigned char byte) {
    // An escaped byte skips the tests below, so CR, LF, ESC or '+' after an ESC lands in the line
    // as data.
    if (escaped_) {
        escaped_ = false;
    } else if (byte == ESC) {
        escaped_ = true;
        raw_ += static_cast<char>(byte);
        return {};
    } else if (byte == '\r' || byte == '\n') {
        return line_done();
    } else if (byte == '+' && plus_ == static_cast<int>(line_.size())) {
        // Counts only while the line so far is nothing but unescaped '+'. After ESC '+' the line
        // is one byte long with plus_ at 0, so a second '+' does not count and the line goes out
        // as data.
        ++plus_;
    }
    raw_ += static_cast<char>(byte);
    // Bytes past the limit are left out, but the line still runs to its CR or LF, so the excess
    // does not start a line of its own.
    if (line_.size() < MAX_LINE)
        line_ += static_cast<char>(byte);
    return {};
}

void PrologixAdapter::drop_input() {
    line_.clear();
    raw_.clear();
    escaped_ = false;
    plus_ = 0;
}

PrologixAdapter::Step PrologixAdapter::line_done() {
    // Copied first, because drop_input empties the buffers and the '+' count for the next line.
    const std::string line = line_, raw = raw_;
    const bool is_command = plus_ >= 2;
    drop_input();
    // The LF of a CR LF pair arrives here as an empty line and does nothing.
    if (line.empty())
        return {};
    trace(simtrace::wire("adapter", false, raw));
    if (!is_command)
        return data(line);
    // "++addr  5 " gives the name "addr" and the argument "5". Blanks alone after the name leave
    // arg empty, which asks for the value.
    std::string rest = line.substr(2);
    const std::size_t blank = rest.find(' ');
    std::string name = rest.substr(0, blank), arg;
    if (blank != std::string::npos) {
        arg = rest.substr(blank + 1);
        arg.erase(0, arg.find_first_not_of(' '));
        arg.erase(arg.find_last_not_of(' ') + 1);
    }
    return command(name, arg);
}

// "++name" answers the value; "++name N" sets it when N is in range.
PrologixAdapter::Step PrologixAdapter::setting(const char *name, const std::string &arg, int &value,
                                               int lo, int hi) {
    if (arg.empty())
        return {std::to_string(value) + "\r\n"};
    // A refused value leaves the setting as it was; the host gets no answer, only the trace tells.
    if (!whole(arg, lo, hi, value))
        trace(simtrace::event("adapter", std::string("++") + name + " " + arg + ": refused"));
    return {};
}

// While ++savecfg is on, every change is kept for the next ++rst, as an
// adapter writes it to its configuration memory.
PrologixAdapter::Step PrologixAdapter::command(const std::string &name, const std::string &arg) {
    Step step = apply(name, arg);
    // Copying after apply means "++savecfg 1" also keeps changes made while saving was off, while
    // "++savecfg 0" is itself not kept. From the defaults, "++savecfg 0", "++addr 5" and "++rst"
    // end with address 10 and saving on again.
    if (now_.save && name != "rst")
        saved_ = now_;
    return step;
}

PrologixAdapter::Step PrologixAdapter::apply(const std::string &name, const std::string &arg) {
    Settings &s = now_;
    int flag = 0;
    // setting works on an int, so a bool passes through flag; after a query or a refused value the
    // old state is written back.
    auto flag_setting = [&](bool &target) {
        flag = target ? 1 : 0;
        Step step = setting(name.c_str(), arg, flag, 0, 1);
        target = flag != 0;
        return step;
    };
    if (name == "addr")
        return setting("addr", arg, s.address, 0, 30);
    if (name == "auto")
        return flag_setting(s.auto_read);
    if (name == "eoi")
        return flag_setting(s.eoi);
    if (name == "eos")
        return setting("eos", arg, s.eos, 0, 3);
    if (name == "eot_enable")
        return flag_setting(s.eot_enable);
    if (name == "eot_char")
        return setting("eot_char", arg, s.eot_char, 0, 255);
    if (name == "read_tmo_ms")
        return setting("read_tmo_ms", arg, s.read_tmo_ms, 1, 3000);
    if (name == "mode")
        return setting("mode", arg, s.mode, 0, 1);
    if (name == "savecfg")
        return flag_setting(s.save);
    if (name == "ver")
        return {std::string(VERSION) + "\r\n"};
    if (name == "read")
        return read_bus(s.address, arg);
    if (name == "spoll") {
        // An address in the argument holds for this poll only; the ++addr setting stays.
        int address = s.address;
        if (!arg.empty() && !whole(arg, 0, 30, address))
            return {};
        Instrument *i = instrument(address);
        if (!i) // nobody answers the poll: the adapter gives up after its time-out
            return {"", 0, s.read_tmo_ms * MS};
        return {std::to_string(i->status_byte()) + "\r\n"};
    }
    if (name == "clr") {
        if (Instrument *i = instrument(s.address)) {
            i->clear();
            // The half line goes too, or the next data would be joined to bytes sent before the
            // clear.
            partial_.erase(s.address);
            trace(simtrace::event(bus_name(s.address).c_str(), "device clear"));
        }
        return {};
    }
    if (name == "ifc") {
        trace(simtrace::event("adapter", "interface clear"));
        return {};
    }
    // Only the settings go back; the instruments, their half lines and the queued faults stay.
    if (name == "rst") {
        // Starts again from what ++savecfg kept.
        now_ = saved_;
        trace(simtrace::event("adapter", "reset"));
        return {"", 0, 100 * MS};
    }
    if (name == "srq")
        return {"0\r\n"};
    if (name == "loc" || name == "llo" || name == "trg")
        return {};
    trace(simtrace::event("adapter", "unknown command ++" + name));
    return {};
}

// Data for the addressed instrument; in auto mode a read follows at once.
PrologixAdapter::Step PrologixAdapter::data(const std::string &bytes) {
    static const char *const terminators[] = {"\r\n", "\r", "\n", ""};
    const int address = now_.address;
    // eos indexes the table directly; apply lets only 0 to 3 into it.
    const std::string sent = bytes + terminators[now_.eos];
    Instrument *i = instrument(address);
    if (!i) {
        trace(simtrace::event("adapter", "no listener at " + std::to_string(address)));
        return {};
    }
    trace(simtrace::wire(bus_name(address).c_str(), false, sent));
    // Bytes wait here, by address, until an LF or EOI ends them. With eos 1 and eoi off, "ABC" and
    // its CR stay until later data brings an LF.
    std::string &partial = partial_[address];
    partial += sent;
    std::size_t lf;
    // An escaped LF inside the data makes several lines of one: "A", LF, "B" is handled as "A" and
    // then "B".
    while ((lf = partial.find('\n')) != std::string::npos) {
        std::string line = partial.substr(0, lf);
        partial.erase(0, lf + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        i->handle_line(line);
    }
    // EOI ends what no LF has ended. With eos 0 or 2 the loop has already emptied partial, so
    // nothing is handled twice.
    if (now_.eoi && !partial.empty()) {
        i->handle_line(partial);
        partial.clear();
    }
    if (now_.auto_read)
        return read_bus(address, "eoi");
    return {};
}

// The instrument's answer, after its faults; a read nobody answers ends
// at the adapter's time-out with nothing sent. "++read" without eoi or a
// character reads until that time-out even after an answer.
PrologixAdapter::Step PrologixAdapter::read_bus(int address, const std::string &until) {
    const std::int64_t tmo = now_.read_tmo_ms * MS;
    Instrument *i = instrument(address);
    std::string text;
    if (!i || !i->take_answer(text)) {
        // As an instrument does, one with nothing to say queues -420.
        if (i)
            i->talked_without_answer();
        trace(simtrace::event("adapter", "read from " + std::to_string(address) + ": time-out"));
        return {"", 0, tmo};
    }
    std::string bytes = text + "\r\n";
    // Taken only once there is an answer, so a read that finds none uses up no fault count. Under
    // a silence fault the answer is already out of the instrument and is lost.
    const PrologixFault fault = take_fault();
    Step step;
    switch (fault) {
    case PrologixFault::silence:
        trace(simtrace::event(bus_name(address).c_str(), "fault silence: no answer"));
        return {"", 0, tmo};
    case PrologixFault::garbage:
        bytes = std::string(text.size(), '#') + "\r\n";
        break;
    case PrologixFault::long_answer:
        // Zeros fill the text to 148 characters and CR LF makes 150: a text of 10 gets 138 zeros.
        // A text over 148 is cut at 150 by the resize, which takes off some or all of its line
        // end.
        bytes = text + std::string(text.size() < 148 ? 148 - text.size() : 0, '0') + "\r\n";
        bytes.resize(150);
        break;
    case PrologixFault::short_answer:
        // One character without CR LF, so a host waiting for the line end does not see one.
        bytes = text.empty() ? std::string("0") : text.substr(0, 1);
        break;
    case PrologixFault::late:
        // With the default time-out of 500 ms the answer leaves after 1.5 s.
        step.reply_ns = tmo + LATE_NS;
        break;
    case PrologixFault::none:
        break;
    }
    if (fault != PrologixFault::none)
        trace(simtrace::event(bus_name(address).c_str(),
                              std::string("fault ") + fault_name(fault) + ": sent " +
                                  std::to_string(bytes.size()) + " bytes for \"" +
                                  simtrace::escape(text, true) + "\""));
    trace(simtrace::wire(bus_name(address).c_str(), true, bytes));
    step.reply = bytes;
    // Added after the trace, so this byte shows neither in the traced bus traffic nor in the
    // fault's byte count.
    if (now_.eot_enable)
        step.reply += static_cast<char>(now_.eot_char);
    // until is only tested for being empty: "eoi" and a character code act alike, and the adapter
    // is free once the reply is out.
    step.busy_ns = until.empty() ? tmo : step.reply_ns;
    return step;
}

Instrument *PrologixAdapter::instrument(int address) {
    // find, not [], which would add an empty entry for an unused address. bus_ keeps ownership of
    // the instrument.
    auto it = bus_.find(address);
    return it == bus_.end() ? nullptr : it->second.get();
}

PrologixFault PrologixAdapter::take_fault() {
    while (!faults_.empty() && faults_.front().count == 0)
        faults_.pop_front();
    if (faults_.empty())
        return PrologixFault::none;
    Fault &f = faults_.front();
    // Copied before pop_front destroys the entry f refers to.
    const PrologixFault kind = f.kind;
    // A count of 2 serves two reads and is then removed. A count of -1 is not counted down, so
    // that fault stays in front and those queued behind it are not reached.
    if (f.count > 0 && --f.count == 0)
        faults_.pop_front();
    return kind;
}

void PrologixAdapter::add_fault(PrologixFault fault, int count) {
    if (fault != PrologixFault::none && count != 0)
        faults_.push_back(Fault{fault, count < 0 ? -1 : count});
}

void PrologixAdapter::set_trace(std::function<void(const std::string &)> trace) {
    trace_ = std::move(trace);
}

int PrologixAdapter::error_count(int address) const {
    auto it = bus_.find(address);
    return it == bus_.end() ? 0 : it->second->error_count();
}

void PrologixAdapter::trace(const std::string &text) {
    // Calling an empty std::function throws, so without a receiver the text is dropped.
    if (trace_)
        trace_(text);
}
