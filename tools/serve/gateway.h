// One link, many clients: every job of every protocol runs alone on the
// instrument, in arrival order, and a lost link is reopened before the next.
#pragma once

#include <functional>
#include <string>

#include "../session.h"

namespace tool::serve {

class Gateway {
  public:
    // Opens the link the options name; throws DriverError when it cannot.
    explicit Gateway(const LinkOptions &options);
    ~Gateway();
    Gateway(const Gateway &) = delete;
    Gateway &operator=(const Gateway &) = delete;

    // Runs job on the open session, alone and in arrival order (first come,
    // first served): no other job starts before it returns, so a query and
    // the read of its answer are one step. A link found lost is reopened
    // first, at most once a second; when it cannot be, job is not run and
    // DriverError is thrown. A DriverError from job whose status is a link
    // failure marks the link lost; the error goes on to the caller.
    void run(const std::function<void(Session &)> &job);

    // What the front panel shows; safe from any thread.
    bool link_up() const;
    // "/dev/ttyUSB0 at 9600 baud", "COM1 at 9600 baud" or "GPIB address 5".
    std::string link_name() const;
    int model() const;
    int gpib_address() const; // -1 on the serial link

  private:
    struct State;
    State *state_;
};

} // namespace tool::serve
