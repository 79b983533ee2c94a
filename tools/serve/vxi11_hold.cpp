// The gateway held for a VXI-11 lock (see vxi11_hold.h).
#include "vxi11_hold.h"

#include <stdexcept>

#include "gateway.h"

namespace tool::serve {

// Keeps one gateway job open for a lock owner and feeds it tasks. A thread of its own blocks in
// the gateway call while that job waits; run posts a pointer to the caller's function and sleeps
// until the loop marks it done. One mutex guards the task, flags and error, and one condition
// variable wakes both sides. There is a single task slot, so calls to run must follow one another.
Hold::Hold(Gateway &gateway) : gateway_(gateway) {
    thread_ = std::thread([this] { loop(); });
}

Hold::~Hold() {
    {
        std::lock_guard<std::mutex> l(m_);
        release_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void Hold::run(const std::function<void(Session &)> &job) {
    std::unique_lock<std::mutex> l(m_);
    // A pointer is enough: the caller stays blocked here until the task has ended.
    task_ = &job;
    done_ = false;
    error_ = nullptr;
    cv_.notify_all();
    cv_.wait(l, [this] { return done_; });
    task_ = nullptr;
    std::exception_ptr e = error_;
    error_ = nullptr;
    l.unlock();
    if (e)
        std::rethrow_exception(e);
}

void Hold::loop() {
    std::unique_lock<std::mutex> l(m_);
    while (!release_) {
        bool in_job = false;
        // The job locks m_ itself, so holding it across the gateway call would deadlock.
        l.unlock();
        try {
            gateway_.run([&](Session &session) {
                std::unique_lock<std::mutex> jl(m_);
                in_job = true;
                for (;;) {
                    cv_.wait(jl, [this] { return release_ || task_waiting(); });
                    if (release_)
                        return;
                    const std::function<void(Session &)> *task = task_;
                    jl.unlock();
                    std::exception_ptr e;
                    bool driver = false;
                    try {
                        (*task)(session);
                    } catch (const DriverError &) {
                        e = std::current_exception();
                        driver = true;
                    } catch (...) {
                        e = std::current_exception();
                    }
                    jl.lock();
                    error_ = e;
                    // done_ stays true until the next run, so the loop cannot take the same task
                    // twice before the caller wakes.
                    done_ = true;
                    cv_.notify_all();
                    // Other exceptions go to the caller alone and the job keeps the gateway.
                    if (driver) {
                        jl.unlock();
                        std::rethrow_exception(e);
                    }
                }
            });
        } catch (...) {
            if (!in_job) {
                // The gateway could not run the job (the link is lost and not
                // back): a task waiting gets that failure; the next task tries
                // again.
                std::lock_guard<std::mutex> g(m_);
                if (task_waiting()) {
                    error_ = std::current_exception();
                    done_ = true;
                    cv_.notify_all();
                }
            }
        }
        l.lock();
        // Without this wait a gateway that keeps failing would be retried in a tight loop.
        if (!in_job)
            cv_.wait(l, [this] { return release_ || task_waiting(); });
    }
    // Released with a task waiting (the server stops): it does not run.
    if (task_waiting()) {
        error_ = std::make_exception_ptr(std::runtime_error("the lock was released"));
        done_ = true;
        cv_.notify_all();
    }
}

} // namespace tool::serve
