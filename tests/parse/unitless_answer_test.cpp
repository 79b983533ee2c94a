// A getter answered without unit letters, after an answer with them, takes
// nothing from the older answer: its no-unit code, and the outputs the
// answer does not give stay untouched.
#include <array>
#include <string>
#include <vector>

#include "gpib_fixture.h"

namespace {

// Calls each getter twice on one handle, first with answers that carry units and then without, and
// checks the second call alone. A unit kept from the first call would make the second succeed or
// fill an output it should leave. Each call gets fresh sentinels, so an output still at -77 was
// not written.
constexpr int kInt = -77;
constexpr double kDouble = -77.0;

// One shape for getters with different outputs: each case's lambda decides which slot takes which
// output, and a default Outputs means that nothing was written.
struct Outputs {
    std::array<int, 5> ints{kInt, kInt, kInt, kInt, kInt};
    std::array<double, 4> values{kDouble, kDouble, kDouble, kDouble};
};

struct UnitlessCase {
    const char *what;
    std::vector<std::string> first;  // answers of the call with units
    std::vector<std::string> second; // the same call answered without them
    // A plain function pointer, so the lambdas below cannot capture anything.
    int (*call)(int h, Outputs &o);
    int status;
    Outputs expected; // after the second call, from fresh sentinels
};

class UnitlessAnswer : public ScriptedGpib {};

TEST_F(UnitlessAnswer, TakesNothingFromAnEarlierAnswer) {
    const UnitlessCase cases[] = {
        {"delta: the unit decides first",
         {"5.0MV"},
         {"7.0"},
         [](int h, Outputs &o) {
             // With MV kept from the first answer, 7.0 would pass as 7.0 MV instead of giving -3.
             return rk7153_GetConfigDeltaValue(h, 1, &o.ints[0], &o.values[0]);
         },
         -3,
         {}},
        {"memory: the first unit decides first",
         {"1.5V,2.5MV"},
         {"9.9"},
         [](int h, Outputs &o) {
             return rk7153_GetStoreOutputValue(h, 3, &o.ints[0], &o.values[0], &o.ints[1],
                                               &o.values[1]);
         },
         -3,
         {}},
        {"thermocouple voltages: the value goes out before its unit",
         {"2V", "3V"},
         {"1.5"},
         [](int h, Outputs &o) {
             // One answer is enough for the second call: 1.5 is stored, its missing unit gives -2,
             // and the second voltage is not asked for.
             return rk7153_GetTcVoltageExtern(h, &o.values[0], &o.ints[0], &o.values[1],
                                              &o.ints[1]);
         },
         -2,
         {{kInt, kInt, kInt, kInt, kInt}, {1.5, kDouble, kDouble, kDouble}}},
        {"list point: dwell with one number, value without unit",
         {"1,2,3.5", "1.0V"},
         {"5", "2.0"},
         [](int h, Outputs &o) {
             // The 5 fills only the first dwell output, ints[1]; ints[2] and values[1] must not
             // take the older 2 and 3.5. The 2.0 is stored before its missing unit ends the call.
             return rk7153_GetConfigListRamp2(h, 1, &o.ints[0], &o.values[0], &o.ints[1],
                                              &o.ints[2], &o.values[1]);
         },
         -2,
         {{kInt, 5, kInt, kInt, kInt}, {2.0, kDouble, kDouble, kDouble}}},
        {"sweep: dwell with one number, step without unit",
         {"SAWT", "3", "1,2,3.5", "1V", "2V", "0.5V"},
         {"TRI", "4", "5", "1V", "2V", "0.5"},
         [](int h, Outputs &o) {
             // The start and stop outputs go to locals because Outputs has no slots left for them;
             // they are not compared.
             int start_unit = kInt, stop_unit = kInt;
             double start = kDouble, stop = kDouble;
             return rk7153_GetConfigRamp1(h, &o.ints[0], &o.ints[1], &o.ints[2], &o.ints[3],
                                          &o.values[0], &o.ints[4], &o.values[1], &start_unit,
                                          &start, &stop_unit, &stop);
         },
         -5,
         {{1, 4, 5, kInt, kInt}, {kDouble, 0.5, kDouble, kDouble}}},
    };
    for (const UnitlessCase &c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string &a : c.first)
            answer(a);
        // This call only leaves its units behind in the driver; its results are dropped.
        Outputs warm;
        c.call(handle, warm);
        for (const std::string &a : c.second)
            answer(a);
        Outputs got;
        EXPECT_EQ(c.call(handle, got), c.status);
        // A missing unit shows in the return value alone, not in rk7153_err.
        EXPECT_EQ(rk7153_err, 0);
        EXPECT_EQ(got.ints, c.expected.ints);
        for (int i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(got.values[i], c.expected.values[i]) << "value " << i;
    }
}

} // namespace
