// The simulator's TCP front end: rk7153-sim --listen, raw and with
// --rfc2217, driven by the driver's socket:// and rfc2217:// links, by a
// second client and by a client that leaves in the middle of a frame; and
// its telnet codec, byte for byte.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "rk7153.h"
#include "setting.h"
#include "sim_program.h"
#include "tcp_server.h"
#include "telnet_server.h"

namespace {

// Opens a plain TCP connection to the simulator on the loopback address, without the driver. The
// caller owns the descriptor and closes it; -1 means that the connection failed.
int connect_to(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Everything the peer sends until it closes or stays quiet for 2 s.
std::string read_to_end(int fd) {
    std::string text;
    char buf[256];
    pollfd p{fd, POLLIN, 0};
    ssize_t n;
    // poll() comes first, so read() never waits on a silent peer. The loop ends on 2 s of silence,
    // on a close (read gives 0) or on an error (-1), and the 2 s start anew after each piece.
    while (poll(&p, 1, 2000) > 0 && (n = read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    return text;
}

// Runs each test against its own simulator process, raw when the parameter is false and with
// --rfc2217 when it is true. The tests talk to it through the driver's port 1 or directly through
// port_.
class Listen : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port, so tests running side by side do not collide.
        // The real number is known only from the URL that the program prints first.
        std::vector<std::string> args{"--listen", "127.0.0.1:0", "--model", "1"};
        if (GetParam())
            args.push_back("--rfc2217");
        sim_ = std::make_unique<Program>(args);
        ASSERT_GT(sim_->pid, 0);
        url_ = sim_->first_line();
        const std::string scheme = GetParam() ? "rfc2217://127.0.0.1:" : "socket://127.0.0.1:";
        // rfind() with position 0 matches at the start only, so this tests for a prefix. The
        // ASSERTs matter: after a fatal failure in SetUp() gtest skips the test body, which would
        // otherwise use a port that was never read.
        ASSERT_EQ(url_.rfind(scheme, 0), 0u) << url_;
        port_ = std::stoi(url_.substr(scheme.size()));
        ASSERT_GT(port_, 0);
        // open() passes only the number 1, so the URL has to be set under this name before the
        // driver opens the port.
        com1_ = std::make_unique<Setting>("RK7153_COM1", url_);
    }
    // The handle is dropped because the later driver calls name the port by its number, 1.
    int open() {
        int handle = 0;
        return rk7153_InitSerial(1, 9600, RK7153_FORMAT_8N1, 0, &handle);
    }
    std::string query(const char *line) {
        // Starts out empty, so a failed call gives back an empty string and not stray bytes.
        char answer[RK7153_ANSWER_SIZE] = "";
        EXPECT_EQ(rk7153_receive_scpi(1, line, answer), 0) << line;
        return answer;
    }

    // Members are destroyed in reverse order, so the setting goes before the program it points to.
    std::unique_ptr<Program> sim_;
    std::unique_ptr<Setting> com1_;
    std::string url_;
    int port_ = 0;
};

TEST_P(Listen, ServesOneClientAfterAnotherAndKeepsTheSettings) {
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(query("*IDN?").rfind("SIMCAL,RK7153-60,", 0), 0u);
    EXPECT_EQ(rk7153_SetConfigOutputStatus(1, RK7153_UNIT_V, 45.0, RK7153_MODEL_60V_22MA), 0);
    EXPECT_EQ(rk7153_close(1), 0);

    ASSERT_EQ(open(), 0);
    // Begins with a value that is no expected unit, so a call that returns 0 without writing the
    // result is noticed.
    int unit = -1;
    double value = 0;
    // The 45 V came from the client before. Settings belong to the simulated instrument and
    // outlive the connection.
    EXPECT_EQ(rk7153_GetConfigOutputStatus(1, &unit, &value), 0);
    EXPECT_EQ(unit, RK7153_UNIT_V);
    EXPECT_DOUBLE_EQ(value, 45.0);
    EXPECT_EQ(query("SYST:ERR?"), "0,\"No error\"");
    EXPECT_EQ(rk7153_close(1), 0);
}

TEST_P(Listen, RefusesASecondClientClearlyAndKeepsTheFirst) {
    ASSERT_EQ(open(), 0);
    // The connection itself succeeds; the refusal comes afterwards as plain text, the same with
    // --rfc2217, so a bare socket can compare it exactly.
    int second = connect_to(port_);
    ASSERT_GE(second, 0);
    // Told why, then closed.
    EXPECT_EQ(read_to_end(second),
              "rk7153-sim: busy: one client at a time, and one is connected\r\n");
    close(second);
    EXPECT_NE(read_quiet(sim_->out, 500).find("rk7153-sim: refused 127.0.0.1:"), std::string::npos);
    EXPECT_EQ(query("*IDN?").rfind("SIMCAL,", 0), 0u);
    EXPECT_EQ(rk7153_close(1), 0);
}

// A client that leaves in the middle of a frame leaves nothing behind: the
// next one's first line is taken as it was sent, and the queue stays empty.
TEST_P(Listen, ClientGoneMidFrameLeavesNothingForTheNext) {
    int first = connect_to(port_);
    ASSERT_GE(first, 0);
    // The escape ends at the S, which is no hexadecimal digit. The line feed and \x03 that would
    // close the frame are missing on purpose.
    const std::string half = "\x02SOUR:VOLT 1";
    ASSERT_EQ(write(first, half.data(), half.size()), static_cast<ssize_t>(half.size()));
    // Gives the simulator time to read the half frame before the close. The second pause lets it
    // notice the close, or the driver could be turned away as a second client.
    usleep(100000);
    close(first);
    usleep(100000);
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(rk7153_SetConfigOutputStatus(1, RK7153_UNIT_V, 2.0, RK7153_MODEL_60V_22MA), 0);
    // Had the half line been kept, it would stand in front of this client's first command and
    // spoil it.
    EXPECT_EQ(query("sour:volt?"), "2.000000V");
    EXPECT_EQ(query("SYST:ERR?"), "0,\"No error\"");
    EXPECT_EQ(rk7153_close(1), 0);
}

// Each front end named by the other scheme fails the open, saying which
// to use: the telnet one offers its options as soon as a client connects,
// as device servers do; the raw one says nothing to a telnet client.
TEST_P(Listen, NamedByTheOtherSchemeTheOpenSaysWhichToUse) {
    const std::string other = (GetParam() ? "socket" : "rfc2217") + url_.substr(url_.find("://"));
    Setting com1("RK7153_COM1", other);
    EXPECT_EQ(open(), GetParam() ? RK7153_SERIAL_NOT_TERMINAL : RK7153_SERIAL_TIMEOUT);
    char detail[512] = "";
    rk7153_last_error(detail, sizeof detail);
    EXPECT_NE(std::string(detail).find(GetParam()
                                           ? other + ": the server speaks telnet: use rfc2217://"
                                           : other + ": no telnet answer within 0.300 s, nothing "
                                                     "came at all: a raw port? use socket://"),
              std::string::npos)
        << detail;
}

INSTANTIATE_TEST_SUITE_P(Sim, Listen, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             // Names the tests Raw and Rfc2217 instead of /0 and /1. gtest allows
                             // only letters, digits and underscores here.
                             return std::string(info.param ? "Rfc2217" : "Raw");
                         });

TEST(ListenProgram, RefusesWhatDoesNotFit) {
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--rfc2217"},
          {"--listen", "127.0.0.1:0", "--link", "/nonexistent/link"},
          {"--listen"},
          {"--listen", "127.0.0.1:99999"},
          {"--listen", "1:2:3"}}) {
        // Covers --rfc2217 without --listen, --listen together with --link, --listen without an
        // address, a port above 65535 and an address with too many colons. Each must end the
        // program with status 2 and a message that starts with its name.
        Program sim(args);
        std::string text = read_quiet(sim.out, 2000);
        EXPECT_EQ(sim.finish(false), 2) << args[0] << ": " << text;
        EXPECT_NE(text.find("rk7153-sim: "), std::string::npos) << text;
    }
}

