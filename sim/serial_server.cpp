#include "serial_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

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

std::int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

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

std::string os_error(const char *what) {
    return std::string(what) + ": " + std::strerror(errno);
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

SerialServer::SerialServer(int model_variant) : instrument_(model_variant) {}

SerialServer::~SerialServer() {
    if (watch_ >= 0)
        close(watch_);
    if (slave_ >= 0)
        close(slave_);
    if (master_ >= 0)
        close(master_);
}

bool SerialServer::open(std::string &error) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = os_error("cannot create a pseudo-terminal");
        return false;
    }
    const char *name = ptsname(master_);
    if (!name) {
        error = os_error("cannot name the pseudo-terminal");
        return false;
    }
    slave_path_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
        error = os_error(("cannot open " + slave_path_).c_str());
        return false;
    }
    // Raw, so the line discipline passes every control byte unchanged.
    termios tio{};
    if (tcgetattr(slave_, &tio) != 0) {
        error = os_error(("cannot read the settings of " + slave_path_).c_str());
        return false;
    }
    cfmakeraw(&tio);
    if (tcsetattr(slave_, TCSANOW, &tio) != 0) {
        error = os_error(("cannot make " + slave_path_ + " raw").c_str());
        return false;
    }
    // A client's exclusive use (TIOCEXCL) outlives it here, as our own open
    // keeps the terminal: the watch tells when the last client has gone.
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ >= 0 && inotify_add_watch(watch_, name, IN_OPEN | IN_CLOSE) < 0) {
        close(watch_);
        watch_ = -1;
    }
    int flags = fcntl(master_, F_GETFL);
    if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = os_error("cannot make the pseudo-terminal non-blocking");
        return false;
    }
    return true;
}

void SerialServer::set_timing(int baud, int settle_ms) {
    std::lock_guard<std::mutex> guard(lock_);
    byte_ns_ = baud > 0 ? 10 * 1000000000LL / baud : 0;
    settle_ns_ = settle_ms > 0 ? settle_ms * 1000000LL : 0;
}

void SerialServer::serve(int timeout_ms) {
    if (master_ < 0)
        return;
    const std::int64_t end = now_ns() + std::max(timeout_ms, 0) * 1000000LL;
    for (;;) {
        std::int64_t now = now_ns(), next;
        bool blocked;
        {
            std::lock_guard<std::mutex> guard(lock_);
            clock_ = now;
            act(now);
            transmit(now);
            flush_noise();
            next = next_event();
            blocked = !tx_.empty() && tx_.front().due <= now;
        }
        if (now >= end)
            return;
        std::int64_t wait = std::min(end, next) - now;
        if (wait < 0)
            wait = 0;
        timespec ts{static_cast<time_t>(wait / 1000000000), static_cast<long>(wait % 1000000000)};
        pollfd fds[2] = {{master_, static_cast<short>(POLLIN | (blocked ? POLLOUT : 0)), 0},
                         {watch_, POLLIN, 0}};
        int r = ppoll(fds, watch_ >= 0 ? 2 : 1, &ts, nullptr);
        if (r < 0 && errno == EINTR)
            return; // a signal: let the caller look at it
        if (r <= 0)
            continue;
        if (watch_ >= 0 && (fds[1].revents & POLLIN))
            watch_clients();
        const pollfd &p = fds[0];
        if (!p.revents)
            continue;
        if (p.revents & POLLIN) {
            std::lock_guard<std::mutex> guard(lock_);
            receive(now_ns());
        } else if (!(p.revents & POLLOUT)) {
            // A hang-up is reported at once and again on every poll: wait it out.
            nanosleep(&ts, nullptr);
        }
    }
}

