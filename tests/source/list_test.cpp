/*
 * Checks the calls that set up a list run and its points, and those that read them back, on a
 * scripted GPIB bus. Each setter has a table of calls, statuses and lines for expect_calls;
 * getters are fed queued answers that must match the order of their queries. One call exchanges
 * several lines, so the tests also fix how far it gets when the bus fails: lines already sent stay
 * sent, and outputs already read stay written. A failed write gives 230 and a failed read 231.
 */
#include "gpib_fixture.h"

namespace {

class ListTest : public ScriptedGpib {};

// The arguments after the handle are waveform, count, points and point number, checked in that
// order: waveform 2 with count 100 gives -2, not -3. Accepted are waveforms 0 and 1, counts 0 to
// 99, 2 to 31 points and point numbers 1 to 31. A refused call sends nothing.
const Call ramp2_calls[] = {
    {"handle", [](int) { return rk7153_SetConfigRamp2(0, 2, 100, 1, 0); }, -1, {}},
    {"waveform 2", [](int h) { return rk7153_SetConfigRamp2(h, 2, 100, 1, 0); }, -2, {}},
    {"count 100", [](int h) { return rk7153_SetConfigRamp2(h, 0, 100, 1, 0); }, -3, {}},
    {"count -1", [](int h) { return rk7153_SetConfigRamp2(h, 0, -1, 5, 1); }, -3, {}},
    {"1 point", [](int h) { return rk7153_SetConfigRamp2(h, 0, 1, 1, 0); }, -4, {}},
    {"32 points", [](int h) { return rk7153_SetConfigRamp2(h, 0, 1, 32, 1); }, -4, {}},
    {"point number 0", [](int h) { return rk7153_SetConfigRamp2(h, 0, 1, 2, 0); }, -5, {}},
    {"point number 32", [](int h) { return rk7153_SetConfigRamp2(h, 0, 1, 2, 32); }, -5, {}},
    {"sawtooth, lower bounds",
     [](int h) { return rk7153_SetConfigRamp2(h, 0, 0, 2, 1); },
     0,
     {"sour:list:wav sawt\n", "SOUR:LIST:COUN 0\n", "SOUR:LIST:POIN 2\n", "SOUR:LIST:NUMB 1\n"}},
    {"triangle, upper bounds",
     [](int h) { return rk7153_SetConfigRamp2(h, 1, 99, 31, 31); },
     0,
     {"sour:list:wav tri\n", "SOUR:LIST:COUN 99\n", "SOUR:LIST:POIN 31\n", "SOUR:LIST:NUMB 31\n"}},
};

// What has already gone out for point 5 with a dwell of 1 h 2 min 3 s when its value is refused
// with -7.
const Lines select5 = {"SOUR:LIST:NUMB 5\n", "SOUR:LIST:DWEL 1,2,3.000000\n"};

// The arguments after the handle are unit, point, value, hours, minutes, seconds and model.
// Several refused rows carry a second bad argument to fix the order of the checks: seconds of 60
// with a value of 1e9 give -6, so the time is checked before the value. Points run from 1 to 30,
// hours to 99 and minutes to 59, and seconds must stay below 60.
const Call point_calls[] = {
    {"handle", [](int) { return rk7153_SetConfigListRamp2(31, 8, 0, 0, 0, 0, 0, 0); }, -1, {}},
    {"unit 8", [](int h) { return rk7153_SetConfigListRamp2(h, 8, 0, 0, 0, 0, 0, 0); }, -2, {}},
    {"point 31",
     [](int h) { return rk7153_SetConfigListRamp2(h, 2, 31, 0, 100, 0, 0, 0); },
     -3,
     {}},
    {"point 0", [](int h) { return rk7153_SetConfigListRamp2(h, 2, 0, 0, 0, 0, 0, 0); }, -3, {}},
    {"hours 100",
     [](int h) { return rk7153_SetConfigListRamp2(h, 2, 1, 0, 100, 60, 0, 0); },
     -4,
     {}},
    {"minutes 60",
     [](int h) { return rk7153_SetConfigListRamp2(h, 2, 1, 0, 0, 60, 60, 0); },
     -5,
     {}},
    {"seconds 60",
     [](int h) { return rk7153_SetConfigListRamp2(h, 2, 1, 1e9, 0, 0, 60.0, 0); },
     -6,
     {}},
    // The value is checked after the point was selected and its dwell sent.
    {"above 30000000 uV",
     [](int h) { return rk7153_SetConfigListRamp2(h, 0, 5, 30000000.5, 1, 2, 3, 1); }, -7, select5},
    {"30 mA on 60 V model",
     [](int h) { return rk7153_SetConfigListRamp2(h, 4, 5, 30, 1, 2, 3, 1); }, -7, select5},
    {"2 K", [](int h) { return rk7153_SetConfigListRamp2(h, 7, 5, 2.0, 1, 2, 3, 0); }, -7, select5},
    {"5000 F", [](int h) { return rk7153_SetConfigListRamp2(h, 6, 5, 5000.0, 1, 2, 3, 0); }, -7,
     select5},
    {"5 uV",
     [](int h) { return rk7153_SetConfigListRamp2(h, 0, 5, 5.0, 1, 2, 3, 0); },
     0,
     {"SOUR:LIST:NUMB 5\n", "SOUR:LIST:DWEL 1,2,3.000000\n", "SOUR:LIST:VOLT 5.000000UV\n"}},
    {"5 V",
     [](int h) { return rk7153_SetConfigListRamp2(h, 2, 30, 5.0, 99, 59, 59.9, 0); },
     0,
     {"SOUR:LIST:NUMB 30\n", "SOUR:LIST:DWEL 99,59,59.900000\n", "SOUR:LIST:VOLT 5.000000V\n"}},
    {"-2 mV",
     [](int h) { return rk7153_SetConfigListRamp2(h, 1, 1, -2.0, 0, 0, 0.0, 0); },
     0,
     {"SOUR:LIST:NUMB 1\n", "SOUR:LIST:DWEL 0,0,0.000000\n", "SOUR:LIST:VOLT -2.000000MV\n"}},
    {"1500 uA on 60 V model",
     [](int h) { return rk7153_SetConfigListRamp2(h, 3, 5, 1500.0, 1, 2, 3, 1); },
     0,
     {"SOUR:LIST:NUMB 5\n", "SOUR:LIST:DWEL 1,2,3.000000\n", "SOUR:LIST:CURR 1500.000000UA\n"}},
    {"30 mA on model 0",
     [](int h) { return rk7153_SetConfigListRamp2(h, 4, 5, 30.0, 1, 2, 3, 0); },
     0,
     {"SOUR:LIST:NUMB 5\n", "SOUR:LIST:DWEL 1,2,3.000000\n", "SOUR:LIST:CURR 30.000000MA\n"}},
    {"-270 C",
     [](int h) { return rk7153_SetConfigListRamp2(h, 5, 5, -270.0, 1, 2, 3, 0); },
     0,
     {"SOUR:LIST:NUMB 5\n", "SOUR:LIST:DWEL 1,2,3.000000\n", "SOUR:LIST:TCO -270.000000C\n"}},
    {"4198.98 F",
     [](int h) { return rk7153_SetConfigListRamp2(h, 6, 5, 4198.98, 1, 2, 3, 0); },
     0,
     {"SOUR:LIST:NUMB 5\n", "SOUR:LIST:DWEL 1,2,3.000000\n", "SOUR:LIST:TCO 4198.980000F\n"}},
    {"300 K",
     [](int h) { return rk7153_SetConfigListRamp2(h, 7, 5, 300.0, 1, 2, 3, 0); },
     0,
     {"SOUR:LIST:NUMB 5\n", "SOUR:LIST:DWEL 1,2,3.000000\n", "SOUR:LIST:TCO 300.000000K\n"}},
};

TEST_F(ListTest, RunSetterChecksAndLines) {
    expect_calls(ramp2_calls);
}

// Unlike a delta, a point value may be negative, as -2 mV and -270 C show. Limits follow the unit
// and the model: 30 mA passes on model 0 and fails on the 60 V model.
TEST_F(ListTest, PointSetterChecksAndLines) {
    expect_calls(point_calls);
}

// Fails each line of a setter in turn: ok lines get through and the next one fails. With ok = 2,
// waveform and count are sent, the points line fails and the call returns 230 without trying the
// fourth. The second loop has three rounds because a point takes three lines.
TEST_F(ListTest, SettersStopAtTheFailedLine) {
    for (int ok = 0; ok < 4; ++ok) {
        SCOPED_TRACE(ok);
        gpibsim::clear_calls();
        fail_write_after(ok);
        EXPECT_EQ(rk7153_SetConfigRamp2(handle, 0, 1, 2, 1), 230);
        EXPECT_EQ(lines().size(), static_cast<size_t>(ok));
    }
    for (int ok = 0; ok < 3; ++ok) {
        SCOPED_TRACE(ok);
        gpibsim::clear_calls();
        fail_write_after(ok);
        EXPECT_EQ(rk7153_SetConfigListRamp2(handle, 2, 1, 1.0, 0, 0, 0.0, 0), 230);
        EXPECT_EQ(rk7153_err, 230);
        EXPECT_EQ(lines().size(), static_cast<size_t>(ok));
    }
}

// The call takes point first, although the instrument is asked for it last, so read keeps the
// order of the pointers in one place.
struct RunOutputs {
    int point = -77, waveform = -77, count = -77, points = -77;
    int read(int h) { return rk7153_GetConfigRamp2(h, &point, &waveform, &count, &points); }
};

// The three numbers differ, so an answer stored in the wrong output would show.
TEST_F(ListTest, ReadsTheRunSetup) {
    for (const char *a : {"TRI", "4", "12", "7"})
        answer(a);
    RunOutputs o;
    EXPECT_EQ(o.read(handle), 0);
    EXPECT_EQ(lines(), (Lines{"SOUR:LIST:WAV?\n", "SOUR:LIST:COUN?\n", "SOUR:LIST:POIN?\n",
                              "SOUR:LIST:NUMB?\n"}));
    EXPECT_EQ(o.waveform, 1);
    EXPECT_EQ(o.count, 4);
    EXPECT_EQ(o.points, 12);
    EXPECT_EQ(o.point, 7);
    EXPECT_EQ(RunOutputs{}.read(0), -1);
}

// A waveform that is neither sawtooth nor triangle ends the call after one query, with -2 as the
// return value and rk7153_err left at 0.
TEST_F(ListTest, RunGetterStops) {
    answer("SINE");
    RunOutputs o;
    EXPECT_EQ(o.read(handle), -2);
    EXPECT_EQ(rk7153_err, 0);
    EXPECT_EQ(o.waveform, -77);
    EXPECT_EQ(lines().size(), 1u);

    // The same outputs are used again: waveform goes from -77 to 0 and count to 4 before the third
    // read fails, and the other two are never reached.
    for (const char *a : {"sawt", "4"})
        answer(a);
    fail_read_after(2);
    EXPECT_EQ(o.read(handle), 231);
    EXPECT_EQ(o.waveform, 0);
    EXPECT_EQ(o.count, 4);
    EXPECT_EQ(o.points, -77);
    EXPECT_EQ(o.point, -77);
}

struct PointOutputs {
    int unit = -77, hours = -77, minutes = -77;
    double value = -77, seconds = -77;
    int read(int h, int point) {
        return rk7153_GetConfigListRamp2(h, point, &unit, &value, &hours, &minutes, &seconds);
    }
};

// The getter does not check the point number: 0, 99 and -3 are sent as they are. The point is
// selected first, because neither query that follows names one.
TEST_F(ListTest, ReadsAPointWhateverItsNumber) {
    const struct {
        int point;
        const char *value_answer;
        int status;
        int unit;
        double value;
    } rows[] = {
        {0, "1.500000MV", 0, 1, 1.5},    {99, "-2.000000V", 0, 2, -2.0},
        {-3, "20.000000MA", 0, 4, 20.0}, {1, "3.000000K", 0, 7, 3.0},
        {2, "4.000000", -2, -77, 4.0}, // written before the unit search fails
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.point);
        gpibsim::clear_calls();
        answer("1,2,3.5");
        answer(r.value_answer);
        PointOutputs o;
        EXPECT_EQ(o.read(handle, r.point), r.status);
        EXPECT_EQ(rk7153_err, 0);
        EXPECT_EQ(lines(), (Lines{"SOUR:LIST:NUMB " + std::to_string(r.point) + "\n",
                                  "sour:list:dwel?\n", "SOUR:LIST:VAL?\n"}));
        EXPECT_EQ(o.hours, 1);
        EXPECT_EQ(o.minutes, 2);
        EXPECT_DOUBLE_EQ(o.seconds, 3.5);
        EXPECT_EQ(o.unit, r.unit);
        EXPECT_DOUBLE_EQ(o.value, r.value);
    }
}

// Fails the call at three depths: at the handle, at the line that selects the point, and at the
// second read. Only the last gets as far as writing the dwell, so the shared outputs still hold
// -77 for value and unit.
TEST_F(ListTest, PointGetterFailures) {
    PointOutputs o;
    EXPECT_EQ(o.read(31, 1), -1);
    EXPECT_TRUE(lines().empty());

    fail_write_after(0);
    EXPECT_EQ(o.read(handle, 1), 230);
    EXPECT_TRUE(lines().empty());

    answer("1,2,3");
    fail_read_after(1);
    EXPECT_EQ(o.read(handle, 1), 231);
    EXPECT_EQ(rk7153_err, 231);
    EXPECT_EQ(o.hours, 1);
    EXPECT_DOUBLE_EQ(o.seconds, 3.0);
    EXPECT_DOUBLE_EQ(o.value, -77);
    EXPECT_EQ(o.unit, -77);
}

} // namespace