TEST(ListenAddress, Parses) {
    const struct {
        const char *text;
        bool ok;
        const char *host, *port;
    } rows[] = {
        {"5000", true, "127.0.0.1", "5000"},
        {":0", true, "127.0.0.1", "0"},
        {"0.0.0.0:7", true, "0.0.0.0", "7"},
        {"[::1]:65535", true, "::1", "65535"},
        {"localhost:1", true, "localhost", "1"},
        {"", false, "", ""},
        {"host:", false, "", ""},
        {"host:x", false, "", ""},
        {"::1:5", false, "", ""},
        {"[::1]", false, "", ""},
        {"[]:5", false, "", ""},
        {"h:65536", false, "", ""},
    };
    for (const auto &r : rows) {
        std::string host = "?", port = "?";
        EXPECT_EQ(parse_listen_address(r.text, host, port), r.ok) << r.text;
        // After a refusal the two strings are not looked at, so the parser is free to leave
        // anything in them.
        if (r.ok) {
            EXPECT_EQ(host, r.host) << r.text;
            EXPECT_EQ(port, r.port) << r.text;
        }
    }
}

// ---- the telnet codec

const char IAC = '\xff', WILL = '\xfb', WONT = '\xfc', DO = '\xfd', DONT = '\xfe', SB = '\xfa',
           SE = '\xf0';
