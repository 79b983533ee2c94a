/*
 * Runs the driver's status-register functions against scripted GPIB answers and checks the
 * returned status, the outputs, rk7153_err and the exact lines written. Most tests walk a table:
 * each pass clears the recorded calls, queues the row's answers and only then calls the function,
 * which reads those answers. Reader wrappers give functions with different flag counts one
 * signature, so the same loops can take them through good answers, failed reads and answers
 * without a number. The last tests cover the preset command and the emptying of the instrument's
 * error queue.
 */
#include "gpib_fixture.h"

#include <functional>

namespace {

using Lines = std::vector<std::string>;

class StatusRegisters : public ScriptedGpib {};

// With several listed bits set, only the first in the function's own test order is reported.
// Decimal 24 is 16 + 8, bits 4 and 3, and gives bit 4; 25 adds bit 0, which is tested earlier
// still and wins. Bits without a status of their own give 0, as 6 (bits 2 and 1) does for the
// source register.
TEST_F(StatusRegisters, ProblemChecksTestTheirBitsInTheirOwnOrder) {
    const struct {
        int (*check)(int);
        const char *query;
        const char *answer;
        int status;
    } rows[] = {
        // Read as hexadecimal; bit 4 is tested before bit 3.
        {rk7153_CheckErrorStatusOutput, "S:Q:C?", "18", RK7153_ERR_OUTPUT_BIT4},
        {rk7153_CheckErrorStatusOutput, "S:Q:C?", "8", RK7153_ERR_OUTPUT_BIT3},
        {rk7153_CheckErrorStatusOutput, "S:Q:C?", "3FF", RK7153_ERR_OUTPUT_BIT0},
        {rk7153_CheckErrorStatusOutput, "S:Q:C?", "2", RK7153_ERR_OUTPUT_BIT1},
        {rk7153_CheckErrorStatusOutput, "S:Q:C?", "300", RK7153_ERR_OUTPUT_BIT8},
        {rk7153_CheckErrorStatusOutput, "S:Q:C?", "200", RK7153_ERR_OUTPUT_BIT9},
        {rk7153_CheckErrorStatusOutput, "S:Q:C?", "4E4", 0}, // unlisted bits only
        {rk7153_CheckErrorStatusOutput, "S:Q:C?", " +0", 0},
        // Decimal; bit 4 before bit 3.
        {rk7153_CheckErrorStatusSource, "S:Q:S?", "24", RK7153_ERR_SOURCE_BIT4},
        {rk7153_CheckErrorStatusSource, "S:Q:S?", "25", RK7153_ERR_SOURCE_BIT0},
        {rk7153_CheckErrorStatusSource, "S:Q:S?", "8", RK7153_ERR_SOURCE_BIT3},
        {rk7153_CheckErrorStatusSource, "S:Q:S?", "10", RK7153_ERR_SOURCE_BIT3}, // not 0x10
        {rk7153_CheckErrorStatusSource, "S:Q:S?", "6", 0},
        // Decimal; bits 3, 2, 0, 1.
        {rk7153_CheckErrorStatusTemp, "S:Q:T?", "3", RK7153_ERR_TEMP_BIT0},
        {rk7153_CheckErrorStatusTemp, "S:Q:T?", "15", RK7153_ERR_TEMP_BIT3},
        {rk7153_CheckErrorStatusTemp, "S:Q:T?", "7", RK7153_ERR_TEMP_BIT2},
        {rk7153_CheckErrorStatusTemp, "S:Q:T?", "2", RK7153_ERR_TEMP_BIT1},
        {rk7153_CheckErrorStatusTemp, "S:Q:T?", "16", 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.query) + " " + r.answer);
        gpibsim::clear_calls();
        answer(r.answer);
        EXPECT_EQ(r.check(handle), r.status);
        EXPECT_EQ(rk7153_err, r.status);
        // Comparing the whole list shows that a check asks exactly once and sends nothing else.
        EXPECT_EQ(lines(), Lines{std::string(r.query) + "\n"});
    }
    for (int (*check)(int) : {rk7153_CheckErrorStatusOutput, rk7153_CheckErrorStatusSource,
                              rk7153_CheckErrorStatusTemp}) {
        // The call on handle 31 comes before the read failure is armed, so that the single failure
        // is left for the call on the open handle.
        EXPECT_EQ(check(31), -1);
        fail_read_after(0);
        EXPECT_EQ(check(handle), RK7153_ERR_READ);
    }
}

