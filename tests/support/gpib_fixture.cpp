#include "gpib_fixture.h"

void ScriptedGpib::SetUp() {
    ASSERT_TRUE(gpibsim::available()) << "RK7153_GPIB_LIBRARY must name libgpibsim.so";
    rk7153_reset_state_for_tests();
    gpibsim::reset();
    gpibsim::set_scripted(true);
    ASSERT_EQ(rk7153_InitGpib(5, 0, &handle), 0);
    gpibsim::clear_calls();
}

void ScriptedGpib::TearDown() {
    gpibsim::reset();
    rk7153_reset_state_for_tests();
}
