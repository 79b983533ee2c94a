/*
 * Tests the reference junction functions: mode, temperature and the two external voltages. The
 * setters run as one table through expect_calls, which checks status, rk7153_err and written
 * lines; the getters are given queued answers and checked for what they store. Outputs start at
 * -77 to show which were written. An answer that arrives but cannot be understood gives -2 or -3
 * with rk7153_err at 0, while a failed read returns RK7153_ERR_READ.
 */
#include "gpib_fixture.h"

#include <cmath>

namespace {

class ThermoRefJunction : public ScriptedGpib {};

// Checks run in the order handle (-1), mode or unit (-2), temperature (-3), and a refused row
// writes no line. Units 5, 6 and 7 are C, F and K. The limits are the same temperatures in each
// unit: -50 * 1.8 + 32 = -58 F, 150 * 1.8 + 32 = 302 F, and 150 + 273.15 = 423.15 K, so 423.16 is
// refused. The ends tested are accepted.
const Call setter_calls[] = {
    {"mode: handle", [](int) { return rk7153_SetConfigRjType(0, 2); }, -1, {}},
    {"mode 2", [](int h) { return rk7153_SetConfigRjType(h, 2); }, -2, {}},
    {"mode -1", [](int h) { return rk7153_SetConfigRjType(h, -1); }, -2, {}},
    {"manual", [](int h) { return rk7153_SetConfigRjType(h, 0); }, 0, {"SENS:TCO:REFJ RJ-MAN\n"}},
    {"external", [](int h) { return rk7153_SetConfigRjType(h, 1); }, 0, {"SENS:TCO:REFJ RJ-EXT\n"}},
    {"temp: handle", [](int) { return rk7153_SetRjTempValueMan(31, 4, 1e9); }, -1, {}},
    // The unit is refused before the temperature is looked at.
    {"unit 4", [](int h) { return rk7153_SetRjTempValueMan(h, 4, 1e9); }, -2, {}},
    {"unit 8", [](int h) { return rk7153_SetRjTempValueMan(h, 8, 20.0); }, -2, {}},
    {"-50 C",
     [](int h) { return rk7153_SetRjTempValueMan(h, 5, -50.0); },
     0,
     {"SENS:TCO:REFJ:TMAN -50.000000C\n"}},
    {"150 C",
     [](int h) { return rk7153_SetRjTempValueMan(h, 5, 150.0); },
     0,
     {"SENS:TCO:REFJ:TMAN 150.000000C\n"}},
    {"150.01 C", [](int h) { return rk7153_SetRjTempValueMan(h, 5, 150.01); }, -3, {}},
    {"-50.01 C", [](int h) { return rk7153_SetRjTempValueMan(h, 5, -50.01); }, -3, {}},
    {"75.5 F",
     [](int h) { return rk7153_SetRjTempValueMan(h, 6, 75.5); },
     0,
     {"SENS:TCO:REFJ:TMAN 75.500000F\n"}},
    {"302 F",
     [](int h) { return rk7153_SetRjTempValueMan(h, 6, 302.0); },
     0,
     {"SENS:TCO:REFJ:TMAN 302.000000F\n"}},
    {"-58.01 F", [](int h) { return rk7153_SetRjTempValueMan(h, 6, -58.01); }, -3, {}},
    {"150 C as F is fine, 303 F is not",
     [](int h) { return rk7153_SetRjTempValueMan(h, 6, 303.0); },
     -3,
     {}},
    {"223.15 K",
     [](int h) { return rk7153_SetRjTempValueMan(h, 7, 223.15); },
     0,
     {"SENS:TCO:REFJ:TMAN 223.150000K\n"}},
    {"223.14 K", [](int h) { return rk7153_SetRjTempValueMan(h, 7, 223.14); }, -3, {}},
    {"423.16 K", [](int h) { return rk7153_SetRjTempValueMan(h, 7, 423.16); }, -3, {}},
    {"20 K (a Celsius value in kelvin)",
     [](int h) { return rk7153_SetRjTempValueMan(h, 7, 20.0); },
     -3,
     {}},
    {"NaN", [](int h) { return rk7153_SetRjTempValueMan(h, 5, std::nan("")); }, -3, {}},
};

TEST_F(ThermoRefJunction, SetterChecksAndLines) {
    expect_calls(setter_calls);
    // 20.0 C is valid, so the status can come only from the write.
    fail_write_after(0);
    EXPECT_EQ(rk7153_SetRjTempValueMan(handle, 5, 20.0), RK7153_ERR_WRITE);
}

TEST_F(ThermoRefJunction, ModeAnswers) {
    // The mode is searched for in the answer without regard to case: "MODE RJ-EXT" gives 1 and
    // "rj-man" gives 0. An unknown word gives -2 and leaves the output at -77.
    const struct {
        const char *answer;
        int status, mode;
    } rows[] = {{"RJ-EXT", 0, 1}, {"rj-man", 0, 0}, {"MODE RJ-EXT", 0, 1}, {"RJ-INT", -2, -77}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.answer);
        gpibsim::clear_calls();
        answer(r.answer);
        int mode = -77;
        EXPECT_EQ(rk7153_GetConfigRjType(handle, &mode), r.status);
        // The exchange itself worked, so rk7153_err is 0 even when the answer is refused.
        EXPECT_EQ(rk7153_err, 0);
        EXPECT_EQ(mode, r.mode);
        EXPECT_EQ(lines(), Lines{"sens:tco:refj?\n"});
    }
    int mode = -77;
    EXPECT_EQ(rk7153_GetConfigRjType(31, &mode), -1);
    fail_read_after(0);
    EXPECT_EQ(rk7153_GetConfigRjType(handle, &mode), RK7153_ERR_READ);
    EXPECT_EQ(mode, -77);
}

