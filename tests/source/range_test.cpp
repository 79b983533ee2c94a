/*
 * Checks the calls that set and read the source range, the two output limits and the sense
 * selection, over a GPIB link whose answers and failures are scripted. Setter cases sit in one
 * table that a single test hands to expect_calls. Getter tests queue the answers first, then make
 * the call and compare the return value, the outputs and the lines sent. Outputs start at -77, so
 * a -77 after the call means that the getter left them alone.
 */
#include "gpib_fixture.h"

namespace {

class RangeTest : public ScriptedGpib {};

// The four handle rows carry a second bad argument too, so -1 shows that the handle is checked
// first. Range 3 is sent as 60V for model 1 and as 30V for models 0, 2 and -1. Limits follow the
// model as well: 62 V passes on model 1 and 63 V gives -2, while model 0 takes 32 V and refuses 62
// V. For the current, model 1 stops at 24 mA and model 0 at 55 mA.
const Call calls[] = {
    {"range handle", [](int) { return rk7153_SetConfigRangeMode(0, 4, 0); }, -1, {}},
    {"range 4", [](int h) { return rk7153_SetConfigRangeMode(h, 4, 0); }, -2, {}},
    {"range -1", [](int h) { return rk7153_SetConfigRangeMode(h, -1, 1); }, -2, {}},
    {"auto",
     [](int h) { return rk7153_SetConfigRangeMode(h, 0, 1); },
     0,
     {"SOUR:VOLT:RANG:AUTO 1\n"}},
    {"300 mV",
     [](int h) { return rk7153_SetConfigRangeMode(h, 1, 1); },
     0,
     {"SOUR:VOLT:RANG:AUTO 0\n", "SOUR:VOLT:RANG 300MV\n"}},
    {"3 V",
     [](int h) { return rk7153_SetConfigRangeMode(h, 2, 0); },
     0,
     {"SOUR:VOLT:RANG:AUTO 0\n", "SOUR:VOLT:RANG 3V\n"}},
    {"top on 60 V model",
     [](int h) { return rk7153_SetConfigRangeMode(h, 3, 1); },
     0,
     {"SOUR:VOLT:RANG:AUTO 0\n", "SOUR:VOLT:RANG 60V\n"}},
    {"top on model 0",
     [](int h) { return rk7153_SetConfigRangeMode(h, 3, 0); },
     0,
     {"SOUR:VOLT:RANG:AUTO 0\n", "SOUR:VOLT:RANG 30V\n"}},
    {"top on model 2",
     [](int h) { return rk7153_SetConfigRangeMode(h, 3, 2); },
     0,
     {"SOUR:VOLT:RANG:AUTO 0\n", "SOUR:VOLT:RANG 30V\n"}},
    {"top on model -1",
     [](int h) { return rk7153_SetConfigRangeMode(h, 3, -1); },
     0,
     {"SOUR:VOLT:RANG:AUTO 0\n", "SOUR:VOLT:RANG 30V\n"}},

    {"voltage limit handle", [](int) { return rk7153_SetConfigOutputLimitV(31, 0, 1); }, -1, {}},
    {"62 V on 60 V model",
     [](int h) { return rk7153_SetConfigOutputLimitV(h, 62, 1); },
     0,
     {"SOUR:VOLT:PROT:LEV 62V\n"}},
    {"62 V on model 0", [](int h) { return rk7153_SetConfigOutputLimitV(h, 62, 0); }, -2, {}},
    {"63 V on 60 V model", [](int h) { return rk7153_SetConfigOutputLimitV(h, 63, 1); }, -2, {}},
    {"32 V on model 0",
     [](int h) { return rk7153_SetConfigOutputLimitV(h, 32, 0); },
     0,
     {"SOUR:VOLT:PROT:LEV 32V\n"}},
    {"33 V on model 2", [](int h) { return rk7153_SetConfigOutputLimitV(h, 33, 2); }, -2, {}},
    {"0 V on 60 V model", [](int h) { return rk7153_SetConfigOutputLimitV(h, 0, 1); }, -2, {}},
    {"0 V on model 0", [](int h) { return rk7153_SetConfigOutputLimitV(h, 0, 0); }, -2, {}},
    {"1 V",
     [](int h) { return rk7153_SetConfigOutputLimitV(h, 1, 0); },
     0,
     {"SOUR:VOLT:PROT:LEV 1V\n"}},

    {"current limit handle", [](int) { return rk7153_SetConfigOutputLimitC(0, 0, 1); }, -1, {}},
    {"24 mA on 60 V model",
     [](int h) { return rk7153_SetConfigOutputLimitC(h, 24, 1); },
     0,
     {"sour:curr:prot:lev 24MA\n"}},
    {"25 mA on 60 V model", [](int h) { return rk7153_SetConfigOutputLimitC(h, 25, 1); }, -2, {}},
    {"25 mA on model 0",
     [](int h) { return rk7153_SetConfigOutputLimitC(h, 25, 0); },
     0,
     {"sour:curr:prot:lev 25MA\n"}},
    {"55 mA on model 0",
     [](int h) { return rk7153_SetConfigOutputLimitC(h, 55, 0); },
     0,
     {"sour:curr:prot:lev 55MA\n"}},
    {"56 mA on model 0", [](int h) { return rk7153_SetConfigOutputLimitC(h, 56, 0); }, -2, {}},
    {"0 mA", [](int h) { return rk7153_SetConfigOutputLimitC(h, 0, 0); }, -2, {}},

    {"sense handle", [](int) { return rk7153_SetConfigSense(31, 2); }, -1, {}},
    {"sense 2", [](int h) { return rk7153_SetConfigSense(h, 2); }, -2, {}},
    {"sense -1", [](int h) { return rk7153_SetConfigSense(h, -1); }, -2, {}},
    {"internal",
     [](int h) { return rk7153_SetConfigSense(h, 0); },
     0,
     {"sour:volt:alc:sour int\n"}},
    {"external",
     [](int h) { return rk7153_SetConfigSense(h, 1); },
     0,
     {"sour:volt:alc:sour ext\n"}},
};

TEST_F(RangeTest, SettersCheckAndSend) {
    expect_calls(calls);
}

// A fixed range takes two lines, auto off and then the range. If the second write fails, the first
// has already gone out and nothing is sent to turn auto on again.
TEST_F(RangeTest, FailedRangeLineLeavesAutoOff) {
    fail_write_after(1);
    EXPECT_EQ(rk7153_SetConfigRangeMode(handle, 2, 0), 230);
    EXPECT_EQ(rk7153_err, 230);
    EXPECT_EQ(lines(), Lines{"SOUR:VOLT:RANG:AUTO 0\n"});
    gpibsim::clear_calls();
    fail_write_after(0);
    EXPECT_EQ(rk7153_SetConfigRangeMode(handle, 2, 0), 230);
    EXPECT_TRUE(lines().empty());
}

const Lines auto_query = {"SOUR:VOLT:RANG:AUTO?\n"};
const Lines both_queries = {"SOUR:VOLT:RANG:AUTO?\n", "SOUR:VOLT:RANG?\n"};

// The auto answer is read as a number, and both 1 and -1 mean on, which gives range 0 after one
// query. An answer of 0 leads to the second query, where 30V and 60V both give 3 and case does not
// matter.
TEST_F(RangeTest, RangeAnswers) {
    const struct {
        Lines answers;
        int status;
        int range;
        const Lines &sent;
    } rows[] = {
        {{"1"}, 0, 0, auto_query},
        {{"-1"}, 0, 0, auto_query},
        {{"0", "300MV"}, 0, 1, both_queries},
        {{"0", "3V"}, 0, 2, both_queries},
        {{"0", "30V"}, 0, 3, both_queries},
        {{"0", "60v"}, 0, 3, both_queries},
        {{"0", "10V"}, -2, -77, both_queries},
        {{"0", ""}, -2, -77, both_queries},
        // No number in the auto answer: nothing decided, no second query.
        {{"ON"}, -2, -77, auto_query},
        {{""}, -2, -77, auto_query},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.answers.back());
        gpibsim::clear_calls();
        for (const std::string &a : r.answers)
            answer(a);
        int range = -77;
        EXPECT_EQ(rk7153_GetConfigRangeMode(handle, &range), r.status);
        // An answer that matches nothing gives -2 as the return value only; rk7153_err stays 0
        // because the exchange itself worked.
        EXPECT_EQ(rk7153_err, 0);
        EXPECT_EQ(range, r.range);
        EXPECT_EQ(lines(), r.sent);
    }
}

