// Calls from several threads at once: each call is atomic, and no call
// reaches another thread's instrument.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/state.h"
#include "gpibsim_ctl.h"
#include "rk7153.h"
#include "serial_peer.h"

namespace {

// The first failure of each thread, reported once all have joined.
class Failures {
  public:
    void add(const std::string &what) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (list_.size() < 20)
            list_.push_back(what);
    }
    void expect_none() {
        for (const std::string &f : list_)
            ADD_FAILURE() << f;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> list_;
};

template <typename Body> void run_threads(int count, Body body) {
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t)
        threads.emplace_back(body, t);
    for (std::thread &t : threads)
        t.join();
}

std::string text(const char *format, int a, int b, double c = 0.0) {
    char line[128];
    std::snprintf(line, sizeof line, format, a, b, c);
    return line;
}

TEST(Threads, EachGpibThreadDrivesOnlyItsOwnInstrument) {
    ASSERT_TRUE(gpibsim::available());
    rk7153_reset_state_for_tests();
    gpibsim::reset();
    constexpr int THREADS = 8, SESSIONS = 4, ROUNDS = 10;
    Failures failures;
    // Each thread opens and closes its own address again and again, so opens,
    // closes and the library's loading overlap other threads' exchanges.
    run_threads(THREADS, [&](int t) {
        const int address = t + 1;
        for (int s = 0; s < SESSIONS; ++s) {
            int handle = 0;
            if (int status = rk7153_InitGpib(address, 0, &handle)) {
                failures.add(text("address %d session %d: open returned %d", address, s, status));
                return;
            }
            for (int r = 0; r < ROUNDS; ++r) {
                const double value = address + 0.125 * (s * ROUNDS + r);
                int unit = -1;
                double read = -1.0;
                int set = rk7153_SetConfigOutputStatus(handle, RK7153_UNIT_V, value,
                                                       RK7153_MODEL_60V_22MA);
                int get = rk7153_GetConfigOutputStatus(handle, &unit, &read);
                if (set != 0 || get != 0 || unit != RK7153_UNIT_V || read != value) {
                    failures.add(text("address %d round %d: wrote %.6f", address, r, value) +
                                 ", read " + std::to_string(read) + " (set " + std::to_string(set) +
                                 ", get " + std::to_string(get) + ")");
                    return;
                }
            }
            if (int status = rk7153_close(handle)) {
                failures.add(text("address %d session %d: close returned %d", address, s, status));
                return;
            }
        }
    });
    failures.expect_none();
    for (int address = 1; address <= THREADS; ++address)
        EXPECT_EQ(gpibsim::error_count(address), 0) << address;
    int handle = 0;
    EXPECT_EQ(rk7153_InitGpib(20, 0, &handle), 0) << "GPIB left refusing opens";
    rk7153_close(handle);
    gpibsim::reset();
    rk7153_reset_state_for_tests();
}

TEST(Threads, SerialThreadsShareTheOneHandleFrameByFrame) {
    rk7153_reset_state_for_tests();
    SerialPeer peer;
    peer.map_to(1);
    peer.echo_queries(true);
    int handle = 0;
    ASSERT_EQ(rk7153_InitSerial(1, 9600, 0, 0, &handle), 0);
    constexpr int THREADS = 4, ROUNDS = 50;
    Failures failures;
    run_threads(THREADS, [&](int t) {
        for (int r = 0; r < ROUNDS; ++r) {
            const std::string query = text("THR%d:ROUND%d?", t, r);
            char answer[RK7153_ANSWER_SIZE] = "";
            int sent = rk7153_send_scpi(handle, "*CLS");
            int asked = rk7153_receive_scpi(handle, query.c_str(), answer);
            if (sent != 0 || asked != 0 || query != answer) {
                failures.add(query + ": read \"" + answer + "\" (send " + std::to_string(sent) +
                             ", query " + std::to_string(asked) + ")");
                return;
            }
        }
    });
    failures.expect_none();
    EXPECT_EQ(rk7153_close(handle), 0);
}

// The lock goes in arrival order: each thread calling back to back gets at
// most the call it is in and one more before another thread's waiting call.
TEST(Threads, ABusyThreadCannotStarveAnother) {
    ASSERT_TRUE(gpibsim::available());
    rk7153_reset_state_for_tests();
    gpibsim::reset();
    constexpr int BUSY = 4;
    constexpr long CAP = 400000; // bounds the test when the lock is unfair
    int handle = 0;
    ASSERT_EQ(rk7153_InitGpib(9, 0, &handle), 0);
    std::atomic<long> busy_calls{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (int t = 0; t < BUSY; ++t)
        busy.emplace_back([&, t] {
            int own = 0;
            ASSERT_EQ(rk7153_InitGpib(t + 1, 0, &own), 0);
            while (!stop.load() && busy_calls.load() < CAP) {
                rk7153_send_scpi(own, "*CLS");
                busy_calls.fetch_add(1);
            }
        });
    while (busy_calls.load() < 100 * BUSY)
        std::this_thread::yield();
    long worst = 0;
    for (int i = 0; i < 200; ++i) {
        const long before = busy_calls.load();
        char answer[RK7153_ANSWER_SIZE];
        EXPECT_EQ(rk7153_receive_scpi(handle, "*IDN?", answer), 0);
        worst = std::max(worst, busy_calls.load() - before);
    }
    stop = true;
    for (std::thread &t : busy)
        t.join();
    EXPECT_LE(worst, 2 * BUSY) << "busy calls made while one call waited";
    rk7153_close(handle);
    gpibsim::reset();
    rk7153_reset_state_for_tests();
}

// A fork while another thread is inside a call waits for that call; the
// child can then call too.
TEST(Threads, ChildOfAForkDuringACallCanCall) {
    rk7153_reset_state_for_tests();
    SerialPeer peer;
    peer.map_to(1);
    ASSERT_EQ(rk7153_InitSerial(1, 9600, 0, 0, nullptr), 0);
    peer.on_frame(""); // no reply: the call lasts one serial time-out
    std::atomic<bool> inside{false};
    std::thread slow([&] {
        inside = true;
        EXPECT_EQ(rk7153_send_scpi(1, "*CLS"), RK7153_ERR_READ);
    });
    while (!inside.load())
        std::this_thread::yield();
    peer.wait_received(1); // the call has started its exchange
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char answer[RK7153_ANSWER_SIZE];
        _exit(rk7153_receive_scpi(0, "*IDN?", answer) == -1 ? 0 : 1);
    }
    int status = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        ADD_FAILURE() << "the child's call hangs";
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    slow.join();
    rk7153_close(1);
    rk7153_reset_state_for_tests();
}

} // namespace
