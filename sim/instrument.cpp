#include "instrument.h"

Instrument::Instrument(int model_variant) : variant_(model_variant) {}

void Instrument::push_error(int code) {
    errors_.emplace_back(code, "");
}

void Instrument::handle_line(const std::string &) {
    push_error(-113);
}

bool Instrument::take_answer(std::string &answer) {
    if (!has_answer_)
        return false;
    answer = answer_;
    has_answer_ = false;
    return true;
}
