// The simulated calibrator: the state behind every setting, an answer for
// every query, the SCPI error queue and the status registers. Front ends hand
// it one line at a time (without its line feed) and fetch the pending answer.
#pragma once

#include <deque>
#include <string>

class Instrument {
  public:
    explicit Instrument(int model_variant);

    void handle_line(const std::string &line);
    // The pending answer without its line end; false when there is none.
    bool take_answer(std::string &answer);
    int error_count() const { return static_cast<int>(errors_.size()); }

  private:
    struct Impl;
    void push_error(int code);

    int variant_;
    std::deque<std::pair<int, std::string>> errors_;
    std::string answer_;
    bool has_answer_ = false;
};
