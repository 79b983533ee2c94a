// The GPIB loader, without a library and over the simulated one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "gpibsim_ctl.h"
#include "platform/gpib.h"

namespace {

// Checks the layer that loads a GPIB library at run time and forwards bus calls to it. The tests
// steer it through RK7153_GPIB_LIBRARY, and unload what is loaded so that the next open loads
// again. The simulated library logs the calls that reach it, and the tests compare that log as
// text. SetUp keeps the variable's first value, and TearDown restores it for the tests that
// follow.
class GpibLoader : public ::testing::Test {
  protected:
    void SetUp() override {
        // Copied into a string, since a later setenv may invalidate getenv's pointer. Without a
        // value the variable was unset, and is unset again afterwards.
        if (const char *path = std::getenv("RK7153_GPIB_LIBRARY"))
            simulator = path;
        plat_gpib_unload_for_tests();
    }
    void TearDown() override {
        plat_gpib_unload_for_tests();
        use_simulator();
    }
    void use(const char *path) {
        setenv("RK7153_GPIB_LIBRARY", path, 1);
        // A library already loaded would otherwise go on serving calls despite the new path.
        plat_gpib_unload_for_tests();
    }
    // Unlike use(), this does not unload: the retry test needs the loader to try again by itself
    // after a failed load.
    void use_simulator() {
        if (simulator)
            setenv("RK7153_GPIB_LIBRARY", simulator->c_str(), 1);
        else
            unsetenv("RK7153_GPIB_LIBRARY");
    }
    // The simulator is reached through the path the test environment sets.
    bool simulator_ready() {
        use_simulator();
        if (!gpibsim::available())
            return false;
        // Tests compare the whole log, so it must start empty.
        gpibsim::reset();
        return true;
    }

    std::optional<std::string> simulator;
};

TEST_F(GpibLoader, WithoutAUsableLibraryEveryCallFails) {
    // A missing file, and a library that lacks the bus calls.
    for (const char *path : {"/nonexistent/libgpib.so.0", "libm.so.6"}) {
        SCOPED_TRACE(path);
        use(path);
        EXPECT_LE(plat_gpib_open_dev("rk7153"), 0);
        char buffer[8];
        // Descriptor 1 was never opened. Each call must still return with the error bit set, not
        // jump through a function that was never found.
        EXPECT_TRUE(plat_gpib_ibpad(1, 5) & PLAT_GPIB_ERR);
        EXPECT_TRUE(plat_gpib_ibeos(1, 0x40A) & PLAT_GPIB_ERR);
        EXPECT_TRUE(plat_gpib_ibconfig(1, 6, 1) & PLAT_GPIB_ERR);
        EXPECT_TRUE(plat_gpib_ibwrt(1, "X\n", 2) & PLAT_GPIB_ERR);
        EXPECT_TRUE(plat_gpib_ibrd(1, buffer, sizeof buffer) & PLAT_GPIB_ERR);
        EXPECT_NE(plat_gpib_iberr(), 0);
        // A zero count keeps a caller from taking bytes out of a buffer that was not filled.
        EXPECT_EQ(plat_gpib_ibcntl(), 0);
        EXPECT_TRUE(plat_gpib_close_dev(1) & PLAT_GPIB_ERR);
        plat_gpib_close_instr_devs("rk7153");
    }
}

TEST_F(GpibLoader, RetriesTheLoadAtTheNextOpenAndOpensWithTheFixedArguments) {
    use("/nonexistent/libgpib.so.0");
    EXPECT_LE(plat_gpib_open_dev("rk7153"), 0);
    if (!simulator_ready())
        GTEST_SKIP() << "simulated GPIB library not built";
    int ud = plat_gpib_open_dev("rk7153");
    EXPECT_GT(ud, 0);
    // In ibdev's order: board, primary and secondary address, time-out code, EOI, end-of-string
    // mode.
    EXPECT_EQ(gpibsim::calls(), std::vector<std::string>{"ibdev(0,0,0,13,1,0)"});
}

TEST_F(GpibLoader, PassesCallsThrough) {
    if (!simulator_ready())
        GTEST_SKIP() << "simulated GPIB library not built";
    gpibsim::set_scripted(true);
    int ud = plat_gpib_open_dev("rk7153");
    ASSERT_GT(ud, 0);
    // Drops the ibdev entry, so the log compared below holds just the five calls that follow.
    gpibsim::clear_calls();
    EXPECT_FALSE(plat_gpib_ibpad(ud, 5) & PLAT_GPIB_ERR);
    EXPECT_FALSE(plat_gpib_ibeos(ud, 0x40A) & PLAT_GPIB_ERR);
    plat_gpib_ibconfig(ud, 6, 1);
    EXPECT_FALSE(plat_gpib_ibwrt(ud, "*IDN?\n", 6) & PLAT_GPIB_ERR);
    EXPECT_EQ(plat_gpib_iberr(), 0);
    gpibsim::queue_answer("1.2345\r\n");
    char buffer[100];
    EXPECT_FALSE(plat_gpib_ibrd(ud, buffer, sizeof buffer) & PLAT_GPIB_ERR);
    EXPECT_EQ(plat_gpib_iberr(), 0);
    // Six characters plus CR and LF. This must hold before the next line, which reads eight bytes
    // from a buffer that was not initialised.
    ASSERT_EQ(plat_gpib_ibcntl(), 8);
    EXPECT_EQ(std::string(buffer, 8), "1.2345\r\n");
    const std::string u = std::to_string(ud);
    // Numbers are logged in decimal, so 0x40A shows as 1034, and ibrd shows the 100 bytes asked
    // for, not the 8 received.
    EXPECT_EQ(gpibsim::calls(),
              (std::vector<std::string>{"ibpad(" + u + ",5)", "ibeos(" + u + ",1034)",
                                        "ibconfig(" + u + ",6,1)",
                                        "ibwrt(" + u + ",\"*IDN?\\n\",6)", "ibrd(" + u + ",100)"}));
    gpibsim::fail("ibwrt", 1);
    EXPECT_TRUE(plat_gpib_ibwrt(ud, "X\n", 2) & PLAT_GPIB_ERR);
    EXPECT_NE(plat_gpib_iberr(), 0);
}

TEST_F(GpibLoader, ClosesDevicesByPrefix) {
    if (!simulator_ready())
        GTEST_SKIP() << "simulated GPIB library not built";
    int a = plat_gpib_open_dev("rk7153");
    int b = plat_gpib_open_dev("rk7153");
    // A device under another name, which closing by the first prefix must leave open.
    int other = plat_gpib_open_dev("other");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    ASSERT_GT(other, 0);
    gpibsim::clear_calls();
    plat_gpib_close_instr_devs("rk7153");
    const std::vector<std::string> both = {"ibonl(" + std::to_string(a) + ",0)",
                                           "ibonl(" + std::to_string(b) + ",0)"};
    EXPECT_EQ(gpibsim::calls(), both);
    plat_gpib_close_instr_devs("rk7153"); // already forgotten
    EXPECT_EQ(gpibsim::calls(), both);
    gpibsim::clear_calls();
    plat_gpib_close_dev(other);
    plat_gpib_close_instr_devs("other");
    // One ibonl, not two: closing a device by its descriptor also forgets it, so closing by name
    // finds nothing left.
    EXPECT_EQ(gpibsim::calls(), std::vector<std::string>{"ibonl(" + std::to_string(other) + ",0)"});
}

} // namespace
