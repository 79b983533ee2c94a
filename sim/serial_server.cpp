#include "serial_server.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr unsigned char STX = 0x02;
constexpr unsigned char ETX = 0x03;
constexpr unsigned char EOT = 0x04;
constexpr unsigned char ACK = 0x06;
constexpr unsigned char NAK = 0x15;
constexpr size_t max_frame = 4096;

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
    if (slave_ >= 0)
        close(slave_);
    if (master_ >= 0)
        close(master_);
}

bool SerialServer::open(std::string &error) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    const char *name = ptsname(master_);
    if (!name) {
        error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    slave_path_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
        error = std::string("cannot open ") + slave_path_ + ": " + std::strerror(errno);
        return false;
    }
    // Raw, so the line discipline passes every control byte unchanged.
    termios tio{};
    if (tcgetattr(slave_, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(slave_, TCSANOW, &tio);
    }
    int flags = fcntl(master_, F_GETFL);
    fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    return true;
}

void SerialServer::serve(int timeout_ms) {
    if (master_ < 0)
        return;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0)
        return;
    if (!(p.revents & POLLIN)) {
        // A hang-up is reported at once and again on every poll: wait it out.
        poll(nullptr, 0, timeout_ms);
        return;
    }
    unsigned char buf[512];
    ssize_t n;
    while ((n = read(master_, buf, sizeof buf)) > 0) {
        std::lock_guard<std::mutex> guard(lock_);
        for (ssize_t i = 0; i < n; ++i)
            handle_byte(buf[i]);
    }
}

void SerialServer::handle_byte(unsigned char byte) {
    if (in_frame_) {
        if (byte == ETX) {
            in_frame_ = false;
            handle_frame();
        } else if (byte == STX) {
            frame_.clear();
        } else if (frame_.size() < max_frame) {
            frame_ += static_cast<char>(byte);
        }
        return;
    }
    if (byte == STX) {
        in_frame_ = true;
        answered_ = false;
        frame_.clear();
    } else if (byte == EOT) {
        answered_ = false;
        handle_poll();
    } else if (byte == ACK && answered_) {
        answered_ = false;
        send(std::string(1, static_cast<char>(EOT)));
    }
    // Any other byte outside a frame is noise on the line.
}

void SerialServer::handle_frame() {
    std::string line = frame_;
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    SerialFault fault = take_fault(true);
    bool dropped =
        fault == SerialFault::nak || fault == SerialFault::eot || fault == SerialFault::silence;
    if (trace_)
        trace_("> " + line +
               (dropped ? std::string(" (dropped: ") + serial_fault_name(fault) + ")" : ""));
    if (fault == SerialFault::nak)
        send(std::string(1, static_cast<char>(NAK)));
    if (fault == SerialFault::eot)
        send(std::string(1, static_cast<char>(EOT)));
    if (dropped)
        return;
    instrument_.handle_line(line);
    send(std::string(1, static_cast<char>(fault == SerialFault::garbage ? 'A' : ACK)));
}

void SerialServer::handle_poll() {
    std::string answer;
    if (!instrument_.take_answer(answer)) {
        send(std::string(1, static_cast<char>(EOT)));
        return;
    }
    if (trace_)
        trace_("< " + answer);
    std::string body = answer + "\r\n";
    SerialFault fault = take_fault(false);
    if (fault == SerialFault::long_answer) {
        body = answer + std::string(150, '0');
        body.resize(150);
    } else if (fault == SerialFault::short_answer) {
        body = answer.empty() ? std::string("0") : answer.substr(0, 1);
    }
    send(static_cast<char>(STX) + body + static_cast<char>(ETX));
    answered_ = true;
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

void SerialServer::send(const std::string &bytes) {
    size_t done = 0;
    // Bounded: a peer that never drains the line loses the reply.
    for (int tries = 0; done < bytes.size() && tries < 50; ++tries) {
        ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else {
            pollfd p{master_, POLLOUT, 0};
            poll(&p, 1, 20);
        }
    }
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
