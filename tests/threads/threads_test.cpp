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
#include "platform/lock.h"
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

// Waits (bounded) until n calls hold or wait for the front door's lock.
bool queued(unsigned n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (plat_lock_queued_for_tests() != n)
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        else
            std::this_thread::yield();
    return true;
}

// The lock goes in arrival order: a call queued behind one call of each busy
// thread runs before any of their next ones, however fast they come back.
TEST(Threads, ABusyThreadCannotStarveAnother) {
    ASSERT_TRUE(gpibsim::available());
    rk7153_reset_state_for_tests();
    gpibsim::reset();
    constexpr int BUSY = 4, CALLS = 50;
    int handles[BUSY + 1] = {};
    for (int t = 0; t <= BUSY; ++t)
        ASSERT_EQ(rk7153_InitGpib(t + 1, 0, &handles[t]), 0);
    // The test holds the lock, so the queue's order is known: the busy
    // threads first, then the one waiting call.
    plat_lock_acquire();
    std::vector<std::thread> threads;
    for (int t = 0; t < BUSY; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < CALLS; ++i)
                rk7153_send_scpi(handles[t], "*CLS");
        });
    const bool busy_queued = queued(1 + BUSY);
    threads.emplace_back([&] {
        char answer[RK7153_ANSWER_SIZE];
        EXPECT_EQ(rk7153_receive_scpi(handles[BUSY], "*IDN?", answer), 0);
    });
    const bool all_queued = busy_queued && queued(2 + BUSY);
    gpibsim::clear_calls(); // nobody is inside a call
    plat_lock_release();
    for (std::thread &t : threads)
        t.join();
    ASSERT_TRUE(all_queued) << "the threads did not queue";
    int before = 0;
    bool seen = false;
    for (const std::string &call : gpibsim::calls()) {
        if (call.find("*IDN?") != std::string::npos) {
            seen = true;
            break;
        }
        before += call.find("*CLS") != std::string::npos;
    }
    EXPECT_TRUE(seen);
    EXPECT_EQ(before, BUSY) << "busy calls ahead of the waiting one";
    for (int handle : handles)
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