const char COM = 44;

// Frames one com port command. The value goes in unchanged, so the caller doubles any IAC in it. A
// braced value such as {0} is a string of one zero byte. The server confirms with the command
// number plus 100: sub(1, ...) is answered by sub(101, ...).
std::string sub(char command, const std::string &value) {
    return std::string{IAC, SB, COM, command} + value + std::string{IAC, SE};
}

// Passes the length along because the commands contain zero bytes. Each call fills a new Output,
// so results do not pile up, while t keeps its state between calls.
TelnetServer::Output decode(TelnetServer &t, const std::string &bytes) {
    TelnetServer::Output out;
    t.decode(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), out);
    return out;
}

// The driver's greeting, then the port settings: each confirmed with the
// value the port now has; a request (0) gets the current one.
TEST(Telnet, AgreesTheOptionsAndConfirmsTheSettings) {
    // One server for all rows, so their order counts: the request with value 0 is answered with
    // 0x4b00, 19200 baud, because the row before it set that rate.
    TelnetServer t(9600);
    const struct {
        std::string in, data, replies;
    } rows[] = {
        {{IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 3, IAC, DO, 3, IAC, WILL, COM},
         "",
         {IAC, DO, 0, IAC, WILL, 0, IAC, DO, 3, IAC, WILL, 3, IAC, DO, COM}},
        // Asked again: no state changes, no answer, so the sides never loop.
        {{IAC, WILL, 0, IAC, DO, 3}, "", ""},
        // Never echo, nor any option we do not know.
        {{IAC, DO, 1, IAC, WILL, 1, IAC, WILL, 5}, "", {IAC, WONT, 1, IAC, DONT, 1, IAC, DONT, 5}},
        {sub(1, {0, 0, 0x4b, 0}), "", sub(101, {0, 0, 0x4b, 0})},
        {sub(1, {0, 0, 0, 0}), "", sub(101, {0, 0, 0x4b, 0})},
        {sub(2, {7}) + sub(3, {3}) + sub(4, {2}), "",
         sub(102, {7}) + sub(103, {3}) + sub(104, {2})},
        {sub(2, {0}) + sub(3, {0}), "", sub(102, {7}) + sub(103, {3})},
        {sub(5, {0}) + sub(5, {3}) + sub(5, {0}) + sub(5, {7}), "",
         sub(105, {1}) + sub(105, {3}) + sub(105, {3}) + sub(105, {8})},
        {sub(0, ""), "", sub(100, "rk7153-sim")},
        // A baud rate of 0xFF bytes: doubled in the confirmation.
        {sub(1, {0, 0, IAC, IAC, IAC, IAC}), "", sub(101, {0, 0, IAC, IAC, IAC, IAC})},
        // Data passes; a doubled IAC is one data byte.
        {std::string("\x02*IDN?\n\x03") + IAC + IAC + "x",
         std::string("\x02*IDN?\n\x03") + IAC + "x", ""},
    };
    for (const auto &r : rows) {
        TelnetServer::Output out = decode(t, r.in);
        EXPECT_EQ(out.data, r.data);
        EXPECT_EQ(out.replies, r.replies);
    }
}

