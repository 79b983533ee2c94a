/*
 * Writes instrument settings through the driver's setters and reads them back through the matching
 * getters: display, keyboard lock, access rights, stored output values and memory labels. Some
 * checks bypass the getters and put a raw query through ask(), which shows what the instrument
 * itself holds. Tests that store a set-point also pass the fixture's model to the driver.
 */
#include "e2e_fixture.h"

#include <array>
#include <string>

namespace {

class Settings : public EndToEnd {};

TEST_P(Settings, DisplayAndKeyboardRoundTrip) {
    // The index is the driver's mode number and the text is the instrument's answer, so mode 4
    // must read back as SOUR.
    const char *const menus[6] = {"DX", "RJTEMP", "UT", "U0", "SOUR", "PT100"};
    for (int mode = 0; mode < 6; ++mode) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(rk7153_SetConfigDisplayMode(handle, mode), 0);
        EXPECT_EQ(ask("DISP:MENU?"), menus[mode]);
    }
    for (double contrast : {0.25, 1.0, 0.0}) {
        SCOPED_TRACE(contrast);
        ASSERT_EQ(rk7153_SetConfigDisplayContrast(handle, contrast), 0);
        // The start value lies outside the values under test, so a getter that reports success
        // without writing its output fails the comparison. The same holds for each -77 below.
        double got = -77;
        ASSERT_EQ(rk7153_GetConfigDisplayContrast(handle, &got), 0);
        EXPECT_DOUBLE_EQ(got, contrast);
    }
    // Unlocking comes last, so the test ends with the keyboard free.
    for (int lock : {1, 0}) {
        SCOPED_TRACE(lock);
        ASSERT_EQ(rk7153_SetLockSystemKeyboard(handle, lock), 0);
        int got = -77;
        ASSERT_EQ(rk7153_GetLockSystemKeyboard(handle, &got), 0);
        EXPECT_EQ(got, lock);
    }
}

using Rights = std::array<int, 20>;

TEST_P(Settings, AccessRightsRoundTrip) {
    // The alternating pattern is 0, 1, 0, 1 and so on, so two neighbouring rights swapped on the
    // way show up. The all-zero pattern comes second and proves that rights set to 1 can be
    // cleared again.
    Rights alternate, none;
    for (size_t i = 0; i < alternate.size(); ++i)
        alternate[i] = static_cast<int>(i % 2);
    none.fill(0);
    for (const Rights &r : {alternate, none}) {
        ASSERT_EQ(rk7153_SetConfigDeviceAccess(handle, r[0], r[1], r[2], r[3], r[4], r[5], r[6],
                                               r[7], r[8], r[9], r[10], r[11], r[12], r[13], r[14],
                                               r[15], r[16], r[17], r[18], r[19]),
                  0);
        Rights g;
        g.fill(-77);
        ASSERT_EQ(rk7153_GetConfigDeviceAccess(handle, &g[0], &g[1], &g[2], &g[3], &g[4], &g[5],
                                               &g[6], &g[7], &g[8], &g[9], &g[10], &g[11], &g[12],
                                               &g[13], &g[14], &g[15], &g[16], &g[17], &g[18],
                                               &g[19]),
                  0);
        EXPECT_EQ(g, r);
    }
}

TEST_P(Settings, MemoriesRoundTrip) {
    const struct {
        int memory, unit1;
        double value1;
        int unit2;
        double value2;
    } rows[] = {{0, RK7153_UNIT_V, 5.0, RK7153_UNIT_MV, 12.5},
                {42, RK7153_UNIT_UA, 1500.0, RK7153_UNIT_MA, -20.0},
                {99, RK7153_UNIT_DEGC, -270.0, RK7153_UNIT_K, 300.15}};
    // All three memories are written before the first is read, so a store that lands in another
    // row's memory is caught. The numbers include 0 and 99, and each row pairs two units of the
    // same quantity.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.memory);
        ASSERT_EQ(rk7153_SetStoreIdOutputValue(handle, r.memory, r.unit1, r.value1, r.unit2,
                                               r.value2, model),
                  0);
    }
    for (const auto &r : rows) {
        SCOPED_TRACE(r.memory);
        int unit1 = -77, unit2 = -77;
        double value1 = -77, value2 = -77;
        ASSERT_EQ(rk7153_GetStoreOutputValue(handle, r.memory, &unit1, &value1, &unit2, &value2),
                  0);
        EXPECT_EQ(unit1, r.unit1);
        EXPECT_DOUBLE_EQ(value1, r.value1);
        EXPECT_EQ(unit2, r.unit2);
        EXPECT_DOUBLE_EQ(value2, r.value2);
    }

    // Storing the output value: the set-point and the delta of its quantity.
    ASSERT_EQ(rk7153_SetConfigOutputStatus(handle, RK7153_UNIT_V, 2.5, model), 0);
    // The delta is in millivolts while the set-point is in volts. Memory 7 must keep both units as
    // given: 2.5 V and 3.0 mV, with neither converted to the other.
    ASSERT_EQ(rk7153_SetConfigDeltaValue(handle, RK7153_UNIT_MV, 3.0, model), 0);
    ASSERT_EQ(rk7153_SetStoreOutputValue(handle, 7), 0);
    int unit1 = -77, unit2 = -77;
    double value1 = -77, value2 = -77;
    ASSERT_EQ(rk7153_GetStoreOutputValue(handle, 7, &unit1, &value1, &unit2, &value2), 0);
    EXPECT_EQ(unit1, RK7153_UNIT_V);
    EXPECT_DOUBLE_EQ(value1, 2.5);
    EXPECT_EQ(unit2, RK7153_UNIT_MV);
    EXPECT_DOUBLE_EQ(value2, 3.0);
}

TEST_P(Settings, LabelsRoundTrip) {
    char label[RK7153_ANSWER_SIZE] = "";
    ASSERT_EQ(rk7153_SetMemoryLabel(handle, 3, "TC-K"), 0);
    ASSERT_EQ(rk7153_GetMemoryLabel(handle, 3, label), 0);
    EXPECT_STREQ(label, "TC-K");
    // A label with a blank is stored whole; the driver reads back its first word.
    ASSERT_EQ(rk7153_SetMemoryLabel(handle, 33, "HOT SIDE"), 0);
    ASSERT_EQ(rk7153_GetMemoryLabel(handle, 33, label), 0);
    EXPECT_STREQ(label, "HOT");
    // The raw query shows the full text, which proves that the shortening to HOT happens on
    // reading and not on storing.
    EXPECT_EQ(ask("MEM:STAT:NAME? 33"), "HOT SIDE");
    // A label that would make a second command never reaches the instrument.
    EXPECT_EQ(rk7153_SetMemoryLabel(handle, 1, "X;*RST"), RK7153_ERR_LABEL);
    // The refused call must leave memory 1 with the label it had, and no test step has written one
    // there before.
    ASSERT_EQ(rk7153_GetMemoryLabel(handle, 1, label), 0);
    EXPECT_STREQ(label, "LABEL1");
}

RK7153_E2E_SUITE(Settings);

} // namespace
