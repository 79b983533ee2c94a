// The instrument side of the serial framing protocol on a pseudo-terminal:
// one simulated calibrator behind the slave device that the driver opens.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "instrument.h"

enum class SerialFault {
    none,
    nak,          // frame reply NAK; the line is dropped
    eot,          // frame reply EOT; the line is dropped
    silence,      // no frame reply; the line is dropped
    garbage,      // frame reply 'A'; the line is taken
    long_answer,  // an answer of 150 bytes before ETX
    short_answer, // an answer of one byte before ETX
};

// Parses "nak", "eot", "silence", "garbage", "long" or "short".
bool parse_serial_fault(const std::string &name, SerialFault &fault);
const char *serial_fault_name(SerialFault fault);

class SerialServer {
  public:
    explicit SerialServer(int model_variant);
    ~SerialServer();
    SerialServer(const SerialServer &) = delete;
    SerialServer &operator=(const SerialServer &) = delete;

    // Opens the pseudo-terminal; false with a message when it cannot.
    bool open(std::string &error);
    const std::string &slave_path() const { return slave_path_; }

    // Waits at most timeout_ms for bytes from the driver and answers them.
    void serve(int timeout_ms);

    // The fault for the next `count` frames (frame faults) or answers
    // (answer faults); count -1: until replaced. Replaces queued faults.
    void set_fault(SerialFault fault, int count);
    // Queues a fault to follow the ones already queued.
    void add_fault(SerialFault fault, int count);

    // Receives every line taken ("> line") and every answer sent ("< answer").
    void set_trace(std::function<void(const std::string &)> trace);

    int error_count();

  private:
    struct Pending {
        SerialFault fault;
        int count;
    };

    void handle_byte(unsigned char byte);
    void handle_frame();
    void handle_poll();
    // The queued fault if it applies to this kind of event; consumes one use.
    SerialFault take_fault(bool frame_event);
    void send(const std::string &bytes);

    std::mutex lock_;
    Instrument instrument_;
    int master_ = -1;
    int slave_ = -1; // held open so the master never sees a hang-up
    std::string slave_path_;
    bool in_frame_ = false;
    bool answered_ = false; // an answer went out and waits for its ACK
    std::string frame_;
    std::deque<Pending> faults_;
    std::function<void(const std::string &)> trace_;
};
