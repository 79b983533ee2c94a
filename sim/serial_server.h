// The serial framing protocol on a pseudo-terminal: one simulated calibrator
// behind the slave device that the driver opens.
#pragma once

#include <string>

#include "front_end.h"

class SerialServer final : public FrontEnd {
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

  private:
    bool has_line() const override { return master_ >= 0; }
    void transmit(std::int64_t now) override;
    bool waits_for_room(std::int64_t now) const override;
    bool wait_line(std::int64_t wait_ns, bool want_out) override;
    void receive(std::int64_t now);

    // Counts the opens and closes of the terminal device by others; when the
    // last client is gone (killed ones too) the line is free again.
    void watch_clients();

    int master_ = -1;
    int slave_ = -1; // held open so the master never sees a hang-up
    int watch_ = -1; // inotify on the terminal device; -1 where there is none
    int clients_ = 0;
    std::string slave_path_;
};
