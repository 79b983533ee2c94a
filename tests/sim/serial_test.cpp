// The serial front end, driven from the slave side with raw frames as the
// driver writes them; and the rk7153-sim program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "rk7153.h"
#include "serial_server.h"
#include "sim_program.h"

namespace {

// Strings and not chars, so that + joins them; two chars would be added as numbers.
const std::string STX = "\x02", ETX = "\x03", EOT = "\x04", ACK = "\x06", NAK = "\x15";

// The driver's line ends with LF alone before the ETX, while the answers end with CR LF.
std::string frame(const std::string &line) {
    return STX + line + "\n" + ETX;
}

// Without raw mode the terminal would echo, translate line ends, hold input back until a newline
// and act on control bytes such as \x03 and \x04, which are ETX and EOT here. O_NOCTTY keeps the
// line from becoming the test's controlling terminal. Returns -1 if the open fails; the caller
// closes the descriptor.
int open_raw(const std::string &path) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd >= 0) {
        termios tio{};
        tcgetattr(fd, &tio);
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

// Runs the server on a thread of its own while the test plays the driver on the slave side of the
// terminal.
class Serial : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.open(error)) << error;
        // stop is looked at only between two calls of serve(), so the join in TearDown waits for
        // the running call to return.
        worker = std::thread([this] {
            while (!stop)
                server.serve(20);
        });
        fd = open_raw(server.slave_path());
        ASSERT_GE(fd, 0);
    }
    // The thread uses server and stop, so it must have ended before they are destroyed. A test
    // that closes the line itself sets fd to -1, and nothing is closed twice.
    void TearDown() override {
        stop = true;
        worker.join();
        if (fd >= 0)
            close(fd);
    }
    // Collects whatever comes until the line falls quiet, so an expected "" checks that the server
    // kept silent, and extra bytes after the right reply fail the comparison too.
    std::string exchange(const std::string &bytes, int quiet_ms = 150) {
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        return read_quiet(fd, quiet_ms);
    }
    // A query as the driver makes it: frame, poll, then ACK.
    std::string query(const std::string &line) {
        // Three steps in a fixed order: the frame is acknowledged, EOT fetches the answer, and the
        // ACK for it is answered with EOT because nothing more is waiting.
        EXPECT_EQ(exchange(frame(line)), ACK);
        std::string answer = exchange(EOT);
        EXPECT_EQ(exchange(ACK), EOT);
        return answer;
    }

    // Declared first and so destroyed last, after the thread that works on it.
    SerialServer server{1};
    std::atomic<bool> stop{false};
    std::thread worker;
    int fd = -1;
};

TEST_F(Serial, FramesPollsAndAcknowledges) {
    EXPECT_EQ(exchange(EOT), EOT);        // nothing to answer yet
    EXPECT_EQ(exchange("xyz" + ACK), ""); // noise outside a frame
    EXPECT_EQ(exchange(frame("SOUR:VOLT 5.000000V")), ACK);
    EXPECT_EQ(query("sour:volt?"), STX + "5.000000V\r\n" + ETX);
    // An unknown query is taken, queues its error and leaves nothing to poll.
    EXPECT_EQ(exchange(frame("NOPE?")), ACK);
    // The same reply as on a fresh line: EOT for EOT means that there is no answer. The failure
    // shows only in the error queue, read below.
    EXPECT_EQ(exchange(EOT), EOT);
    EXPECT_EQ(server.error_count(), 1);
    EXPECT_EQ(query("SYST:ERR?"), STX + "-113,\"Undefined header\"\r\n" + ETX);
}

TEST_F(Serial, FrameSplitOverSeveralWrites) {
    std::string f = frame("sour:volt?");
    // One byte for each write: the server has to keep a partial frame between reads, and the
    // single ACK expected shows that it answers the frame and not its pieces.
    for (char c : f)
        ASSERT_EQ(write(fd, &c, 1), 1);
    EXPECT_EQ(read_quiet(fd), ACK);
    EXPECT_EQ(exchange(EOT), STX + "0.000000V\r\n" + ETX);
}

TEST_F(Serial, ServesOneSessionAfterAnother) {
    EXPECT_EQ(exchange(frame("SOUR:VOLT 2V")), ACK);
    // When the last descriptor of the slave side closes, the master side sees a hang-up. The
    // server has to live through it and keep the 2 V for the next session.
    close(fd);
    fd = open_raw(server.slave_path());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(query("sour:volt?"), STX + "2.000000V\r\n" + ETX);
}

