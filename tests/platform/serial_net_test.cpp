// The network serial backend against a scripted server on the loopback
// address: addresses, the telnet codec, the COM-PORT negotiation and the
// failures of a connection.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/serial.h"
#include "platform/os.h"
#include "platform/serial_net.h"
#include "rk7153.h"

namespace {

using clock_type = std::chrono::steady_clock;
using namespace std::string_literals;

// Telnet's IAC and SE; the other commands appear as bytes: WILL fb, WONT fc,
// DO fd, DONT fe, SB fa.
constexpr char IAC = '\xff', SE = '\xf0';
const std::string COM_PORT = "\x2c";

std::string sub(const std::string &body) {
    return IAC + "\xfa"s + COM_PORT + body + IAC + SE;
}

// One connection of a scripted server; every wait is bounded.
class Peer {
  public:
    explicit Peer(int fd) : fd_(fd) {}
    void send(const std::string &bytes) {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Reads until the bytes so far contain text, or 3 s pass.
    std::string read_until(const std::string &text) {
        auto end = clock_type::now() + std::chrono::seconds(3);
        while (got_.find(text) == std::string::npos && clock_type::now() < end)
            read_some();
        std::string all = got_;
        std::size_t at = got_.find(text);
        got_ = at == std::string::npos ? "" : got_.substr(at + text.size());
        return all;
    }
    // Everything that arrives within ms.
    std::string read_for(int ms) {
        auto end = clock_type::now() + std::chrono::milliseconds(ms);
        while (clock_type::now() < end)
            read_some();
        std::string all = got_;
        got_.clear();
        return all;
    }
    void close_now() {
        ::close(fd_);
        fd_ = -1;
    }
    int fd() const { return fd_; }

  private:
    void read_some() {
        pollfd pfd{fd_, POLLIN, 0};
        if (fd_ < 0 || poll(&pfd, 1, 20) <= 0)
            return;
        char chunk[512];
        ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0)
            got_.append(chunk, static_cast<std::size_t>(n));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // closed
    }
    int fd_;
    std::string got_;
};

// Listens on 127.0.0.1 at a free port and runs the script on the first connection.
class FakeServer {
  public:
    explicit FakeServer(std::function<void(Peer &)> script) : script_(std::move(script)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            listen(listener_, 1) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &length) != 0)
            ADD_FAILURE() << "cannot listen";
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeServer() {
        join();
        ::close(listener_);
    }
    // Waits for the script to end; what it recorded may be read after this.
    void join() {
        if (thread_.joinable())
            thread_.join();
    }
    std::string url(const char *scheme) const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
    }

  private:
    void serve() {
        pollfd pfd{listener_, POLLIN, 0};
        if (poll(&pfd, 1, 5000) <= 0)
            return;
        int fd = accept(listener_, nullptr, nullptr);
        if (fd < 0)
            return;
        Peer peer(fd);
        script_(peer);
        if (peer.fd() >= 0) {
            peer.read_for(100); // lets the client finish before the close
            ::close(peer.fd());
        }
    }
    std::function<void(Peer &)> script_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// Agrees to the COM-PORT option and confirms every setting as asked.
void agree(Peer &peer) {
    peer.read_until(IAC + "\xfb"s + COM_PORT);
    peer.send(IAC + "\xfd"s + COM_PORT);
    std::string asked = peer.read_until(sub("\x04"s).substr(0, 4));
    peer.read_until(IAC + "\xf0"s); // the stop size's end
    std::size_t at = asked.find(IAC + "\xfa"s + COM_PORT + "\x01"s);
    ASSERT_NE(at, std::string::npos);
    peer.send(sub("\x65"s + asked.substr(at + 4, 4)) + sub("\x66\x08"s) + sub("\x67\x01"s) +
              sub("\x68\x01"s));
}

