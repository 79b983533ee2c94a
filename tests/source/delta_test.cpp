/*
 * Checks the driver calls that set and read delta steps and the voltage divider against a scripted
 * GPIB bus. Setters are table rows holding a call, its expected status and the lines it must send,
 * and expect_calls works through them. For getters the answers are queued first; then the call is
 * made and its status, outputs and queries are compared. Outputs start at -77, which no answer
 * here contains, so one the driver left alone can be told from one it wrote.
 */
#include "gpib_fixture.h"

namespace {

class DeltaTest : public ScriptedGpib {};

// The arguments of a delta call are handle, unit, value and model. Units 0 to 2 are uV, mV and V,
// 3 and 4 are uA and mA, 5 to 7 are C, F and K. The handle is checked before the unit and the unit
// before the value: unit 8 with value -1 gives -2. A bad value gives -3 for voltage, -4 for
// current and -5 for temperature, and a refused call sends nothing. Limits depend on the model: 50
// mA passes on model 0 but not on the 60 V model.
const Call calls[] = {
    {"handle", [](int) { return rk7153_SetConfigDeltaValue(0, 8, -1, 0); }, -1, {}},
    {"unit 8", [](int h) { return rk7153_SetConfigDeltaValue(h, 8, -1, 0); }, -2, {}},
    {"unit -1", [](int h) { return rk7153_SetConfigDeltaValue(h, -1, 1, 0); }, -2, {}},
    {"0 uV",
     [](int h) { return rk7153_SetConfigDeltaValue(h, 0, 0.0, 0); },
     0,
     {"SOUR:VOLT:DELT 0.000000UV\n"}},
    {"-1 uV", [](int h) { return rk7153_SetConfigDeltaValue(h, 0, -1.0, 0); }, -3, {}},
    {"120000000 uV on 60 V model",
     [](int h) { return rk7153_SetConfigDeltaValue(h, 0, 120000000.0, 1); },
     0,
     {"SOUR:VOLT:DELT 120000000.000000UV\n"}},
    {"60000001 uV on model 0",
     [](int h) { return rk7153_SetConfigDeltaValue(h, 0, 60000001.0, 0); },
     -3,
     {}},
    {"100000 mV on 60 V model",
     [](int h) { return rk7153_SetConfigDeltaValue(h, 1, 100000.0, 1); },
     0,
     {"SOUR:VOLT:DELT 100000.000000MV\n"}},
    {"100000 mV on model 0",
     [](int h) { return rk7153_SetConfigDeltaValue(h, 1, 100000.0, 0); },
     -3,
     {}},
    {"100 V on 60 V model",
     [](int h) { return rk7153_SetConfigDeltaValue(h, 2, 100.0, 1); },
     0,
     {"SOUR:VOLT:DELT 100.000000V\n"}},
    {"100 V on model 2", [](int h) { return rk7153_SetConfigDeltaValue(h, 2, 100.0, 2); }, -3, {}},
    {"0 uA",
     [](int h) { return rk7153_SetConfigDeltaValue(h, 3, 0.0, 1); },
     0,
     {"SOUR:CURR:DELT 0.000000UA\n"}},
    {"104000 uA on model 0",
     [](int h) { return rk7153_SetConfigDeltaValue(h, 3, 104000.0, 0); },
     0,
     {"SOUR:CURR:DELT 104000.000000UA\n"}},
    {"44001 uA on 60 V model",
     [](int h) { return rk7153_SetConfigDeltaValue(h, 3, 44001.0, 1); },
     -4,
     {}},
    {"44 mA on 60 V model",
     [](int h) { return rk7153_SetConfigDeltaValue(h, 4, 44.0, 1); },
     0,
     {"SOUR:CURR:DELT 44.000000MA\n"}},
    {"50 mA on 60 V model",
     [](int h) { return rk7153_SetConfigDeltaValue(h, 4, 50.0, 1); },
     -4,
     {}},
    {"50 mA on model 0",
     [](int h) { return rk7153_SetConfigDeltaValue(h, 4, 50.0, 0); },
     0,
     {"SOUR:CURR:DELT 50.000000MA\n"}},
    {"-0.5 mA", [](int h) { return rk7153_SetConfigDeltaValue(h, 4, -0.5, 0); }, -4, {}},
    {"3000 C",
     [](int h) { return rk7153_SetConfigDeltaValue(h, 5, 3000.0, 0); },
     0,
     {"SOUR:TCO:DELT 3000.000000C\n"}},
    {"5400 C", [](int h) { return rk7153_SetConfigDeltaValue(h, 5, 5400.0, 0); }, -5, {}},
    {"5400 F",
     [](int h) { return rk7153_SetConfigDeltaValue(h, 6, 5400.0, 1); },
     0,
     {"SOUR:TCO:DELT 5400.000000F\n"}},
    {"0 K",
     [](int h) { return rk7153_SetConfigDeltaValue(h, 7, 0.0, 0); },
     0,
     {"SOUR:TCO:DELT 0.000000K\n"}},
    {"-1 K", [](int h) { return rk7153_SetConfigDeltaValue(h, 7, -1.0, 0); }, -5, {}},

    {"direction handle", [](int) { return rk7153_SetAddDeltaValue(31, 2); }, -1, {}},
    {"direction 2", [](int h) { return rk7153_SetAddDeltaValue(h, 2); }, -2, {}},
    {"add", [](int h) { return rk7153_SetAddDeltaValue(h, 1); }, 0, {"Sour:DELT:ADD\n"}},
    {"subtract", [](int h) { return rk7153_SetAddDeltaValue(h, 0); }, 0, {"Sour:DELT:SUB\n"}},

    {"divider handle", [](int) { return rk7153_SetConfigVoltageDiv(0, 0.0); }, -1, {}},
    {"divider 1",
     [](int h) { return rk7153_SetConfigVoltageDiv(h, 1.0); },
     0,
     {"SOUR:VOLT:DIV 1.000000\n"}},
    {"divider 1010",
     [](int h) { return rk7153_SetConfigVoltageDiv(h, 1010.0); },
     0,
     {"SOUR:VOLT:DIV 1010.000000\n"}},
    {"divider 0.99", [](int h) { return rk7153_SetConfigVoltageDiv(h, 0.99); }, -2, {}},
    {"divider 1010.01", [](int h) { return rk7153_SetConfigVoltageDiv(h, 1010.01); }, -2, {}},
    {"state handle", [](int) { return rk7153_SetConfigVoltageDivState(31, 2); }, -1, {}},
    {"state 2", [](int h) { return rk7153_SetConfigVoltageDivState(h, 2); }, -2, {}},
    {"state on",
     [](int h) { return rk7153_SetConfigVoltageDivState(h, 1); },
     0,
     {"SOUR:VOLT:DIV:STAT 1\n"}},
    {"state off",
     [](int h) { return rk7153_SetConfigVoltageDivState(h, 0); },
     0,
     {"SOUR:VOLT:DIV:STAT 0\n"}},
};

TEST_F(DeltaTest, SettersCheckAndSend) {
    expect_calls(calls);
}

TEST_F(DeltaTest, DeltaAnswers) {
    const struct {
        // Picks the query: 0 asks for voltage, 1 for current, 2 for temperature. The unit comes
        // from the suffix of the answer, and the number is passed on unscaled: "1.500000MV" gives
        // unit 1 and 1.5.
        int quantity;
        const char *answer;
        const char *query;
        int status;
        int unit;
        double delta;
    } rows[] = {
        {0, "1.500000MV", "SOUR:VOLT:DELT?\n", 0, 1, 1.5},
        {0, "2.000000UV", "SOUR:VOLT:DELT?\n", 0, 0, 2.0},
        {1, "+3.000000MA", "SOUR:CURR:DELT?\n", 0, 4, 3.0},
        {2, "10.000000F", "SOUR:TCO:DELT?\n", 0, 6, 10.0},
        // The unit decides before the value is written.
        {1, "3.000000,", "SOUR:CURR:DELT?\n", -3, -77, -77},
        {2, "10.000000X", "SOUR:TCO:DELT?\n", -3, -77, -77},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.answer);
        gpibsim::clear_calls();
        answer(r.answer);
        int unit = -77;
        double delta = -77;
        EXPECT_EQ(rk7153_GetConfigDeltaValue(handle, r.quantity, &unit, &delta), r.status);
        // Holds for the rows with status -3 too: an answer without a known unit is reported by the
        // return value alone.
        EXPECT_EQ(rk7153_err, 0);
        EXPECT_EQ(lines(), Lines{r.query});
        EXPECT_EQ(unit, r.unit);
        EXPECT_DOUBLE_EQ(delta, r.delta);
    }
}

