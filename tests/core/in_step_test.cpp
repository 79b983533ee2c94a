// The serial link after a failed exchange: a late reply of it, or a stray
// byte, never passes for a later exchange's success, and the link comes
// back in step once an exchange ends cleanly.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/state.h"
#include "rk7153.h"
#include "serial_peer.h"
#include "setting.h"

namespace {

const std::string ACK = "\x06", NAK = "\x15", EOT = "\x04";

std::string last_error() {
    char text[512] = "";
    rk7153_last_error(text, sizeof text);
    return text;
}

class InStep : public ::testing::Test {
  protected:
    void SetUp() override {
        rk7153_reset_state_for_tests();
        peer.map_to(1);
    }
    void TearDown() override {
        rk7153_close(1);
        std::remove(trace_path.c_str());
    }
    void open() { ASSERT_EQ(rk7153_InitSerial(1, 9600, 0, 0, nullptr), 0); }
    // The trace's serial events, without their time stamps.
    std::vector<std::string> events() {
        rk7153_trace(nullptr);
        std::vector<std::string> out;
        std::ifstream in(trace_path);
        for (std::string line; std::getline(in, line);)
            if (auto at = line.find("COM1 !! "); at != std::string::npos)
                out.push_back(line.substr(at + 8));
        return out;
    }
    // Long enough for a late reply, due 50 ms into the next exchange's wait
    // for quiet, to leave that exchange time for its own reply.
    Setting timeout{"RK7153_SERIAL_TIMEOUT", "1.0"};
    SerialPeer peer;
    std::string trace_path = "/tmp/rk7153-in-step-" + std::to_string(getpid()) + ".trace";
};

// Each row: the setters in order, the instrument's reply to each (after a
// delay from the frame's end, one line after the other) and the status.
// The instrument refuses every setter after the failed one, so no 0 but the
// last is right.
TEST_F(InStep, NoLateOrStrayByteIsTakenForASuccess) {
    struct Step {
        std::string reply;
        int delay_ms, status;
        const char *detail = nullptr; // the last error's, when checked
    };
    const struct {
        const char *name;
        std::vector<Step> steps;
    } rows[] = {
        {"stray byte before NAK",
         {{"A" + NAK, 0, 231,
           "rk7153_send_scpi: the reply on COM1 was A, not <ACK>: out of step (231)"},
          {NAK, 0, 300},
          {ACK, 0, 0}}},
        {"late ACK, then this frame's NAK at once",
         {{"", 0, 231},
          {ACK + NAK, 0, 231,
           "rk7153_send_scpi: the reply <ACK> on COM1 was followed at once by <NAK>: out of "
           "step (231)"},
          {NAK, 0, 300},
          {ACK, 0, 0}}},
        {"late ACK after a time-out", {{ACK, 1050, 231}, {NAK, 150, 300}, {ACK, 0, 0}}},
        {"late EOT after a time-out", {{EOT, 1050, 231}, {NAK, 150, 300}, {ACK, 0, 0}}},
        // After the wait for quiet, alone: the poll before the frame finds it.
        {"late ACK after the wait for quiet", {{ACK, 1200, 231}, {NAK, 300, 300}, {ACK, 0, 0}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        open();
        for (std::size_t i = 0; i < row.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step &step = row.steps[i];
            peer.on_frame(step.reply, step.delay_ms);
            EXPECT_EQ(rk7153_send_scpi(1, "OUTP ON"), step.status) << last_error();
            if (step.detail != nullptr) {
                EXPECT_EQ(last_error(), step.detail);
            }
        }
        rk7153_close(1);
        usleep(50000); // no reply of this row reaches the next
    }
}

// A query whose frame reply has another byte behind it on a link out of
// step fails before it polls for its answer; the next one reads its own.
TEST_F(InStep, QueryOutOfStepSendsNoPoll) {
    open();
    peer.on_frame("");
    char answer[RK7153_ANSWER_SIZE] = "untouched";
    EXPECT_EQ(rk7153_send_scpi(1, "OUTP ON"), 231);
    peer.clear();
    peer.on_frame(ACK + ACK);
    EXPECT_EQ(rk7153_receive_scpi(1, "Q?", answer), 231);
    EXPECT_STREQ(answer, "untouched");
    usleep(50000);
    EXPECT_EQ(peer.received(), EOT + "\x02Q?\n\x03"); // the resync's poll, none after
    peer.on_poll(EOT); // the resync's
    peer.on_poll(SerialPeer::answer("2.5V"));
    EXPECT_EQ(rk7153_receive_scpi(1, "Q?", answer), 0) << last_error();
    EXPECT_STREQ(answer, "2.5V");
}

// The trace shows the wait for quiet and what it dropped, the reply with a
// byte behind it, and no wait once an exchange ended cleanly.
TEST_F(InStep, TraceShowsTheWaitAndTheOutOfStepReply) {
    open();
    peer.on_frame(ACK, 1050); // late
    ASSERT_EQ(rk7153_trace(trace_path.c_str()), 0);
    EXPECT_EQ(rk7153_send_scpi(1, "A"), 231);
    peer.on_frame(ACK + NAK);
    EXPECT_EQ(rk7153_send_scpi(1, "B"), 231);
    EXPECT_EQ(rk7153_send_scpi(1, "C"), 0);
    EXPECT_EQ(rk7153_send_scpi(1, "D"), 0);
    EXPECT_EQ(events(), (std::vector<std::string>{
                            "time-out after 1.000 s",
                            "out of step: waited for 100 ms of quiet, dropped 1 stale bytes <ACK>",
                            "out of step: polling for the end of the failed exchange",
                            "out of step: <ACK> followed at once by <NAK>",
                            "out of step: waited for 100 ms of quiet, nothing came",
                            "out of step: polling for the end of the failed exchange",
                        }));
}

// A line that never falls quiet fails the exchange within its time-out.
TEST_F(InStep, LineThatNeverFallsQuietFailsTheExchange) {
    Setting short_timeout("RK7153_SERIAL_TIMEOUT", "0.5");
    open();
    peer.on_frame("A");
    EXPECT_EQ(rk7153_send_scpi(1, "A"), 231);
    std::atomic<bool> done{false};
    std::thread noise([&] {
        for (int i = 0; i < 200 && !done; ++i) {
            peer.send_now("x");
            usleep(20000);
        }
    });
    peer.clear();
    EXPECT_EQ(rk7153_send_scpi(1, "B"), 231);
    done = true;
    noise.join();
    EXPECT_EQ(last_error(),
              "rk7153_send_scpi: COM1 was not quiet for 100 ms within 0.500 s: out of step (231)");
    EXPECT_EQ(peer.received(), ""); // no frame into the noise
}

} // namespace
