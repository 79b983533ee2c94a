// The serial framing protocol on a pseudo-terminal: one simulated calibrator
// behind the slave device that the driver opens.
#pragma once

#include <string>

#include "serial_engine.h"

class SerialServer : public SerialEngine {
  public:
    explicit SerialServer(int model_variant);
    ~SerialServer();

    // Opens the pseudo-terminal; false with a message when it cannot.
    bool open(std::string &error);
    const std::string &slave_path() const { return slave_path_; }

    // Serves the line for timeout_ms: takes the driver's bytes, answers them
    // and sends what is due.
    void serve(int timeout_ms);

  private:
    void receive(std::int64_t now);
    void transmit(std::int64_t now);

    int master_ = -1;
    int slave_ = -1; // held open so the master never sees a hang-up
    std::string slave_path_;
};
