#include "serial_engine.h"

#include <algorithm>
#include <climits>

#include "trace.h"

namespace {

constexpr unsigned char STX = 0x02;
constexpr unsigned char ETX = 0x03;
constexpr unsigned char EOT = 0x04;
constexpr unsigned char ACK = 0x06;
constexpr unsigned char NAK = 0x15;
constexpr size_t max_frame = 4096;
constexpr size_t max_queue = 65536; // bytes received and not yet taken
// The peer takes an answer frame into 100 bytes (STX and 99): it
// acknowledges a longer one before the frame's end has reached it.
constexpr size_t peer_frame = 100;
// Bytes that cannot be written for this long are dropped: nobody reads the line.
constexpr std::int64_t blocked_ns = 1000000000;
constexpr std::int64_t never = INT64_MAX;
const char *const link_name = "serial";

bool is_frame_fault(SerialFault f) {
    return f == SerialFault::nak || f == SerialFault::eot || f == SerialFault::silence ||
           f == SerialFault::garbage;
}

const struct {
    const char *name;
    SerialFault fault;
} fault_names[] = {{"nak", SerialFault::nak},          {"eot", SerialFault::eot},
                   {"silence", SerialFault::silence},  {"garbage", SerialFault::garbage},
                   {"long", SerialFault::long_answer}, {"short", SerialFault::short_answer}};

std::string byte(unsigned char b) {
    return std::string(1, static_cast<char>(b));
}

} // namespace

const char *serial_fault_name(SerialFault fault) {
    for (const auto &n : fault_names)
        if (n.fault == fault)
            return n.name;
    return "none";
}

bool parse_serial_fault(const std::string &name, SerialFault &fault) {
    for (const auto &n : fault_names)
        if (name == n.name) {
            fault = n.fault;
            return true;
        }
    return false;
}

SerialEngine::SerialEngine(int model_variant) : instrument_(model_variant) {}

void SerialEngine::set_timing(int baud, int settle_ms) {
    std::lock_guard<std::mutex> guard(lock_);
    byte_ns_ = baud > 0 ? 10 * 1000000000LL / baud : 0;
    settle_ns_ = settle_ms > 0 ? settle_ms * 1000000LL : 0;
}

std::size_t SerialEngine::take_in(const unsigned char *bytes, std::size_t count, std::int64_t now) {
    std::size_t lost = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (rx_.size() >= max_queue) {
            ++lost;
            continue;
        }
        rx_free_ = std::max(now, rx_free_) + byte_ns_;
        rx_.push_back(Timed{bytes[i], rx_free_});
    }
    return lost;
}

void SerialEngine::report_lost(std::size_t lost) {
    if (lost)
        trace(simtrace::event(link_name, std::string("receive queue full: lost ") +
                                             std::to_string(lost) + " bytes"));
}

std::string SerialEngine::due_out(std::int64_t now) const {
    std::string due;
    for (const Timed &t : tx_) {
        if (t.due > now)
            break;
        due += static_cast<char>(t.byte);
    }
    return due;
}

void SerialEngine::sent_out(std::size_t count) {
    tx_.erase(tx_.begin(), tx_.begin() + static_cast<std::ptrdiff_t>(std::min(count, tx_.size())));
}

void SerialEngine::drop_unsent(std::int64_t now, bool waiting) {
    if (tx_.empty() || (waiting && now - tx_.front().due <= blocked_ns))
        return;
    trace(simtrace::event(link_name, std::string("line blocked: dropped ") +
                                         std::to_string(tx_.size()) + " bytes unsent"));
    tx_.clear();
}

void SerialEngine::reset_line() {
    flush_noise();
    rx_.clear();
    tx_.clear();
    rx_free_ = tx_free_ = busy_until_ = 0;
    in_frame_ = answered_ = false;
    frame_.clear();
    if (adapter_)
        adapter_->drop_input();
    answer_end_ = 0;
}

void SerialEngine::purge(bool from_peer, bool to_peer) {
    if (from_peer)
        rx_.clear();
    if (to_peer)
        tx_.clear();
}

void SerialEngine::act(std::int64_t now) {
    while (!rx_.empty() && rx_.front().due <= now && busy_until_ <= now) {
        Timed t = rx_.front();
        rx_.pop_front();
        const std::int64_t at = std::max(t.due, busy_until_);
        if (!adapter_) {
            handle_byte(t.byte, at);
            continue;
        }
        const PrologixAdapter::Step step = adapter_->take(t.byte);
        if (!step.reply.empty())
            send(step.reply, at + step.reply_ns);
        busy_until_ = std::max(busy_until_, at + step.busy_ns);
    }
}

std::int64_t SerialEngine::next_event() const {
    std::int64_t next = never;
    if (!rx_.empty())
        next = std::max(rx_.front().due, busy_until_);
    if (!tx_.empty()) {
        const std::int64_t due = tx_.front().due;
        // A due byte waits for POLLOUT, and at most until it is dropped.
        next = std::min(next, due <= clock_ ? due + blocked_ns : due);
    }
    return next;
}

void SerialEngine::handle_byte(unsigned char b, std::int64_t at) {
    if (in_frame_) {
        if (b == STX) {
            noise_ += frame_; // a frame broken off by a new one
            frame_ = byte(STX);
        } else if (frame_.size() < max_frame || b == ETX) {
            frame_ += static_cast<char>(b);
        }
        if (b == ETX) {
            in_frame_ = false;
            handle_frame(at);
        }
        return;
    }
    if (b != STX && b != EOT && b != ACK) {
        noise_ += static_cast<char>(b); // any other byte outside a frame is noise on the line
        return;
    }
    flush_noise();
    if (b == STX) {
        in_frame_ = true;
        answered_ = false;
        frame_ = byte(STX);
        return;
    }
    trace(simtrace::wire(link_name, false, byte(b)));
    if (b == EOT) {
        answered_ = false;
        handle_poll(at);
    } else {
        handle_ack(at);
    }
}

