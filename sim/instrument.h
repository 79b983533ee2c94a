// The simulated calibrator as its front ends see it: one line at a time in
// (without its line feed), the pending answer out (without its line end; the
// front ends add CR LF).
//
// A line holds one or more message units separated by ';'. The first unit
// starts at the root of the command tree; a later one starts from the header
// path of the unit before it (its nodes but the last), unless it begins with
// ':' or is a common command ("*RST"), which leaves the path as it was. The
// answers of several queries in one line come back as one, separated by ';'.
// A command error (-1xx) ends the line; an execution error (-2xx) ends only
// its own unit.
#pragma once

#include <string>

#include "state.h"

class Instrument {
  public:
    // 1: the 60 V / 22 mA model; any other value: the 30 V / 52 mA model.
    explicit Instrument(int model_variant);

    void handle_line(const std::string &line);
    bool take_answer(std::string &answer);
    // Addressed to talk with no answer waiting: -420 goes to the error queue.
    void talked_without_answer();
    // A device clear (the bus's SDC): the answer waiting is dropped.
    void clear();
    // The status byte, as *STB? answers it.
    int status_byte() const;
    int error_count() const { return static_cast<int>(state_.errors.size()); }

  private:
    State state_;
};
