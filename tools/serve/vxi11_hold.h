// The device lock of a VXI-11 link, on the gateway: while a link holds it, one
// gateway job stays running and runs that link's jobs, so no other client's
// message (of any protocol) falls between them.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "../session.h"

namespace tool::serve {

class Gateway;

class Hold {
  public:
    // Queues the holding job at once; it runs when the jobs before it are done.
    explicit Hold(Gateway &gateway);
    // Releases the gateway (a job in progress ends first).
    ~Hold();
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

    // Runs job inside the held gateway and returns what it returns or throws.
    // A job that throws DriverError lets the gateway go for a moment, so that
    // it sees the failure (a lost link is reopened before the next job).
    void run(const std::function<void(Session &)> &job);

  private:
    void loop();
    bool task_waiting() const { return task_ != nullptr && !done_; }

    Gateway &gateway_;
    std::mutex m_;
    std::condition_variable cv_;
    const std::function<void(Session &)> *task_ = nullptr;
    bool done_ = false;
    std::exception_ptr error_;
    bool release_ = false;
    std::thread thread_;
};

} // namespace tool::serve