TEST_F(Serial, FaultsLastTheirCount) {
    struct {
        SerialFault fault;
        std::string frame_reply; // to "SOUR:VOLT 7V"
        bool taken;
    } rows[] = {
        {SerialFault::nak, NAK, false},
        {SerialFault::eot, EOT, false},
        {SerialFault::silence, "", false},
        {SerialFault::garbage, "A", true},
    };
    for (const auto &row : rows) {
        // A known value before each fault, so that the query at the end tells whether the 7 V was
        // carried out: "1.000000V" after nak, "7.000000V" after garbage, where only the reply is
        // spoilt.
        exchange(frame("SOUR:VOLT 1V"));
        // Two frames use up the count of 2; the query after them must find a healthy line.
        server.set_fault(row.fault, 2);
        EXPECT_EQ(exchange(frame("SOUR:VOLT 7V")), row.frame_reply);
        EXPECT_EQ(exchange(frame("SOUR:VOLT 7V")), row.frame_reply);
        EXPECT_EQ(query("sour:volt?"), STX + (row.taken ? "7" : "1") + ".000000V\r\n" + ETX);
    }
    EXPECT_EQ(server.error_count(), 0);
}

TEST_F(Serial, AnswerFaults) {
    server.set_fault(SerialFault::long_answer, 1);
    EXPECT_EQ(exchange(frame("sour:volt?")), ACK);
    std::string reply = exchange(EOT);
    // STX, 150 bytes of text, ETX and EOT make 153. The text starts with the real answer, so ETX
    // stands at index 151 and EOT at 152.
    ASSERT_EQ(reply.size(), 153u);
    EXPECT_EQ(reply.substr(0, 10), STX + "0.000000V");
    EXPECT_EQ(reply.substr(151), ETX + EOT); // see LongAnswerKeepsTheLineInStep
    // The EOT came along with the answer, so the ACK gets nothing more.
    EXPECT_EQ(exchange(ACK), "");

    // A count of -1 does not run out: both rounds get the one-character answer, until set_fault()
    // with none ends it.
    server.set_fault(SerialFault::short_answer, -1);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(query("*IDN?"), STX + "S" + ETX);
    server.set_fault(SerialFault::none, 0);
    EXPECT_EQ(query("*OPC?"), STX + "1\r\n" + ETX);
}

TEST_F(Serial, QueuedFaultsFollowEachOther) {
    server.set_fault(SerialFault::nak, 1);
    // Waits behind the nak instead of replacing it: the first frame uses up the nak, the answer to
    // the second is cut short, and the third exchange is normal.
    server.add_fault(SerialFault::short_answer, 1);
    EXPECT_EQ(exchange(frame("*OPC?")), NAK);
    EXPECT_EQ(query("*OPC?"), STX + "1" + ETX);
    EXPECT_EQ(query("*OPC?"), STX + "1\r\n" + ETX);
}

// A driver may acknowledge an over-long answer after the 99 bytes it keeps,
// read one byte, and leave the rest to be discarded by the next exchange. An
// EOT sent for that ACK would arrive after the discard and be read as the
// reply to the next line (status 301).
TEST_F(Serial, LongAnswerKeepsTheLineInStep) {
    server.set_fault(SerialFault::long_answer, -1);
    // Has to be set before rk7153_InitSerial(), which finds the line for port 1 through this
    // variable.
    ASSERT_EQ(setenv("RK7153_COM1", server.slave_path().c_str(), 1), 0);
    close(fd); // the driver's own session
    // Keeps TearDown from closing the old number, which the driver's own descriptor may have taken
    // over by then.
    fd = -1;
    int handle = 0;
    ASSERT_EQ(rk7153_InitSerial(1, 9600, RK7153_FORMAT_8N1, 0, &handle), 0);
    // A query and then a command in each round: a byte left over from the long answer would be
    // taken for the reply to the command. Ten rounds also show that nothing piles up.
    for (int i = 0; i < 10; ++i) {
        char answer[RK7153_ANSWER_SIZE] = "";
        EXPECT_EQ(rk7153_receive_scpi(handle, "SOUR:VOLT?", answer), 0) << i;
        EXPECT_EQ(rk7153_send_scpi(handle, "SOUR:VOLT 1.000000V"), 0) << i;
    }
    rk7153_close(handle);
    EXPECT_EQ(server.error_count(), 0);
}

