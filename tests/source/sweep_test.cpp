/*
 * Checks the ramp setup setter, its getter and the run and step commands over a scripted GPIB
 * link. Setter tests start from Ramp1, a complete set of valid arguments, and let a table row
 * change a few fields before sending. The setter writes six lines in a fixed order and stops at
 * the first check or write that fails. The getter sends six queries and fills its outputs as the
 * answers come in, so the -77 defaults in Outputs show how far it got.
 */
#include "gpib_fixture.h"

#include <cmath>

namespace {

using Lines = std::vector<std::string>;

class SweepTest : public ScriptedGpib {};

// Valid arguments, changed one at a time by the rows below.
struct Ramp1 {
    int waveform = 0, count = 10, hours = 0, minutes = 1;
    double seconds = 2.5;
    int unit = 2;
    double step = 0.5, start = 1.0, stop = 10.0;
    int model = 0;
    // The driver takes step before start and stop. They are neighbouring doubles, so a swap here
    // would compile without complaint.
    int send(int h) const {
        return rk7153_SetConfigRamp1(h, waveform, count, hours, minutes, seconds, unit, step, start,
                                     stop, model);
    }
};

const Lines head = {"SOUR:SWE:WAV SAWT\n", "SOUR:SWE:COUN 10\n", "SOUR:SWE:DWEL 0,1,2.500000\n"};

struct BadRamp {
    const char *what;
    void (*change)(Ramp1 &r);
    int code;
    size_t lines_sent; // the waveform, count and dwell lines go out before the values' check
};

// Rows with two bad arguments pin the order of the checks: unit before count, count before step,
// then hours, minutes, seconds and start. Unit 8 with count 100 therefore gives -3, not -4. The
// step is checked twice. A step of 0.1 fails the general bounds with -5 before anything is sent,
// while 60 mA passes those and fails the bounds for its unit and model with -11, after three
// lines.
const BadRamp bad_ramps[] = {
    {"waveform 2", [](Ramp1 &r) { r.waveform = 2; }, -2, 0},
    {"unit 8 before count", [](Ramp1 &r) { r.unit = 8, r.count = 100; }, -3, 0},
    {"count 100", [](Ramp1 &r) { r.count = 100; }, -4, 0},
    {"count -1 before step", [](Ramp1 &r) { r.count = -1, r.step = 0.1; }, -4, 0},
    {"step 0.1", [](Ramp1 &r) { r.step = 0.1, r.hours = 100; }, -5, 0},
    {"step 100000", [](Ramp1 &r) { r.step = 100000.0; }, -5, 0},
    {"hours 100", [](Ramp1 &r) { r.hours = 100, r.minutes = 60; }, -6, 0},
    {"minutes 60", [](Ramp1 &r) { r.minutes = 60, r.seconds = 60.0; }, -7, 0},
    {"seconds 59.95", [](Ramp1 &r) { r.seconds = 59.95; }, -8, 0},
    {"seconds -0.1", [](Ramp1 &r) { r.seconds = -0.1, r.start = 1e9; }, -8, 0},
    {"start 45 V on model 0", [](Ramp1 &r) { r.start = 45.0; }, -9, 3},
    {"start above 30000000 uV on 60 V model",
     [](Ramp1 &r) { r.unit = 0, r.start = 30000000.5, r.model = 1; }, -9, 3},
    {"stop 2589 K", [](Ramp1 &r) { r.unit = 7, r.start = 10.0, r.stop = 2589.0; }, -10, 3},
    {"step 1 K below K bounds", [](Ramp1 &r) { r.unit = 7, r.step = 1.0, r.start = 10.0; }, -11, 3},
    {"step 60 mA on 60 V model",
     [](Ramp1 &r) { r.unit = 4, r.step = 60.0, r.start = 1.0, r.stop = 2.0, r.model = 1; }, -11, 3},
};

TEST_F(SweepTest, BadArgumentsStopTheSetter) {
    for (const BadRamp &b : bad_ramps) {
        SCOPED_TRACE(b.what);
        // Each row counts its own lines, so those of the row before have to go.
        gpibsim::clear_calls();
        Ramp1 r;
        b.change(r);
        EXPECT_EQ(r.send(handle), b.code);
        EXPECT_EQ(rk7153_err, b.code);
        EXPECT_EQ(lines().size(), b.lines_sent);
        // The rows that send three lines must have the count as the second one. The 14 characters
        // compared end just before the number, so the value itself is not checked.
        if (b.lines_sent == 3) {
            EXPECT_EQ(lines().at(1).substr(0, 14), "SOUR:SWE:COUN ");
        }
    }
    gpibsim::clear_calls();
    EXPECT_EQ(rk7153_SetConfigRamp1(0, 0, 0, 0, 0, 0.0, 0, 1.0, 0.0, 0.0, 0), -1);
    EXPECT_EQ(rk7153_SetRampStart(handle, 2), -2);
    EXPECT_EQ(rk7153_SetRampStart(31, 1), -1);
    EXPECT_EQ(rk7153_SetRampStep(handle, 2), -2);
    EXPECT_EQ(rk7153_SetRampStep(0, 1), -1);
    EXPECT_EQ(rk7153_err, -1);
    EXPECT_TRUE(lines().empty());
}

struct GoodRamp {
    const char *what;
    void (*change)(Ramp1 &r);
    Lines lines;
};

const GoodRamp good_ramps[] = {
    {"volts",
     [](Ramp1 &) {},
     {"SOUR:SWE:WAV SAWT\n", "SOUR:SWE:COUN 10\n", "SOUR:SWE:DWEL 0,1,2.500000\n",
      "SOUR:VOLT:STAR 1.000000V\n", "SOUR:VOLT:STOP 10.000000V\n", "SOUR:VOLT:STEP 0.500000V\n"}},
    {"10 to 100 C by 5, triangle, upper bounds",
     [](Ramp1 &r) {
         r.waveform = 1, r.count = 99, r.hours = 99, r.minutes = 59, r.seconds = 59.9;
         r.unit = 5, r.start = 10.0, r.stop = 100.0, r.step = 5.0;
     },
     {"SOUR:SWE:WAV TRI\n", "SOUR:SWE:COUN 99\n", "SOUR:SWE:DWEL 99,59,59.900000\n",
      "SOUR:TCO:STAR 10.000000C\n", "SOUR:TCO:STOP 100.000000C\n", "SOUR:TCO:STEP 5.000000C\n"}},
    {"45 V on 60 V model",
     [](Ramp1 &r) { r.start = 45.0, r.stop = 60.0, r.model = 1; },
     {"SOUR:SWE:WAV SAWT\n", "SOUR:SWE:COUN 10\n", "SOUR:SWE:DWEL 0,1,2.500000\n",
      "SOUR:VOLT:STAR 45.000000V\n", "SOUR:VOLT:STOP 60.000000V\n", "SOUR:VOLT:STEP 0.500000V\n"}},
    {"uV",
     [](Ramp1 &r) { r.unit = 0, r.start = -30000000.0, r.step = 0.2, r.count = 0; },
     {"SOUR:SWE:WAV SAWT\n", "SOUR:SWE:COUN 0\n", "SOUR:SWE:DWEL 0,1,2.500000\n",
      "SOUR:VOLT:STAR -30000000.000000UV\n", "SOUR:VOLT:STOP 10.000000UV\n",
      "SOUR:VOLT:STEP 0.200000UV\n"}},
    {"mA",
     [](Ramp1 &r) { r.unit = 4, r.start = -52.0, r.stop = 52.0, r.step = 1.0; },
     {"SOUR:SWE:WAV SAWT\n", "SOUR:SWE:COUN 10\n", "SOUR:SWE:DWEL 0,1,2.500000\n",
      "SOUR:CURR:STAR -52.000000MA\n", "SOUR:CURR:STOP 52.000000MA\n",
      "SOUR:CURR:STEP 1.000000MA\n"}},
    {"uA",
     [](Ramp1 &r) { r.unit = 3, r.start = 0.0, r.stop = 100.0, r.step = 0.2; },
     {"SOUR:SWE:WAV SAWT\n", "SOUR:SWE:COUN 10\n", "SOUR:SWE:DWEL 0,1,2.500000\n",
      "SOUR:CURR:STAR 0.000000UA\n", "SOUR:CURR:STOP 100.000000UA\n",
      "SOUR:CURR:STEP 0.200000UA\n"}},
    {"K and F",
     [](Ramp1 &r) { r.unit = 7, r.start = 3.15, r.stop = 2588.14, r.step = 10.0; },
     {"SOUR:SWE:WAV SAWT\n", "SOUR:SWE:COUN 10\n", "SOUR:SWE:DWEL 0,1,2.500000\n",
      "SOUR:TCO:STAR 3.150000K\n", "SOUR:TCO:STOP 2588.140000K\n", "SOUR:TCO:STEP 10.000000K\n"}},
};

TEST_F(SweepTest, GoodSetupsSendTheirLines) {
    for (const GoodRamp &g : good_ramps) {
        SCOPED_TRACE(g.what);
        gpibsim::clear_calls();
        Ramp1 r;
        g.change(r);
        EXPECT_EQ(r.send(handle), 0);
        // The whole list is compared, so an extra, missing or misplaced line fails the row.
        EXPECT_EQ(lines(), g.lines);
    }
}

TEST_F(SweepTest, RunAndStepLines) {
    EXPECT_EQ(rk7153_SetRampStart(handle, 1), 0);
    EXPECT_EQ(rk7153_SetRampStart(handle, 0), 0);
    EXPECT_EQ(rk7153_SetRampStep(handle, 1), 0);
    EXPECT_EQ(rk7153_SetRampStep(handle, 0), 0);
    EXPECT_EQ(lines(),
              (Lines{"ramp:start\n", "ramp:stop\n", "ramp:step up\n", "ramp:step down\n"}));
}

TEST_F(SweepTest, SetterStopsAtTheFailedLine) {
    // The counter is the number of writes that succeed, so 0 to 5 makes each of the six lines fail
    // once. With 3, the dwell line is the last one out and the start line fails.
    for (int ok = 0; ok < 6; ++ok) {
        SCOPED_TRACE(ok);
        gpibsim::clear_calls();
        fail_write_after(ok);
        EXPECT_EQ(Ramp1{}.send(handle), 230);
        EXPECT_EQ(rk7153_err, 230);
        EXPECT_EQ(lines().size(), static_cast<size_t>(ok));
    }
}

struct Outputs {
    int waveform = -77, count = -77, hours = -77, minutes = -77;
    double seconds = -77;
    int step_unit = -77;
    double step = -77;
    int start_unit = -77;
    double start = -77;
    int stop_unit = -77;
    double stop = -77;
    // The driver's parameters put the step and its unit before start and stop, while the queries
    // ask for the step last.
    int read(int h) {
        return rk7153_GetConfigRamp1(h, &waveform, &count, &hours, &minutes, &seconds, &step_unit,
                                     &step, &start_unit, &start, &stop_unit, &stop);
    }
};

// In the order the getter sends them; tests compare against the front part when it stops early.
// The value queries name volt whatever the unit is, and the suffix of the answer decides the unit.
const Lines queries = {"sour:swe:wav?\n",    "sour:swe:coun?\n",  "sour:swe:dwel?\n",
                       "sour:volt:start?\n", "sour:volt:stop?\n", "sour:volt:step?\n"};

TEST_F(SweepTest, ReadsTheWholeSetup) {
    // Queued in query order, so the last three are start, stop and step. They differ in unit and
    // value, which makes a mix-up between the outputs visible.
    for (const char *a : {"TRI", "5", "1,2,3.5", "-1.000000UV", "2.000000MA", "0.500000C"})
        answer(a);
    Outputs o;
    EXPECT_EQ(o.read(handle), 0);
    EXPECT_EQ(lines(), queries);
    EXPECT_EQ(o.waveform, 1);
    EXPECT_EQ(o.count, 5);
    EXPECT_EQ(o.hours, 1);
    EXPECT_EQ(o.minutes, 2);
    EXPECT_DOUBLE_EQ(o.seconds, 3.5);
    EXPECT_EQ(o.start_unit, 0); // "UV", not "V"
    EXPECT_DOUBLE_EQ(o.start, -1.0);
    EXPECT_EQ(o.stop_unit, 4);
    EXPECT_DOUBLE_EQ(o.stop, 2.0);
    EXPECT_EQ(o.step_unit, 5);
    EXPECT_DOUBLE_EQ(o.step, 0.5);
}

TEST_F(SweepTest, WaveformAnswerWithBothKeywordsIsSawtooth) {
    // The answers after the first are there to let the getter run to its end and return 0.
    for (const char *a : {"SAWT TRI", "1", "0,0,0", "1V", "2V", "1V"})
        answer(a);
    Outputs o;
    EXPECT_EQ(o.read(handle), 0);
    EXPECT_EQ(o.waveform, 0);
}

// A getter that stops writes what it had read and nothing more.
TEST_F(SweepTest, UnmatchedAnswersStopTheGetter) {
    // Every row ends with the answer that cannot be matched, and the query for it counts as sent.
    // The status names the place: -2 for the waveform, -3 for start, -4 for stop and -5 for step.
    const struct {
        Lines answers;
        int status;
        size_t queries_sent;
    } rows[] = {
        {{"SINE"}, -2, 1},
        {{"SAWT", "3", "0,0,1", "5.0,"}, -3, 4},
        {{"SAWT", "3", "0,0,1", "5.0V", "6.0x"}, -4, 5},
        {{"SAWT", "3", "0,0,1", "5.0V", "6.0V", "0.5,"}, -5, 6},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.status);
        gpibsim::clear_calls();
        for (const std::string &a : r.answers)
            answer(a);
        Outputs o;
        EXPECT_EQ(o.read(handle), r.status);
        EXPECT_EQ(rk7153_err, 0);
        EXPECT_EQ(lines(), Lines(queries.begin(), queries.begin() + r.queries_sent));
        // "SINE" matches no waveform, so the output stays unset in that row; the others begin with
        // SAWT, which gives 0.
        EXPECT_EQ(o.waveform, r.status == -2 ? -77 : 0);
        if (r.status == -3) {
            EXPECT_DOUBLE_EQ(o.start, 5.0); // written before its unit was matched
            EXPECT_EQ(o.start_unit, -77);
            EXPECT_DOUBLE_EQ(o.stop, -77);
        }
        if (r.status == -4) {
            EXPECT_EQ(o.start_unit, 2);
            EXPECT_DOUBLE_EQ(o.stop, 6.0);
            EXPECT_EQ(o.stop_unit, -77);
        }
        if (r.status == -5) {
            EXPECT_EQ(o.stop_unit, 2);
            EXPECT_EQ(o.step_unit, -77);
        }
    }
}

TEST_F(SweepTest, FailedQueryKeepsEarlierOutputs) {
    for (const char *a : {"SAWT", "7", "1,2,3"})
        answer(a);
    // The three queued answers are read and the fourth read, for the start value, fails. Its query
    // was already written, which is why four lines are on record at the end.
    fail_read_after(3);
    Outputs o;
    EXPECT_EQ(o.read(handle), 231);
    EXPECT_EQ(rk7153_err, 231);
    EXPECT_EQ(o.count, 7);
    EXPECT_DOUBLE_EQ(o.seconds, 3.0);
    EXPECT_DOUBLE_EQ(o.start, -77);
    EXPECT_EQ(o.start_unit, -77);
    EXPECT_EQ(lines().size(), 4u);
}

} // namespace