TEST_F(ThermoRefJunction, TemperatureAnswers) {
    // The two getters differ when the unit letter is absent: the manual one succeeds and stores
    // 25.0 with the unit untouched, the reported one gives -2 and stores nothing. Unit letters may
    // be lower case ("-10.5c" is unit 5).
    const struct {
        bool reported; // the instrument's reading, else the manual setting
        const char *answer;
        int status, unit;
        double temperature;
    } rows[] = {
        {false, "25.000000C", 0, 5, 25.0},
        {true, "25.000000C", 0, 5, 25.0},
        {true, "77.000000F", 0, 6, 77.0},
        {false, "300.150000K", 0, 7, 300.15},
        {true, "-10.5c", 0, 5, -10.5},
        {true, "1.0CK", 0, 5, 1.0}, // "C" is tried before "K"
        // No unit: the manual reading still gives its temperature.
        {false, "25.000000", 0, -77, 25.0},
        {true, "25.000000", -2, -77, -77.0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.reported ? "reported " : "manual ") + r.answer);
        gpibsim::clear_calls();
        answer(r.answer);
        int unit = -77;
        double temperature = -77.0;
        EXPECT_EQ(r.reported ? rk7153_GetRjTempValue(handle, &unit, &temperature)
                             : rk7153_GetRjTempValueMan(handle, &unit, &temperature),
                  r.status);
        EXPECT_EQ(rk7153_err, 0);
        EXPECT_EQ(unit, r.unit);
        EXPECT_DOUBLE_EQ(temperature, r.temperature);
        EXPECT_EQ(lines(), Lines{r.reported ? "sens:tco:refj:temp?\n" : "sens:tco:refj:tman?\n"});
    }
    int unit = -77;
    double temperature = -77.0;
    EXPECT_EQ(rk7153_GetRjTempValueMan(0, &unit, &temperature), -1);
    EXPECT_EQ(rk7153_GetRjTempValue(31, &unit, &temperature), -1);
    fail_read_after(0);
    EXPECT_EQ(rk7153_GetRjTempValue(handle, &unit, &temperature), RK7153_ERR_READ);
    EXPECT_EQ(unit, -77);
    EXPECT_EQ(temperature, -77.0);
}

struct Voltages {
    double ut = -77.0, u0 = -77.0;
    int ut_unit = -77, u0_unit = -77;
    int read(int h) { return rk7153_GetTcVoltageExtern(h, &ut, &ut_unit, &u0, &u0_unit); }
};

const Lines both_queries = {"CALC:TCO:UT?\n", "CALC:TCO:U0?\n"};

TEST_F(ThermoRefJunction, VoltageAnswers) {
    // Units are 0 for UV, 1 for MV and 2 for V. The number is stored even when its unit is
    // refused: "1.0MA" leaves 1.0 in ut, returns -2 and U0 is not asked for, so queries is 1. A
    // bad U0 unit returns -3 and keeps the whole UT pair.
    const struct {
        const char *ut_answer, *u0_answer;
        int status;
        Voltages expected;
        size_t queries;
    } rows[] = {
        {"1.234000MV", "0.500000UV", 0, {1.234, 0.5, 1, 0}, 2},
        {"2.0 V", "-3.5 MV", 0, {2.0, -3.5, 2, 1}, 2},
        // The unit field is searched, not the whole answer.
        {"1.0C MV", "", -2, {1.0, -77.0, -77, -77}, 1},
        {"1.0MA", "", -2, {1.0, -77.0, -77, -77}, 1},
        {"1.0MV", "2.0X", -3, {1.0, 2.0, 1, -77}, 2},
        // Lower-case letters do not make a unit field.
        {"1.0UV", "2.0mv", -3, {1.0, 2.0, 0, -77}, 2},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.ut_answer);
        gpibsim::clear_calls();
        answer(r.ut_answer);
        // A row that stops after UT queues no second answer, which could otherwise be left over
        // for the next row.
        if (r.queries > 1)
            answer(r.u0_answer);
        Voltages v;
        EXPECT_EQ(v.read(handle), r.status);
        EXPECT_EQ(rk7153_err, 0);
        EXPECT_DOUBLE_EQ(v.ut, r.expected.ut);
        EXPECT_EQ(v.ut_unit, r.expected.ut_unit);
        EXPECT_DOUBLE_EQ(v.u0, r.expected.u0);
        EXPECT_EQ(v.u0_unit, r.expected.u0_unit);
        // With queries at 1 the range holds the UT query alone.
        EXPECT_EQ(lines(), Lines(both_queries.begin(), both_queries.begin() + r.queries));
    }
}

TEST_F(ThermoRefJunction, VoltagesReadBeforeAFailedQueryStay) {
    Voltages bad_handle;
    EXPECT_EQ(bad_handle.read(31), -1);
    EXPECT_TRUE(lines().empty());

    answer("1.5MV");
    // Lets one read through: the UT answer arrives and the read for U0 fails.
    fail_read_after(1);
    Voltages v;
    EXPECT_EQ(v.read(handle), RK7153_ERR_READ);
    EXPECT_EQ(rk7153_err, RK7153_ERR_READ);
    EXPECT_DOUBLE_EQ(v.ut, 1.5);
    EXPECT_EQ(v.ut_unit, 1);
    EXPECT_EQ(v.u0, -77.0);
    EXPECT_EQ(v.u0_unit, -77);
}

} // namespace