// A reader called with a register output and six flag outputs (the unused
// ones stay at their sentinels).
using Reader = std::function<int(int h, int *value, int *f)>;

// Five flags, so f[4] is the last one passed and f[5] keeps its sentinel. The table ties f[4] to
// bit 5: octal 40 is 32.
const Reader esr = [](int h, int *v, int *f) {
    return rk7153_ReadStdEventStatusReg(h, v, &f[0], &f[1], &f[2], &f[3], &f[4]);
};
// The flags follow bits 0, 1, 3, 4, 8 and 9 in rising order: 0x31B sets all six, and 0x10 sets
// only f[3], for bit 4.
const Reader quest_event = [](int h, int *v, int *f) {
    return rk7153_ReadQuestStatusEventReg(h, v, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
};
// Flags f[0] to f[3] are bits 0 to 3: decimal 10 is 8 + 2 and sets f[1] and f[3].
const Reader quest_temp = [](int h, int *v, int *f) {
    return rk7153_ReadQuestStatusTempReg(h, v, &f[0], &f[1], &f[2], &f[3]);
};
// Bits 0, 3 and 4 in that order: 25 is 16 + 8 + 1 and sets all three, 16 sets only f[2].
const Reader quest_output = [](int h, int *v, int *f) {
    return rk7153_ReadQuestStatusOutputReg(h, v, &f[0], &f[1], &f[2]);
};
// The two flags are bits 0 and 8, read from a decimal answer: 257 is 256 + 1 and sets both.
const Reader oper_cond = [](int h, int *v, int *f) {
    return rk7153_ReadOperStatusCondReg(h, v, &f[0], &f[1]);
};
// Same two bits as the condition register, but the answer is hexadecimal: "101" is 257.
const Reader oper_event = [](int h, int *v, int *f) {
    return rk7153_ReadOperStatusEventReg(h, v, &f[0], &f[1]);
};

// Differs from 0, from 1 and from every register value in the tables, so an output that was
// written cannot be mistaken for one left alone.
constexpr int S = -77; // untouched

TEST_F(StatusRegisters, ReadersGiveTheValueAndTheirFlags) {
    const struct {
        const Reader *read;
        const char *query;
        const char *answer;
        int value;
        int flags[6];
    } rows[] = {
        // Octal: 40 is bit 5, the command error.
        {&esr, "*ESR?", "40", 32, {0, 0, 0, 0, 1, S}},
        {&esr, "*ESR?", "377", 255, {1, 1, 1, 1, 1, S}},
        {&esr, "*ESR?", "2", 2, {0, 0, 0, 0, 0, S}},
        {&esr, "*ESR?", "0", 0, {0, 0, 0, 0, 0, S}},
        {&quest_event, "S:Q:E?", "31B", 0x31B, {1, 1, 1, 1, 1, 1}},
        {&quest_event, "S:Q:E?", "10", 0x10, {0, 0, 0, 1, 0, 0}},
        {&quest_event, "S:Q:E?", "4E4", 0x4E4, {0, 0, 0, 0, 0, 0}},
        {&quest_temp, "S:Q:T?", "10", 10, {0, 1, 0, 1, S, S}},
        {&quest_temp, "S:Q:T?", "5", 5, {1, 0, 1, 0, S, S}},
        {&quest_output, "S:Q:S?", "25", 25, {1, 1, 1, S, S, S}},
        {&quest_output, "S:Q:S?", "16", 16, {0, 0, 1, S, S, S}},
        {&oper_cond, "S:O:C?", "257", 257, {1, 1, S, S, S, S}},
        {&oper_cond, "S:O:C?", "100", 100, {0, 0, S, S, S, S}}, // decimal, not 0x100
        {&oper_event, "S:O:E?", "101", 257, {1, 1, S, S, S, S}},
        {&oper_event, "S:O:E?", "0", 0, {0, 0, S, S, S, S}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.query) + " " + r.answer);
        gpibsim::clear_calls();
        answer(r.answer);
        int value = S;
        int flags[6] = {S, S, S, S, S, S};
        EXPECT_EQ((*r.read)(handle, &value, flags), 0);
        EXPECT_EQ(value, r.value);
        // All six places are compared, so a row must put S wherever its reader has no flag to
        // pass.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(flags[i], r.flags[i]) << "flag " << i;
        EXPECT_EQ(lines(), Lines{std::string(r.query) + "\n"});
    }
}

