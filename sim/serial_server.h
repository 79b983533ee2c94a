// The instrument side of the serial framing protocol on a pseudo-terminal:
// one simulated calibrator behind the slave device that the driver opens.
//
// The line runs at memory speed unless a baud rate is set: then every byte
// the calibrator sends leaves at its own deadline (10 bits a byte, counted
// from the start of the transmission, so no error adds up), and a byte it
// receives is acted on only once its own wire time has passed. The settling
// time delays the reply to each line, as the instrument's processing would.
#pragma once

#include <cstdint>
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

    // baud 0: memory speed. settle_ms: the processing time of each line.
    void set_timing(int baud, int settle_ms);

    // Serves the line for timeout_ms: takes the driver's bytes, answers them
    // and sends what is due.
    void serve(int timeout_ms);

    // The fault for the next `count` frames (frame faults) or answers
    // (answer faults); count -1: until replaced. Replaces queued faults.
    void set_fault(SerialFault fault, int count);
    // Queues a fault to follow the ones already queued.
    void add_fault(SerialFault fault, int count);

    // Receives each trace line whole, in the common trace format: the raw
    // bytes each way, and what a fault made of the exchange.
    void set_trace(std::function<void(const std::string &)> trace);

    int error_count();

  private:
    struct Pending {
        SerialFault fault;
        int count;
    };
    struct Timed {
        unsigned char byte;
        std::int64_t due; // ns on the steady clock
    };

    void receive(std::int64_t now);
    void act(std::int64_t now);
    void transmit(std::int64_t now);
    std::int64_t next_event() const;

    void handle_byte(unsigned char byte, std::int64_t at);
    void handle_frame(std::int64_t at);
    void handle_poll(std::int64_t at);
    void handle_ack(std::int64_t at);
    // The queued fault if it applies to this kind of event; consumes one use.
    SerialFault take_fault(bool frame_event);
    // Queues bytes to leave no earlier than not_before; returns when the last
    // of them will have left.
    std::int64_t send(const std::string &bytes, std::int64_t not_before);
    void trace(const std::string &text);
    void flush_noise();
    // Counts the opens and closes of the terminal device by others; when the
    // last client is gone (killed ones too) the line is free again.
    void watch_clients();

    std::mutex lock_;
    Instrument instrument_;
    int master_ = -1;
    int slave_ = -1; // held open so the master never sees a hang-up
    int watch_ = -1; // inotify on the terminal device; -1 where there is none
    int clients_ = 0;
    std::string slave_path_;
    std::int64_t clock_ = 0; // the time of the current step of serve()
    std::int64_t byte_ns_ = 0;
    std::int64_t settle_ns_ = 0;

    std::deque<Timed> rx_, tx_;
    std::int64_t rx_free_ = 0;    // when the receiver's last byte has arrived
    std::int64_t tx_free_ = 0;    // when the transmitter's last byte has left
    std::int64_t busy_until_ = 0; // the instrument processes a line until then

    bool in_frame_ = false;
    std::string frame_;           // the raw frame, STX included
    std::string noise_;           // bytes outside a frame, not yet traced
    bool answered_ = false;       // an answer went out and waits for its ACK
    std::int64_t answer_end_ = 0; // when the answer's ETX will have left
    std::deque<Pending> faults_;
    std::function<void(const std::string &)> trace_;
};
