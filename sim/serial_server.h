// The serial framing protocol on a pseudo-terminal: one simulated calibrator
// behind the slave device that the driver opens.
#pragma once

#include <string>

#include "serial_engine.h"

class SerialServer : public SerialEngine {
  public:
    explicit SerialServer(int model_variant);
    ~SerialServer();

    // A serial device's access: read and write for its owner and group.
    static constexpr unsigned default_mode = 0660;

    // Opens the pseudo-terminal with the given mode and, where the group
    // exists and may be given, the group dialout; false with a message when
    // it cannot.
    bool open(std::string &error, unsigned mode = default_mode);
    const std::string &slave_path() const { return slave_path_; }

    // Serves the line for timeout_ms: takes the driver's bytes, answers them
    // and sends what is due.
    void serve(int timeout_ms);

  private:
    void receive(std::int64_t now);
    void transmit(std::int64_t now);

    // Counts the opens and closes of the terminal device by others; when the
    // last client is gone (killed ones too) the line is free again.
    void watch_clients();

    int master_ = -1;
    int slave_ = -1; // held open so the master never sees a hang-up
    int watch_ = -1; // inotify on the terminal device; -1 where there is none
    int clients_ = 0;
    std::string slave_path_;
};
