// The driver through a real device server: Debian's ser2net on the loopback
// address in front of the simulated calibrator's pseudo-terminal, once raw
// (socket://) and once with the COM-PORT option (rfc2217://).
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "core/state.h"
#include "platform/os.h"
#include "platform/serial.h"
#include "processes.h"
#include "rk7153.h"

namespace {

using clock_type = std::chrono::steady_clock;

enum class Mode { Raw, Rfc2217 };

class Ser2net : public ::testing::TestWithParam<Mode> {
  protected:
    void SetUp() override {
        program_ = find_program("ser2net");
        if (program_.empty())
            GTEST_SKIP() << "ser2net is not installed (scripts/setup installs it)";
        char dir[] = "/tmp/rk7153-net-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        port_ = free_port();
        ASSERT_GT(port_, 0);
        setenv("RK7153_COM1", url().c_str(), 1);
        setenv("RK7153_SERIAL_TIMEOUT", "3", 1);
        rk7153_reset_state_for_tests();
    }
    void TearDown() override {
        if (handle_ > 0)
            rk7153_close(handle_);
        stop(server_, false);
        stop(sim_, false);
        if (!dir_.empty()) {
            // The UUCP lock of a killed ser2net stays behind: it names our link.
            std::string lock = "/var/lock/LCK.." + dir_ + "/tty";
            for (std::size_t i = std::strlen("/var/lock/LCK.."); i < lock.size(); ++i)
                if (lock[i] == '/')
                    lock[i] = '_';
            unlink(lock.c_str());
        }
        if (!dir_.empty())
            for (const char *name :
                 {"tty", "ser2net.yaml", "ser2net.log", "ser2net.pid", "sim.out", "trace.log"})
                unlink((dir_ + "/" + name).c_str());
        if (!dir_.empty())
            rmdir(dir_.c_str());
        unsetenv("RK7153_COM1");
        unsetenv("RK7153_SERIAL_TIMEOUT");
        rk7153_reset_state_for_tests();
    }

    std::string url() const {
        return std::string(GetParam() == Mode::Raw ? "socket" : "rfc2217") +
               "://127.0.0.1:" + std::to_string(port_);
    }

    // The simulator on its pseudo-terminal, then ser2net in front of it.
    void start(const std::vector<std::string> &sim_options = {}) {
        std::vector<std::string> args = {std::string(RK7153_TEST_BINARY_DIR) + "/sim/rk7153-sim",
                                         "--link", dir_ + "/tty"};
        args.insert(args.end(), sim_options.begin(), sim_options.end());
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        sim_ = spawn(args, out[1]);
        close(out[1]);
        ASSERT_GT(sim_, 0) << "cannot start " << args[0];
        std::string path;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            path.push_back(c);
        close(out[0]);
        ASSERT_FALSE(path.empty()) << "the simulator printed no path";
        pty_ = path;

        std::ofstream config(dir_ + "/ser2net.yaml");
        config << "connection: &calibrator\n"
               << "  accepter: " << (telnet_accepter() ? "telnet(rfc2217)," : "")
               << "tcp,127.0.0.1," << port_ << "\n"
               << "  connector: serialdev," << dir_ << "/tty,9600n81,local" << connector_options_
               << "\n";
        if (!options_.empty())
            config << "  options:\n" << options_;
        config.close();
        start_server();
    }