// Neither a bad handle nor a failed read may touch the outputs. Both calls share one set of
// sentinels, so the checks at the end cover the two failures together.
TEST_F(StatusRegisters, ReadersWriteNothingOnFailure) {
    for (const Reader *read :
         {&esr, &quest_event, &quest_temp, &quest_output, &oper_cond, &oper_event}) {
        int value = S;
        int flags[6] = {S, S, S, S, S, S};
        EXPECT_EQ((*read)(0, &value, flags), -1);
        fail_read_after(0);
        EXPECT_EQ((*read)(handle, &value, flags), RK7153_ERR_READ);
        EXPECT_EQ(rk7153_err, RK7153_ERR_READ);
        EXPECT_EQ(value, S);
        for (int f : flags)
            EXPECT_EQ(f, S);
    }
}

// These four ignore the output pointers. They exist so that functions giving only a status fit the
// same table as the readers, whose untouched outputs are checked there.
const Reader check_output = [](int h, int *, int *) { return rk7153_CheckErrorStatusOutput(h); };
const Reader check_source = [](int h, int *, int *) { return rk7153_CheckErrorStatusSource(h); };
const Reader check_temp = [](int h, int *, int *) { return rk7153_CheckErrorStatusTemp(h); };
const Reader system_error = [](int h, int *, int *) { return rk7153_GetSystemError(h); };

std::string last_error() {
    // Starts as an empty string, so the result is well defined even if nothing is written into it.
    char text[512] = "";
    rk7153_last_error(text, sizeof text);
    return text;
}

// An answer without the number a function reads (in its radix) is no clear
// register and no empty queue: the call fails as a read that gave nothing
// usable, says what came, and writes nothing.
TEST_F(StatusRegisters, AnswersWithoutTheirNumberFail) {
    // Longer than the 40 characters that an error message quotes; the expected text is those 40 in
    // quotes, followed by three dots.
    const std::string long_answer(60, 'Z');
    // Each garbled answer is chosen for its function's radix: "9" is a number, but not in octal,
    // and "A5" would be one in hexadecimal but starts with no decimal digit. The row with control
    // bytes, quotes and a backslash fixes how the message escapes them.
    const struct {
        const char *function;
        const Reader *call;
        const char *query;
        std::vector<std::string> answers; // the last one garbled
        std::string shown;
        const char *radix;
    } rows[] = {
        {"rk7153_CheckErrorStatusOutput",
         &check_output,
         "S:Q:C?",
         {"none"},
         "\"none\"",
         "hexadecimal"},
        {"rk7153_CheckErrorStatusSource", &check_source, "S:Q:S?", {""}, "\"\"", "decimal"},
        {"rk7153_CheckErrorStatusTemp", &check_temp, "S:Q:T?", {"A5"}, "\"A5\"", "decimal"},
        {"rk7153_ReadStdEventStatusReg", &esr, "*ESR?", {"9"}, "\"9\"", "octal"},
        {"rk7153_ReadQuestStatusEventReg",
         &quest_event,
         "S:Q:E?",
         {"\x01\xff\"q\"\\"},
         "\"\\x01\\xFF\\\"q\\\"\\\\\"",
         "hexadecimal"},
        {"rk7153_ReadQuestStatusTempReg", &quest_temp, "S:Q:T?", {"-"}, "\"-\"", "decimal"},
        {"rk7153_ReadQuestStatusOutputReg",
         &quest_output,
         "S:Q:S?",
         {long_answer},
         "\"" + long_answer.substr(0, 40) + "\"...",
         "decimal"},
        {"rk7153_ReadOperStatusCondReg", &oper_cond, "S:O:C?", {"OFF"}, "\"OFF\"", "decimal"},
        {"rk7153_ReadOperStatusEventReg", &oper_event, "S:O:E?", {"  "}, "\"  \"", "hexadecimal"},
        {"rk7153_GetSystemError",
         &system_error,
         "SYSTEM:ERROR?",
         {"garbage"},
         "\"garbage\"",
         "decimal"},
        // An error read before it may have had company: no end of the queue.
        {"rk7153_GetSystemError",
         &system_error,
         "SYSTEM:ERROR?",
         {"-113,\"Undefined header\"", ""},
         "\"\"",
         "decimal"},
    };
    for (const auto &r : rows) {
        // The inner parentheses make a std::string first; function is a plain pointer and could
        // not be joined to a literal.
        SCOPED_TRACE(r.function + (" " + r.answers.back()));
        gpibsim::clear_calls();
        for (const std::string &a : r.answers)
            answer(a);
        int value = S;
        int flags[6] = {S, S, S, S, S, S};
        EXPECT_EQ((*r.call)(handle, &value, flags), RK7153_ERR_READ);
        EXPECT_EQ(rk7153_err, RK7153_ERR_READ);
        EXPECT_EQ(last_error(), std::string(r.function) + ": " + r.query + " answered " + r.shown +
                                    ": no " + r.radix + " number (231)");
        EXPECT_EQ(value, S);
        for (int f : flags)
            EXPECT_EQ(f, S);
        // One query is expected for each queued answer, so the row with a good answer before the
        // empty one must show two.
        EXPECT_EQ(lines(), Lines(r.answers.size(), std::string(r.query) + "\n"));
    }
}