void SerialServer::watch_clients() {
    alignas(inotify_event) char buf[4096];
    ssize_t n;
    bool closed = false;
    while ((n = read(watch_, buf, sizeof buf)) > 0)
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto *e = reinterpret_cast<const inotify_event *>(buf + at);
            if (e->mask & IN_OPEN)
                ++clients_;
            if (e->mask & IN_CLOSE) {
                clients_ = std::max(clients_ - 1, 0);
                closed = true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    if (!closed || clients_ > 0)
        return;
    // As a real port's last close does: exclusive use ends, and what was
    // on its way to the old client is not for the next one.
    ioctl(slave_, TIOCNXCL);
    std::lock_guard<std::mutex> guard(lock_);
    tx_.clear();
    in_frame_ = false;
    frame_.clear();
    answered_ = false;
}

// Like a UART's, the receive queue overruns: a peer that sends faster than
// the paced line takes loses what does not fit.
void SerialServer::receive(std::int64_t now) {
    unsigned char buf[512];
    ssize_t n;
    size_t lost = 0;
    for (int reads = 0; reads < 64 && (n = read(master_, buf, sizeof buf)) > 0; ++reads)
        for (ssize_t i = 0; i < n; ++i) {
            if (rx_.size() >= max_queue) {
                ++lost;
                continue;
            }
            rx_free_ = std::max(now, rx_free_) + byte_ns_;
            rx_.push_back(Timed{buf[i], rx_free_});
        }
    if (lost)
        trace(simtrace::event(link_name, std::string("receive queue full: lost ") +
                                             std::to_string(lost) + " bytes"));
}

void SerialServer::act(std::int64_t now) {
    while (!rx_.empty() && rx_.front().due <= now && busy_until_ <= now) {
        Timed t = rx_.front();
        rx_.pop_front();
        handle_byte(t.byte, std::max(t.due, busy_until_));
    }
}

void SerialServer::transmit(std::int64_t now) {
    std::string due;
    for (const Timed &t : tx_) {
        if (t.due > now)
            break;
        due += static_cast<char>(t.byte);
    }
    if (due.empty())
        return;
    ssize_t n = write(master_, due.data(), due.size());
    if (n > 0) {
        tx_.erase(tx_.begin(), tx_.begin() + n);
        return;
    }
    bool waiting = n < 0 && (errno == EAGAIN || errno == EINTR);
    if (!waiting || now - tx_.front().due > blocked_ns) {
        trace(simtrace::event(link_name, std::string("line blocked: dropped ") +
                                             std::to_string(tx_.size()) + " bytes unsent"));
        tx_.clear();
    }
}

std::int64_t SerialServer::next_event() const {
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

void SerialServer::handle_byte(unsigned char b, std::int64_t at) {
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

void SerialServer::handle_frame(std::int64_t at) {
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

void SerialServer::handle_poll(std::int64_t at) {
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
void SerialServer::handle_ack(std::int64_t at) {
    if (!answered_)
        return;
    if (at - byte_ns_ < answer_end_) {
        trace(simtrace::event("sim", "ACK before the end of the answer: ignored"));
        return;
    }
    answered_ = false;
    send(byte(EOT), at);
}

SerialFault SerialServer::take_fault(bool frame_event) {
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

std::int64_t SerialServer::send(const std::string &bytes, std::int64_t not_before) {
    trace(simtrace::wire(link_name, true, bytes));
    for (char c : bytes) {
        tx_free_ = std::max({clock_, not_before, tx_free_}) + byte_ns_;
        tx_.push_back(Timed{static_cast<unsigned char>(c), tx_free_});
    }
    return tx_free_;
}

void SerialServer::trace(const std::string &text) {
    if (trace_)
        trace_(simtrace::prefix() + text);
}

void SerialServer::flush_noise() {
    if (noise_.empty())
        return;
    trace(simtrace::wire(link_name, false, noise_));
    noise_.clear();
}

void SerialServer::set_fault(SerialFault fault, int count) {
    std::lock_guard<std::mutex> guard(lock_);
    faults_.clear();
    if (fault != SerialFault::none && count != 0)
        faults_.push_back(Pending{fault, count < 0 ? -1 : count});
}

void SerialServer::add_fault(SerialFault fault, int count) {
    std::lock_guard<std::mutex> guard(lock_);
    if (fault != SerialFault::none && count != 0)
        faults_.push_back(Pending{fault, count < 0 ? -1 : count});
}

void SerialServer::set_trace(std::function<void(const std::string &)> trace) {
    std::lock_guard<std::mutex> guard(lock_);
    trace_ = std::move(trace);
}

int SerialServer::error_count() {
    std::lock_guard<std::mutex> guard(lock_);
    return instrument_.error_count();
}
