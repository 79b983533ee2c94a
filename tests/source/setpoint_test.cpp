/*
 * Checks the calls that set and read the output value and the output mode, over a scripted GPIB
 * link. Tables hold the refused calls, the accepted calls with their exact text, and the answers
 * with the outputs they must give. Recorded lines are not cleared between rows here, so a test
 * looks either at the whole record or, through lines_of, at the part that one call added.
 */
#include "gpib_fixture.h"

#include <cmath>
#include <iterator>

namespace {

using Lines = std::vector<std::string>;

class SetPointTest : public ScriptedGpib {
  protected:
    // Lines written by one call.
    template <typename Call> Lines lines_of(Call call, int expected_status) {
        // The record is cumulative, so its length before the call marks where the new lines begin.
        const size_t before = lines().size();
        EXPECT_EQ(call(), expected_status);
        // Both iterators below must come from the same vector, so the list is held in a local.
        Lines all = lines();
        return Lines(all.begin() + static_cast<long>(before), all.end());
    }
};

struct BadCall {
    const char *what;
    // A plain function pointer, so the lambdas in the table cannot capture anything and get the
    // handle as h.
    int (*call)(int h);
    int code;
};

// The handle is checked before the unit and the unit before the value: unit 8 with 1e9 gives -1 on
// handle 0 and -2 on a good one. The code for a bad value depends on the unit, -3 for the voltages
// 0 to 2, -4 for the currents 3 and 4, and -5 for the temperatures 5 to 7. Model 1 takes 45 V in
// unit 2 but refuses 45000 mV in unit 1. NaN must be refused too, although comparisons such as v >
// max are false for it.
const BadCall bad_calls[] = {
    {"handle 0", [](int) { return rk7153_SetConfigOutputStatus(0, 8, 1e9, 0); }, -1},
    {"handle 31", [](int) { return rk7153_SetConfigOutputStatus(31, 2, 1.0, 0); }, -1},
    {"unit 8 before value", [](int h) { return rk7153_SetConfigOutputStatus(h, 8, 1e9, 0); }, -2},
    {"unit -1", [](int h) { return rk7153_SetConfigOutputStatus(h, -1, 0.0, 0); }, -2},
    {"2315 C", [](int h) { return rk7153_SetConfigOutputStatus(h, 5, 2315.0, 0); }, -5},
    {"2 K", [](int h) { return rk7153_SetConfigOutputStatus(h, 7, 2.0, 1); }, -5},
    {"4199 F", [](int h) { return rk7153_SetConfigOutputStatus(h, 6, 4199.0, 0); }, -5},
    {"45000 mV on 60 V model", [](int h) { return rk7153_SetConfigOutputStatus(h, 1, 45000.0, 1); },
     -3},
    {"45 V on model 0", [](int h) { return rk7153_SetConfigOutputStatus(h, 2, 45.0, 0); }, -3},
    {"45 V on model 2", [](int h) { return rk7153_SetConfigOutputStatus(h, 2, 45.0, 2); }, -3},
    {"45 V on model -1", [](int h) { return rk7153_SetConfigOutputStatus(h, 2, 45.0, -1); }, -3},
    {"above 30000000 uV", [](int h) { return rk7153_SetConfigOutputStatus(h, 0, 30000000.5, 1); },
     -3},
    {"30 mA on 60 V model", [](int h) { return rk7153_SetConfigOutputStatus(h, 4, 30.0, 1); }, -4},
    {"-52001 uA", [](int h) { return rk7153_SetConfigOutputStatus(h, 3, -52001.0, 0); }, -4},
    {"NaN V", [](int h) { return rk7153_SetConfigOutputStatus(h, 2, std::nan(""), 0); }, -3},
    {"mode handle", [](int) { return rk7153_SetConfigOutputMode(31, 0); }, -1},
    {"mode 3", [](int h) { return rk7153_SetConfigOutputMode(h, 3); }, -2},
    {"mode -1", [](int h) { return rk7153_SetConfigOutputMode(h, -1); }, -2},
    {"get status handle",
     [](int) {
         int u;
         double v;
         return rk7153_GetConfigOutputStatus(0, &u, &v);
     },
     -1},
    {"get mode handle",
     [](int) {
         int m;
         return rk7153_GetConfigOutputMode(31, &m);
     },
     -1},
};

TEST_F(SetPointTest, BadArgumentsSendNothing) {
    for (const BadCall &c : bad_calls) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(handle), c.code);
        EXPECT_EQ(rk7153_err, c.code);
    }
    // Checked once for the whole table: a single line from any row would still be on record here.
    EXPECT_TRUE(lines().empty());
}

struct GoodCall {
    const char *what;
    int (*call)(int h);
    const char *line;
};