// With a baud rate, timing tells an ACK that came while the answer was still
// on the line from one that followed its ETX.
TEST_F(Serial, PacedLineAnswersOnlyTheAckAfterTheEnd) {
    // At ten bits a byte, 4800 baud takes about 2.1 ms for each, so the frame of 152 bytes lasts
    // about 317 ms. An ACK sent after 100 bytes comes with about 108 ms still to go.
    server.set_timing(4800, 0);
    server.set_fault(SerialFault::long_answer, -1);
    // Stops at count bytes, where read_quiet() would wait for the end, so the test can act in the
    // middle of a frame. It returns fewer if nothing comes for 2 s.
    auto read_bytes = [this](size_t count) {
        std::string out;
        char c;
        pollfd p{fd, POLLIN, 0};
        while (out.size() < count && poll(&p, 1, 2000) > 0 && read(fd, &c, 1) == 1)
            out += c;
        return out;
    };
    EXPECT_EQ(exchange(frame("*OPC?")), ACK);
    ASSERT_EQ(write(fd, EOT.data(), 1), 1);
    EXPECT_EQ(read_bytes(100).size(), 100u);
    std::string rest = exchange(ACK, 300); // the rest of the frame, and no EOT
    // 152 bytes less the 100 already read leaves 51 of text and the ETX.
    EXPECT_EQ(rest, std::string(51, '0') + ETX);

    EXPECT_EQ(exchange(frame("*OPC?")), ACK);
    ASSERT_EQ(write(fd, EOT.data(), 1), 1);
    // This time the whole frame is read before the ACK goes out, so the ACK follows the ETX and
    // does get its EOT.
    EXPECT_EQ(read_bytes(152).back(), ETX[0]);
    EXPECT_EQ(exchange(ACK), EOT);
}

TEST(SerialFaultNames, ParseTheCommandLineNames) {
    SerialFault f;
    for (const char *name : {"nak", "eot", "silence", "garbage", "long", "short"}) {
        // Goes from name to value and back, so the two functions cannot drift apart for these
        // names.
        EXPECT_TRUE(parse_serial_fault(name, f)) << name;
        EXPECT_STREQ(serial_fault_name(f), name);
    }
    EXPECT_FALSE(parse_serial_fault("NAK", f));
    EXPECT_FALSE(parse_serial_fault("", f));
}

TEST(Program, HelpExplainsEveryOption) {
    Program p({"--help"});
    ASSERT_GT(p.pid, 0);
    std::string text = read_quiet(p.out, 2000);
    EXPECT_EQ(p.finish(false), 0);
    for (const char *word :
         {"--model", "--link", "--mode OCTAL", "--trace", "--fault", "nak", "eot", "silence",
          "garbage", "long", "short", "--baud", "--settle", "--version", "--help"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
}

TEST(Program, RefusesUnknownArguments) {
    // The first entry spells out its type because the type of the whole list is deduced from it;
    // bare braces give nothing to deduce. Among the modes, 0668 has a digit that is not octal and
    // 1000 lies above 0777.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"--bogus"},
                                                 {"--model", "2"},
                                                 {"--fault", "loud"},
                                                 {"--fault", "nak:x"},
                                                 {"--baud", "0"},
                                                 {"--settle", "-1"},
                                                 {"--link"},
                                                 {"--mode"},
                                                 {"--mode", "0668"},
                                                 {"--mode", "1000"},
                                                 {"--mode", "u+rw"},
                                                 {"--listen", "0", "--mode", "0666"}}) {
        Program p(args);
        read_quiet(p.out, 500);
        // Status 2 is for a command line that is refused; a link path that cannot be used ends
        // with 1, as in NeverReplacesARegularFile.
        EXPECT_EQ(p.finish(false), 2) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    }
}

