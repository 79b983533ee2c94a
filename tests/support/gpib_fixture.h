// A GPIB connection (address 5) to the simulated library in scripted mode:
// every line the driver writes is recorded, every read takes a queued answer.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "core/state.h"
#include "gpibsim_ctl.h"
#include "rk7153.h"

using Lines = std::vector<std::string>;

// One row of a setter table: the call on the open handle, the status it
// returns and leaves in rk7153_err, and every line it writes.
struct Call {
    const char *what;
    int (*call)(int h);
    int status;
    Lines lines;
};

class ScriptedGpib : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Queues text followed by CR LF, as the instrument ends its answers.
    void answer(const std::string &text) { gpibsim::queue_answer(text + "\r\n"); }
    void answer_raw(const std::string &bytes) { gpibsim::queue_answer(bytes); }
    // Every line written since SetUp, line feed included.
    std::vector<std::string> lines() const { return gpibsim::writes(); }
    // The write (read) after n successful ones fails.
    void fail_write_after(int n) { gpibsim::fail_after("ibwrt", n, 1); }
    void fail_read_after(int n) { gpibsim::fail_after("ibrd", n, 1); }
    // Runs each row on a fresh record of lines and checks all three.
    void expect_calls(std::span<const Call> calls);

    int handle = 0;
};