// The offers made as a client connects; the driver's greeting, crossing
// them, agrees and is not answered again, and a refusal of an offer neither.
TEST(Telnet, OffersFirstAndTakesTheAnswersWithoutReplying) {
    TelnetServer t(9600);
    std::vector<std::string> events;
    EXPECT_EQ(t.offer(events),
              std::string({IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 3, IAC, DO, 3, IAC, DO, COM}));
    EXPECT_EQ(events.front(), "-> WILL BINARY");
    EXPECT_EQ(events.back(), "-> DO COM-PORT-OPTION");
    const struct {
        std::string in, replies;
    } rows[] = {
        {{IAC, WILL, 0, IAC, DO, 0, IAC, DONT, 3, IAC, WONT, 3, IAC, WILL, COM}, ""},
        // Agreed: COM-PORT commands are taken.
        {sub(2, {7}), sub(102, {7})},
        // Asked for again after the refusal: a change of state, answered.
        {{IAC, DO, 3}, {IAC, WILL, 3}},
    };
    for (const auto &r : rows)
        EXPECT_EQ(decode(t, r.in).replies, r.replies);
}

TEST(Telnet, IgnoresComPortCommandsBeforeTheOptionIsAgreed) {
    TelnetServer t(9600);
    EXPECT_EQ(decode(t, sub(1, {0, 0, 0, 0})).replies, "");
    decode(t, {IAC, WILL, COM});
    // The command ignored above now gets its answer, 0x2580, which is the 9600 given to the
    // constructor. The cast is needed because 0x80 does not fit a signed char inside braces.
    EXPECT_EQ(decode(t, sub(1, {0, 0, 0, 0})).replies,
              sub(101, {0, 0, 0x25, static_cast<char>(0x80)}));
}

TEST(Telnet, CompletesACommandSplitBetweenReads) {
    TelnetServer t(9600);
    decode(t, {IAC, WILL, COM});
    const std::string whole = "ab" + sub(2, {8}) + "cd" + std::string{IAC, IAC};
    // Tries all 12 places to cut the 13 bytes, also within the command and between the two closing
    // IACs. The same server is used throughout, so each pass must leave the decoder ready for
    // plain data.
    for (size_t cut = 1; cut < whole.size(); ++cut) {
        TelnetServer::Output a = decode(t, whole.substr(0, cut));
        TelnetServer::Output b = decode(t, whole.substr(cut));
        EXPECT_EQ(a.data + b.data, std::string("abcd") + IAC) << cut;
        EXPECT_EQ(a.replies + b.replies, sub(102, {8})) << cut;
    }
}

// Purging the client's bytes towards the line drops the data before the
// purge only; the purge of the other direction is reported alone.
TEST(Telnet, PurgeMarksWhereTheDataWasCut) {
    TelnetServer t(9600);
    decode(t, {IAC, WILL, COM});
    TelnetServer::Output out = decode(t, "old" + sub(12, {2}) + "new");
    EXPECT_EQ(out.purge, TelnetServer::purge_to_line);
    // purge_at is the offset in data where the bytes sent after the purge begin, so a caller has
    // to skip everything before it.
    EXPECT_EQ(out.data.substr(out.purge_at), "new");
    EXPECT_EQ(out.replies, sub(112, {2}));
    out = decode(t, "keep" + sub(12, {1}));
    EXPECT_EQ(out.purge, TelnetServer::purge_from_line);
    EXPECT_EQ(out.data, "keep");
    EXPECT_EQ(out.purge_at, 0u);
}

TEST(Telnet, EncodeDoublesIac) {
    // The reverse of what decode() does with data: a single 0xFF would be taken by the client as
    // the start of a command.
    EXPECT_EQ(TelnetServer::encode(std::string("a") + IAC + "b"),
              std::string("a") + IAC + IAC + "b");
}

TEST(Telnet, SuspendHoldsTheDataTowardsTheClient) {
    TelnetServer t(9600);
    // Without this agreement com port commands are ignored, and the suspend below would have no
    // effect.
    decode(t, {IAC, WILL, COM});
    // Command 8 suspends and 9 resumes. The server only reports the state through suspended();
    // holding back the data is up to whoever sends it.
    decode(t, sub(8, {0}));
    EXPECT_TRUE(t.suspended());
    decode(t, sub(9, {0}));
    EXPECT_FALSE(t.suspended());
}

} // namespace
