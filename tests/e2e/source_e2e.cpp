/*
 * Drives the source side of the instrument: set-point, range, limits, sense, output mode, sweep,
 * list, delta and voltage divider. Most steps set a value, read it back through the matching
 * getter and compare unit and number separately, so a value converted to another unit does not
 * pass. Setters whose valid values depend on the instrument variant take the fixture's model as
 * their last argument. Settings build on each other within a test, so the order of the steps
 * matters, as with the sweep mode chosen before the sweep is started.
 */
#include "e2e_fixture.h"

namespace {

class SourceOutput : public EndToEnd {};

TEST_P(SourceOutput, SetPointRoundTrips) {
    // The rows cover voltage, current and temperature, with negative values among them. If -12.5
    // mV came back as -0.0125 V, both the unit and the value check would fail.
    const struct {
        int unit;
        double value;
    } rows[] = {{RK7153_UNIT_V, 5.0},      {RK7153_UNIT_MV, -12.5},   {RK7153_UNIT_UV, 250.0},
                {RK7153_UNIT_MA, 10.0},    {RK7153_UNIT_UA, -1500.0}, {RK7153_UNIT_DEGC, 100.0},
                {RK7153_UNIT_DEGF, 212.0}, {RK7153_UNIT_K, 300.0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.unit);
        ASSERT_EQ(rk7153_SetConfigOutputStatus(handle, r.unit, r.value, model), 0);
        int unit = -77;
        double value = -77;
        ASSERT_EQ(rk7153_GetConfigOutputStatus(handle, &unit, &value), 0);
        EXPECT_EQ(unit, r.unit);
        EXPECT_DOUBLE_EQ(value, r.value);
    }
}

TEST_P(SourceOutput, SixtyVoltModelTakesFortyFiveVolts) {
    // The restart comes before the first driver call, because the 45 V set-point and the top range
    // below are meant for this model.
    restart(RK7153_MODEL_60V_22MA);
    ASSERT_EQ(rk7153_SetConfigOutputStatus(handle, RK7153_UNIT_V, 45.0, model), 0);
    int unit = -77;
    double value = -77;
    ASSERT_EQ(rk7153_GetConfigOutputStatus(handle, &unit, &value), 0);
    EXPECT_EQ(unit, RK7153_UNIT_V);
    EXPECT_DOUBLE_EQ(value, 45.0);

    ASSERT_EQ(rk7153_SetConfigRangeMode(handle, RK7153_RANGE_TOP, model), 0);
    int range = -77;
    ASSERT_EQ(rk7153_GetConfigRangeMode(handle, &range), 0);
    EXPECT_EQ(range, RK7153_RANGE_TOP);
}

TEST_P(SourceOutput, ModeRoundTrips) {
    // Each mode differs from the one before it, so a setter without effect is noticed by the
    // second pass at the latest. Fixed mode comes last and is what the test leaves behind.
    for (int mode : {RK7153_MODE_SWEEP, RK7153_MODE_LIST, RK7153_MODE_FIXED}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(rk7153_SetConfigOutputMode(handle, mode), 0);
        int got = -77;
        ASSERT_EQ(rk7153_GetConfigOutputMode(handle, &got), 0);
        EXPECT_EQ(got, mode);
    }
}

TEST_P(SourceOutput, SweepRoundTripsAndRuns) {
    // The arguments mean a triangle run 3 times, a time of 1 h 2 min 3.5 s, then one unit for step
    // 5, start -10 and stop 20. The setter takes that unit once, while the getter reports a unit
    // for each of the three values, so all three must be millivolts.
    ASSERT_EQ(rk7153_SetConfigRamp1(handle, RK7153_WAVE_TRIANGLE, 3, 1, 2, 3.5, RK7153_UNIT_MV, 5.0,
                                    -10.0, 20.0, model),
              0);
    int wave = -77, count = -77, hours = -77, minutes = -77, step_unit = -77, start_unit = -77,
        stop_unit = -77;
    double seconds = -77, step = -77, start = -77, stop = -77;
    ASSERT_EQ(rk7153_GetConfigRamp1(handle, &wave, &count, &hours, &minutes, &seconds, &step_unit,
                                    &step, &start_unit, &start, &stop_unit, &stop),
              0);
    EXPECT_EQ(wave, RK7153_WAVE_TRIANGLE);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(hours, 1);
    EXPECT_EQ(minutes, 2);
    EXPECT_DOUBLE_EQ(seconds, 3.5);
    EXPECT_EQ(start_unit, RK7153_UNIT_MV);
    EXPECT_DOUBLE_EQ(start, -10.0);
    EXPECT_EQ(stop_unit, RK7153_UNIT_MV);
    EXPECT_DOUBLE_EQ(stop, 20.0);
    EXPECT_EQ(step_unit, RK7153_UNIT_MV);
    EXPECT_DOUBLE_EQ(step, 5.0);

    // A temperature sweep takes its own unit letters.
    ASSERT_EQ(rk7153_SetConfigRamp1(handle, RK7153_WAVE_SAWTOOTH, 1, 0, 0, 1.0, RK7153_UNIT_DEGC,
                                    5.0, 10.0, 100.0, model),
              0);
    ASSERT_EQ(rk7153_GetConfigRamp1(handle, &wave, &count, &hours, &minutes, &seconds, &step_unit,
                                    &step, &start_unit, &start, &stop_unit, &stop),
              0);
    EXPECT_EQ(wave, RK7153_WAVE_SAWTOOTH);
    EXPECT_EQ(start_unit, RK7153_UNIT_DEGC);
    EXPECT_DOUBLE_EQ(stop, 100.0);

    // Sweep mode is selected before the start, and both single steps are sent between start and
    // stop. Only the status codes are checked here, not the resulting output.
    ASSERT_EQ(rk7153_SetConfigOutputMode(handle, RK7153_MODE_SWEEP), 0);
    EXPECT_EQ(rk7153_SetRampStart(handle, RK7153_RAMP_START), 0);
    EXPECT_EQ(rk7153_SetRampStep(handle, RK7153_STEP_UP), 0);
    EXPECT_EQ(rk7153_SetRampStep(handle, RK7153_STEP_DOWN), 0);
    EXPECT_EQ(rk7153_SetRampStart(handle, RK7153_RAMP_STOP), 0);
}

TEST_P(SourceOutput, ListRoundTrips) {
    // The setter takes wave, count 4, number of points 3 and current point 2, while the getter
    // returns the point first. The three numbers differ, so a mix-up of the two orders is caught.
    ASSERT_EQ(rk7153_SetConfigRamp2(handle, RK7153_WAVE_TRIANGLE, 4, 3, 2), 0);
    int point = -77, wave = -77, count = -77, points = -77;
    ASSERT_EQ(rk7153_GetConfigRamp2(handle, &point, &wave, &count, &points), 0);
    EXPECT_EQ(point, 2);
    EXPECT_EQ(wave, RK7153_WAVE_TRIANGLE);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(points, 3);

    // Point 3 uses 99 h 59 min 59.9 s, with each field close to where it would carry into the
    // next. The points number 1 to 3, matching the list length set above.
    const struct {
        int point, unit;
        double value;
        int hours, minutes;
        double seconds;
    } rows[] = {{1, RK7153_UNIT_V, 1.5, 0, 0, 2.0},
                {2, RK7153_UNIT_UA, 1500.0, 1, 30, 0.5},
                {3, RK7153_UNIT_DEGF, -40.0, 99, 59, 59.9}};
    // Every point is written before any is read, so a write that hits the wrong point is caught.
    // Note that this setter takes the unit before the point number.
    for (const auto &r : rows)
        ASSERT_EQ(rk7153_SetConfigListRamp2(handle, r.unit, r.point, r.value, r.hours, r.minutes,
                                            r.seconds, model),
                  0);
    for (const auto &r : rows) {
        SCOPED_TRACE(r.point);
        int unit = -77, hours = -77, minutes = -77;
        double value = -77, seconds = -77;
        ASSERT_EQ(
            rk7153_GetConfigListRamp2(handle, r.point, &unit, &value, &hours, &minutes, &seconds),
            0);
        EXPECT_EQ(unit, r.unit);
        EXPECT_DOUBLE_EQ(value, r.value);
        EXPECT_EQ(hours, r.hours);
        EXPECT_EQ(minutes, r.minutes);
        EXPECT_DOUBLE_EQ(seconds, r.seconds);
    }
}

TEST_P(SourceOutput, RangeLimitsAndSenseRoundTrip) {
    for (int range : {RK7153_RANGE_300MV, RK7153_RANGE_3V, RK7153_RANGE_TOP, RK7153_RANGE_AUTO}) {
        SCOPED_TRACE(range);
        ASSERT_EQ(rk7153_SetConfigRangeMode(handle, range, model), 0);
        int got = -77;
        ASSERT_EQ(rk7153_GetConfigRangeMode(handle, &got), 0);
        EXPECT_EQ(got, range);
    }

    // Two separate setters feed one getter. The limits differ, 25 V and 20 mA, so swapped outputs
    // would fail.
    ASSERT_EQ(rk7153_SetConfigOutputLimitV(handle, 25, model), 0);
    ASSERT_EQ(rk7153_SetConfigOutputLimitC(handle, 20, model), 0);
    int volts = -77, milliamps = -77;
    ASSERT_EQ(rk7153_GetConfigOutputLimit(handle, &volts, &milliamps), 0);
    EXPECT_EQ(volts, 25);
    EXPECT_EQ(milliamps, 20);

    for (int sense : {RK7153_SENSE_EXTERNAL, RK7153_SENSE_INTERNAL}) {
        SCOPED_TRACE(sense);
        ASSERT_EQ(rk7153_SetConfigSense(handle, sense), 0);
        int got = -77;
        ASSERT_EQ(rk7153_GetConfigSense(handle, &got), 0);
        EXPECT_EQ(got, sense);
    }
}

TEST_P(SourceOutput, DeltaAndDividerRoundTrip) {
    // The setter is told the quantity only through the unit, while the getter asks by quantity. A
    // delta in millivolts must therefore be found under voltage, and one in kelvin under
    // temperature.
    const struct {
        int quantity, unit;
        double delta;
    } rows[] = {{RK7153_DELTA_VOLTAGE, RK7153_UNIT_MV, 1.5},
                {RK7153_DELTA_CURRENT, RK7153_UNIT_MA, 2.0},
                {RK7153_DELTA_TEMPERATURE, RK7153_UNIT_K, 10.0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.quantity);
        ASSERT_EQ(rk7153_SetConfigDeltaValue(handle, r.unit, r.delta, model), 0);
        int unit = -77;
        double delta = -77;
        ASSERT_EQ(rk7153_GetConfigDeltaValue(handle, r.quantity, &unit, &delta), 0);
        EXPECT_EQ(unit, r.unit);
        EXPECT_DOUBLE_EQ(delta, r.delta);
    }

    // Adding the voltage delta once and subtracting it again leaves the set-point.
    ASSERT_EQ(rk7153_SetConfigDeltaValue(handle, RK7153_UNIT_V, 0.5, model), 0);
    // Starting at 2.0 V with a delta of 0.5 V, adding gives 2.5 V and subtracting returns to 2.0
    // V. All three numbers are exact in binary, so no rounding clouds the comparison.
    ASSERT_EQ(rk7153_SetConfigOutputStatus(handle, RK7153_UNIT_V, 2.0, model), 0);
    ASSERT_EQ(rk7153_SetAddDeltaValue(handle, RK7153_DELTA_ADD), 0);
    int unit = -77;
    double value = -77;
    ASSERT_EQ(rk7153_GetConfigOutputStatus(handle, &unit, &value), 0);
    EXPECT_DOUBLE_EQ(value, 2.5);
    ASSERT_EQ(rk7153_SetAddDeltaValue(handle, RK7153_DELTA_SUBTRACT), 0);
    ASSERT_EQ(rk7153_GetConfigOutputStatus(handle, &unit, &value), 0);
    EXPECT_DOUBLE_EQ(value, 2.0);

    // The factor and the on/off state are set by separate calls but read back by one. After
    // switching off, only the state is compared, so nothing is asserted about the factor in that
    // case.
    ASSERT_EQ(rk7153_SetConfigVoltageDiv(handle, 10.5), 0);
    ASSERT_EQ(rk7153_SetConfigVoltageDivState(handle, 1), 0);
    int state = -77;
    double factor = -77;
    ASSERT_EQ(rk7153_GetConfigVoltageDivState(handle, &state, &factor), 0);
    EXPECT_EQ(state, 1);
    EXPECT_DOUBLE_EQ(factor, 10.5);
    ASSERT_EQ(rk7153_SetConfigVoltageDivState(handle, 0), 0);
    ASSERT_EQ(rk7153_GetConfigVoltageDivState(handle, &state, &factor), 0);
    EXPECT_EQ(state, 0);
}

RK7153_E2E_SUITE(SourceOutput);

} // namespace
