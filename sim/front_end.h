// What the simulator's front ends (a pseudo-terminal, a TCP client) share:
// the serve loop, which steps the engine on its clock and waits on the line
// in between. Each front end brings the line: what is sent and how to wait.
#pragma once

#include <cstdint>

#include "serial_engine.h"

class FrontEnd : public SerialEngine {
  public:
    using SerialEngine::SerialEngine;

    // Serves the line for timeout_ms: takes the peer's bytes, answers them
    // and sends what is due. Returns early when a signal came.
    void serve(int timeout_ms);

  protected:
    ~FrontEnd() = default;

    // The engine's clock: nanoseconds of the steady clock.
    static std::int64_t now_ns();

    // False while there is no line to serve (not opened).
    virtual bool has_line() const = 0;
    // Holding lock_: sends what is due by now.
    virtual void transmit(std::int64_t now) = 0;
    // Holding lock_, after transmit: bytes wait for room on the line.
    virtual bool waits_for_room(std::int64_t now) const = 0;
    // Waits up to wait_ns for the line (with want_out, for room on it too)
    // and takes what came. false when a signal came.
    virtual bool wait_line(std::int64_t wait_ns, bool want_out) = 0;
};