// The unit picks the command, SOUR:VOLT, SOUR:CURR or SOUR:TCO, as well as the suffix, and values
// go out with six decimals. Several rows sit on or just inside a bound: 2314.99 C passes where
// 2315 C is refused.
const GoodCall good_calls[] = {
    {"5 V", [](int h) { return rk7153_SetConfigOutputStatus(h, 2, 5.0, 0); },
     "SOUR:VOLT 5.000000V\n"},
    {"45 V on 60 V model", [](int h) { return rk7153_SetConfigOutputStatus(h, 2, 45.0, 1); },
     "SOUR:VOLT 45.000000V\n"},
    {"-1.5 uV", [](int h) { return rk7153_SetConfigOutputStatus(h, 0, -1.5, 0); },
     "SOUR:VOLT -1.500000UV\n"},
    {"30000 mV", [](int h) { return rk7153_SetConfigOutputStatus(h, 1, 30000.0, 1); },
     "SOUR:VOLT 30000.000000MV\n"},
    {"-52 mA on model 0", [](int h) { return rk7153_SetConfigOutputStatus(h, 4, -52.0, 0); },
     "SOUR:CURR -52.000000MA\n"},
    {"22000 uA on 60 V model", [](int h) { return rk7153_SetConfigOutputStatus(h, 3, 22000.0, 1); },
     "SOUR:CURR 22000.000000UA\n"},
    {"2314.99 C", [](int h) { return rk7153_SetConfigOutputStatus(h, 5, 2314.99, 0); },
     "SOUR:TCO 2314.990000C\n"},
    {"-453.99 F", [](int h) { return rk7153_SetConfigOutputStatus(h, 6, -453.99, 0); },
     "SOUR:TCO -453.990000F\n"},
    {"3.15 K", [](int h) { return rk7153_SetConfigOutputStatus(h, 7, 3.15, 0); },
     "SOUR:TCO 3.150000K\n"},
    {"mode fixed", [](int h) { return rk7153_SetConfigOutputMode(h, 0); }, "SOUR:MODE FIX\n"},
    {"mode sweep", [](int h) { return rk7153_SetConfigOutputMode(h, 1); }, "SOUR:MODE SWE\n"},
    {"mode list", [](int h) { return rk7153_SetConfigOutputMode(h, 2); }, "SOUR:MODE LIST\n"},
};

TEST_F(SetPointTest, GoodCallsSendTheirLine) {
    for (const GoodCall &c : good_calls) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lines_of([&] { return c.call(handle); }, 0), Lines{c.line});
    }
}

struct StatusAnswer {
    const char *answer;
    int status;
    int unit; // -77: untouched
    double value;
};

// The unit comes from the letters in the answer. "1.500000MV" contains a V as well, yet it must
// give unit 1 and not 2.
const StatusAnswer status_answers[] = {
    {"1.500000MV", 0, 1, 1.5},     {"5.000000V", 0, 2, 5.0},
    {"-3.000000UV", 0, 0, -3.0},   {"12.000000MA", 0, 4, 12.0},
    {"800.000000UA", 0, 3, 800.0}, {"100.000000C", 0, 5, 100.0},
    {"212.000000F", 0, 6, 212.0},  {"300.000000K", 0, 7, 300.0},
    {"+2.5 mv", 0, 1, 2.5},     // the keyword search ignores case
    {"7.000000", -2, -77, 7.0}, // the value is written before the unit is known
    {"", -2, -77, -77.0},       // no number: the value stays
    {"ERR", -2, -77, -77.0},
};

TEST_F(SetPointTest, StatusAnswers) {
    for (const StatusAnswer &a : status_answers) {
        SCOPED_TRACE(a.answer);
        answer(a.answer);
        int unit = -77;
        double value = -77.0;
        EXPECT_EQ(rk7153_GetConfigOutputStatus(handle, &unit, &value), a.status);
        EXPECT_EQ(rk7153_err, 0);
        EXPECT_EQ(unit, a.unit);
        EXPECT_DOUBLE_EQ(value, a.value);
    }
    // Answers that end in -2 cost a query like the others, so twelve rows leave twelve lines.
    EXPECT_EQ(lines().size(), std::size(status_answers));
    EXPECT_EQ(lines().front(), "sour:volt?\n");
}

// FIX wins over LIST when an answer holds both, so "FIXLIST" gives mode 0.
TEST_F(SetPointTest, ModeAnswers) {
    const struct {
        const char *answer;
        int status;
        int mode;
    } rows[] = {{"FIX", 0, 0},     {"swe", 0, 1}, {"LIST", 0, 2},
                {"FIXLIST", 0, 0}, {"", -2, -77}, {"NONE", -2, -77}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.answer);
        answer(r.answer);
        int mode = -77;
        EXPECT_EQ(rk7153_GetConfigOutputMode(handle, &mode), r.status);
        EXPECT_EQ(rk7153_err, 0);
        EXPECT_EQ(mode, r.mode);
    }
    EXPECT_EQ(lines().front(), "sour:mode?\n");
}

TEST_F(SetPointTest, FailedExchangesWriteNoOutput) {
    fail_read_after(0);
    int unit = -77, mode = -77;
    double value = -77.0;
    EXPECT_EQ(rk7153_GetConfigOutputStatus(handle, &unit, &value), 231);
    EXPECT_EQ(rk7153_err, 231);
    EXPECT_EQ(unit, -77);
    EXPECT_DOUBLE_EQ(value, -77.0);

    fail_write_after(0);
    EXPECT_EQ(rk7153_GetConfigOutputMode(handle, &mode), 230);
    EXPECT_EQ(mode, -77);
    fail_write_after(0);
    EXPECT_EQ(rk7153_SetConfigOutputStatus(handle, 2, 1.0, 0), 230);
    EXPECT_EQ(rk7153_err, 230);
    // The query whose read failed is the one line on record. A write that fails is not recorded,
    // so the two later calls leave no trace.
    EXPECT_EQ(lines(), Lines{"sour:volt?\n"});
}

} // namespace
