// The one link and its queue: jobs run one at a time in the order they came
// (a ticket lock: a bare mutex lets a busy thread take it again and again).
#include "gateway.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "../os.h"
#include "log.h"
#include "rk7153.h"

namespace tool::serve {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto reopen_interval = std::chrono::seconds(1);

// The statuses that say the link, not the instrument, failed.
bool is_link_failure(int status) {
    switch (status) {
    case RK7153_ERR_WRITE:
    case RK7153_ERR_READ:
    case RK7153_ERR_GPIB_NOT_OPEN:
    case RK7153_SERIAL_NOT_OPEN:
    case RK7153_SERIAL_CANNOT_OPEN:
    case RK7153_SERIAL_TIMEOUT:
    case RK7153_SERIAL_IO:
    case RK7153_SERIAL_HANGUP:
        return true;
    default:
        return false;
    }
}

std::string failure_text(const DriverError &e) {
    std::string detail = own_detail(e);
    if (!detail.empty())
        return detail;
    if (!e.message.empty())
        return e.message;
    return e.function + ": " + status_text(e.status);
}

} // namespace

struct Gateway::State {
    LinkOptions options;
    Session session;
    std::string name;

    std::mutex lock;
    std::condition_variable turn;
    unsigned long next_ticket = 0, serving = 0;

    std::atomic<bool> up{false};
    Clock::time_point last_open{};

    void open() {
        last_open = Clock::now();
        open_link(options, session);
        up = true;
    }

    void lose(const DriverError &e) {
        close_link(session);
        up = false;
        log_event("", "", "link lost: " + failure_text(e));
    }

    // Called in turn: the link is open after it, or it throws.
    void reopen() {
        auto due = last_open + reopen_interval;
        if (Clock::now() < due)
            std::this_thread::sleep_until(due);
        open();
        log_event("", "", "link back: " + name);
    }
};

Gateway::Gateway(const LinkOptions &options) : state_(new State) {
    state_->options = options;
    if (options.gpib >= 0) {
        state_->name = "GPIB address " + std::to_string(options.gpib);
    } else {
        std::string device =
            options.device.empty() ? default_com_device(options.serial) : options.device;
        state_->name = device + " at " + std::to_string(options.baud) + " baud";
    }
    try {
        state_->open();
    } catch (...) {
        delete state_;
        throw;
    }
    // Once open, the trace goes on into the same file: a reopen must not start it again.
    state_->options.trace.clear();
    state_->options.reset = false;
}

Gateway::~Gateway() {
    close_link(state_->session);
    delete state_;
}

void Gateway::run(const std::function<void(Session &)> &job) {
    State &s = *state_;
    std::unique_lock<std::mutex> hold(s.lock);
    unsigned long ticket = s.next_ticket++;
    s.turn.wait(hold, [&] { return s.serving == ticket; });
    hold.unlock();
    struct Next {
        State &s;
        ~Next() {
            std::lock_guard<std::mutex> h(s.lock);
            ++s.serving;
            s.turn.notify_all();
        }
    } next{s};

    if (!s.up)
        s.reopen();
    try {
        job(s.session);
    } catch (const DriverError &e) {
        if (is_link_failure(e.status))
            s.lose(e);
        throw;
    }
}

bool Gateway::link_up() const {
    return state_->up;
}

std::string Gateway::link_name() const {
    return state_->name;
}

int Gateway::model() const {
    return state_->options.model;
}

int Gateway::gpib_address() const {
    return state_->options.gpib;
}

} // namespace tool::serve
