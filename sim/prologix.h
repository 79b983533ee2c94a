// A GPIB adapter of the ++ command set, as rk7153-sim --prologix serves it
// on its pseudo-terminal or TCP port, with simulated calibrators on the bus
// behind it. Without I/O: the host's bytes go in one at a time, and each
// tells what the adapter sends back, when, and how long it is busy (a busy
// adapter takes no byte, as a real one reading the bus takes none).
//
// From the host a line ends at an unescaped CR or LF; ESC takes the next
// byte as data. A line that starts with "++" is a command, any other goes to
// the addressed instrument (with ++eos's terminator, EOI on its last byte).
// The adapter's state (address, auto, eoi, eos, eot, read time-out) stays
// from one host to the next, as a powered adapter's does.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "instrument.h"

enum class PrologixFault {
    none,
    silence, // the instrument does not answer a read: the adapter times out
    garbage, // the instrument answers with '#' in place of every character
    long_answer,
    short_answer,
    late, // the answer comes a second after the adapter's read time-out
};

// Parses "silence", "garbage", "long", "short" or "late".
bool parse_prologix_fault(const std::string &name, PrologixFault &fault);

class PrologixAdapter {
  public:
    // Calibrators at each of addresses (1 to 30).
    PrologixAdapter(int model_variant, const std::vector<int> &addresses);

    struct Step {
        std::string reply;         // bytes for the host
        std::int64_t reply_ns = 0; // sent this long after the byte that asked
        std::int64_t busy_ns = 0;  // the adapter takes no byte for this long
    };
    // One byte from the host.
    Step take(unsigned char byte);
    // A host left: a line half sent is forgotten.
    void drop_input();

    // Faults of the next count reads of the instrument (count -1: always),
    // queued behind those before.
    void add_fault(PrologixFault fault, int count);
    // Receives trace lines without their time prefix: the host's lines
    // ("adapter <- ...") and each instrument's bus traffic ("GPIB 5 <- ...",
    // "GPIB 5 -> ...") in the form the stand-in GPIB library traces it.
    void set_trace(std::function<void(const std::string &)> trace);
    int error_count(int address) const;

  private:
    struct Settings {
        int address = 10;
        bool auto_read = false;
        bool eoi = true;
        int eos = 0; // 0 CR LF, 1 CR, 2 LF, 3 none
        bool eot_enable = false;
        int eot_char = 0;
        int read_tmo_ms = 500;
        bool save = true;
        int mode = 1;
    };
    struct Fault {
        PrologixFault kind;
        int count;
    };

    Step line_done();
    Step command(const std::string &name, const std::string &arg);
    Step apply(const std::string &name, const std::string &arg);
    Step data(const std::string &bytes);
    Step read_bus(int address, const std::string &until);
    Step setting(const char *name, const std::string &arg, int &value, int lo, int hi);
    Instrument *instrument(int address);
    PrologixFault take_fault();
    void trace(const std::string &text);

    std::map<int, std::unique_ptr<Instrument>> bus_;
    std::map<int, std::string> partial_; // bytes of an instrument's line not yet ended
    Settings now_, saved_;
    std::string line_;     // the host's line so far, unescaped
    std::string raw_;      // as it came, for the trace
    bool escaped_ = false; // the byte before was ESC
    int plus_ = 0;         // unescaped '+' bytes at the line's start: "++" a command
    std::deque<Fault> faults_;
    std::function<void(const std::string &)> trace_;
};