TEST_F(RangeTest, RangeGetterFailures) {
    int range = -77;
    EXPECT_EQ(rk7153_GetConfigRangeMode(0, &range), -1);
    fail_read_after(0);
    EXPECT_EQ(rk7153_GetConfigRangeMode(handle, &range), 231);
    // This answers the auto query. The one read let through below takes it, so the failure hits
    // the range query.
    answer("0");
    fail_read_after(1);
    EXPECT_EQ(rk7153_GetConfigRangeMode(handle, &range), 231);
    EXPECT_EQ(rk7153_err, 231);
    EXPECT_EQ(range, -77);
    // The refused handle sent nothing, the first failed read came after one query and the second
    // after two.
    EXPECT_EQ(lines().size(), 3u);
}

TEST_F(RangeTest, ReadsBothLimits) {
    answer("25");
    answer("+20");
    int v = -77, c = -77;
    EXPECT_EQ(rk7153_GetConfigOutputLimit(handle, &v, &c), 0);
    EXPECT_EQ(v, 25);
    EXPECT_EQ(c, 20);
    EXPECT_EQ(lines(), (Lines{"sour:volt:prot:lev?\n", "sour:curr:prot:lev?\n"}));

    // A failed second query leaves the voltage limit written.
    answer("30");
    fail_read_after(1);
    v = c = -77;
    EXPECT_EQ(rk7153_GetConfigOutputLimit(handle, &v, &c), 231);
    EXPECT_EQ(v, 30);
    EXPECT_EQ(c, -77);
    EXPECT_EQ(rk7153_GetConfigOutputLimit(31, &v, &c), -1);
}

// Internal is looked for before external, so "EXT INT" gives 0.
TEST_F(RangeTest, SenseAnswers) {
    const struct {
        const char *answer;
        int status;
        int sense;
    } rows[] = {{"INT", 0, 0}, {"ext", 0, 1}, {"EXT INT", 0, 0}, {"", -2, -77}, {"OFF", -2, -77}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.answer);
        answer(r.answer);
        int sense = -77;
        EXPECT_EQ(rk7153_GetConfigSense(handle, &sense), r.status);
        EXPECT_EQ(rk7153_err, 0);
        EXPECT_EQ(sense, r.sense);
    }
    // Lines pile up over the loop, so this looks at the first row's query.
    EXPECT_EQ(lines().front(), "sour:volt:alc:sour?\n");
    int sense = -77;
    EXPECT_EQ(rk7153_GetConfigSense(0, &sense), -1);
}

} // namespace
