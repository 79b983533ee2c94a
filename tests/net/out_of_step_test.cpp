// The serial link over the network against an instrument that misbehaves:
// a stray byte, a late reply, an answer far too long, each followed by
// setters the instrument refuses. None of those may return 0. The
// instrument is scripted: a raw TCP server (socket://), and a pseudo-terminal
// behind pyserial's RFC 2217 server (rfc2217://).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/state.h"
#include "processes.h"
#include "rk7153.h"
#include "serial_peer.h"

namespace {

enum class Transport { Raw, Rfc2217 };

const char *const PYSERIAL_SERVER = "/usr/share/doc/python3-serial/examples/rfc2217_server.py";
const std::string STX = "\x02", ETX = "\x03", ACK = "\x06", NAK = "\x15";

std::string last_error() {
    char text[512] = "";
    rk7153_last_error(text, sizeof text);
    return text;
}

class OutOfStep : public ::testing::TestWithParam<Transport> {
  protected:
    void SetUp() override {
        if (GetParam() == Transport::Raw) {
            peer_ = std::make_unique<SerialPeer>(SerialPeer::Line::Tcp);
            url_ = peer_->path();
        } else {
            if (access("/usr/bin/python3", X_OK) != 0 || access(PYSERIAL_SERVER, R_OK) != 0)
                GTEST_SKIP() << "python3-serial is not installed (scripts/setup installs it)";
            peer_ = std::make_unique<SerialPeer>();
            char log_path[] = "/tmp/rk7153-out-of-step-XXXXXX";
            const int log = mkstemp(log_path);
            ASSERT_GE(log, 0);
            log_path_ = log_path;
            // A test beside may take the free port first: then this server
            // cannot bind and ends, and another answers there. Try anew.
            int port = 0;
            for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
                const int candidate = free_port();
                ASSERT_GT(candidate, 0);
                server_ =
                    spawn({"/usr/bin/python3",
                           std::string(RK7153_TEST_SOURCE_DIR) + "/tests/net/pyserial_on_pty.py",
                           PYSERIAL_SERVER, "-p", std::to_string(candidate), peer_->path()},
                          log);
                ASSERT_GT(server_, 0);
                const bool listening = wait_listening(candidate);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                const pid_t ended = waitpid(server_, nullptr, WNOHANG);
                if (listening && ended == 0)
                    port = candidate;
                else if (ended == server_)
                    server_ = -1; // reaped already
                else
                    stop(server_, false);
            }
            close(log);
            ASSERT_GT(port, 0) << "the server does not listen; see " << log_path_;
            url_ = "rfc2217://127.0.0.1:" + std::to_string(port);
        }
        setenv("RK7153_COM1", url_.c_str(), 1);
        // Long enough for a late reply to come within the next exchange.
        setenv("RK7153_SERIAL_TIMEOUT", "1", 1);
        rk7153_reset_state_for_tests();
    }
    void TearDown() override {
        if (handle_ > 0)
            rk7153_close(handle_);
        stop(server_, false);
        if (!log_path_.empty())
            unlink(log_path_.c_str());
        unsetenv("RK7153_COM1");
        unsetenv("RK7153_SERIAL_TIMEOUT");
        rk7153_reset_state_for_tests();
    }
    std::unique_ptr<SerialPeer> peer_;
    std::string url_, log_path_;
    pid_t server_ = -1;
    int handle_ = 0;
};

// Each row: the exchanges in order, the instrument's reply to each frame
// (after a delay from the frame's end, one line after the other), its
// answer to a poll, and the status.
TEST_P(OutOfStep, NoSetterAfterAFaultSucceedsOnItsLeftovers) {
    struct Step {
        bool query;
        std::string reply;
        int delay_ms;
        std::string answer; // to the poll of a query
        int status;
    };
    const std::string huge = STX + std::string(100000, '7') + "\r\n" + ETX;
    const struct {
        const char *name;
        std::vector<Step> steps;
        const char *detail; // of the first step
    } rows[] = {
        {"stray byte before NAK",
         {{false, "A" + NAK, 0, "", 231}, {false, NAK, 0, "", 300}, {false, NAK, 0, "", 300}},
         "rk7153_send_scpi: the reply on COM1 was A, not <ACK>: out of step (231)"},
        {"late ACK within the next setter's wait for quiet",
         {{false, ACK, 1050, "", 231}, {false, NAK, 0, "", 300}, {false, NAK, 0, "", 300}},
         nullptr},
        {"late ACK after that wait, this frame's NAK behind it",
         {{false, ACK, 1300, "", 231}, {false, NAK, 0, "", 300}, {false, NAK, 0, "", 300}},
         nullptr},
        {"100 kB answer",
         {{true, ACK, 0, huge, 231}, {false, NAK, 0, "", 300}, {false, NAK, 0, "", 300}},
         "rk7153_receive_scpi: the answer on COM1 ran past 65635 bytes without <ETX>: out of "
         "step (231)"},
    };
    // One connection for all: each row ends in step, with a refused setter.
    ASSERT_EQ(rk7153_InitSerial(1, 9600, RK7153_FORMAT_8N1, 0, &handle_), 0) << last_error();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // All scripted first: the peer may be busy sending the long answer.
        for (const Step &step : row.steps) {
            peer_->on_frame(step.reply, step.delay_ms);
            if (step.query)
                peer_->on_poll(step.answer);
        }
        for (std::size_t i = 0; i < row.steps.size(); ++i) {
            SCOPED_TRACE(i);
            char answer[RK7153_ANSWER_SIZE] = "";
            const int status = row.steps[i].query
                                   ? rk7153_receive_scpi(handle_, "SOUR:VOLT?", answer)
                                   : rk7153_send_scpi(handle_, "OUTP ON");
            EXPECT_NE(status, 0) << "a success on what the instrument refused";
            EXPECT_EQ(status, row.steps[i].status) << last_error();
            if (i == 0 && row.detail != nullptr) {
                EXPECT_EQ(last_error(), row.detail);
            }
        }
        // A row that went wrong leaves the next alone.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        peer_->forget_script();
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, OutOfStep,
                         ::testing::Values(Transport::Raw, Transport::Rfc2217),
                         [](const ::testing::TestParamInfo<Transport> &info) {
                             return info.param == Transport::Raw ? "Raw" : "Rfc2217";
                         });

} // namespace