// Keeps the client's input full of data bytes for up to ms, until it hangs up.
void flood(Peer &peer, int ms) {
    const std::string chunk(4096, 'x');
    auto end = clock_type::now() + std::chrono::milliseconds(ms);
    while (clock_type::now() < end) {
        ssize_t n = ::send(peer.fd(), chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return;
        if (n < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class SerialNet : public ::testing::Test {
  protected:
    void SetUp() override { setenv("RK7153_SERIAL_TIMEOUT", "2", 1); }
    void TearDown() override {
        plat_serial_close(1);
        unsetenv("RK7153_COM1");
        unsetenv("RK7153_SERIAL_TIMEOUT");
    }
    static int open_at(const std::string &url, int baud = 9600, int parity = 0, int data = 8,
                       int stop = 1) {
        setenv("RK7153_COM1", url.c_str(), 1);
        return plat_serial_open(1, baud, parity, data, stop);
    }
};

TEST(SerialNetAddress, Forms) {
    const struct {
        const char *setting;
        PlatNetKind kind;
        const char *host, *service;
    } cases[] = {
        {"/dev/ttyUSB0", PlatNetKind::None, "", ""},
        {"\\\\.\\COM3", PlatNetKind::None, "", ""},
        {"socket://127.0.0.1:4001", PlatNetKind::Raw, "127.0.0.1", "4001"},
        {"RFC2217://lab-rack.example_1:65535", PlatNetKind::Telnet, "lab-rack.example_1", "65535"},
        {"rfc2217://[::1]:2217", PlatNetKind::Telnet, "::1", "2217"},
        {"socket://[fe80::1%eth0]:7", PlatNetKind::Raw, "fe80::1%eth0", "7"},
        {"socket://127.0.0.1", PlatNetKind::Malformed, "", ""},
        {"socket://127.0.0.1:", PlatNetKind::Malformed, "", ""},
        {"socket://:4001", PlatNetKind::Malformed, "", ""},
        {"socket://127.0.0.1:0", PlatNetKind::Malformed, "", ""},
        {"socket://127.0.0.1:65536", PlatNetKind::Malformed, "", ""},
        {"socket://127.0.0.1:000004001", PlatNetKind::Malformed, "", ""},
        {"socket://127.0.0.1:4001?logging=debug", PlatNetKind::Malformed, "", ""},
        {"socket://::1:4001", PlatNetKind::Malformed, "", ""},
        {"rfc2217://[::1:4001", PlatNetKind::Malformed, "", ""},
        {"rfc2217://[]:4001", PlatNetKind::Malformed, "", ""},
        {"socket://host name:1", PlatNetKind::Malformed, "", ""},
        {"socket://a;rm -rf:1", PlatNetKind::Malformed, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        char host[PLAT_SERIAL_NET_HOST_SIZE] = "";
        char service[PLAT_SERIAL_NET_SERVICE_SIZE] = "";
        EXPECT_EQ(plat_serial_net_parse(c.setting, host, service), c.kind);
        EXPECT_STREQ(host, c.host);
        EXPECT_STREQ(service, c.service);
    }
    std::string long_host = "socket://" + std::string(300, 'a') + ":1";
    char host[PLAT_SERIAL_NET_HOST_SIZE];
    char service[PLAT_SERIAL_NET_SERVICE_SIZE];
    EXPECT_EQ(plat_serial_net_parse(long_host.c_str(), host, service), PlatNetKind::Malformed);
}

TEST_F(SerialNet, NegotiatesTheComPortOptionAndSetsTheFarPort) {
    std::string hello, settings;
    FakeServer server([&](Peer &peer) {
        // Offers echo and asks for terminal type (24): both are refused.
        peer.send(IAC + "\xfb\x01"s + IAC + "\xfd\x18"s);
        hello = peer.read_until(IAC + "\xfb"s + COM_PORT);
        hello += peer.read_for(100);
        peer.send(IAC + "\xfd"s + COM_PORT + IAC + "\xfb\x00"s + IAC + "\xfd\x00"s);
        settings = peer.read_until(sub("\x04\x02"s));
        peer.send(sub("\x65\x00\x00\x4b\x00"s) + sub("\x66\x07"s) + sub("\x67\x02"s) +
                  sub("\x68\x02"s));
    });
    ASSERT_EQ(open_at(server.url("rfc2217"), 19200, 1, 7, 2), 0) << plat_detail();
    server.join();
    for (const std::string &expected : {
             IAC + "\xfb\x00"s, // WILL BINARY
             IAC + "\xfd\x00"s, // DO BINARY
             IAC + "\xfb\x03"s, // WILL SGA
             IAC + "\xfd\x03"s, // DO SGA
             IAC + "\xfe\x01"s, // DONT ECHO
             IAC + "\xfc\x18"s, // WONT TERMINAL-TYPE
         })
        EXPECT_NE(hello.find(expected), std::string::npos) << testing::PrintToString(expected);
    // The server's agreement to what we asked for is not answered again.
    EXPECT_EQ(hello.find(IAC + "\xfb"s + COM_PORT), hello.rfind(IAC + "\xfb"s + COM_PORT));
    // The trace's events of the open.
    std::string events = plat_serial_open_events(1);
    for (const char *line :
         {"connected to rfc2217://127.0.0.1:", "rfc2217 <- WILL ECHO\n", "rfc2217 -> DONT ECHO\n",
          "rfc2217 -> WONT option 24\n", "rfc2217 <- DO COM-PORT-OPTION\n",
          "rfc2217 <- SET-BAUDRATE 19200\n", "rfc2217 <- SET-STOPSIZE 2\n"})
        EXPECT_NE(events.find(line), std::string::npos) << line << " in\n" << events;
    EXPECT_EQ(settings, sub("\x01\x00\x00\x4b\x00"s) + sub("\x02\x07"s) + sub("\x03\x02"s) +
                            sub("\x04\x02"s));
    // A device open next on the port has no events of its own.
    setenv("RK7153_COM1", "/nonexistent/tty", 1);
    EXPECT_EQ(plat_serial_open(1, 9600, 0, 8, 1), RK7153_SERIAL_CANNOT_OPEN);
    EXPECT_STREQ(plat_serial_open_events(1), "");
}

TEST_F(SerialNet, OpenFailsOnARefusalOrAWrongConfirmation) {
    const struct {
        const char *name;
        std::function<void(Peer &)> script;
        int code;
        const char *detail;
    } cases[] = {
        {"option refused",
         [](Peer &p) {
             p.read_until(IAC + "\xfb"s + COM_PORT);
             p.send(IAC + "\xfe"s + COM_PORT);
         },
         RK7153_SERIAL_NOT_TERMINAL, "refused the COM-PORT option"},
        {"no telnet at all", [](Peer &p) { p.read_for(1500); }, RK7153_SERIAL_TIMEOUT,
         "no answer to the COM-PORT option within 1.000 s"},
        {"other baud rate",
         [](Peer &p) {
             p.read_until(IAC + "\xfb"s + COM_PORT);
             p.send(IAC + "\xfd"s + COM_PORT);
             p.read_until(sub("\x04\x01"s));
             p.send(sub("\x65\x00\x00\x25\x80"s) + sub("\x66\x08"s) + sub("\x67\x01"s) +
                    sub("\x68\x01"s));
         },
         RK7153_SERIAL_BAD_BAUD, "asked for 19200 baud, the server set 9600"},
        {"other parity",
         [](Peer &p) {
             p.read_until(IAC + "\xfb"s + COM_PORT);
             p.send(IAC + "\xfd"s + COM_PORT);
             p.read_until(sub("\x04\x01"s));
             p.send(sub("\x65\x00\x00\x4b\x00"s) + sub("\x66\x08"s) + sub("\x67\x03"s) +
                    sub("\x68\x01"s));
         },
         RK7153_SERIAL_BAD_FORMAT, "parity 1"},
        {"settings never confirmed",
         [](Peer &p) {
             p.read_until(IAC + "\xfb"s + COM_PORT);
             p.send(IAC + "\xfd"s + COM_PORT);
             p.read_for(1500);
         },
         RK7153_SERIAL_TIMEOUT, "did not confirm the port settings"},
        {"hung up", [](Peer &p) { p.close_now(); }, RK7153_SERIAL_HANGUP, "connection lost"},
    };
    setenv("RK7153_SERIAL_TIMEOUT", "1", 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server(c.script);
        std::string url = server.url("rfc2217");
        EXPECT_EQ(open_at(url, 19200), c.code);
        EXPECT_EQ(plat_serial_last_error(), c.code);
        std::string detail = plat_detail();
        EXPECT_NE(detail.find(url), std::string::npos) << detail;
        EXPECT_NE(detail.find(c.detail), std::string::npos) << detail;
        EXPECT_EQ(plat_serial_read_byte(1), RK7153_SERIAL_NOT_OPEN) << "left open";
    }
}

// Bytes from the far port are no answer, however many keep coming: the open
// gives up at its time-out, long before the stream ends.
TEST_F(SerialNet, AStreamOfDataDoesNotHoldTheOpenPastItsTimeOut) {
    const struct {
        const char *name;
        std::function<void(Peer &)> script;
        const char *detail;
    } cases[] = {
        {"instead of the option", [](Peer &p) { flood(p, 8000); },
         "no answer to the COM-PORT option within 1.000 s"},
        {"instead of the confirmations",
         [](Peer &p) {
             p.read_until(IAC + "\xfb"s + COM_PORT);
             p.send(IAC + "\xfd"s + COM_PORT);
             flood(p, 8000);
         },
         "did not confirm the port settings"},
    };
    setenv("RK7153_SERIAL_TIMEOUT", "1", 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server(c.script);
        const auto start = clock_type::now();
        EXPECT_EQ(open_at(server.url("rfc2217")), RK7153_SERIAL_TIMEOUT);
        EXPECT_LT(clock_type::now() - start, std::chrono::seconds(5));
        EXPECT_NE(std::string(plat_detail()).find(c.detail), std::string::npos) << plat_detail();
    }
}

TEST_F(SerialNet, TelnetDataIsEscapedBothWaysAndCommandsAreTakenOut) {
    std::string written;
    FakeServer server([&](Peer &peer) {
        agree(peer);
        written = peer.read_until("\x03"s);
        // Data with a doubled IAC, a NOP, a modem-state notice, and a command
        // split across two sends.
        peer.send("X\xff\xffY"s + IAC + "\xf1"s + sub("\x6b\x30"s) + "Z" + IAC);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        peer.send("\xfb\x01W\x03"s);
        peer.read_until(IAC + "\xfe\x01"s); // the refusal of that echo offer
        peer.send("\xff\xff"s);
    });
    ASSERT_EQ(open_at(server.url("rfc2217")), 0) << plat_detail();
    const std::string frame = "\x02"
                              "A\xff"
                              "B\n\x03";
    EXPECT_EQ(plat_serial_write(1, frame.data(), static_cast<int>(frame.size())), 6);
    char answer[16] = {};
    EXPECT_EQ(plat_serial_read_until(1, answer, sizeof answer, 0x03), 5);
    EXPECT_EQ(std::string(answer, 5), "X\xffYZW");
    EXPECT_EQ(plat_serial_read_byte(1), 0xff);
    server.join();
    EXPECT_EQ(written.substr(written.find('\x02')), "\x02"
                                                    "A\xff\xff"
                                                    "B\n\x03"s);
}

TEST_F(SerialNet, FlushPurgesTheServerAndDropsWhatCameBeforeItsConfirmation) {
    FakeServer server([&](Peer &peer) {
        agree(peer);
        peer.send("stale");
        peer.read_until(sub("\x0c\x01"s));
        peer.send("in flight" + sub("\x70\x01"s));
        peer.read_until("go");
        peer.send("N");
    });
    ASSERT_EQ(open_at(server.url("rfc2217")), 0) << plat_detail();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(plat_serial_read_byte(1), 's');
    EXPECT_EQ(plat_serial_flush_input(1), 0);
    EXPECT_EQ(plat_serial_write(1, "go", 2), 2);
    EXPECT_EQ(plat_serial_read_byte(1), 'N');
}

TEST_F(SerialNet, AServerThatNeverConfirmsAPurgeCostsOneTimeOutThenNoMorePurges) {
    setenv("RK7153_SERIAL_TIMEOUT", "0.5", 1);
    std::string after;
    FakeServer server([&](Peer &peer) {
        agree(peer);
        peer.read_until("go");
        peer.send("A");
        after = peer.read_until("again");
        peer.send("B");
    });
    ASSERT_EQ(open_at(server.url("rfc2217")), 0) << plat_detail();
    EXPECT_EQ(plat_serial_flush_input(1), 0);
    EXPECT_EQ(plat_serial_write(1, "go", 2), 2);
    EXPECT_EQ(plat_serial_read_byte(1), RK7153_SERIAL_TIMEOUT);
    EXPECT_NE(std::string(plat_detail()).find("did not confirm the purge"), std::string::npos)
        << plat_detail();
    EXPECT_EQ(plat_serial_flush_input(1), 0);
    EXPECT_EQ(plat_serial_write(1, "again", 5), 5);
    EXPECT_EQ(plat_serial_read_byte(1), 'B');
    server.join();
    EXPECT_EQ(after.find(sub("\x0c\x01"s)), std::string::npos) << "purged again";
}

TEST_F(SerialNet, RawBytesPassUnchangedAndAHangUpIsReportedAtOnce) {
    setenv("RK7153_SERIAL_TIMEOUT", "30", 1);
    std::string written;
    FakeServer server([&](Peer &peer) {
        peer.send("\x06\xff\xfb\x01"s);
        written = peer.read_until("\x03"s);
        peer.close_now();
    });
    std::string url = server.url("socket");
    ASSERT_EQ(open_at(url, 115200, 2, 7, 2), 0) << plat_detail();
    for (int expected : {0x06, 0xff, 0xfb, 0x01})
        EXPECT_EQ(plat_serial_read_byte(1), expected);
    EXPECT_EQ(plat_serial_write(1, "\x02\xff\x03", 3), 3);
    auto start = clock_type::now();
    EXPECT_EQ(plat_serial_read_byte(1), RK7153_SERIAL_HANGUP);
    EXPECT_LT(clock_type::now() - start, std::chrono::seconds(10));
    server.join();
    EXPECT_EQ(written, "\x02\xff\x03");
    std::string detail = plat_detail();
    EXPECT_NE(detail.find(url + ": connection lost"), std::string::npos) << detail;
    EXPECT_EQ(plat_serial_close(1), 0);
}

TEST_F(SerialNet, NobodyListeningOrABadAddressCannotOpen) {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr *>(&a), &length), 0);
    // Bound but not listening: a refused connection.
    const std::string refused = "rfc2217://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    const struct {
        std::string url, detail;
    } cases[] = {
        {refused, "cannot connect to " + refused + ": Connection refused"},
        {"socket://[::1]:" + std::to_string(ntohs(a.sin_port)), "cannot connect to socket://[::1]"},
        {"socket://127.0.0.1:4001/x", "not an address of the form"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(open_at(c.url), RK7153_SERIAL_CANNOT_OPEN);
        EXPECT_NE(std::string(plat_detail()).find(c.detail), std::string::npos) << plat_detail();
        EXPECT_EQ(plat_serial_read_byte(1), RK7153_SERIAL_NOT_OPEN);
    }
    close(probe);
}

} // namespace
