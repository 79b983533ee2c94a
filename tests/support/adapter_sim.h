// rk7153-sim --prologix beside a test: a simulated GPIB adapter with its
// calibrators, on a pseudo-terminal behind a symbolic link (so it can be
// unplugged and plugged in again at the same name) or on a TCP port, its
// trace kept in a file.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class AdapterSim {
  public:
    // options: more arguments of rk7153-sim (--gpib-address, --fault, ...);
    // tcp: --listen on a free loopback port in place of the pseudo-terminal.
    explicit AdapterSim(std::vector<std::string> options = {}, bool tcp = false);
    ~AdapterSim();
    AdapterSim(const AdapterSim &) = delete;
    AdapterSim &operator=(const AdapterSim &) = delete;

    bool running() const { return pid_ > 0; }
    // The value of RK7153_GPIB_ADAPTER that reaches it.
    std::string setting() const;
    // The link's path (pseudo-terminal) or the socket:// address.
    const std::string &port() const { return port_; }
    // Ends the simulator (the adapter unplugged) and starts it again.
    void unplug();
    void plug_in();
    // The trace so far, without time stamps: one entry a line.
    std::vector<std::string> trace() const;
    // Only what went over the GPIB bus ("GPIB 5 <- ..." and "GPIB 5 -> ...").
    std::vector<std::string> bus_lines() const;
    // The host's lines that reached the adapter ("++addr 5", data lines).
    std::vector<std::string> host_lines() const;
    void clear_trace();

  private:
    void start();

    std::vector<std::string> options_;
    bool tcp_;
    std::string dir_, link_, trace_path_, port_;
    pid_t pid_ = -1;
};

// Strips a trace line's "HH:MM:SS.uuuuuu [TID]   " prefix.
std::string trace_text(const std::string &line);
