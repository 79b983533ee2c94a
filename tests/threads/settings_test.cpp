// Settings set and reset by one thread while others open and call: each
// call sees a whole setting, and no open fails for it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/state.h"
#include "gpibsim_ctl.h"
#include "platform/os.h"
#include "rk7153.h"

namespace {

// Eight workers open, write, read back and close their own GPIB addresses in six sessions each,
// while a setter thread cycles through five settings, giving them values and then resetting them.
// An atomic count of unfinished workers tells the setter when to stop. Failures go into one list
// under a mutex and are reported after all threads have joined.
TEST(ThreadSettings, OpensAndCallsGoOnWhileAThreadSetsAndResetsSettings) {
    ASSERT_TRUE(gpibsim::available());
    rk7153_reset_state_for_tests();
    plat_settings_reset_for_tests();
    gpibsim::reset();
    const std::string library = std::getenv("RK7153_GPIB_LIBRARY");
    const std::filesystem::path trace = std::filesystem::temp_directory_path() /
                                        ("rk7153-thread-settings-" + std::to_string(getpid()));
    constexpr int THREADS = 8, SESSIONS = 6, ROUNDS = 5, MOST_CHANGES = 100000;
    // The setter ends when this reaches 0, or after MOST_CHANGES turns if that comes first.
    std::atomic<int> running{THREADS};
    std::mutex mutex;
    std::vector<std::string> failures;
    auto fail = [&](const std::string &what) {
        std::lock_guard<std::mutex> lock(mutex);
        if (failures.size() < 20)
            failures.push_back(what);
    };
    // Every value is one an open takes, so every open and call must succeed.
    const char *const names[] = {"RK7153_GPIB_TIMEOUT", "RK7153_SERIAL_TIMEOUT", "RK7153_COM3",
                                 "RK7153_GPIB_LIBRARY", "RK7153_TRACE"};
    // Paired with names by index, so both lists must keep the same order.
    const std::string values[] = {"0.5", "2", "/dev/null", library, trace.string()};
    std::thread setter([&] {
        for (int n = 0; running.load() > 0 && n < MOST_CHANGES; ++n) {
            // Whole passes alternate: n from 0 to 4 sets all five, 5 to 9 resets them. For n = 7,
            // 7 % 5 = 2 picks RK7153_COM3 and 7 / 5 = 1 is odd, so it is reset.
            const int which = n % 5;
            const bool reset = (n / 5) % 2 == 1;
            if (int status =
                    rk7153_set_setting(names[which], reset ? nullptr : values[which].c_str())) {
                fail(std::string(names[which]) + ": set returned " + std::to_string(status));
                return;
            }
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < THREADS; ++t)
        workers.emplace_back([&, t] {
            const int address = t + 1;
            for (int s = 0; s < SESSIONS; ++s) {
                int handle = 0;
                if (int status = rk7153_InitGpib(address, 0, &handle)) {
                    fail("address " + std::to_string(address) + ": open returned " +
                         std::to_string(status));
                    // Leaves the session loop, not the lambda, so the count still drops and the
                    // setter can stop.
                    break;
                }
                for (int r = 0; r < ROUNDS; ++r) {
                    // Multiples of 0.25 are exact in binary (address 3 in round 2 gives 3.5), so
                    // the read-back is compared without a tolerance.
                    const double value = address + 0.25 * r;
                    int unit = -1;
                    double read = -1;
                    if (rk7153_SetConfigOutputStatus(handle, RK7153_UNIT_V, value,
                                                     RK7153_MODEL_60V_22MA) != 0 ||
                        rk7153_GetConfigOutputStatus(handle, &unit, &read) != 0 || read != value)
                        fail("address " + std::to_string(address) + ": read " +
                             std::to_string(read) + " for " + std::to_string(value));
                }
                rk7153_close(handle);
            }
            running.fetch_sub(1);
        });
    for (std::thread &w : workers)
        w.join();
    setter.join();
    for (const std::string &f : failures)
        ADD_FAILURE() << f;
    // The setter may have stopped partway through a pass that sets values, so every name is reset
    // here.
    for (const char *name : names)
        EXPECT_EQ(rk7153_set_setting(name, nullptr), 0) << name;
    rk7153_trace(nullptr);
    std::filesystem::remove(trace);
    gpibsim::reset();
    rk7153_reset_state_for_tests();
}

} // namespace