    void start_server() {
        int log = open((dir_ + "/ser2net.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ASSERT_GE(log, 0);
        server_ = spawn(
            {program_, "-n", "-d", "-c", dir_ + "/ser2net.yaml", "-P", dir_ + "/ser2net.pid"}, log);
        close(log);
        ASSERT_GT(server_, 0);
        auto end = clock_type::now() + std::chrono::seconds(5);
        while (!listening(port_) && clock_type::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(listening(port_)) << "ser2net does not listen; see " << dir_ << "/ser2net.log";
    }

    int open_calibrator(int baud = 9600, int format = RK7153_FORMAT_8N1) {
        handle_ = 0;
        int status = rk7153_InitSerial(1, baud, format, 0, &handle_);
        return status;
    }

    // ser2net closes the far port a moment after a connection ends and hangs
    // up on a connection that comes before: wait (bounded) until it is free.
    int open_when_free(int baud, int format) {
        int status = open_calibrator(baud, format);
        for (int i = 0; i < 30 && status == RK7153_SERIAL_HANGUP; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            status = open_calibrator(baud, format);
        }
        return status;
    }

    bool telnet_accepter() const { return telnet_accepter_.value_or(GetParam() == Mode::Rfc2217); }

    // What a test adds to the configuration: options lines ("    banner: ...\n"),
    // connector options (",rtscts"), and the accepter's kind when it differs.
    std::string options_, connector_options_;
    std::optional<bool> telnet_accepter_;
    std::string program_, dir_, pty_;
    int port_ = -1;
    int handle_ = 0;
    pid_t sim_ = -1, server_ = -1;
};

// The library's last-error detail of this thread.
std::string last_error() {
    char text[512] = "";
    rk7153_last_error(text, sizeof text);
    return text;
}

std::string mode_name(const ::testing::TestParamInfo<Mode> &info) {
    return info.param == Mode::Raw ? "Raw" : "Rfc2217";
}

TEST_P(Ser2net, OpensSetsGetsAndQueries) {
    start();
    ASSERT_EQ(open_calibrator(), 0) << plat_detail();
    EXPECT_EQ(handle_, 1);
    EXPECT_EQ(rk7153_SetConfigOutputStatus(handle_, RK7153_UNIT_V, 5.0, RK7153_MODEL_60V_22MA), 0);
    int unit = -1;
    double value = -1.0;
    EXPECT_EQ(rk7153_GetConfigOutputStatus(handle_, &unit, &value), 0);
    EXPECT_EQ(unit, RK7153_UNIT_V);
    EXPECT_DOUBLE_EQ(value, 5.0);
    char answer[RK7153_ANSWER_SIZE] = "";
    ASSERT_EQ(rk7153_receive_scpi(handle_, "*IDN?", answer), 0);
    EXPECT_NE(std::strchr(answer, ','), nullptr) << answer;
    ASSERT_EQ(rk7153_receive_scpi(handle_, "SYST:ERR?", answer), 0);
    EXPECT_STREQ(answer, "0,\"No error\"");
}

TEST_P(Ser2net, FarPortTakesTheOpenSettingsOnlyOverRfc2217) {
    start();
    // A pty keeps the speed, CSTOPB and PARODD of what the server set.
    const struct {
        int baud, format;
        speed_t speed;
        bool odd, two_stop;
    } cases[] = {
        {19200, RK7153_FORMAT_7O1, B19200, true, false},
        {4800, RK7153_FORMAT_8N2, B4800, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.baud);
        ASSERT_EQ(open_when_free(c.baud, c.format), 0) << plat_detail();
        termios tio{};
        int fd = open(pty_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) // the server may hold it exclusively, which only root passes
            GTEST_SKIP() << "cannot read the far port's settings: " << std::strerror(errno);
        EXPECT_EQ(tcgetattr(fd, &tio), 0);
        close(fd);
        if (GetParam() == Mode::Raw) {
            // Raw bytes carry no settings: the server's own configuration applies.
            EXPECT_NE(cfgetospeed(&tio), c.speed);
        } else {
            EXPECT_EQ(cfgetospeed(&tio), c.speed);
            EXPECT_EQ((tio.c_cflag & PARODD) != 0, c.odd);
            EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.two_stop);
        }
        char answer[RK7153_ANSWER_SIZE] = "";
        EXPECT_EQ(rk7153_receive_scpi(handle_, "*IDN?", answer), 0);
        EXPECT_EQ(rk7153_close(handle_), 0);
        handle_ = 0;
    }
}

TEST_P(Ser2net, ServerStoppedMidExchangeHangsUpAndTheNextOpenWorksOnceItIsBack) {
    setenv("RK7153_SERIAL_TIMEOUT", "30", 1);
    start({"--fault", "silence"}); // the first frame gets no reply
    ASSERT_EQ(open_calibrator(), 0) << plat_detail();
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop(server_);
    });
    auto begin = clock_type::now();
    int status = rk7153_send_scpi(handle_, "*CLS");
    int code = plat_serial_last_error();
    std::string detail = last_error();
    stopper.join();
    EXPECT_EQ(status, RK7153_ERR_READ);
    EXPECT_EQ(code, RK7153_SERIAL_HANGUP);
    EXPECT_LT(clock_type::now() - begin, std::chrono::seconds(20)) << "waited for the time-out";
    EXPECT_EQ(detail.rfind("rk7153_send_scpi: COM1 hung up: " + url() + ": connection lost", 0), 0u)
        << detail;
    // Every later exchange fails at once too, until the port is opened again.
    EXPECT_EQ(rk7153_send_scpi(handle_, "*CLS") == 0, false);
    EXPECT_EQ(rk7153_close(handle_), 0);
    handle_ = 0;