TEST_F(StatusRegisters, PresetSendsStatPres) {
    EXPECT_EQ(rk7153_ResetQuestOperStEnReg(handle), 0);
    EXPECT_EQ(lines(), Lines{"STAT:PRES\n"});
    // Cleared so that the empty list below proves that the call on handle 31 wrote nothing.
    gpibsim::clear_calls();
    EXPECT_EQ(rk7153_ResetQuestOperStEnReg(31), -1);
    EXPECT_EQ(rk7153_err, -1);
    EXPECT_TRUE(lines().empty());
    fail_write_after(0);
    EXPECT_EQ(rk7153_ResetQuestOperStEnReg(handle), RK7153_ERR_WRITE);
}

// The first entry is the result, though the calls go on until an answer of 0: with -113, -222 and
// 0 queued, three queries are sent and -113 comes back.
TEST_F(StatusRegisters, SystemErrorReadsTheQueueEmptyAndGivesTheOldest) {
    const struct {
        std::vector<std::string> answers;
        int result;
    } rows[] = {
        {{"-113,\"Undefined header\"", "-222,\"Data out of range\"", "0,\"No error\""}, -113},
        {{"0,\"No error\""}, 0},
        {{"+0"}, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.answers[0]);
        gpibsim::clear_calls();
        // A query past the last answer would fail: the queue is read to its end only.
        for (const std::string &a : r.answers)
            answer(a);
        EXPECT_EQ(rk7153_GetSystemError(handle), r.result);
        // A negative result here is the instrument's own error code; the call itself succeeded, so
        // rk7153_err stays 0.
        EXPECT_EQ(rk7153_err, 0);
        EXPECT_EQ(lines(), Lines(r.answers.size(), "SYSTEM:ERROR?\n"));
    }
}

TEST_F(StatusRegisters, SystemErrorStopsAtItsBound) {
    // Queues one answer more than the bound allows, so that stopping is due to the bound and not
    // to a lack of answers. No entry here is 0, which would end the loop early.
    for (int i = 0; i <= RK7153_SYSTEM_ERROR_MAX_QUERIES; ++i)
        answer("-350,\"Queue overflow\"");
    EXPECT_EQ(rk7153_GetSystemError(handle), -350);
    EXPECT_EQ(lines().size(), static_cast<size_t>(RK7153_SYSTEM_ERROR_MAX_QUERIES));
}

TEST_F(StatusRegisters, SystemErrorFailures) {
    EXPECT_EQ(rk7153_GetSystemError(0), -1);
    EXPECT_TRUE(lines().empty());
    answer("-113,\"Undefined header\"");
    // Lets the first read deliver -113 and fails the second. The read error must then be returned
    // in place of the code already found, after two queries.
    fail_read_after(1);
    EXPECT_EQ(rk7153_GetSystemError(handle), RK7153_ERR_READ);
    EXPECT_EQ(rk7153_err, RK7153_ERR_READ);
    EXPECT_EQ(lines().size(), 2u);
}

} // namespace
