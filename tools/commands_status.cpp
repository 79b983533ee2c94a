// status and errors: the registers and the error queue.
#include "rk7153.h"
#include "rows.h"
#include "shows.h"

namespace tool {

// Reads the six status registers and the error queue. Each register goes through the same three
// steps: the driver fills v with the whole value and b with its flags, the call is checked, and
// both are printed before the next call overwrites them. Reading empties the event registers and
// the queue, so a second run shows only what has happened since, and snapshot comes here only when
// asked for events.
void show_status(Session &s) {
    int v = 0, b[6] = {};
    check(rk7153_ReadStdEventStatusReg(s.handle, &v, &b[0], &b[1], &b[2], &b[3], &b[4]),
          "rk7153_ReadStdEventStatusReg");
    s.out.bits("standard_event", "*ESR?", v,
               {{"operation_complete", b[0]},
                {"query_error", b[1]},
                {"device_error", b[2]},
                {"execution_error", b[3]},
                {"command_error", b[4]}});
    // This register sets the size of b, with six flags. They are packed, so an index is not a bit
    // number: b[2] is bit3 and b[4] is bit8.
    check(rk7153_ReadQuestStatusEventReg(s.handle, &v, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]),
          "rk7153_ReadQuestStatusEventReg");
    s.out.bits("questionable_event", "S:Q:E?", v,
               {{"bit0", b[0]},
                {"bit1", b[1]},
                {"bit3", b[2]},
                {"bit4", b[3]},
                {"bit8", b[4]},
                {"bit9", b[5]}});
    check(rk7153_ReadQuestStatusTempReg(s.handle, &v, &b[0], &b[1], &b[2], &b[3]),
          "rk7153_ReadQuestStatusTempReg");
    s.out.bits("questionable_temperature", "S:Q:T?", v,
               {{"bit0", b[0]}, {"bit1", b[1]}, {"bit2", b[2]}, {"bit3", b[3]}});
    check(rk7153_ReadQuestStatusOutputReg(s.handle, &v, &b[0], &b[1], &b[2]),
          "rk7153_ReadQuestStatusOutputReg");
    s.out.bits("questionable_output", "S:Q:S?", v,
               {{"bit0", b[0]}, {"bit3", b[1]}, {"bit4", b[2]}});
    check(rk7153_ReadOperStatusCondReg(s.handle, &v, &b[0], &b[1]), "rk7153_ReadOperStatusCondReg");
    s.out.bits("operation_condition", "S:O:C?", v, {{"bit0", b[0]}, {"bit8", b[1]}});
    check(rk7153_ReadOperStatusEventReg(s.handle, &v, &b[0], &b[1]),
          "rk7153_ReadOperStatusEventReg");
    s.out.bits("operation_event", "S:O:E?", v, {{"bit0", b[0]}, {"bit8", b[1]}});
}

void put_errors(Output &out, const std::vector<QueueEntry> &entries) {
    put_entries(out, "errors", entries);
    // An empty queue still prints its empty list, and the text line is added to it.
    if (entries.empty())
        out.text("0 No error");
}

void show_errors(Session &s) {
    // Draining takes the entries off the instrument, so the returned vector is then the only copy.
    put_errors(s.out, drain_errors(s));
}

namespace {

const Row rows[] = {
    {"status", "Read every status register, decoded into named bits.", {}, show_status, false},
    {"errors", "Drain the instrument's error queue; print each entry.", {}, show_errors, false},
};

} // namespace

void status_commands(Cli &cli) {
    add_rows(cli, &cli.app, rows);
}

} // namespace tool
