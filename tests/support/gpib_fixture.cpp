/*
 * Puts the driver and the simulated library into a known state around each test and checks setter
 * tables row by row.
 */
#include "gpib_fixture.h"

void ScriptedGpib::SetUp() {
    ASSERT_TRUE(gpibsim::available()) << "RK7153_GPIB_LIBRARY must name libgpibsim.so";
    rk7153_reset_state_for_tests();
    gpibsim::reset();
    gpibsim::set_scripted(true);
    ASSERT_EQ(rk7153_InitGpib(5, 0, &handle), 0);
    // Forgets what opening wrote, so a test sees only its own lines.
    gpibsim::clear_calls();
}

void ScriptedGpib::TearDown() {
    gpibsim::reset();
    rk7153_reset_state_for_tests();
}

void ScriptedGpib::expect_calls(std::span<const Call> calls) {
    for (const Call &c : calls) {
        SCOPED_TRACE(c.what);
        gpibsim::clear_calls();
        EXPECT_EQ(c.call(handle), c.status);
        EXPECT_EQ(rk7153_err, c.status);
        EXPECT_EQ(lines(), c.lines);
    }
}
