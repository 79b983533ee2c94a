#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "core/serial_link.h"
#include "core/state.h"
#include "rk7153.h"
#include "serial_peer.h"
#include "setting.h"

namespace {

// The control bytes are kept as separate strings because a hex escape swallows any hex digits
// after it: "\x02A" would be the single character 0x2A.
const std::string STX = "\x02", ETX = "\x03", EOT = "\x04", ACK = "\x06", NAK = "\x15";

// Builds the bytes expected for a command. "*RST" becomes 1 + 4 + 1 + 1 = 7 bytes.
std::string frame(const std::string &text) {
    return STX + text + "\n" + ETX;
}

// Waits until the expected bytes could have arrived, then compares them all.
#define EXPECT_WIRE(expected)                                                                      \
    do {                                                                                           \
        std::string wire_ = (expected);                                                            \
        EXPECT_EQ(peer.wait_received(wire_.size()), wire_);                                        \
    } while (0)

// How many of this process's descriptors are open on path.
int descriptors_on(const std::string &path) {
    int count = 0;
    DIR *dir = opendir("/proc/self/fd");
    if (dir == nullptr)
        return -1;
    while (dirent *entry = readdir(dir)) {
        char target[256];
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        // readlink adds no terminator, so the string is built from the returned length. The
        // entries "." and ".." are not links, give -1 and are skipped.
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && path == std::string(target, static_cast<std::size_t>(n)))
            ++count;
    }
    closedir(dir);
    return count;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs body in a child process as a normal user (nobody, when the tests run as
// root, which the kernel's exclusive-mode check lets through); the child's
// result, or -1000 when it could not become that user.
int as_normal_user(const std::string &tty, const std::function<int()> &body) {
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (uid == 0) {
        const passwd *nobody = getpwnam("nobody");
        if (nobody == nullptr)
            return -1000;
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
        // The terminal belongs to root here, so the child could not open it without wider
        // permissions.
        chmod(tty.c_str(), 0666);
    }
    pid_t pid = fork();
    if (pid == 0) {
        // The user id must change last, because without root rights the groups can no longer be
        // changed.
        if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
            _exit(200);
        // _exit skips the exit handlers and buffered output the child inherited from the test
        // program, which would otherwise run or print twice.
        _exit(body() & 0xff);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1000;
    // An exit status carries 8 bits: -1 travels as 255 and the signed cast restores it. A status
    // of 300 arrives as 44, which is wrong as a number but still a failure.
    return static_cast<signed char>(WEXITSTATUS(status));
}

class SerialLink : public ::testing::Test {
  protected:
    void SetUp() override {
        rk7153_reset_state_for_tests();
        peer.map_to(1);
    }
    // The result is ignored because a test may have closed the port already. The peer member
    // outlives this call, so the port closes while its other end still exists.
    void TearDown() override { rk7153_close(1); }
    void open() {
        int handle = 0;
        ASSERT_EQ(rk7153_InitSerial(1, 9600, 0, 0, &handle), 0);
        ASSERT_EQ(handle, 1);
    }
    SerialPeer peer;
};

TEST_F(SerialLink, CommandGoesOutInOneFrame) {
    open();
    EXPECT_EQ(rk7153_send_scpi(1, "*RST"), 0);
    EXPECT_WIRE(frame("*RST"));
    EXPECT_EQ(peer.received().size(), 7u);
}

// Only ACK takes a frame: any other byte is a stray one, or a late reply of
// an earlier exchange, and no success.
TEST_F(SerialLink, ReplyByteDecidesTheStatus) {
    open();
    const struct {
        std::string reply;
        int status;
        const char *detail; // the end of the last error, "" for a success
    } cases[] = {
        {ACK, 0, ""},
        {NAK, 300, ""},
        {EOT, 301, ""},
        {"A", 231, "the reply on COM1 was A, not <ACK>: out of step (231)"},
        {STX, 231, "the reply on COM1 was <STX>, not <ACK>: out of step (231)"},
        {std::string(1, '\0'), 231, "the reply on COM1 was \\x00, not <ACK>: out of step (231)"},
        {"", 231, "no answer within 0.300 s on COM1 (231)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.detail);
        peer.on_frame(c.reply);
        EXPECT_EQ(rk7153_send_scpi(1, "STAT:PRES"), c.status);
        EXPECT_EQ(rk7153_err, c.status);
        char detail[256] = "";
        rk7153_last_error(detail, sizeof detail);
        const std::string text = detail, end = c.detail;
        if (c.status != 0) {
            EXPECT_EQ(text.substr(text.size() > end.size() ? text.size() - end.size() : 0), end);
        }
    }
}

TEST_F(SerialLink, QueryPollsCutsAndAcknowledges) {
    open();
    peer.on_poll(SerialPeer::answer("1.2345V"));
    char answer[100];
    std::memset(answer, 'x', sizeof answer);
    EXPECT_EQ(rk7153_receive_scpi(1, "sour:volt?", answer), 0);
    EXPECT_STREQ(answer, "1.2345V");
    // EOT is the poll that asks for the answer, and the final ACK confirms its receipt.
    EXPECT_WIRE(frame("sour:volt?") + EOT + ACK);
}

TEST_F(SerialLink, EotToThePollLeavesTheAnswerAlone) {
    open();
    peer.on_poll(EOT);
    char answer[100] = "untouched";
    EXPECT_EQ(rk7153_receive_scpi(1, "*IDN?", answer), 301);
    EXPECT_STREQ(answer, "untouched");
    EXPECT_WIRE(frame("*IDN?") + EOT); // no ACK
}

TEST_F(SerialLink, RefusedQuerySendsNoPoll) {
    open();
    // The NAK applies to one frame, after which the peer accepts again. No EOT may follow it, as
    // there is no answer to fetch.
    peer.on_frame(NAK);
    char answer[100] = "untouched";
    EXPECT_EQ(rk7153_receive_scpi(1, "*IDN?", answer), 300);
    EXPECT_EQ(rk7153_send_scpi(1, "X"), 0); // the next exchange works
    EXPECT_WIRE(frame("*IDN?") + frame("X"));
}

TEST_F(SerialLink, OverLongAnswerIsCutAndReadToItsEtx) {
    open();
    // A running alphabet instead of one repeated letter makes a lost or shifted byte visible in
    // the comparison.
    std::string text(120, 'a');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 26);
    // The instrument answers the ACK once the whole frame is read; a driver
    // out of step takes that reply for the next command's.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        peer.clear();
        peer.on_poll(STX + text + "\r\n" + ETX);
        char answer[100];
        EXPECT_EQ(rk7153_receive_scpi(1, "Q?", answer), 0);
        // The caller gets the first 97 characters here, while an over-long GPIB answer keeps 98.
        EXPECT_EQ(std::string(answer), text.substr(0, 97));
        EXPECT_EQ(rk7153_send_scpi(1, "X"), 0);
        EXPECT_WIRE(frame("Q?") + EOT + ACK + frame("X"));
    }
}

TEST_F(SerialLink, OverLongAnswerWithoutEtxFailsWithinTheTimeOut) {
    open();
    // Without an ETX the driver cannot tell where the answer ends, so it reports a time-out and
    // leaves the caller's text alone.
    peer.on_poll(STX + std::string(150, 'a'));
    char answer[100] = "untouched";
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rk7153_receive_scpi(1, "Q?", answer), 231);
    EXPECT_LT(seconds_since(start), 2.0);
    EXPECT_STREQ(answer, "untouched");
}

// Every wait of a query counts against one deadline: the call as a whole
// ends within one time-out, not one per read.
TEST_F(SerialLink, QueryEndsWithinOneTimeOut) {
    Setting timeout("RK7153_SERIAL_TIMEOUT", "1.0");
    open();
    char answer[100] = "untouched";
    peer.on_poll(""); // silent poll
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rk7153_receive_scpi(1, "Q?", answer), 231);
    EXPECT_LT(seconds_since(start), 1.4);
    // A clean exchange brings the link back in step.
    EXPECT_EQ(rk7153_send_scpi(1, "X"), 0);

