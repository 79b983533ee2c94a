// The instrument side of the serial framing protocol, without I/O: bytes the
// driver sent go in, bytes the calibrator sends come out, each at its time.
// The front ends (a pseudo-terminal, a TCP client) bring the line.
//
// The line runs at memory speed unless a baud rate is set: then every byte
// the calibrator sends leaves at its own deadline (10 bits a byte, counted
// from the start of the transmission, so no error adds up), and a byte it
// receives is acted on only once its own wire time has passed. The settling
// time delays the reply to each line, as the instrument's processing would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "instrument.h"
#include "prologix.h"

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

class SerialEngine {
  public:
    explicit SerialEngine(int model_variant);
    SerialEngine(const SerialEngine &) = delete;
    SerialEngine &operator=(const SerialEngine &) = delete;

    // baud 0: memory speed. settle_ms: the processing time of each line.
    void set_timing(int baud, int settle_ms);

    // The fault for the next `count` frames (frame faults) or answers
    // (answer faults); count -1: until replaced. Replaces queued faults.
    void set_fault(SerialFault fault, int count);
    // Queues a fault to follow the ones already queued.
    void add_fault(SerialFault fault, int count);

    // Receives each trace line whole, in the common trace format: the raw
    // bytes each way, and what a fault made of the exchange.
    void set_trace(std::function<void(const std::string &)> trace);

    int error_count();

    // Serves a GPIB adapter with its calibrators on the line in place of
    // the serial framing protocol (rk7153-sim --prologix); before serving.
    void serve_adapter(std::unique_ptr<PrologixAdapter> adapter);
    // The errors queued in the calibrator at address behind the adapter.
    int adapter_error_count(int address);

  protected:
    ~SerialEngine() = default;

    struct Pending {
        SerialFault fault;
        int count;
    };
    struct Timed {
        unsigned char byte;
        std::int64_t due; // ns on the front end's steady clock
    };

    // What a front end calls, holding lock_. Received bytes join the queue;
    // returns how many did not fit (a UART's overrun).
    std::size_t take_in(const unsigned char *bytes, std::size_t count, std::int64_t now);
    void report_lost(std::size_t lost);
    // The bytes due to leave by now, and how many of them the line took.
    std::string due_out(std::int64_t now) const;
    void sent_out(std::size_t count);
    // Nothing could be written: drops what waits once the line has been
    // blocked too long, or at once when the line failed (waiting false).
    void drop_unsent(std::int64_t now, bool waiting);
    // A new peer on the line: nothing of the last one's exchange is in flight.
    void reset_line();
    // Forgets bytes received and not yet taken (from_peer), or queued and
    // not yet sent.
    void purge(bool from_peer, bool to_peer);

    void act(std::int64_t now);
    std::int64_t next_event() const;
    void trace(const std::string &text);
    void flush_noise();

    std::mutex lock_;
    std::int64_t clock_ = 0; // the time of the current step of serve()
    std::deque<Timed> rx_, tx_;

  private:
    void handle_byte(unsigned char byte, std::int64_t at);
    void handle_frame(std::int64_t at);
    void handle_poll(std::int64_t at);
    void handle_ack(std::int64_t at);
    // The queued fault if it applies to this kind of event; consumes one use.
    SerialFault take_fault(bool frame_event);
    // Queues bytes to leave no earlier than not_before; returns when the last
    // of them will have left.
    std::int64_t send(const std::string &bytes, std::int64_t not_before);

    Instrument instrument_;
    std::int64_t byte_ns_ = 0;
    std::int64_t settle_ns_ = 0;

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
    std::unique_ptr<PrologixAdapter> adapter_; // null: the framing protocol
};