// Quantity 3 is out of range as well, yet handle 0 gives -1, so the handle is checked first. None
// of the three refused calls may send a query, and a failed read must leave both outputs as they
// were.
TEST_F(DeltaTest, DeltaGetterChecksAndFailures) {
    int unit = -77;
    double delta = -77;
    EXPECT_EQ(rk7153_GetConfigDeltaValue(0, 3, &unit, &delta), -1);
    EXPECT_EQ(rk7153_GetConfigDeltaValue(handle, 3, &unit, &delta), -2);
    EXPECT_EQ(rk7153_GetConfigDeltaValue(handle, -1, &unit, &delta), -2);
    EXPECT_EQ(rk7153_err, -2);
    EXPECT_TRUE(lines().empty());
    fail_read_after(0);
    EXPECT_EQ(rk7153_GetConfigDeltaValue(handle, 0, &unit, &delta), 231);
    EXPECT_EQ(unit, -77);
    EXPECT_DOUBLE_EQ(delta, -77);
}

// The answers are queued in the order of the queries, factor before state; swapped, each would
// land in the other output.
TEST_F(DeltaTest, ReadsDividerFactorThenState) {
    answer("10.500000");
    answer("1");
    int state = -77;
    double factor = -77;
    EXPECT_EQ(rk7153_GetConfigVoltageDivState(handle, &state, &factor), 0);
    EXPECT_DOUBLE_EQ(factor, 10.5);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(lines(), (Lines{"sour:volt:div?\n", "sour:volt:div:stat?\n"}));

    // No number in the answers: the outputs keep what they held.
    answer("OFF");
    answer("");
    EXPECT_EQ(rk7153_GetConfigVoltageDivState(handle, &state, &factor), 0);
    EXPECT_DOUBLE_EQ(factor, 10.5);
    EXPECT_EQ(state, 1);

    answer("2.0");
    fail_read_after(1);
    // Only the state is reset, as the factor still holds 10.5 and its change to 2.0 shows that it
    // was written. A failure on the second read thus leaves the new factor beside the old state.
    state = -77;
    EXPECT_EQ(rk7153_GetConfigVoltageDivState(handle, &state, &factor), 231);
    EXPECT_DOUBLE_EQ(factor, 2.0);
    EXPECT_EQ(state, -77);
    EXPECT_EQ(rk7153_GetConfigVoltageDivState(31, &state, &factor), -1);
}

} // namespace
