#include "serial_server.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

std::string os_error(const char *what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The group of serial devices, -1 where there is none.
gid_t dialout_group() {
    group entry{}, *found = nullptr;
    std::vector<char> buf(4096);
    while (getgrnam_r("dialout", &entry, buf.data(), buf.size(), &found) == ERANGE &&
           buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    return found ? found->gr_gid : static_cast<gid_t>(-1);
}

} // namespace

SerialServer::SerialServer(int model_variant) : FrontEnd(model_variant) {}

SerialServer::~SerialServer() {
    if (watch_ >= 0)
        close(watch_);
    if (slave_ >= 0)
        close(slave_);
    if (master_ >= 0)
        close(master_);
}

bool SerialServer::open(std::string &error, unsigned mode) {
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
    // The terminal is made for its creator alone (0600 or 0620, by the mount
    // of /dev/pts): as a serial device, its group may use it too. A user who
    // may not give the group dialout keeps the terminal's own.
    if (gid_t dialout = dialout_group(); dialout != static_cast<gid_t>(-1) &&
                                         fchown(slave_, static_cast<uid_t>(-1), dialout) != 0 &&
                                         errno != EPERM) {
        error = os_error(("cannot give " + slave_path_ + " the group dialout").c_str());
        return false;
    }
    if (fchmod(slave_, static_cast<mode_t>(mode)) != 0) {
        error = os_error(("cannot set the mode of " + slave_path_).c_str());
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

bool SerialServer::waits_for_room(std::int64_t now) const {
    return !tx_.empty() && tx_.front().due <= now;
}

bool SerialServer::wait_line(std::int64_t wait_ns, bool want_out) {
    timespec ts{static_cast<time_t>(wait_ns / 1000000000), static_cast<long>(wait_ns % 1000000000)};
    pollfd fds[2] = {{master_, static_cast<short>(POLLIN | (want_out ? POLLOUT : 0)), 0},
                     {watch_, POLLIN, 0}};
    int r = ppoll(fds, watch_ >= 0 ? 2 : 1, &ts, nullptr);
    if (r < 0 && errno == EINTR)
        return false;
    if (r <= 0)
        return true;
    if (watch_ >= 0 && (fds[1].revents & POLLIN))
        watch_clients();
    const pollfd &p = fds[0];
    if (p.revents & POLLIN) {
        std::lock_guard<std::mutex> guard(lock_);
        receive(now_ns());
    } else if (p.revents && !(p.revents & POLLOUT)) {
        // A hang-up is reported at once and again on every poll: wait it out.
        nanosleep(&ts, nullptr);
    }
    return true;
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
    reset_line();
}

// Like a UART's, the receive queue overruns: a peer that sends faster than
// the paced line takes loses what does not fit.
void SerialServer::receive(std::int64_t now) {
    unsigned char buf[512];
    ssize_t n;
    size_t lost = 0;
    for (int reads = 0; reads < 64 && (n = read(master_, buf, sizeof buf)) > 0; ++reads)
        lost += take_in(buf, static_cast<size_t>(n), now);
    report_lost(lost);
}

void SerialServer::transmit(std::int64_t now) {
    std::string due = due_out(now);
    if (due.empty())
        return;
    ssize_t n = write(master_, due.data(), due.size());
    if (n > 0) {
        sent_out(static_cast<size_t>(n));
        return;
    }
    drop_unsent(now, n < 0 && (errno == EAGAIN || errno == EINTR));
}
