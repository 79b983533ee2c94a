/*
 * Runs a line against the command tables: it is split into units, and each unit is parsed, matched
 * to a compiled pattern and passed to its handler, which works on the one State. The answer stays
 * in that State until take_answer() collects it. A new line arriving before that drops the answer
 * and queues -410.
 */
#include "instrument.h"

#include "commands.h"
#include "scpi.h"

namespace {

struct Entry {
    scpi::Pattern pattern;
    Handler handler;
    int param;
};

const std::vector<Entry> &entries() {
    // Patterns are compiled once, at the first call. The first matching row wins, so family and
    // row order decide between overlapping patterns.
    static const std::vector<Entry> table = [] {
        std::vector<Entry> t;
        for (const auto *family :
             {&common_commands(), &source_commands(), &thermo_commands(), &settings_commands()})
            for (const Command &c : *family)
                t.push_back(Entry{scpi::compile(c.path), c.handler, c.param});
        return t;
    }();
    return table;
}

bool command_error(int code) {
    return code <= -100 && code > -200;
}

} // namespace

Instrument::Instrument(int model_variant) : state_(model_variant) {}

void Instrument::handle_line(const std::string &line) {
    State &s = state_;
    // A new message while an answer waits unread interrupts that answer.
    if (s.has_pending) {
        s.has_pending = false;
        s.pending.clear();
        s.push_error(-410);
    }
    std::vector<std::string> texts;
    if (int code = scpi::split_units(line, texts)) {
        s.push_error(code);
        return;
    }
    std::vector<std::string> path, parent; // the header path a relative unit starts from
    for (const std::string &text : texts) {
        scpi::Unit unit;
        if (int code = scpi::parse_unit(text, unit)) {
            s.push_error(code);
            return;
        }
        // In "STAT:QUES:ENAB 1;ENAB?" the first unit leaves the path STAT, QUES, so the second is
        // looked up as STAT:QUES:ENAB?.
        std::vector<std::string> nodes = unit.nodes;
        if (!unit.absolute && !unit.common)
            nodes.insert(nodes.begin(), path.begin(), path.end());
        const Entry *entry = nullptr;
        for (const Entry &e : entries())
            if (e.pattern.query == unit.query && scpi::matches(e.pattern, nodes, &parent)) {
                entry = &e;
                break;
            }
        if (!entry) {
            s.push_error(-113);
            return;
        }
        if (!unit.common)
            path = parent;
        // Zeroed per unit so that an earlier unit's code cannot end the line below. There -113
        // would stop it and -222 would not.
        s.last_error = 0;
        Args args{unit.data, scpi::fields(unit.data), 0};
        entry->handler(s, args, entry->param);
        s.update_registers();
        if (command_error(s.last_error))
            return;
    }
}

void Instrument::talked_without_answer() {
    state_.push_error(-420);
}

void Instrument::clear() {
    state_.has_pending = false;
    state_.pending.clear();
}

int Instrument::status_byte() const {
    return ::status_byte(state_);
}

bool Instrument::take_answer(std::string &answer) {
    if (!state_.has_pending)
        return false;
    answer = state_.pending;
    state_.has_pending = false;
    state_.pending.clear();
    return true;
}