void SerialEngine::handle_frame(std::int64_t at) {
    trace(simtrace::wire(link_name, false, frame_));
    std::string line = frame_.substr(1, frame_.size() - 2);
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    SerialFault fault = take_fault(true);
    const std::int64_t reply_at = at + settle_ns_;
    busy_until_ = reply_at;
    const std::string name = std::string("fault ") + serial_fault_name(fault);
    switch (fault) {
    case SerialFault::nak:
    case SerialFault::eot:
        trace(simtrace::event("sim", name + ": line dropped"));
        send(byte(fault == SerialFault::nak ? NAK : EOT), reply_at);
        return;
    case SerialFault::silence:
        trace(simtrace::event("sim", name + ": line dropped, no reply"));
        return;
    case SerialFault::garbage:
        trace(simtrace::event("sim", name + ": line taken, reply 'A'"));
        instrument_.handle_line(line);
        send("A", reply_at);
        return;
    default:
        instrument_.handle_line(line);
        send(byte(ACK), reply_at);
    }
}

void SerialEngine::handle_poll(std::int64_t at) {
    std::string answer;
    if (!instrument_.take_answer(answer)) {
        send(byte(EOT), at);
        return;
    }
    std::string body = answer + "\r\n";
    SerialFault fault = take_fault(false);
    if (fault == SerialFault::long_answer) {
        body = answer + std::string(150, '0');
        body.resize(150);
    } else if (fault == SerialFault::short_answer) {
        body = answer.empty() ? std::string("0") : answer.substr(0, 1);
    }
    std::string frame = byte(STX) + body + byte(ETX);
    if (fault != SerialFault::none)
        trace(simtrace::event("sim", std::string("fault ") + serial_fault_name(fault) + ": sent " +
                                         std::to_string(frame.size()) + " bytes for \"" +
                                         simtrace::escape(answer, true) + "\""));
    answer_end_ = send(frame, at);
    answered_ = true;
    if (!byte_ns_ && frame.size() > peer_frame) {
        trace(simtrace::event("sim", "answer longer than the peer takes: EOT sent behind it"));
        send(byte(EOT), at);
        answered_ = false;
    }
}

// The ACK of an answer is answered with EOT. A peer takes at most 100 bytes
// of an answer frame (STX and 99), so it may acknowledge a longer one before
// the frame's end has reached it. On a real line that ACK comes while the
// calibrator is still sending: with a baud rate the timing shows it, and the
// ACK is ignored, so no EOT follows that the driver would take for the reply
// to its next line. At memory speed the whole frame is in the line before any
// ACK can come and timing tells nothing: the EOT goes straight behind the
// frame (handle_poll), where a peer that drops the rest of the frame drops it
// too, and one that reads on to the ETX finds it after its ACK.
void SerialEngine::handle_ack(std::int64_t at) {
    if (!answered_)
        return;
    if (at - byte_ns_ < answer_end_) {
        trace(simtrace::event("sim", "ACK before the end of the answer: ignored"));
        return;
    }
    answered_ = false;
    send(byte(EOT), at);
}

SerialFault SerialEngine::take_fault(bool frame_event) {
    while (!faults_.empty() && faults_.front().count == 0)
        faults_.pop_front();
    if (faults_.empty() || is_frame_fault(faults_.front().fault) != frame_event)
        return SerialFault::none;
    Pending &p = faults_.front();
    SerialFault fault = p.fault;
    if (p.count > 0 && --p.count == 0)
        faults_.pop_front();
    return fault;
}

std::int64_t SerialEngine::send(const std::string &bytes, std::int64_t not_before) {
    trace(simtrace::wire(link_name, true, bytes));
    for (char c : bytes) {
        tx_free_ = std::max({clock_, not_before, tx_free_}) + byte_ns_;
        tx_.push_back(Timed{static_cast<unsigned char>(c), tx_free_});
    }
    return tx_free_;
}

void SerialEngine::trace(const std::string &text) {
    if (trace_)
        trace_(simtrace::prefix() + text);
}

void SerialEngine::flush_noise() {
    if (noise_.empty())
        return;
    trace(simtrace::wire(link_name, false, noise_));
    noise_.clear();
}

void SerialEngine::set_fault(SerialFault fault, int count) {
    std::lock_guard<std::mutex> guard(lock_);
    faults_.clear();
    if (fault != SerialFault::none && count != 0)
        faults_.push_back(Pending{fault, count < 0 ? -1 : count});
}

void SerialEngine::add_fault(SerialFault fault, int count) {
    std::lock_guard<std::mutex> guard(lock_);
    if (fault != SerialFault::none && count != 0)
        faults_.push_back(Pending{fault, count < 0 ? -1 : count});
}

void SerialEngine::set_trace(std::function<void(const std::string &)> trace) {
    std::lock_guard<std::mutex> guard(lock_);
    trace_ = std::move(trace);
}

void SerialEngine::serve_adapter(std::unique_ptr<PrologixAdapter> adapter) {
    std::lock_guard<std::mutex> guard(lock_);
    adapter_ = std::move(adapter);
    adapter_->set_trace([this](const std::string &line) { trace(line); });
}

int SerialEngine::adapter_error_count(int address) {
    std::lock_guard<std::mutex> guard(lock_);
    return adapter_ ? adapter_->error_count(address) : 0;
}

int SerialEngine::error_count() {
    std::lock_guard<std::mutex> guard(lock_);
    return instrument_.error_count();
}
