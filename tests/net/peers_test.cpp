// The driver through device servers nobody here wrote, each in front of the
// simulated calibrator's pseudo-terminal: socat passing raw bytes, pyserial's
// RFC 2217 server, and sredird run for each connection by socat as inetd
// would run it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/state.h"
#include "processes.h"
#include "rk7153.h"

namespace {

// Takes the driver through open, set, read back, query and close against each of three TCP
// servers. SetUp starts the simulator before the server, whose arguments need the terminal's path,
// and waits until the port listens before it points the driver there through RK7153_COM1. Tests
// then use only the public calls and keep the open port in handle_, which TearDown closes if a
// test stopped early. A second fixture reuses all this for the one server that cannot take two
// clients.
enum class Server { Socat, Pyserial, Sredird };

const char *const PYSERIAL_SERVER = "/usr/share/doc/python3-serial/examples/rfc2217_server.py";

std::string last_error() {
    char text[512] = "";
    rk7153_last_error(text, sizeof text);
    return text;
}

class Peers : public ::testing::TestWithParam<Server> {
  protected:
    void SetUp() override {
        const std::string socat = find_program("socat");
        // Debian's own interpreter, which python3-serial is installed for.
        const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "";
        const std::string sredird = find_program("sredird");
        // socat is required for every parameter, Pyserial included; the other two programs count
        // only for their own. The skip leaves SetUp here, but googletest still runs TearDown,
        // which then finds dir_ empty and handle_ 0.
        if (socat.empty() ||
            (GetParam() == Server::Pyserial &&
             (python.empty() || access(PYSERIAL_SERVER, R_OK) != 0)) ||
            (GetParam() == Server::Sredird && sredird.empty()))
            GTEST_SKIP() << "socat, python3-serial or sredird is not installed (scripts/setup "
                            "installs them)";
        // mkdtemp writes the final name over the six X's, so it needs a writable array. dir_ is
        // set only after it succeeds, so TearDown never removes a directory that was not made.
        char dir[] = "/tmp/rk7153-peers-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        sim_ = start_sim(dir_ + "/tty", {}, &pty_);
        ASSERT_GT(sim_, 0) << "cannot start the simulator";
        port_ = free_port();
        ASSERT_GT(port_, 0);
        // Bound to the loopback address, so no other machine can reach the simulator. Both socat
        // cases share this text.
        const std::string listen = "TCP-LISTEN:" + std::to_string(port_) + ",bind=127.0.0.1";
        std::vector<std::string> args;
        switch (GetParam()) {
        case Server::Socat:
            // -t: a connection's process lets go of the terminal at once
            // when the driver closes, not half a second later, so it takes
            // none of the next session's answers.
            args = {socat, "-t", "0.05", listen + ",reuseaddr,fork",
                    "FILE:" + pty_ + ",raw,echo=0"};
            url_ = "socket://127.0.0.1:" + std::to_string(port_);
            break;
        case Server::Pyserial:
            args = {python,
                    std::string(RK7153_TEST_SOURCE_DIR) + "/tests/net/pyserial_on_pty.py",
                    PYSERIAL_SERVER,
                    "-p",
                    std::to_string(port_),
                    pty_};
            url_ = "rfc2217://127.0.0.1:" + std::to_string(port_);
            break;
        case Server::Sredird:
            // socat splits this text itself, at commas for its options and at blanks for the
            // program's arguments, so the paths in it must hold neither. The lock file lies in the
            // test's own directory, where TearDown removes it.
            args = {socat, "-t", "0.05", listen + ",reuseaddr,fork",
                    "EXEC:" + sredird + " 5 " + pty_ + " " + dir_ + "/LCK..tty"};
            url_ = "rfc2217://127.0.0.1:" + std::to_string(port_);
            break;
        }
        const int log = open((dir_ + "/server.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ASSERT_GE(log, 0);
        server_ = spawn(args, log);
        // Closed before the assertion, so a failed start leaves no descriptor open in the test
        // process.
        close(log);
        ASSERT_GT(server_, 0);
        ASSERT_TRUE(wait_listening(port_)) << "the server does not listen; see " << dir_;
        setenv("RK7153_COM1", url_.c_str(), 1);
        setenv("RK7153_SERIAL_TIMEOUT", "3", 1);
        rk7153_reset_state_for_tests();
    }
    void TearDown() override {
        // The port is closed while the server still runs. Tests put handle_ back to 0 after their
        // own close, so it is not closed twice.
        if (handle_ > 0)
            rk7153_close(handle_);
        stop(server_, false);
        stop(sim_, false);
        if (!dir_.empty()) {
            for (const char *name : {"server.log", "LCK..tty"})
                unlink((dir_ + "/" + name).c_str());
            // rmdir takes only an empty directory, so the files go first.
            rmdir(dir_.c_str());
        }
        unsetenv("RK7153_COM1");
        unsetenv("RK7153_SERIAL_TIMEOUT");
        rk7153_reset_state_for_tests();
    }

    // A server that handles one connection at a time needs a moment after a
    // close before it takes the next.
    int open_when_free() {
        // At most 31 opens with 3 s of pauses between them, plus the time each open takes itself.
        // RK7153_SERIAL_BUSY ends the wait at once, like success; other failures are tried again.
        int status = rk7153_InitSerial(1, 9600, RK7153_FORMAT_8N1, 0, &handle_);
        for (int i = 0; i < 30 && status != 0 && status != RK7153_SERIAL_BUSY; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            status = rk7153_InitSerial(1, 9600, RK7153_FORMAT_8N1, 0, &handle_);
        }
        return status;
    }

    std::string dir_, pty_, url_;
    int port_ = -1;
    // 0 stands for no open port; TearDown closes only a positive handle.
    int handle_ = 0;
    pid_t sim_ = -1, server_ = -1;
};

// The second session shows that the server let go of the terminal and serves a new connection
// properly.
TEST_P(Peers, SetsGetsAndQueriesInTwoSessions) {
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE(session);
        ASSERT_EQ(open_when_free(), 0) << last_error();
        // 2.0 in the first session and 3.0 in the second, so a value left from the first cannot
        // pass for the second's.
        const double volts = 2.0 + session;
        EXPECT_EQ(
            rk7153_SetConfigOutputStatus(handle_, RK7153_UNIT_V, volts, RK7153_MODEL_60V_22MA), 0)
            << last_error();
        int unit = -1;
        double value = -1.0;
        EXPECT_EQ(rk7153_GetConfigOutputStatus(handle_, &unit, &value), 0) << last_error();
        EXPECT_EQ(unit, RK7153_UNIT_V);
        EXPECT_DOUBLE_EQ(value, volts);
        char answer[RK7153_ANSWER_SIZE] = "";
        // Sent last: an answer one step behind, or an error the earlier commands left in the
        // calibrator, would show here.
        ASSERT_EQ(rk7153_receive_scpi(handle_, "SYST:ERR?", answer), 0) << last_error();
        EXPECT_STREQ(answer, "0,\"No error\"");
        EXPECT_EQ(rk7153_close(handle_), 0);
        handle_ = 0;
    }
}

// Names the tests by server instead of by index, as in
// Servers/Peers.SetsGetsAndQueriesInTwoSessions/Socat.
std::string server_name(const ::testing::TestParamInfo<Server> &info) {
    return info.param == Server::Socat      ? "Socat"
           : info.param == Server::Pyserial ? "Pyserial"
                                            : "Sredird";
}

INSTANTIATE_TEST_SUITE_P(Servers, Peers,
                         ::testing::Values(Server::Socat, Server::Pyserial, Server::Sredird),
                         server_name);

// pyserial's server serves one client at a time: a second client waits
// unserved, and the open says the server may be busy.
class OneClientPeers : public Peers {};

TEST_P(OneClientPeers, AServerBusyWithAnotherClientSaysItMayBeBusy) {
    int other = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port_));
    ASSERT_EQ(connect(other, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    // Gives the server time to accept the first client, so that the driver is the one left
    // waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The open is expected to run into its time-out, so SetUp's 3 s are cut to half a second.
    setenv("RK7153_SERIAL_TIMEOUT", "0.5", 1);
    // The system completes the handshake of a connection still waiting to be accepted, so the
    // driver meets silence, not a refusal.
    EXPECT_EQ(rk7153_InitSerial(1, 9600, RK7153_FORMAT_8N1, 0, &handle_), RK7153_SERIAL_TIMEOUT);
    close(other);
    EXPECT_NE(last_error().find("may be busy with another"), std::string::npos) << last_error();
}

// googletest ties parameters to a fixture class, so the derived class lets this test run for
// Pyserial alone.
INSTANTIATE_TEST_SUITE_P(OneClient, OneClientPeers, ::testing::Values(Server::Pyserial),
                         server_name);

} // namespace
