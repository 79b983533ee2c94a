// Threads on different addresses through one GPIB adapter: their calls
// share the adapter's one port in turn, and each reaches its own
// calibrator only.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "adapter_sim.h"
#include "core/state.h"
#include "platform/gpib.h"
#include "platform/os.h"
#include "rk7153.h"

namespace {

// Runs four threads, each opening its own address from 1 to 4 through one simulated adapter, then
// writing and reading back a voltage 25 times before closing. A value that strayed to another
// address would show up as a wrong read-back. The threads only record failures, under a mutex; the
// main thread checks the list at the end.
TEST(ThreadAdapter, ThreadsOnDifferentAddressesReachOnlyTheirOwn) {
    rk7153_reset_state_for_tests();
    plat_gpib_unload_for_tests();
    plat_settings_reset_for_tests();
    constexpr int THREADS = 4, ROUNDS = 25;
    std::vector<std::string> options;
    // One option pair per address, matching the thread numbers used as addresses below.
    for (int a = 1; a <= THREADS; ++a)
        options.insert(options.end(), {"--gpib-address", std::to_string(a)});
    AdapterSim sim(options);
    ASSERT_TRUE(sim.running());
    ASSERT_EQ(rk7153_set_setting("RK7153_GPIB_ADAPTER", sim.setting().c_str()), 0);
    std::mutex mutex;
    std::vector<std::string> failures;
    auto fail = [&](const std::string &what) {
        std::lock_guard<std::mutex> lock(mutex);
        failures.push_back(what);
    };
    std::vector<std::thread> threads;
    for (int t = 1; t <= THREADS; ++t)
        threads.emplace_back([t, &fail] {
            int handle = 0;
            if (rk7153_InitGpib(t, 0, &handle) != 0)
                return fail("open of " + std::to_string(t));
            // Thread 3 in round 7 writes 3 + 7 / 100.0 = 3.07; the ranges 1.00 to 1.24, 2.00 to
            // 2.24 and so on never overlap.
            for (int r = 0; r < ROUNDS; ++r) {
                // A value only this thread sets.
                const double value = t + r / 100.0;
                int unit = -1;
                double read = 0;
                if (rk7153_SetConfigOutputStatus(handle, RK7153_UNIT_V, value,
                                                 RK7153_MODEL_30V_52MA) != 0 ||
                    rk7153_GetConfigOutputStatus(handle, &unit, &read) != 0 ||
                    std::abs(read - value) > 1e-9)
                    return fail("address " + std::to_string(t) + " round " + std::to_string(r) +
                                " read " + std::to_string(read));
            }
            if (rk7153_close(handle) != 0)
                fail("close of " + std::to_string(t));
        });
    // The joins must come first, because the list is then read without the mutex.
    for (std::thread &t : threads)
        t.join();
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
    rk7153_set_setting("RK7153_GPIB_ADAPTER", nullptr);
    plat_gpib_unload_for_tests();
}

} // namespace