    // A late answer, and no closing byte after the ACK.
    peer.clear();
    peer.on_poll("");
    peer.on_ack("");
    std::thread late([&] {
        peer.wait_received(frame("Q?").size() + 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        peer.send_now(SerialPeer::answer("1.5V"));
    });
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(rk7153_receive_scpi(1, "Q?", answer), 0);
    EXPECT_LT(seconds_since(start), 1.4);
    late.join();
    EXPECT_STREQ(answer, "1.5V");
}

TEST_F(SerialLink, NormalUserOpensClosesAndOpensAgain) {
    const int result = as_normal_user(peer.path(), [] {
        int handle = 0;
        // The second round checks that closing gave up the exclusive hold, since a port still held
        // that way refuses any user but root.
        for (int round = 0; round < 2; ++round) {
            if (int status = rk7153_InitSerial(1, 9600, 0, 0, &handle))
                return status;
            if (int status = rk7153_close(handle))
                return status;
        }
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST_F(SerialLink, OpeningAnotherPortClosesTheFirst) {
    SerialPeer second;
    second.map_to(2);
    open();
    // One descriptor is the driver's own: the peer holds the master end, which does not appear
    // under this path.
    ASSERT_EQ(descriptors_on(peer.path()), 1);
    int handle = 0;
    ASSERT_EQ(rk7153_InitSerial(2, 9600, 0, 0, &handle), 0);
    EXPECT_EQ(descriptors_on(peer.path()), 0);
    EXPECT_EQ(rk7153_send_scpi(handle, "X"), 0);
    EXPECT_EQ(second.wait_received(frame("X").size()), frame("X"));
    EXPECT_EQ(rk7153_close(handle), 0);
    EXPECT_EQ(descriptors_on(second.path()), 0);
}

// A child after fork that opens another port closes the inherited one
// without touching what the parent still relies on.
TEST_F(SerialLink, ChildOpeningAnotherPortLeavesTheParentsPortExclusive) {
    SerialPeer second;
    second.map_to(2);
    const int status = std::system(RK7153_FORK_FIXTURE);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(SerialLink, ShortAnswerIsEmptyAndTheProtocolCompletes) {
    for (const std::string body : {"", "x", "\n"}) {
        SCOPED_TRACE(body.size());
        // Each round ends with a close, so the port has to be opened again here.
        open();
        peer.clear();
        peer.on_poll(STX + body + ETX);
        char answer[100] = "old";
        EXPECT_EQ(rk7153_receive_scpi(1, "Q?", answer), 0);
        EXPECT_STREQ(answer, "");
        // An answer too short to keep any text is still a valid frame and must be confirmed.
        EXPECT_WIRE(frame("Q?") + EOT + ACK);
        rk7153_close(1);
    }
}

TEST_F(SerialLink, StaleInputIsDiscardedBeforeThePoll) {
    open();
    // If these bytes stayed in the input, the driver would take them for the start of the answer
    // to its poll.
    peer.on_frame(ACK + "zz\x03"); // late bytes after the reply
    peer.on_poll(SerialPeer::answer("1.5V"));
    char answer[100];
    EXPECT_EQ(rk7153_receive_scpi(1, "Q?", answer), 0);
    EXPECT_STREQ(answer, "1.5V");
}

// A byte other than STX before an answer is a leftover of an earlier
// exchange (a late ACK, say): what follows answers something else.
TEST_F(SerialLink, AnswerNotOpenedByStxFailsAndIsFlushed) {
    open();
    for (const std::string &opening : {ACK, std::string("A")}) {
        SCOPED_TRACE(static_cast<int>(opening[0]));
        peer.clear();
        peer.on_poll(opening + SerialPeer::answer("1.5V"));
        char answer[100] = "untouched";
        EXPECT_EQ(rk7153_receive_scpi(1, "Q?", answer), 231);
        EXPECT_STREQ(answer, "untouched");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(peer.received(), frame("Q?") + EOT); // no ACK for what was not read
        char detail[256] = "";
        rk7153_last_error(detail, sizeof detail);
        EXPECT_NE(std::strstr(detail, "not <STX>: out of step"), nullptr) << detail;
        // The rest of that frame is gone: the next query reads its own answer.
        peer.clear();
        peer.on_poll(EOT); // the poll that finds the end of the failed exchange
        peer.on_poll(SerialPeer::answer("2.5V"));
        EXPECT_EQ(rk7153_receive_scpi(1, "Q?", answer), 0);
        EXPECT_STREQ(answer, "2.5V");
    }
}

TEST_F(SerialLink, SilentInstrumentTimesOut) {
    open();
    peer.on_poll(STX); // starts an answer that never ends
    char answer[100] = "untouched";
    EXPECT_EQ(rk7153_receive_scpi(1, "Q?", answer), 231);
    EXPECT_STREQ(answer, "untouched");
    EXPECT_EQ(peer.received(), frame("Q?") + EOT); // no ACK for a lost answer
    // With no reply to the command frame itself, a plain send times out in the same way as a
    // query.
    peer.on_frame("");
    EXPECT_EQ(rk7153_send_scpi(1, "X"), 231);
}

TEST_F(SerialLink, HangUpIsAnErrorNotAWait) {
    open();
    peer.hang_up();
    auto start = std::chrono::steady_clock::now();
    int status = rk7153_send_scpi(1, "X");
    // Either status is accepted, since the loss may be noticed while writing or while waiting for
    // the reply.
    EXPECT_TRUE(status == 230 || status == 231) << status;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(SerialLink, TextLimitsAndInPlaceLines) {
    open();
    EXPECT_EQ(rk7153_send_scpi(1, nullptr), -2);
    // 98 characters is the limit: 99 are refused before a byte is sent, and 98 go out complete
    // further down.
    EXPECT_EQ(rk7153_send_scpi(1, std::string(99, 'A').c_str()), -2);
    char answer[100];
    EXPECT_EQ(rk7153_receive_scpi(1, std::string(99, 'A').c_str(), answer), -2);
    EXPECT_EQ(rk7153_err, -2);
    EXPECT_EQ(peer.received(), "");
    std::string longest(98, 'B');
    EXPECT_EQ(rk7153_send_scpi(1, longest.c_str()), 0);
    // The command buffer itself may carry the text.
    std::strcpy(rk7153_command_buffer, "SOUR:MODE FIX");
    EXPECT_EQ(rk7153_send_scpi(1, rk7153_command_buffer), 0);
    EXPECT_WIRE(frame(longest) + frame("SOUR:MODE FIX"));
}

TEST_F(SerialLink, HandleIsCheckedButNeverChoosesThePort) {
    open();
    EXPECT_EQ(rk7153_send_scpi(0, "X"), -1);
    EXPECT_EQ(rk7153_send_scpi(31, "X"), -1);
    EXPECT_EQ(peer.received(), "");
    // Handle 30 was never handed out, yet the text reaches port 1, because serial traffic goes to
    // the one open port.
    EXPECT_EQ(rk7153_send_scpi(30, "X"), 0);
    EXPECT_WIRE(frame("X"));
}

TEST_F(SerialLink, ResetWaitsOneSecondThenSendsRst) {
    int handle = 0;
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(rk7153_InitSerial(1, 9600, 0, 1, &handle), 0);
    // 950 ms instead of a full second tolerates small differences in timing.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(950));
    EXPECT_WIRE(frame("*RST"));
}

TEST_F(SerialLink, FailedResetClosesThePort) {
    peer.on_frame(NAK);
    int handle = -5;
    EXPECT_EQ(rk7153_InitSerial(1, 9600, 0, 1, &handle), 300);
    EXPECT_EQ(handle, -5);
    // The caller received no handle and could not close the port, so the failed open must have
    // done it.
    EXPECT_EQ(rk7153_close(1), RK7153_SERIAL_NOT_OPEN);
}

TEST_F(SerialLink, ArgumentChecksInOrder) {
    // Rows with several bad arguments fix the order: port, speed, format, reset. Speeds of 299 and
    // 38401 lie just outside the limits, as 300 and 38400 are accepted by a later test.
    const struct {
        int port, baud, format, reset, code;
    } cases[] = {{5, 0, 9, 2, -1},     {0, 9600, 0, 0, -1}, {1, 299, 9, 2, -2},
                 {1, 38401, 0, 0, -2}, {1, 9600, 8, 2, -3}, {1, 9600, -1, 0, -3},
                 {1, 9600, 0, 2, -4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        // The mode starts as GPIB to show that a refused call has already switched it to serial.
        rk7153_transport_mode = RK7153_TRANSPORT_GPIB;
        int handle = -5;
        EXPECT_EQ(rk7153_InitSerial(c.port, c.baud, c.format, c.reset, &handle), c.code);
        EXPECT_EQ(handle, -5);
        EXPECT_EQ(rk7153_transport_mode, RK7153_TRANSPORT_SERIAL);
    }
    EXPECT_EQ(peer.received(), "");
}

TEST_F(SerialLink, ComPortNumberIsKeptWhenTheOpenFails) {
    setenv("RK7153_COM2", "/nonexistent/tty", 1);
    int handle = -5;
    EXPECT_EQ(rk7153_InitSerial(2, 9600, 0, 0, &handle), RK7153_SERIAL_CANNOT_OPEN);
    EXPECT_EQ(rk7153_serial_port, 2);
    EXPECT_EQ(handle, -5);
}

TEST_F(SerialLink, SecondCloseReportsThePortNotOpen) {
    open();
    EXPECT_EQ(rk7153_close(17), 0); // any handle closes the port
    EXPECT_EQ(rk7153_close(1), RK7153_SERIAL_NOT_OPEN);
}

TEST(SerialFormat, SelectorsGiveDataBitsParityAndStopBits) {
    // Rows are indexed by the selector. Parity 1 is the odd one: selector 5 uses it, and the next
    // test expects PARODD for that format.
    const struct {
        int data, parity, stop;
    } rows[8] = {{8, 0, 1}, {8, 2, 1}, {8, 1, 1}, {8, 0, 2},
                 {7, 2, 1}, {7, 1, 1}, {7, 0, 2}, {7, 0, 1}};
    for (int s = 0; s < 8; ++s) {
        SCOPED_TRACE(s);
        int parity = -1, data = -1, stop = -1;
        rk7153_decode_data_format(s, &parity, &data, &stop);
        EXPECT_EQ(data, rows[s].data);
        EXPECT_EQ(parity, rows[s].parity);
        EXPECT_EQ(stop, rows[s].stop);
    }
}

TEST_F(SerialLink, PortKeepsSpeedStopBitsAndParitySense) {
    // A Linux pty forces CS8 and clears PARENB, so only these read back.
    const struct {
        int format, baud;
        bool two_stop, odd;
    } cases[] = {{3, 19200, true, false}, {5, 300, false, true}, {0, 38400, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        int handle = 0;
        ASSERT_EQ(rk7153_InitSerial(1, c.baud, c.format, 0, &handle), 0);
        // Through the master: a normal user cannot open the port held exclusively.
        termios t{};
        ASSERT_EQ(tcgetattr(peer.master(), &t), 0);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop);
        EXPECT_EQ((t.c_cflag & PARODD) != 0, c.odd);
        // HUPCL off keeps the modem lines up on close, and CLOCAL makes the port ignore the
        // carrier. Flow control, CR translation and echo would swallow, change or add bytes, and
        // line mode would hold back an ACK or ETX until a newline came.
        EXPECT_EQ(t.c_cflag & HUPCL, 0u);
        EXPECT_NE(t.c_cflag & CLOCAL, 0u);
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
        speed_t expected = c.baud == 19200 ? B19200 : c.baud == 300 ? B300 : B38400;
        EXPECT_EQ(cfgetospeed(&t), expected);
        // The next row opens the same port with other settings, so this one must be released
        // first.
        EXPECT_EQ(rk7153_close(1), 0);
    }
}

} // namespace
