// status and errors: the registers and the error queue.
#include "rk7153.h"
#include "rows.h"
#include "shows.h"

namespace tool {

namespace {

// The library reads an answer without a number as 0, so a register that reads
// 0 is asked again: the second answer must be a 0 too (decimal, octal or
// hexadecimal digits), else the first was no clear register.
void need_number(Session &s, int value, const char *call, const char *query) {
    if (value != 0)
        return;
    std::string raw = ask(s, query);
    size_t b = raw.find_first_not_of(" \t+-");
    size_t e = raw.find_last_not_of(" \t\r\n");
    bool number = b != std::string::npos && e != std::string::npos && b <= e &&
                  raw.find_first_not_of("0123456789abcdefABCDEF", b) > e;
    std::string answered = std::string(query) + " answered " + json_string(raw);
    if (!number)
        throw DriverError(call, 0, "the answer held no value", answered);
    if (raw.find_first_not_of('0', b) <= e)
        throw DriverError(call, 0, "the register read as 0, but a second query disagrees",
                          answered);
}

} // namespace

void show_status(Session &s) {
    int v = 0, b[6] = {};
    check(rk7153_ReadStdEventStatusReg(s.handle, &v, &b[0], &b[1], &b[2], &b[3], &b[4]),
          "rk7153_ReadStdEventStatusReg");
    need_number(s, v, "rk7153_ReadStdEventStatusReg", "*ESR?");
    s.out.bits("standard_event", "*ESR?", v,
               {{"operation_complete", b[0]},
                {"query_error", b[1]},
                {"device_error", b[2]},
                {"execution_error", b[3]},
                {"command_error", b[4]}});
    check(rk7153_ReadQuestStatusEventReg(s.handle, &v, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]),
          "rk7153_ReadQuestStatusEventReg");
    need_number(s, v, "rk7153_ReadQuestStatusEventReg", "S:Q:E?");
    s.out.bits("questionable_event", "S:Q:E?", v,
               {{"bit0", b[0]},
                {"bit1", b[1]},
                {"bit3", b[2]},
                {"bit4", b[3]},
                {"bit8", b[4]},
                {"bit9", b[5]}});
    check(rk7153_ReadQuestStatusTempReg(s.handle, &v, &b[0], &b[1], &b[2], &b[3]),
          "rk7153_ReadQuestStatusTempReg");
    need_number(s, v, "rk7153_ReadQuestStatusTempReg", "S:Q:T?");
    s.out.bits("questionable_temperature", "S:Q:T?", v,
               {{"bit0", b[0]}, {"bit1", b[1]}, {"bit2", b[2]}, {"bit3", b[3]}});
    check(rk7153_ReadQuestStatusOutputReg(s.handle, &v, &b[0], &b[1], &b[2]),
          "rk7153_ReadQuestStatusOutputReg");
    need_number(s, v, "rk7153_ReadQuestStatusOutputReg", "S:Q:S?");
    s.out.bits("questionable_output", "S:Q:S?", v,
               {{"bit0", b[0]}, {"bit3", b[1]}, {"bit4", b[2]}});
    check(rk7153_ReadOperStatusCondReg(s.handle, &v, &b[0], &b[1]), "rk7153_ReadOperStatusCondReg");
    need_number(s, v, "rk7153_ReadOperStatusCondReg", "S:O:C?");
    s.out.bits("operation_condition", "S:O:C?", v, {{"bit0", b[0]}, {"bit8", b[1]}});
    check(rk7153_ReadOperStatusEventReg(s.handle, &v, &b[0], &b[1]),
          "rk7153_ReadOperStatusEventReg");
    need_number(s, v, "rk7153_ReadOperStatusEventReg", "S:O:E?");
    s.out.bits("operation_event", "S:O:E?", v, {{"bit0", b[0]}, {"bit8", b[1]}});
}

void put_errors(Output &out, const std::vector<QueueEntry> &entries) {
    put_entries(out, "errors", entries);
    if (entries.empty())
        out.text("0 No error");
}

void show_errors(Session &s) {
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
