// The common commands, the status registers and the error queue.
#include <cstdio>

#include "commands.h"

// Built afresh from the registers at each call, so a bit drops once its source is cleared or
// masked. One queued error with esr 0x01 and ese 0x01 gives 0x04 | 0x20, which *STB? answers as
// 36.
int status_byte(const State &s) {
    return (s.errors.empty() ? 0 : 0x04) | (s.ques_event & s.ques_enable ? 0x08 : 0) |
           (s.esr & s.ese ? 0x20 : 0) | (s.oper_event & s.oper_enable ? 0x80 : 0);
}

namespace {

std::string hex(int v) {
    char buf[16];
    // %X takes an unsigned argument, hence the cast. Digits are upper case without a prefix: 255
    // becomes "FF".
    std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(v));
    return buf;
}

void reset(State &s, Args &a, int) {
    if (done(s, a))
        s.reset_settings();
}

void clear_status(State &s, Args &a, int) {
    if (!done(s, a))
        return;
    // The enable masks ese, ques_enable and oper_enable are kept; only queued errors and latched
    // events go.
    s.errors.clear();
    s.esr = s.ques_event = s.oper_event = 0;
}

void identify(State &s, Args &a, int) {
    if (done(s, a))
        s.answer(s.variant == 1 ? "SIMCAL,RK7153-60,SIM0001,1.0" : "SIMCAL,RK7153-30,SIM0001,1.0");
}

// Octal, and cleared by reading.
void get_event_status(State &s, Args &a, int) {
    if (!done(s, a))
        return;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%o", static_cast<unsigned>(s.esr));
    // Cleared only after the old value is in buf, so the answer still carries it: esr 0x21 answers
    // "41".
    s.esr = 0;
    s.answer(buf);
}

void set_event_enable(State &s, Args &a, int) {
    int v;
    // The && order matters: v is read only after take_int() succeeded, and a refused argument
    // leaves the old mask in place.
    if (take_int(s, a, 0, 255, v) && done(s, a))
        s.ese = v;
}

void get_event_enable(State &s, Args &a, int) {
    if (done(s, a))
        s.answer(std::to_string(s.ese));
}

void get_status_byte(State &s, Args &a, int) {
    if (done(s, a))
        s.answer(std::to_string(status_byte(s)));
}

void operation_complete(State &s, Args &a, int) {
    // OR keeps the other event bits until *ESR? or *CLS clears them.
    if (done(s, a))
        s.esr |= 0x01;
}

void get_operation_complete(State &s, Args &a, int) {
    if (done(s, a))
        s.answer("1");
}

void next_error(State &s, Args &a, int) {
    if (!done(s, a))
        return;
    if (s.errors.empty()) {
        s.answer("0,\"No error\"");
        return;
    }
    // The entry is copied before pop_front() destroys it, as the answer below still needs both its
    // code and its text.
    auto e = s.errors.front();
    s.errors.pop_front();
    s.answer(std::to_string(e.first) + ",\"" + e.second + "\"");
}

void get_ques_condition(State &s, Args &a, int) {
    if (done(s, a))
        s.answer(hex(s.ques_last));
}

void get_ques_event(State &s, Args &a, int) {
    if (!done(s, a))
        return;
    // Answer first, then clear: the other order would report 0 each time.
    s.answer(hex(s.ques_event));
    s.ques_event = 0;
}

void get_ques_source(State &s, Args &a, int) {
    if (done(s, a))
        s.answer("0");
}

void get_ques_temperature(State &s, Args &a, int) {
    if (done(s, a))
        s.answer(std::to_string(s.temperature_condition()));
}

// Param: 0 the questionable, 1 the operation register.
void set_enable(State &s, Args &a, int oper) {
    int v;
    // The conditional yields the chosen register itself, so one handler serves both ENABle rows
    // through their param.
    if (take_int(s, a, 0, 65535, v) && done(s, a))
        (oper ? s.oper_enable : s.ques_enable) = v;
}

void get_enable(State &s, Args &a, int oper) {
    if (done(s, a))
        s.answer(std::to_string(oper ? s.oper_enable : s.ques_enable));
}

void get_oper_condition(State &s, Args &a, int) {
    if (done(s, a))
        s.answer(std::to_string(s.oper_last));
}

void get_oper_event(State &s, Args &a, int) {
    if (!done(s, a))
        return;
    s.answer(hex(s.oper_event));
    s.oper_event = 0;
}

void preset(State &s, Args &a, int) {
    // Only these two masks change; the latched events and ese stay.
    if (done(s, a))
        s.ques_enable = s.oper_enable = 0;
}

} // namespace

const std::vector<Command> &common_commands() {
    // Built at the first call and kept for the whole run, so the returned reference stays valid. A
    // set command and its query need separate rows, because the lookup also compares the query
    // flag; rows without a param pass 0.
    static const std::vector<Command> table = {
        {"*RST", reset},
        {"*CLS", clear_status},
        {"*IDN?", identify},
        {"*ESR?", get_event_status},
        {"*ESE", set_event_enable},
        {"*ESE?", get_event_enable},
        {"*STB?", get_status_byte},
        {"*OPC", operation_complete},
        {"*OPC?", get_operation_complete},

        {"SYSTem:ERRor:[NEXT]?", next_error},
        {"STATus|S:QUEStionable|Q:CONDition|C?", get_ques_condition},
        {"STATus|S:QUEStionable|Q:[EVENt|E]?", get_ques_event},
        {"STATus|S:QUEStionable|Q:SOURce|S?", get_ques_source},
        {"STATus|S:QUEStionable|Q:TEMPerature|T?", get_ques_temperature},
        {"STATus|S:QUEStionable|Q:ENABle", set_enable, 0},
        {"STATus|S:QUEStionable|Q:ENABle?", get_enable, 0},
        {"STATus|S:OPERation|O:CONDition|C?", get_oper_condition},
        {"STATus|S:OPERation|O:[EVENt|E]?", get_oper_event},
        {"STATus|S:OPERation|O:ENABle", set_enable, 1},
        {"STATus|S:OPERation|O:ENABle?", get_enable, 1},
        {"STATus:PRESet", preset},
    };
    return table;
}