TEST(Program, LinksTracesAndCleansUp) {
    std::string link = std::string(RK7153_TEST_BINARY_DIR) + "/rk7153-sim-test-link";
    // A link left by an earlier run would make symlink() fail.
    unlink(link.c_str());
    ASSERT_EQ(symlink("/nonexistent", link.c_str()), 0); // a stale link is replaced
    Program p({"--link", link, "--trace", "--model", "0", "--fault", "nak:1"});
    std::string slave = p.first_line();
    ASSERT_EQ(slave.rfind("/dev/", 0), 0u) << slave;
    char target[256] = {};
    // readlink() writes no terminating zero; the byte held back from the zeroed buffer supplies
    // it.
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(slave, target);

    int fd = open_raw(link);
    ASSERT_GE(fd, 0);
    auto send = [fd](const std::string &bytes) {
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        return read_quiet(fd);
    };
    // The one nak falls on this frame, which is dropped before it is carried out, as the trace
    // below shows; the next frame is acknowledged.
    EXPECT_EQ(send(frame("SOUR:VOLT 45V")), NAK);
    EXPECT_EQ(send(frame("SOUR:VOLT 25V")), ACK);
    EXPECT_EQ(send(frame("*IDN?")), ACK);
    EXPECT_EQ(send(EOT), STX + "SIMCAL,RK7153-30,SIM0001,1.0\r\n" + ETX);
    close(fd);
    // Each line: time, thread, then the raw bytes each way and the fault.
    std::regex prefix(R"(^\d\d:\d\d:\d\d\.\d{6} \[\d+\] )");
    std::vector<std::string> lines;
    std::string trace = read_quiet(p.out);
    // Takes complete lines only. The LF inside a frame is traced as a backslash and an n, so it
    // does not split a line.
    for (size_t start = 0, end; (end = trace.find('\n', start)) != std::string::npos;
         start = end + 1) {
        std::string line = trace.substr(start, end - start);
        EXPECT_TRUE(std::regex_search(line, prefix)) << line;
        // Time and thread differ from run to run, so they are checked by pattern and cut off
        // before the comparison.
        lines.push_back(std::regex_replace(line, prefix, ""));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "  serial <- <STX>SOUR:VOLT 45V\\n<ETX>",
                         "  sim !! fault nak: line dropped",
                         "  serial -> <NAK>",
                         "  serial <- <STX>SOUR:VOLT 25V\\n<ETX>",
                         "  serial -> <ACK>",
                         "  serial <- <STX>*IDN?\\n<ETX>",
                         "  serial -> <ACK>",
                         "  serial <- <EOT>",
                         "  serial -> <STX>SIMCAL,RK7153-30,SIM0001,1.0\\r\\n<ETX>",
                     }));

    EXPECT_EQ(p.finish(true), 0);
    struct stat st {};
    // lstat() looks at the link itself; stat() would follow it and could fail for a missing target
    // while the link was still there.
    EXPECT_NE(lstat(link.c_str(), &st), 0) << "link left behind";
}

TEST(Program, PrintsItsVersion) {
    Program p({"--version"});
    // The expected text has no line end, so first_line() has to leave it out.
    EXPECT_EQ(p.first_line(), std::string("rk7153-sim ") + RK7153_SIM_VERSION);
    EXPECT_EQ(p.finish(false), 0);
}

// Closing the terminal sends SIGHUP: the link must go as with SIGTERM.
TEST(Program, HangUpRemovesTheLink) {
    std::string link = std::string(RK7153_TEST_BINARY_DIR) + "/rk7153-sim-test-hup";
    unlink(link.c_str());
    Program p({"--link", link});
    // Waiting for this line shows that the program is up. A SIGHUP that came before its handler
    // was in place would kill it by default, with the link perhaps left behind.
    ASSERT_EQ(p.first_line().rfind("/dev/", 0), 0u);
    kill(p.pid, SIGHUP);
    EXPECT_EQ(p.finish(false), 0);
    struct stat st {};
    EXPECT_NE(lstat(link.c_str(), &st), 0) << "link left behind";
}

TEST(Program, NeverReplacesARegularFile) {
    std::string path = std::string(RK7153_TEST_BINARY_DIR) + "/rk7153-sim-test-file";
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("keep", f);
    std::fclose(f);
    Program p({"--link", path});
    read_quiet(p.out, 500);
    EXPECT_EQ(p.finish(false), 1);
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    // lstat() does not follow links, so a symlink put in the file's place would fail here.
    EXPECT_TRUE(S_ISREG(st.st_mode));
    unlink(path.c_str());
}

} // namespace
