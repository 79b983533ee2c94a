/*
 * Tests the temperature side: thermocouple type, unit and scale, the reference junction, the
 * simulated thermocouple voltages and the Pt100 coefficients. Values that are merely stored are
 * compared closely after a round trip, while the voltage test checks a physical result that the
 * instrument has to compute. Several checks rely on what the last row of a table left set, so
 * reordering rows can break the steps after the loop.
 */
#include "e2e_fixture.h"

#include <cmath>
#include <string>

namespace {

class Thermocouple : public EndToEnd {};

TEST_P(Thermocouple, ConfigurationRoundTrips) {
    const struct {
        int unit, type, scale;
    } rows[] = {{RK7153_UNIT_DEGF, RK7153_TC_G2, RK7153_SCALE_ITS90},
                {RK7153_UNIT_DEGC, RK7153_TC_R, RK7153_SCALE_IPTS68},
                {RK7153_UNIT_K, RK7153_TC_M, RK7153_SCALE_ITS90},
                {RK7153_UNIT_DEGC, RK7153_TC_K, RK7153_SCALE_ITS90}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.type);
        ASSERT_EQ(rk7153_SetConfigTc(handle, r.unit, r.type, r.scale), 0);
        int unit = -77, type = -77, scale = -77;
        ASSERT_EQ(rk7153_GetConfigTc(handle, &unit, &type, &scale), 0);
        EXPECT_EQ(unit, r.unit);
        EXPECT_EQ(type, r.type);
        EXPECT_EQ(scale, r.scale);
    }
    // Only the unit changes here. Type K from the last row must survive, which shows that this
    // setter does not reset the rest of the configuration.
    ASSERT_EQ(rk7153_SetConfigTcUnit(handle, RK7153_UNIT_K), 0);
    int unit = -77, type = -77, scale = -77;
    ASSERT_EQ(rk7153_GetConfigTc(handle, &unit, &type, &scale), 0);
    EXPECT_EQ(unit, RK7153_UNIT_K);
    EXPECT_EQ(type, RK7153_TC_K);

    int option = -77;
    ASSERT_EQ(rk7153_CheckTcOption(handle, &option), 0);
    EXPECT_EQ(option, 1);
}

TEST_P(Thermocouple, ReferenceJunctionRoundTrips) {
    // The last check of this test expects its answer in the thermocouple unit, so that unit is
    // fixed first.
    ASSERT_EQ(rk7153_SetConfigTcUnit(handle, RK7153_UNIT_DEGC), 0);
    // Celsius stands last on purpose of the later check: 25.5 is the manual temperature still in
    // force after the loop.
    const struct {
        int unit;
        double temperature;
    } rows[] = {{RK7153_UNIT_DEGF, 77.0}, {RK7153_UNIT_K, 300.15}, {RK7153_UNIT_DEGC, 25.5}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.unit);
        ASSERT_EQ(rk7153_SetRjTempValueMan(handle, r.unit, r.temperature), 0);
        int unit = -77;
        double temperature = -77;
        ASSERT_EQ(rk7153_GetRjTempValueMan(handle, &unit, &temperature), 0);
        EXPECT_EQ(unit, r.unit);
        EXPECT_DOUBLE_EQ(temperature, r.temperature);
    }

    // Manual mode must come last, since the reading below is the manual temperature only in that
    // mode.
    for (int mode : {RK7153_RJ_EXTERNAL, RK7153_RJ_MANUAL}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(rk7153_SetConfigRjType(handle, mode), 0);
        int got = -77;
        ASSERT_EQ(rk7153_GetConfigRjType(handle, &got), 0);
        EXPECT_EQ(got, mode);
    }
    // In manual mode the instrument reports the manual temperature, in its TC unit.
    int unit = -77;
    double temperature = -77;
    ASSERT_EQ(rk7153_GetRjTempValue(handle, &unit, &temperature), 0);
    EXPECT_EQ(unit, RK7153_UNIT_DEGC);
    EXPECT_NEAR(temperature, 25.5, 1e-6);
}

TEST_P(Thermocouple, VoltagesOfTheSimulatedThermocouple) {
    ASSERT_EQ(rk7153_SetConfigTc(handle, RK7153_UNIT_DEGC, RK7153_TC_K, RK7153_SCALE_ITS90), 0);
    ASSERT_EQ(rk7153_SetConfigRjType(handle, RK7153_RJ_MANUAL), 0);
    // With the reference junction at 0 degrees Celsius its voltage is zero, so the output equals
    // the value in the type K reference table with no correction.
    ASSERT_EQ(rk7153_SetRjTempValueMan(handle, RK7153_UNIT_DEGC, 0.0), 0);
    ASSERT_EQ(rk7153_SetConfigOutputStatus(handle, RK7153_UNIT_DEGC, 100.0, model), 0);
    double ut = -77, u0 = -77;
    int ut_unit = -77, u0_unit = -77;
    ASSERT_EQ(rk7153_GetTcVoltageExtern(handle, &ut, &ut_unit, &u0, &u0_unit), 0);
    EXPECT_EQ(ut_unit, RK7153_UNIT_MV);
    EXPECT_NEAR(ut, 4.096, 0.01); // type K at 100 degrees Celsius
    EXPECT_EQ(u0_unit, RK7153_UNIT_MV);
    EXPECT_NEAR(u0, 0.0, 1e-6);
}

TEST_P(Thermocouple, Pt100CoefficientsRoundTrip) {
    const double din[5] = {3.9083E-03, -5.775E-07, -4.183E-12, 100.0, 3.85055E-03};
    // Every coefficient differs from the standard one at the same index, so reading the wrong set
    // cannot pass.
    const double mine[5] = {3.9692E-03, -5.829E-07, -4.3E-12, 99.5, 1.234567E-05};
    double c[5] = {-77, -77, -77, -77, -77};
    ASSERT_EQ(rk7153_SetConfigCoefficient(handle, mine[0], mine[1], mine[2], mine[3], mine[4]), 0);
    ASSERT_EQ(rk7153_GetConfigCoefficient(handle, &c[0], &c[1], &c[2], &c[3], &c[4]), 0);
    // The tolerance scales with each coefficient. For -4.3E-12 it is 4.3E-21, where a fixed 1e-9
    // would accept even zero.
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(c[i], mine[i], std::fabs(mine[i]) * 1e-9) << i;
    // The standard set stays what it was.
    ASSERT_EQ(rk7153_GetConfigDinCoefficient(handle, &c[0], &c[1], &c[2], &c[3], &c[4]), 0);
    // The array still holds the custom set from the first read, so a getter that wrote nothing
    // would fail here.
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(c[i], din[i], std::fabs(din[i]) * 1e-9) << i;
}

RK7153_E2E_SUITE(Thermocouple);

} // namespace
