// The shared library unloaded without rk7153_close: the next load in the same
// process opens the same serial port and GPIB device again.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "gpibsim_ctl.h"
#include "serial_peer.h"

namespace {

using InitSerial = int (*)(int, int, int, int, int *);
using InitGpib = int (*)(int, int, int *);

class Unload : public ::testing::Test {
  protected:
    void SetUp() override {
        // The variable is tested first because a std::string must not be built from a null
        // pointer; an unset one becomes an empty path and fails the next line.
        path = std::getenv("RK7153_TEST_LIBRARY") ? std::getenv("RK7153_TEST_LIBRARY") : "";
        ASSERT_FALSE(path.empty());
        ASSERT_TRUE(gpibsim::available());
        gpibsim::reset();
        gpibsim::set_scripted(true);
        peer.map_to(1);
    }
    void TearDown() override {
        // The handle is still set when a test ends with the library loaded or fails between load
        // and unload.
        if (library != nullptr)
            dlclose(library);
        gpibsim::reset();
        unsetenv("RK7153_COM1");
    }
    void load() {
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        // An assertion in a helper returns only from the helper, so the tests wrap load and unload
        // in ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_NE(library, nullptr) << dlerror();
    }
    // Unloads, and makes sure the library really left the process.
    void unload() {
        ASSERT_EQ(dlclose(library), 0);
        // Cleared before the check that may fail, so TearDown does not close the same handle
        // twice.
        library = nullptr;
        // RTLD_NOLOAD gives a handle only if the library is still resident. That handle counts as
        // one more reference and has to be closed again.
        void *still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (still != nullptr)
            dlclose(still);
        ASSERT_EQ(still, nullptr) << "the library stayed loaded";
    }
    template <typename F> F get(const char *name) {
        // The pointer is good only until unload(), so it is looked up again after each load.
        return reinterpret_cast<F>(dlsym(library, name));
    }

    std::string path;
    void *library = nullptr;
    SerialPeer peer;
};

TEST_F(Unload, SerialPortIsFreeAfterAnUnloadWithoutClose) {
    // The first round leaves the port open at the unload; the second can open it only if the
    // unload released it.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(load());
        int handle = 0;
        ASSERT_EQ(get<InitSerial>("rk7153_InitSerial")(1, 9600, 0, 0, &handle), 0);
        ASSERT_NO_FATAL_FAILURE(unload());
    }
}

TEST_F(Unload, GpibDevicesAreTakenOfflineAtUnload) {
    ASSERT_NO_FATAL_FAILURE(load());
    int first = 0, second = 0;
    ASSERT_EQ(get<InitGpib>("rk7153_InitGpib")(5, 0, &first), 0);
    ASSERT_EQ(get<InitGpib>("rk7153_InitGpib")(7, 0, &second), 0);
    // Drops the calls of the two opens, so that the count below covers the unload alone: one ibonl
    // for each device.
    gpibsim::clear_calls();
    ASSERT_NO_FATAL_FAILURE(unload());
    const auto calls = gpibsim::calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string &c) { return c.rfind("ibonl(", 0) == 0; }),
              2)
        << ::testing::PrintToString(calls);
    ASSERT_NO_FATAL_FAILURE(load());
    int again = 0;
    EXPECT_EQ(get<InitGpib>("rk7153_InitGpib")(5, 0, &again), 0);
}

} // namespace
