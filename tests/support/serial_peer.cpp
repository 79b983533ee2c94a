/*
 * Plays the instrument's end of a serial line, on a pseudo-terminal or a loopback TCP connection,
 * for a driver under test. One thread runs the loop that polls the line, records each byte and
 * answers frames, polls and acknowledgements from scripted queues, or with a default when a queue
 * is empty. The test's calls and that thread share the queues, the record and the descriptor under
 * one mutex. A pipe wakes the thread when it must look at that state again, and a condition
 * variable tells waiting tests that bytes came in.
 */
#include "serial_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "processes.h"

namespace {

// A listening socket on 127.0.0.1 at a port no driver holds; its port in *port.
int listen_on_loopback(int *port) {
    // Another process can take the port between the choice and the bind, so a failed attempt
    // closes its socket and tries a new port.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int candidate = free_port();
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(candidate));
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (candidate > 0 && bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
            listen(fd, 4) == 0) {
            *port = candidate;
            return fd;
        }
        close(fd);
    }
    throw std::runtime_error("cannot listen on the loopback address");
}

} // namespace

SerialPeer::SerialPeer(Line line) {
    if (line == Line::Tcp) {
        int port = 0;
        listener_ = listen_on_loopback(&port);
        path_ = "socket://127.0.0.1:" + std::to_string(port);
        if (pipe(wake_) != 0)
            throw std::runtime_error("pipe");
        // Started last, because run() uses the listener and the wake pipe at once.
        thread_ = std::thread([this] { run(); });
        return;
    }
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("cannot create a pseudo-terminal");
    path_ = ptsname(master_);
    // The slave must pass bytes unchanged, also before the driver opens it.
    int slave = open(path_.c_str(), O_RDWR | O_NOCTTY);
    if (slave >= 0) {
        // Raw mode turns off echo, line editing and signal characters; otherwise the terminal
        // would act on bytes such as 0x03 and 0x04 instead of passing them on.
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        close(slave);
    }
    if (pipe(wake_) != 0)
        throw std::runtime_error("pipe");
    thread_ = std::thread([this] { run(); });
}

SerialPeer::~SerialPeer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    (void)!write(wake_[1], "x", 1);
    // The thread must be gone before its descriptors are closed. The byte in the pipe ends its
    // poll at once instead of after up to a second.
    thread_.join();
    if (master_ >= 0)
        close(master_);
    if (listener_ >= 0)
        close(listener_);
    close(wake_[0]);
    close(wake_[1]);
}

void SerialPeer::map_to(int port) const {
    std::string name = "RK7153_COM" + std::to_string(port);
    setenv(name.c_str(), path_.c_str(), 1);
}

// Each call scripts the answer to one frame, in order; a frame without one gets 0x06. An empty
// reply sends nothing, which plays a silent instrument.
void SerialPeer::on_frame(const std::string &reply, int delay_ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    frame_replies_.push_back(Scripted{reply, delay_ms});
}
void SerialPeer::on_poll(const std::string &reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    poll_replies_.push_back(Scripted{reply, 0});
}
void SerialPeer::on_ack(const std::string &reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    ack_replies_.push_back(Scripted{reply, 0});
}

void SerialPeer::echo_queries(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    echo_ = on;
}

std::string SerialPeer::answer(const std::string &text) {
    return std::string("\x02") + text + "\r\n\x03";
}

std::string SerialPeer::received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

// Returns whatever has arrived, also on time-out, so the result may be shorter than n and the
// caller must check it.
std::string SerialPeer::wait_received(std::size_t n, int timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                      [&] { return received_.size() >= n; });
    return received_;
}

void SerialPeer::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.clear();
}

// Drops replies already waiting for their time too, but keeps the record of received bytes and the
// echo setting.
void SerialPeer::forget_script() {
    std::lock_guard<std::mutex> lock(mutex_);
    frame_replies_.clear();
    poll_replies_.clear();
    ack_replies_.clear();
    delayed_.clear();
}

// Goes out at once, ahead of any delayed replies still waiting.
void SerialPeer::send_now(const std::string &bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    put(bytes);
}

