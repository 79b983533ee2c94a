/*
 * Runs the setter and the getter for twenty access rights against scripted answers. The helpers
 * spread one array over the twenty arguments and build the lines expected on the bus; the tests
 * compare those with the recorded lines, the return codes and the outputs. Index i means the same
 * right in the array, in the keyword table and in the argument list, so the three must keep one
 * order.
 */
#include "gpib_fixture.h"

#include <array>

namespace {

using Lines = std::vector<std::string>;
using Rights = std::array<int, 20>;

class SettingsAccess : public ScriptedGpib {};

// Written out again here, so a wrong row in the driver's table shows.
const char *const keywords[20] = {"acc:lang",      "acc:sour", "acc:ramp", "acc:swe:conf",
                                  "acc:list:conf", "acc:delt", "acc:stor", "acc:rec",
                                  "acc:sens",      "acc:prot", "acc:rang", "acc:div",
                                  "acc:tco",       "acc:refj", "acc:scal", "acc:conf:stor",
                                  "acc:conf:rec",  "acc:comm", "acc:cont", "acc:stat"};

// Argument positions count the handle as 1, so r[i] is argument i + 2.
int set(int h, const Rights &r) {
    return rk7153_SetConfigDeviceAccess(h, r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8],
                                        r[9], r[10], r[11], r[12], r[13], r[14], r[15], r[16],
                                        r[17], r[18], r[19]);
}

// Passes the address of each element, so an output the driver skips keeps what the caller filled
// in.
int get(int h, Rights &r) {
    return rk7153_GetConfigDeviceAccess(h, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7],
                                        &r[8], &r[9], &r[10], &r[11], &r[12], &r[13], &r[14],
                                        &r[15], &r[16], &r[17], &r[18], &r[19]);
}

// A count below 20 gives the lines of a transfer that stopped early. It must not exceed 20, as
// neither array is bounds-checked.
Lines commands(const Rights &r, size_t count = 20) {
    Lines out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(std::string(keywords[i]) + " " + std::to_string(r[i]) + "\n");
    return out;
}

Lines queries(size_t count = 20) {
    Lines out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(std::string(keywords[i]) + "?\n");
    return out;
}

Rights filled(int value) {
    Rights r;
    r.fill(value);
    return r;
}

TEST_F(SettingsAccess, SetterSendsTheTwentyItemsInOrder) {
    Rights mixed;
    // Uniform arrays cannot show exchanged arguments. This one has 1 at 0, 3, ... 18 and 0
    // elsewhere.
    for (size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = static_cast<int>(i % 3 == 0);
    for (const Rights &r : {filled(0), filled(1), mixed}) {
        gpibsim::clear_calls();
        EXPECT_EQ(set(handle, r), 0);
        EXPECT_EQ(lines(), commands(r));
    }
}

TEST_F(SettingsAccess, SetterChecksEveryRightBeforeSending) {
    for (int position = 2; position <= 21; ++position) {
        for (int bad : {2, -1}) {
            SCOPED_TRACE(std::to_string(position) + ": " + std::to_string(bad));
            Rights r = filled(1);
            r[static_cast<size_t>(position - 2)] = bad;
            EXPECT_EQ(set(handle, r), -position);
            EXPECT_EQ(rk7153_err, -position);
        }
    }
    Rights two_bad = filled(0);
    two_bad[3] = 5; // position 5
    two_bad[7] = 5; // position 9
    // The lowest bad position is reported, -5 and not -9; with handle 0 the handle comes first.
    EXPECT_EQ(set(handle, two_bad), -5);
    EXPECT_EQ(set(0, two_bad), -1);
    EXPECT_EQ(set(31, filled(0)), -1);
    // The record was not cleared in this test, so none of the refused calls sent even the valid
    // rights before a bad one.
    EXPECT_TRUE(lines().empty());
}

TEST_F(SettingsAccess, SetterStopsAtTheFirstFailedSend) {
    // The first, the fifth and the last write fail in turn; only the writes before the failure are
    // recorded.
    for (int ok : {0, 4, 19}) {
        SCOPED_TRACE(ok);
        gpibsim::clear_calls();
        fail_write_after(ok);
        EXPECT_EQ(set(handle, filled(1)), RK7153_ERR_WRITE);
        EXPECT_EQ(rk7153_err, RK7153_ERR_WRITE);
        EXPECT_EQ(lines(), commands(filled(1), static_cast<size_t>(ok)));
    }
}

TEST_F(SettingsAccess, GetterReadsEachItemIntoItsOutput) {
    for (int i = 0; i < 20; ++i)
        answer(std::to_string(i % 2 == 0 ? 1 : 0));
    Rights r = filled(-77);
    EXPECT_EQ(get(handle, r), 0);
    EXPECT_EQ(lines(), queries());
    for (size_t i = 0; i < r.size(); ++i)
        EXPECT_EQ(r[i], i % 2 == 0 ? 1 : 0) << keywords[i];

    // Answers are not checked; one without a number leaves its output.
    gpibsim::clear_calls();
    answer("7");
    answer("none");
    for (int i = 2; i < 20; ++i)
        answer("0");
    r = filled(-77);
    EXPECT_EQ(get(handle, r), 0);
    EXPECT_EQ(r[0], 7);
    // The call still returns 0, so the prefilled value is the only sign of an unreadable answer.
    EXPECT_EQ(r[1], -77);
    EXPECT_EQ(r[19], 0);
}

TEST_F(SettingsAccess, GetterKeepsTheOutputsReadBeforeAFailedQuery) {
    Rights r = filled(-77);
    EXPECT_EQ(get(0, r), -1);
    EXPECT_TRUE(lines().empty());

    answer("1");
    answer("0");
    fail_read_after(2);
    EXPECT_EQ(get(handle, r), RK7153_ERR_READ);
    EXPECT_EQ(rk7153_err, RK7153_ERR_READ);
    // The third query had gone out before its read failed, hence three lines but two outputs.
    EXPECT_EQ(lines(), queries(3));
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[1], 0);
    for (size_t i = 2; i < r.size(); ++i)
        EXPECT_EQ(r[i], -77) << keywords[i];
}

} // namespace
