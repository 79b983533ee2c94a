/*
 * Calls the range checks, output limits, first-use setup and command tables directly, with no
 * connection open. The checks report through two channels, a return of 0 or -1 and the global
 * rk7153_err, so the tests seed that global before a call and look at both afterwards. The setup
 * test starts from a full state reset because it depends on flags that outlive a call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/state.h"
#include "core/tables.h"

namespace {

struct IntCase {
    int value, low, high;
    bool passes;
};

TEST(RangeChecks, IntegerBoundsAreInclusive) {
    const IntCase cases[] = {{5, 1, 5, true},  {1, 1, 5, true},    {6, 1, 5, false},
                             {0, 1, 5, false}, {-3, -5, -1, true}, {-6, -5, -1, false}};
    for (const IntCase &c : cases) {
        SCOPED_TRACE(c.value);
        // 42 is a value no check here produces, so it shows whether the call wrote the status at
        // all.
        rk7153_err = 42;
        int r = rk7153_invalid_integer_range(c.value, c.low, c.high, -3);
        EXPECT_EQ(r, c.passes ? 0 : -1);
        // A passing check leaves an earlier status in place.
        EXPECT_EQ(rk7153_err, c.passes ? 42 : -3);
    }
}

TEST(RangeChecks, RealBoundsAreInclusiveAndNanFails) {
    rk7153_err = 7;
    EXPECT_EQ(rk7153_invalid_real_range(0.2, 0.2, 99999.9, -5), 0);
    EXPECT_EQ(rk7153_invalid_real_range(99999.9, 0.2, 99999.9, -5), 0);
    EXPECT_EQ(rk7153_err, 7);
    EXPECT_EQ(rk7153_invalid_real_range(0.19999, 0.2, 99999.9, -5), -1);
    EXPECT_EQ(rk7153_err, -5);
    rk7153_err = 0;
    EXPECT_EQ(rk7153_invalid_real_range(std::nan(""), 0.2, 99999.9, -6), -1);
    EXPECT_EQ(rk7153_err, -6);
    // Infinity needs no special case: it is simply above the upper bound.
    EXPECT_EQ(rk7153_invalid_real_range(INFINITY, 0.2, 99999.9, -4), -1);
}

TEST(OutputBounds, OnlyVariantOneSelectsTheSixtyVoltColumn) {
    struct Row {
        int unit, model;
        double low, high;
    };
    // Units 5 to 7 describe one span in C, F and K: 2314.99 C plus 273.15 gives the 2588.14 of
    // unit 7. Models 7, 2 and -1 get the same limits as model 0.
    const Row rows[] = {
        {0, 1, -30000000.0, 30000000.0},
        {0, 0, -30000000.0, 30000000.0},
        {1, 1, -30000.0, 30000.0},
        {2, 1, -60, 60},
        {2, 0, -30, 30},
        {2, 2, -30, 30},
        {2, -1, -30, 30},
        {3, 1, -22000, 22000},
        {3, 0, -52000, 52000},
        {4, 1, -22, 22},
        {4, 7, -52, 52},
        {5, 0, -270.0, 2314.99},
        {6, 1, -453.99, 4198.98},
        {7, 0, 3.15, 2588.14},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << "unit " << r.unit << " model " << r.model);
        rk7153_bounds b = rk7153_output_bounds(r.unit, r.model);
        EXPECT_EQ(b.low, r.low);
        EXPECT_EQ(b.high, r.high);
    }
    // An unknown unit gets an empty interval, low above high, so no value can lie within it.
    rk7153_bounds none = rk7153_output_bounds(8, 0);
    EXPECT_GT(none.low, none.high);
}

TEST(FirstUseSetup, OneTimeSettingsHappenOnce) {
    rk7153_reset_state_for_tests();
    EXPECT_EQ(rk7153_gpib_cleanup_pending, 0);
    rk7153_first_use_setup();
    EXPECT_EQ(rk7153_first_use, 1);
    EXPECT_EQ(rk7153_gpib_cleanup_pending, 1);
    rk7153_gpib_cleanup_pending = 0; // as after a successful GPIB open
    rk7153_first_use_setup();
    EXPECT_EQ(rk7153_gpib_cleanup_pending, 0);
}

TEST(Tables, RowsAreCompleteBeforeAnyOpen) {
    EXPECT_STREQ(rk7153_waveform_commands[3], "sour:list:wav tri");
    EXPECT_STREQ(rk7153_tc_type_commands[12], "CONF:TEMP:TCO G2");
    EXPECT_STREQ(rk7153_tc_unit_commands[6], "UNIT:TEMP:TCO F");
    EXPECT_STREQ(rk7153_display_menu_commands[5], "DISP:MENU PT100");
    EXPECT_STREQ(rk7153_delta_direction_commands[1], "Sour:DELT:ADD");
}

} // namespace