// Called with the mutex held. A connection the driver closed takes nothing.
void SerialPeer::put(const std::string &bytes) {
    std::size_t done = 0;
    while (master_ >= 0 && done < bytes.size()) {
        // MSG_NOSIGNAL turns a send to a closed connection into an error; a SIGPIPE would end the
        // test program.
        const ssize_t n =
            listener_ >= 0 ? send(master_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL)
                           : write(master_, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

// Called with the mutex held: the next driver session, with nothing of the
// last one in flight.
void SerialPeer::accept_connection() {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    master_ = fd;
    // A late reply or half a frame from the last session must not leak into this one. The scripted
    // queues stay as they are.
    delayed_.clear();
    in_frame_ = false;
}

void SerialPeer::hang_up() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (master_ >= 0)
        close(master_);
    // With -1, put() sends nothing and a TCP peer goes back to accepting. A pseudo-terminal is not
    // opened again.
    master_ = -1;
    (void)!write(wake_[1], "x", 1);
}

// Called with the mutex held.
void SerialPeer::reply(std::deque<Scripted> &queue, const char *fallback) {
    Scripted next{fallback, 0};
    if (!queue.empty()) {
        next = queue.front();
        queue.pop_front();
    }
    // A reply without delay also queues behind delayed ones, and its time is raised to the last
    // one's. After a 200 ms reply, an immediate one is sent right behind it, so the order holds
    // and send_due() need only look at the front.
    if (next.delay_ms > 0 || !delayed_.empty()) {
        auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(next.delay_ms);
        if (!delayed_.empty() && due < delayed_.back().first)
            due = delayed_.back().first;
        delayed_.emplace_back(due, next.bytes);
        return;
    }
    put(next.bytes);
}

// Called with the mutex held.
void SerialPeer::send_due() {
    const auto now = std::chrono::steady_clock::now();
    while (!delayed_.empty() && delayed_.front().first <= now) {
        put(delayed_.front().second);
        delayed_.pop_front();
    }
}

void SerialPeer::run() {
    for (;;) {
        int fd;
        int wait_ms = 1000;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_)
                return;
            send_due();
            // Copied under the lock, since the poll below runs without it to let the test's calls
            // through.
            fd = master_;
            if (!delayed_.empty()) {
                // Rounded up: with 0.4 ms left, a wait of 0 would spin until the reply is due.
                auto left = std::chrono::ceil<std::chrono::milliseconds>(
                    delayed_.front().first - std::chrono::steady_clock::now());
                wait_ms = static_cast<int>(left.count() < 0 ? 0 : left.count());
            }
        }
        const bool tcp = listener_ >= 0;
        // The second place watches the connection, or the listener while there is none; a hung-up
        // pseudo-terminal leaves only the pipe.
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {fd >= 0 ? fd : listener_, POLLIN, 0}};
        int n = poll(fds, fd >= 0 || tcp ? 2 : 1, wait_ms);
        if (n <= 0)
            continue;
        if (fds[0].revents) {
            char c;
            (void)!read(wake_[0], &c, 1);
            continue;
        }
        if (fd < 0 && tcp) {
            std::lock_guard<std::mutex> lock(mutex_);
            accept_connection();
            continue;
        }
        if (fd < 0)
            continue;
        // An event without readable data is a hang-up or an error, so the connection is given up
        // and the next one can be accepted.
        if (tcp && !(fds[1].revents & POLLIN)) {
            std::lock_guard<std::mutex> lock(mutex_);
            close(master_);
            master_ = -1;
            continue;
        }
        if (!(fds[1].revents & POLLIN)) {
            // The slave is closed between driver sessions: wait without spinning.
            pollfd w = {wake_[0], POLLIN, 0};
            // A closed slave is reported as a hang-up at once on each poll, so only the pipe is
            // watched here. Its byte is left for the main poll to read.
            poll(&w, 1, 20);
            continue;
        }
        char buf[256];
        ssize_t got = read(fd, buf, sizeof buf);
        if (got <= 0 && tcp) {
            // The driver closed the connection.
            std::lock_guard<std::mutex> lock(mutex_);
            close(master_);
            master_ = -1;
            continue;
        }
        if (got <= 0)
            continue;
        std::lock_guard<std::mutex> lock(mutex_);
        for (ssize_t i = 0; i < got; ++i) {
            char c = buf[i];
            received_.push_back(c);
            // The frame state outlives one read, so a frame may arrive in pieces. Inside a frame
            // 0x04 and 0x06 are plain content; outside, bytes other than the three control codes
            // are only recorded.
            if (in_frame_) {
                if (c == 0x03) {
                    in_frame_ = false;
                    reply(frame_replies_, "\x06");
                } else if (c != '\n') {
                    frame_.push_back(c);
                }
            } else if (c == 0x02) {
                in_frame_ = true;
                frame_.clear();
            } else if (c == 0x04) {
                // Scripted replies come before the echo. The frame is kept, so polling again
                // without a new frame echoes the same text.
                if (echo_ && poll_replies_.empty())
                    poll_replies_.push_back(Scripted{answer(frame_), 0});
                reply(poll_replies_, "\x04");
            } else if (c == 0x06) {
                reply(ack_replies_, "\x04");
            }
        }
        // Once for the whole chunk, after its replies were sent or queued.
        changed_.notify_all();
    }
}