    EXPECT_EQ(open_calibrator(), RK7153_SERIAL_CANNOT_OPEN);
    start_server();
    ASSERT_EQ(open_calibrator(), 0) << plat_detail();
    char answer[RK7153_ANSWER_SIZE] = "";
    EXPECT_EQ(rk7153_receive_scpi(handle_, "*IDN?", answer), 0);
    EXPECT_NE(std::strchr(answer, ','), nullptr) << answer;
}

TEST_P(Ser2net, NobodyListeningCannotOpen) {
    EXPECT_EQ(open_calibrator(), RK7153_SERIAL_CANNOT_OPEN);
    EXPECT_EQ(handle_, 0);
    EXPECT_EQ(last_error(),
              "rk7153_InitSerial: cannot connect to " + url() + ": Connection refused (-102)");
}

// A server that speaks first: its banner must not be taken for the replies
// to the first frames, nor put the answers one step behind.
TEST_P(Ser2net, ABannerIsNotTakenForTheFirstReplies) {
    options_ = "    banner: \"Connected to the calibrator\\r\\n\"\n";
    start({"--fault", "nak"}); // the first frame is refused
    ASSERT_EQ(open_calibrator(), 0) << last_error();
    EXPECT_EQ(rk7153_SetConfigOutputStatus(handle_, RK7153_UNIT_V, 5.0, RK7153_MODEL_60V_22MA),
              RK7153_ERR_NAK);
    EXPECT_EQ(rk7153_SetConfigOutputStatus(handle_, RK7153_UNIT_V, 7.0, RK7153_MODEL_60V_22MA), 0);
    int unit = -1;
    double value = -1.0;
    EXPECT_EQ(rk7153_GetConfigOutputStatus(handle_, &unit, &value), 0);
    EXPECT_DOUBLE_EQ(value, 7.0);
    char answer[RK7153_ANSWER_SIZE] = "";
    ASSERT_EQ(rk7153_receive_scpi(handle_, "*IDN?", answer), 0);
    EXPECT_NE(answer[0], '\x02') << answer;
    EXPECT_NE(std::strchr(answer, ','), nullptr) << answer;
}

// A local open clears flow control; over RFC 2217 the far port does too,
// whatever the server's configuration says. Raw bytes carry no settings.
TEST_P(Ser2net, FarPortHasNoFlowControlOnlyOverRfc2217) {
    connector_options_ = ",rtscts,xonxoff";
    start();
    ASSERT_EQ(open_calibrator(), 0) << last_error();
    // Once an answer came back, the server has set up the far port.
    char answer[RK7153_ANSWER_SIZE] = "";
    EXPECT_EQ(rk7153_receive_scpi(handle_, "*IDN?", answer), 0);
    int fd = open(pty_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        GTEST_SKIP() << "cannot read the far port's settings: " << std::strerror(errno);
    termios tio{};
    EXPECT_EQ(tcgetattr(fd, &tio), 0);
    close(fd);
    const bool flow = GetParam() == Mode::Raw;
    EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, flow);
    EXPECT_EQ((tio.c_iflag & IXON) != 0, flow);
    EXPECT_EQ((tio.c_iflag & IXOFF) != 0, flow);
}

// The banner dropped at the open shows in the trace, as a device's stale
// bytes do, whether it came during the telnet negotiation or after it.
TEST_P(Ser2net, ABannerDroppedAtTheOpenIsTraced) {
    options_ = "    banner: \"Connected to the calibrator\\r\\n\"\n";
    start();
    const std::string path = dir_ + "/trace.log";
    ASSERT_EQ(rk7153_trace(path.c_str()), 0);
    ASSERT_EQ(open_calibrator(), 0) << last_error();
    rk7153_trace(nullptr);
    std::string trace;
    if (FILE *f = std::fopen(path.c_str(), "r")) {
        char chunk[512];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            trace.append(chunk, n);
        std::fclose(f);
    }
    unlink(path.c_str());
    EXPECT_NE(trace.find("dropped at the open 29 stale bytes Connected to the calibrator\\r\\n"),
              std::string::npos)
        << trace;
}

// A server port that takes two connections mixes their answers: a second
// process of this machine is refused as for a busy device, until the first
// closes, however it spells the address.
TEST_P(Ser2net, ASecondProcessOnTheSameServerPortIsBusy) {
    options_ = "    max-connections: 2\n";
    start();
    ASSERT_EQ(open_calibrator(), 0) << last_error();
    for (const char *spelled : {"localhost", "127.1"}) {
        std::string other = url();
        other.replace(other.find("127.0.0.1"), 9, spelled);
        SCOPED_TRACE(other);
        pid_t pid = fork();
        if (pid == 0) {
            setenv("RK7153_COM1", other.c_str(), 1);
            int handle = 0;
            _exit(rk7153_InitSerial(1, 9600, RK7153_FORMAT_8N1, 0, &handle) & 0xff);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(static_cast<signed char>(WEXITSTATUS(status)), RK7153_SERIAL_BUSY);
    }
    auto in_child = [] {
        pid_t pid = fork();
        if (pid == 0) {
            int handle = 0;
            int status = rk7153_InitSerial(1, 9600, RK7153_FORMAT_8N1, 0, &handle);
            if (status == 0)
                rk7153_close(handle);
            _exit(status & 0xff);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1000;
        return static_cast<int>(static_cast<signed char>(WEXITSTATUS(status)));
    };
    EXPECT_EQ(in_child(), RK7153_SERIAL_BUSY);
    EXPECT_EQ(rk7153_close(handle_), 0);
    handle_ = 0;
    int status = in_child();
    for (int i = 0; i < 30 && status == RK7153_SERIAL_HANGUP; ++i) { // the far port's close
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        status = in_child();
    }
    EXPECT_EQ(status, 0);
}

// A server that refuses a connection says why before it hangs up: the
// detail carries its words, not only the system's "closed".
TEST_P(Ser2net, ABusyServerPortSaysSoInTheDetail) {
    start();
    // Another machine's client, as far as our lock can tell.
    int other = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port_));
    ASSERT_EQ(connect(other, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(open_calibrator(), RK7153_SERIAL_HANGUP);
    close(other);
    EXPECT_NE(last_error().find("connection lost"), std::string::npos) << last_error();
    // Over RFC 2217 our offer is on its way before the server's words, and a
    // server that closes with it unread resets the connection: its kernel may
    // then drop the words it had not yet sent. Nothing to read, nothing to quote.
    if (GetParam() == Mode::Raw || last_error().find("reset by peer") == std::string::npos) {
        EXPECT_NE(last_error().find("the server said: Port already in use"), std::string::npos)
            << last_error();
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, Ser2net, ::testing::Values(Mode::Raw, Mode::Rfc2217), mode_name);

// A telnet port addressed as socket:// would carry its negotiation as data.
class Ser2netRawAddress : public Ser2net {};

TEST_P(Ser2netRawAddress, ATelnetPortAddressedAsRawFailsTheOpen) {
    telnet_accepter_ = true;
    start();
    EXPECT_EQ(open_calibrator(), RK7153_SERIAL_NOT_TERMINAL);
    EXPECT_EQ(handle_, 0);
    EXPECT_NE(last_error().find(url() + ": the server speaks telnet: use rfc2217://"),
              std::string::npos)
        << last_error();
}

INSTANTIATE_TEST_SUITE_P(Raw, Ser2netRawAddress, ::testing::Values(Mode::Raw), mode_name);

// A raw port addressed as rfc2217:// answers no telnet: data with no telnet
// command (here its banner) fails the open before the time-out; silence
// may also be a busy server, and the detail names both.
class Ser2netTelnetAddress : public Ser2net {};

TEST_P(Ser2netTelnetAddress, ARawPortThatSendsDataFailsTheOpenBeforeTheTimeOut) {
    telnet_accepter_ = false;
    options_ = "    banner: \"Connected to the calibrator\\r\\n\"\n";
    start();
    const auto begin = clock_type::now();
    EXPECT_EQ(open_calibrator(), RK7153_SERIAL_NOT_TERMINAL);
    EXPECT_LT(clock_type::now() - begin, std::chrono::seconds(3)) << "waited the time-out";
    EXPECT_EQ(handle_, 0);
    EXPECT_NE(last_error().find(url() + ": no telnet answer, 29 bytes of data: a raw port? use "
                                        "socket://"),
              std::string::npos)
        << last_error();
}

TEST_P(Ser2netTelnetAddress, ASilentRawPortTimesOutNamingBothCauses) {
    telnet_accepter_ = false;
    setenv("RK7153_SERIAL_TIMEOUT", "0.5", 1);
    start();
    EXPECT_EQ(open_calibrator(), RK7153_SERIAL_TIMEOUT);
    EXPECT_NE(last_error().find(url() +
                                ": no telnet answer within 0.500 s, nothing came at all: a raw "
                                "port? use socket://; or a server that serves one client at a "
                                "time may be busy with another"),
              std::string::npos)
        << last_error();
}

INSTANTIATE_TEST_SUITE_P(Telnet, Ser2netTelnetAddress, ::testing::Values(Mode::Rfc2217), mode_name);

} // namespace
