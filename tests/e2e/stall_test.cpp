// The serial link against the simulator when it stalls (stopped with
// SIGSTOP past the time-out, then continued) and when it replies with a
// stray byte: the failed call fails, the late reply never passes for the
// next call's, and the call after the stall works; an instrument slower
// than the time-out gets no success at all.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/state.h"
#include "processes.h"
#include "rk7153.h"
#include "setting.h"

namespace {

std::string last_error() {
    char text[512] = "";
    rk7153_last_error(text, sizeof text);
    return text;
}

// Waits (bounded) until the process is stopped, so a frame written now is
// not read before the time-out.
bool wait_stopped(pid_t pid) {
    for (int i = 0; i < 200; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto end = line.rfind(')');
        if (end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'T')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class Stall : public ::testing::Test {
  protected:
    void SetUp() override { rk7153_reset_state_for_tests(); }
    void TearDown() override {
        if (handle_ > 0)
            rk7153_close(handle_);
        if (sim_ > 0)
            kill(sim_, SIGCONT);
        stop(sim_, false);
        if (!dir_.empty()) {
            unlink((dir_ + "/tty").c_str());
            rmdir(dir_.c_str());
        }
        rk7153_reset_state_for_tests();
    }
    void start(const std::vector<std::string> &options) {
        char dir[] = "/tmp/rk7153-stall-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        std::string pty;
        sim_ = start_sim(dir_ + "/tty", options, &pty);
        ASSERT_GT(sim_, 0) << "cannot start the simulator";
        pty_ = pty;
        Setting port("RK7153_COM1", pty);
        ASSERT_EQ(rk7153_InitSerial(1, 9600, RK7153_FORMAT_8N1, 0, &handle_), 0) << last_error();
    }
    std::string next_error() {
        char answer[RK7153_ANSWER_SIZE] = "";
        const int status = rk7153_receive_scpi(handle_, "SYST:ERR?", answer);
        return status == 0 ? answer : "status " + std::to_string(status) + ": " + last_error();
    }

    Setting timeout_{"RK7153_SERIAL_TIMEOUT", "0.5"};
    std::string dir_, pty_;
    pid_t sim_ = -1;
    int handle_ = 0;
};

// Each row: the call the stall fails, whether the simulator goes on before
// the next call or while that call waits, and what the instrument's error
// queue then holds: nothing, as the next call polls the late answer of a
// query away before its own line, which would otherwise interrupt it.
TEST_F(Stall, CallAfterAStallWorks) {
    const struct {
        const char *name;
        bool query;
        bool continue_during_next;
        const char *first_error;
    } rows[] = {
        {"setter, continued before the next call", false, false, "0,\"No error\""},
        {"setter, continued during the next call", false, true, "0,\"No error\""},
        {"query, continued before the next call", true, false, "0,\"No error\""},
        {"query, continued during the next call", true, true, "0,\"No error\""},
    };
    // At a line's speed, the late reply's frame and this call's own reply
    // come apart: the driver, out of step, would flush the one and take the
    // other for the answer.
    start({"--baud", "9600"});
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(rk7153_SetConfigOutputStatus(handle_, RK7153_UNIT_V, 1.0, RK7153_MODEL_30V_52MA),
                  0)
            << last_error();
        ASSERT_EQ(kill(sim_, SIGSTOP), 0);
        ASSERT_TRUE(wait_stopped(sim_));
        int unit = -1;
        double value = -1.0;
        const int stalled = row.query ? rk7153_GetConfigOutputStatus(handle_, &unit, &value)
                                      : rk7153_SetConfigOutputStatus(handle_, RK7153_UNIT_V, 2.0,
                                                                     RK7153_MODEL_30V_52MA);
        EXPECT_EQ(stalled, 231);
        std::thread go_on;
        if (row.continue_during_next)
            go_on = std::thread([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                kill(sim_, SIGCONT);
            });
        else
            kill(sim_, SIGCONT);
        EXPECT_EQ(next_error(), row.first_error);
        if (go_on.joinable())
            go_on.join();
        EXPECT_EQ(rk7153_SetConfigOutputStatus(handle_, RK7153_UNIT_V, 3.0, RK7153_MODEL_30V_52MA),
                  0)
            << last_error();
        EXPECT_EQ(rk7153_GetConfigOutputStatus(handle_, &unit, &value), 0) << last_error();
        EXPECT_DOUBLE_EQ(value, 3.0);
        EXPECT_EQ(next_error(), "0,\"No error\"");
    }
}

// The simulator's stray reply byte ('A', the line still taken) is no
// success, nor are the refusals behind it; the link is in step after them.
TEST_F(Stall, StrayReplyByteIsNoSuccess) {
    start({"--fault", "garbage:2", "--fault", "nak:2"});
    const int expected[] = {231, 231, 300, 300, 0};
    for (int status : expected)
        EXPECT_EQ(rk7153_send_scpi(handle_, "SOUR:MODE FIX"), status) << last_error();
    EXPECT_EQ(next_error(), "0,\"No error\"");
}

// An instrument slower than the time-out: each reply comes after its
// exchange gave up, so no setter may take the one before's for its own; once
// the time-out is long enough, they work again.
TEST_F(Stall, InstrumentSlowerThanTheTimeOutGivesNoSuccess) {
    start({"--settle", "700"});
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rk7153_send_scpi(handle_, "SOUR:MODE FIX"), 231) << i << ": " << last_error();
    rk7153_close(handle_);
    handle_ = 0;
    Setting port("RK7153_COM1", pty_);
    Setting longer("RK7153_SERIAL_TIMEOUT", "2");
    ASSERT_EQ(rk7153_InitSerial(1, 9600, RK7153_FORMAT_8N1, 0, &handle_), 0) << last_error();
    EXPECT_EQ(rk7153_send_scpi(handle_, "SOUR:MODE FIX"), 0) << last_error();
}

} // namespace
