/*
 * Tests how the five PT100 coefficients are written to the instrument and read back. The setter
 * tests compare the exact line for values of very different size, then the refusals: a value or
 * line that does not fit gives the status of the coefficient at which it failed, and nothing is
 * written. The getter test takes the plain and the din query through the same steps.
 */
#include "gpib_fixture.h"

#include <cmath>
#include <limits>

namespace {

using Lines = std::vector<std::string>;

class ThermoPt100 : public ScriptedGpib {};

constexpr double inf = std::numeric_limits<double>::infinity();

TEST_F(ThermoPt100, CoefficientsKeepSevenSignificantDigits) {
    // Small values keep seven significant digits (1.23456789E-05 becomes 0.00001234568), and at
    // least six decimals are written, so 1.0 becomes 1.000000.
    const struct {
        double c[5];
        const char *line;
    } rows[] = {
        {{3.9083E-03, -5.775E-07, -4.183E-12, 100.0, 0.0},
         "scal:pt100 0.0039083,-0.0000005775,-0.000000000004183,100.000000,0.000000\n"},
        {{1.0, -2.0, 3.5, 123456.789, -0.001},
         "scal:pt100 1.000000,-2.000000,3.500000,123456.789000,-0.001000\n"},
        // Rounded at the seventh significant digit; no exponent ever.
        {{1.23456789E-05, 1E-06, 9.87654321E-09, 0.1, 1E-24},
         "scal:pt100 0.00001234568,0.000001,0.000000009876543,0.100000,"
         "0.000000000000000000000001\n"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.line);
        gpibsim::clear_calls();
        EXPECT_EQ(rk7153_SetConfigCoefficient(handle, r.c[0], r.c[1], r.c[2], r.c[3], r.c[4]), 0);
        EXPECT_EQ(lines(), Lines{r.line});
    }
}

TEST_F(ThermoPt100, RefusesTheFirstCoefficientThatCannotBeWritten) {
    const double nan = std::nan("");
    const double long21 = -1.234567E-12; // "-0.000000000001234567", 21 characters
    // The status names the first coefficient at fault in argument order: a NaN second wins over an
    // infinite fourth. A line of 98 characters passes and 99 does not: 12345.0 and 0 give 76 + 1 +
    // 12 + 1 + 8 = 98, while 0 and 123456.1 give 76 + 1 + 8 + 1 + 13 = 99.
    const struct {
        const char *what;
        double c[5];
        int status;
    } rows[] = {
        {"infinite first", {inf, 0, 0, 0, 0}, RK7153_ERR_COEFFICIENT1},
        {"NaN second, infinite fourth", {0, nan, 0, -inf, 0}, RK7153_ERR_COEFFICIENT2},
        {"NaN third", {0, 0, nan, 0, 0}, RK7153_ERR_COEFFICIENT3},
        {"-infinite fifth", {0, 0, 0, 0, -inf}, RK7153_ERR_COEFFICIENT5},
        {"1E80 is 87 characters", {0, 1E80, 0, 0, 0}, RK7153_ERR_COEFFICIENT2},
        {"beyond the formatter's thirty decimals", {0, 0, 0, 1E-25, 0}, RK7153_ERR_COEFFICIENT4},
        // 11 + 3 * 21 + 2 commas = 76; each further coefficient adds a comma.
        {"line of 100 after the fourth",
         {long21, long21, long21, 1E15, 0},
         RK7153_ERR_COEFFICIENT4},
        {"line of 99 after the fifth",
         {long21, long21, long21, 0, 123456.1},
         RK7153_ERR_COEFFICIENT5},
        {"line of 98", {long21, long21, long21, 12345.0, 0}, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        gpibsim::clear_calls();
        EXPECT_EQ(rk7153_SetConfigCoefficient(handle, r.c[0], r.c[1], r.c[2], r.c[3], r.c[4]),
                  r.status);
        EXPECT_EQ(rk7153_err, r.status);
        EXPECT_EQ(lines().size(), r.status == 0 ? 1u : 0u);
        if (r.status == 0) {
            EXPECT_EQ(lines()[0].size(), 99u); // 98 and the line feed
        }
    }
    // The handle is checked before the coefficients: NaN would otherwise give
    // RK7153_ERR_COEFFICIENT1.
    EXPECT_EQ(rk7153_SetConfigCoefficient(31, nan, 0, 0, 0, 0), -1);
    fail_write_after(0);
    EXPECT_EQ(rk7153_SetConfigCoefficient(handle, 1, 2, 3, 4, 5), RK7153_ERR_WRITE);
}

struct Set {
    // -77 marks an output as not written; no answer in these tests has that value.
    double c[5] = {-77, -77, -77, -77, -77};
    int read(int h, bool din) {
        return din ? rk7153_GetConfigDinCoefficient(h, &c[0], &c[1], &c[2], &c[3], &c[4])
                   : rk7153_GetConfigCoefficient(h, &c[0], &c[1], &c[2], &c[3], &c[4]);
    }
};

TEST_F(ThermoPt100, GettersHandBackTheFiveInOrder) {
    for (bool din : {false, true}) {
        SCOPED_TRACE(din);
        gpibsim::clear_calls();
        // The getter must get past the leading space and ignore the sixth number.
        answer(" 3.9083E-03, -5.775E-07, -4.183E-12, 100.0, 3.85055E-03, 9");
        Set s;
        EXPECT_EQ(s.read(handle, din), 0);
        EXPECT_EQ(lines(), Lines{din ? "scal:pt100:din?\n" : "scal:pt100?\n"});
        const double expected[5] = {3.9083E-03, -5.775E-07, -4.183E-12, 100.0, 3.85055E-03};
        for (int i = 0; i < 5; ++i)
            EXPECT_DOUBLE_EQ(s.c[i], expected[i]) << i;

        // A refused handle and a failed read must both leave the five outputs alone.
        Set failed;
        EXPECT_EQ(failed.read(0, din), -1);
        fail_read_after(0);
        EXPECT_EQ(failed.read(handle, din), RK7153_ERR_READ);
        for (double c : failed.c)
            EXPECT_EQ(c, -77);
    }
}

} // namespace
