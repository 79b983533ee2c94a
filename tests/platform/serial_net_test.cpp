// The network serial backend against a scripted server on the loopback
// address: addresses, the telnet codec, the COM-PORT negotiation and the
// failures of a connection.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/serial_link.h"
#include "core/state.h"
#include "platform/os.h"
#include "platform/serial.h"
#include "platform/serial_net.h"
#include "rk7153.h"

namespace {

using clock_type = std::chrono::steady_clock;
using namespace std::string_literals;

// Telnet's IAC and SE; the other commands appear as bytes: WILL fb, WONT fc,
// DO fd, DONT fe, SB fa.
constexpr char IAC = '\xff', SE = '\xf0';
// Option number 44, as a string so that it can be joined to the bytes around it.
const std::string COM_PORT = "\x2c";

// Frames a body as a subnegotiation: "\x04\x02" becomes ff fa 2c 04 02 ff f0. The body is put in
// as it stands, so one that holds ff would need it doubled by the caller. Bodies need the s
// suffix, as many contain zero bytes that would end a plain literal.
std::string sub(const std::string &body) {
    return IAC + "\xfa"s + COM_PORT + body + IAC + SE;
}

// One connection of a scripted server; every wait is bounded.
class Peer {
  public:
    // Takes the descriptor without closing it at the end: the server closes it after the script
    // unless close_now has done so.
    explicit Peer(int fd) : fd_(fd) {}
    void send(const std::string &bytes) {
        // MSG_NOSIGNAL turns a client that has gone into a failed expectation; a SIGPIPE would end
        // the whole test program.
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Reads until the bytes so far contain text, or 3 s pass.
    std::string read_until(const std::string &text) {
        // Returns all bytes so far, those after the match included, and keeps the part after the
        // match for the next call. With "abgoN" and "go" the result is "abgoN" and "N" stays, so
        // the tail is seen twice. When the time runs out the result is what came, and nothing is
        // kept.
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
        // Always lasts the full time, even when data has come, so scripts also use it to stay
        // silent. The result starts with what an earlier read_until kept.
        auto end = clock_type::now() + std::chrono::milliseconds(ms);
        while (clock_type::now() < end)
            read_some();
        std::string all = got_;
        got_.clear();
        return all;
    }
    void close_now() {
        ::close(fd_);
        // The -1 tells serve that the connection is closed already, so the number, perhaps in use
        // again by then, is not closed a second time.
        fd_ = -1;
    }
    int fd() const { return fd_; }

  private:
    void read_some() {
        // Waits 20 ms at most, so the callers look at their own deadline about that often.
        pollfd pfd{fd_, POLLIN, 0};
        if (fd_ < 0 || poll(&pfd, 1, 20) <= 0)
            return;
        char chunk[512];
        ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        // A closed connection is readable at once and gives no bytes; the sleep after it keeps the
        // callers' loops from spinning until their deadline.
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
    // The constructor listens before it starts the thread, so a test can connect at once; the
    // connection waits in the queue until accepted. Scripts write to strings of the test by
    // reference, so those strings must be declared before the server, whose destructor waits for
    // the script.
    explicit FakeServer(std::function<void(Peer &)> script) : script_(std::move(script)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        // The address has port 0, which lets the system choose a free one; getsockname then reads
        // back which, for url to name.
        if (bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            listen(listener_, 1) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &length) != 0)
            ADD_FAILURE() << "cannot listen";
        port_ = ntohs(a.sin_port);
        // Started last, because serve uses the listening socket and the script.
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeServer() {
        // The thread has to end before the listening socket it polls is closed.
        join();
        ::close(listener_);
    }
    // Waits for the script to end; what it recorded may be read after this.
    void join() {
        // Tests may join early to read what was recorded; the destructor's join then finds nothing
        // to wait for.
        if (thread_.joinable())
            thread_.join();
    }
    std::string url(const char *scheme) const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
    }

  private:
    void serve() {
        pollfd pfd{listener_, POLLIN, 0};
        // Limits the wait, so a test whose client never connects still ends after 5 s and does not
        // hang in join.
        if (poll(&pfd, 1, 5000) <= 0)
            return;
        int fd = accept(listener_, nullptr, nullptr);
        if (fd < 0)
            return;
        Peer peer(fd);
        script_(peer);
        // A script that hung up by itself has left -1 here.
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
    // The client speaks first: its WILL for the option comes before the DO sent here, and the
    // settings follow that.
    peer.read_until(IAC + "\xfb"s + COM_PORT);
    peer.send(IAC + "\xfd"s + COM_PORT);
    // Waits for the start of the stop size request, ff fa 2c 04, whose value is not needed. It is
    // the last of the four, so the baud rate is in the bytes returned.
    std::string asked = peer.read_until(sub("\x04"s).substr(0, 4));
    peer.read_until(IAC + "\xf0"s); // the stop size's end
    std::size_t at = asked.find(IAC + "\xfa"s + COM_PORT + "\x01"s);
    ASSERT_NE(at, std::string::npos);
    // A confirmation has the request's code plus 100, so 01 is answered by 65 hex. The baud rate
    // is copied from the request as four bytes, high byte first: 9600 is 00 00 25 80. Data size 8,
    // parity 1 (none) and stop size 1 are fixed, which fits the defaults of open_at; an open with
    // another format needs a script of its own.
    peer.send(sub("\x65"s + asked.substr(at + 4, 4)) + sub("\x66\x08"s) + sub("\x67\x01"s) +
              sub("\x68\x01"s));
}

// Keeps the client's input full of data bytes for up to ms, until it hangs up.
void flood(Peer &peer, int ms) {
    const std::string chunk(4096, 'x');
    auto end = clock_type::now() + std::chrono::milliseconds(ms);
    while (clock_type::now() < end) {
        // MSG_DONTWAIT keeps a full socket buffer from blocking the loop past its end. A full
        // buffer is tried again after 1 ms; another error means the client has gone, and the flood
        // ends early.
        ssize_t n = ::send(peer.fd(), chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return;
        if (n < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class SerialNet : public ::testing::Test {
  protected:
    // Two seconds unless a test sets its own value, which it has to do before the open.
    void SetUp() override { setenv("RK7153_SERIAL_TIMEOUT", "2", 1); }
    void TearDown() override {
        // Closes the port even when a test stopped halfway, so the next one starts with port 1
        // closed and no address set.
        plat_serial_close(1);
        unsetenv("RK7153_COM1");
        unsetenv("RK7153_SERIAL_TIMEOUT");
    }
    static int open_at(const std::string &url, int baud = 9600, int parity = 0, int data = 8,
                       int stop = 1) {
        // Port 1 is directed to the server by its environment variable, which holds a copy of the
        // address: the caller's string may go afterwards. The defaults are 9600 baud, no parity, 8
        // data bits and 1 stop bit.
        setenv("RK7153_COM1", url.c_str(), 1);
        return plat_serial_open(1, baud, parity, data, stop);
    }
};

TEST(SerialNetAddress, Forms) {
    // None is for a setting without a network scheme, left to the device backend; Malformed is for
    // one that has the scheme but breaks its form. The scheme may be in capitals, the port runs
    // from 1 to 65535, and an IPv6 address needs brackets, which are not part of the host
    // returned. Leading zeros that make the port too long are refused too.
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
        // Cleared for each row, so the empty strings expected for None and Malformed cannot be
        // left from the row before.
        char host[PLAT_SERIAL_NET_HOST_SIZE] = "";
        char service[PLAT_SERIAL_NET_SERVICE_SIZE] = "";
        EXPECT_EQ(plat_serial_net_parse(c.setting, host, service), c.kind);
        EXPECT_STREQ(host, c.host);
        EXPECT_STREQ(service, c.service);
    }
    // A host too long for its buffer has to be refused as a whole: cut short, it would name
    // another machine.
    std::string long_host = "socket://" + std::string(300, 'a') + ":1";
    char host[PLAT_SERIAL_NET_HOST_SIZE];
    char service[PLAT_SERIAL_NET_SERVICE_SIZE];
    EXPECT_EQ(plat_serial_net_parse(long_host.c_str(), host, service), PlatNetKind::Malformed);
}

TEST_F(SerialNet, NegotiatesTheComPortOptionAndSetsTheFarPort) {
    // Filled by the server's thread and read by the test after join.
    std::string hello, settings;
    FakeServer server([&](Peer &peer) {
        // Offers echo and asks for terminal type (24): both are refused.
        peer.send(IAC + "\xfb\x01"s + IAC + "\xfd\x18"s);
        hello = peer.read_until(IAC + "\xfb"s + COM_PORT);
        // The refusals may come before or after the offer of the option, so the script listens 100
        // ms longer. What followed the offer is then in hello twice, but the offer itself is not,
        // which the check for a single offer relies on.
        hello += peer.read_for(100);
        peer.send(IAC + "\xfd"s + COM_PORT + IAC + "\xfb\x00"s + IAC + "\xfd\x00"s);
        // Stop size 2 is the last setting asked for; with it the whole request has come.
        settings = peer.read_until(sub("\x04\x02"s));
        // Confirms what was asked: 4b00 hex is 19200. The option numbers its parities from 1, so
        // parity 1 of the open travels as 2.
        peer.send(sub("\x65\x00\x00\x4b\x00"s) + sub("\x66\x07"s) + sub("\x67\x02"s) +
                  sub("\x68\x02"s));
    });
    ASSERT_EQ(open_at(server.url("rfc2217"), 19200, 1, 7, 2), 0) << plat_detail();
    // Without this the strings would be read while the server's thread may still write them.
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
    // The middle of each line is matched and not the whole list, as the address line goes on with
    // a port that differs in each run.
    for (const char *line :
         {"connected to rfc2217://127.0.0.1:", "rfc2217 <- WILL ECHO\n", "rfc2217 -> DONT ECHO\n",
          "rfc2217 -> WONT option 24\n", "rfc2217 <- DO COM-PORT-OPTION\n",
          "rfc2217 <- SET-BAUDRATE 19200\n", "rfc2217 <- SET-STOPSIZE 2\n"})
        EXPECT_NE(events.find(line), std::string::npos) << line << " in\n" << events;
    // An exact comparison: baud rate, data size, parity and stop size in this order and nothing
    // else. It also shows that the agreements sent just before the settings brought no further
    // answer.
    EXPECT_EQ(settings, sub("\x01\x00\x00\x4b\x00"s) + sub("\x02\x07"s) + sub("\x03\x02"s) +
                            sub("\x04\x02"s));
    // A device open next on the port has no events of its own.
    setenv("RK7153_COM1", "/nonexistent/tty", 1);
    // The same port number with another kind of address, so events kept from the network open
    // would show up here.
    EXPECT_EQ(plat_serial_open(1, 9600, 0, 8, 1), RK7153_SERIAL_CANNOT_OPEN);
    EXPECT_STREQ(plat_serial_open_events(1), "");
}

TEST_F(SerialNet, OpenFailsOnARefusalOrAWrongConfirmation) {
    // Each script breaks off the negotiation at another point, and the code and the text together
    // have to tell which: several cases share the time-out code and differ only in the detail.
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
        {"nothing at all", [](Peer &p) { p.read_for(1500); }, RK7153_SERIAL_TIMEOUT,
         "no telnet answer within 1.000 s, nothing came at all: a raw port? use socket://"},
        {"telnet without the option",
         [](Peer &p) {
             // One telnet command is enough to show a telnet server, so the message speaks of the
             // option and no longer of a raw port.
             p.send(IAC + "\xfb\x03"s);
             p.read_for(1500);
         },
         RK7153_SERIAL_TIMEOUT, "no answer to the COM-PORT option within 1.000 s"},
        {"other baud rate",
         [](Peer &p) {
             p.read_until(IAC + "\xfb"s + COM_PORT);
             p.send(IAC + "\xfd"s + COM_PORT);
             // Waits for the last request, so the wrong confirmation answers a complete set of
             // settings.
             p.read_until(sub("\x04\x01"s));
             // Here 2580 hex is 9600, while the open asked for 19200; the other three
             // confirmations are right, so the baud rate alone decides the code.
             p.send(sub("\x65\x00\x00\x25\x80"s) + sub("\x66\x08"s) + sub("\x67\x01"s) +
                    sub("\x68\x01"s));
         },
         RK7153_SERIAL_BAD_BAUD, "asked for 19200 baud, the server set 9600"},
        {"other parity",
         [](Peer &p) {
             p.read_until(IAC + "\xfb"s + COM_PORT);
             p.send(IAC + "\xfd"s + COM_PORT);
             p.read_until(sub("\x04\x01"s));
             // The open asks for parity 0, which is sent as 1; the reply says 3. The baud rate is
             // right this time.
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
    // Shorter than the 1500 ms for which the silent scripts keep the connection, so those opens
    // end by their time-out and not because the server closed.
    setenv("RK7153_SERIAL_TIMEOUT", "1", 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new server and port for each case. It is joined at the end of the pass, before the
        // next script begins.
        FakeServer server(c.script);
        std::string url = server.url("rfc2217");
        EXPECT_EQ(open_at(url, 19200), c.code);
        EXPECT_EQ(plat_serial_last_error(), c.code);
        std::string detail = plat_detail();
        EXPECT_NE(detail.find(url), std::string::npos) << detail;
        EXPECT_NE(detail.find(c.detail), std::string::npos) << detail;
        // A failed open must leave the port closed: the caller has nothing to close, and a read
        // says so.
        EXPECT_EQ(plat_serial_read_byte(1), RK7153_SERIAL_NOT_OPEN) << "left open";
    }
}

// Bytes from the far port are no answer, however many keep coming: the open
// gives up at its time-out, long before the stream ends; data with no telnet
// at all is a raw port's.
TEST_F(SerialNet, AStreamOfDataDoesNotHoldTheOpenPastItsTimeOut) {
    const struct {
        const char *name;
        std::function<void(Peer &)> script;
        int code;
        const char *detail;
    } cases[] = {
        {"instead of any telnet", [](Peer &p) { flood(p, 8000); }, RK7153_SERIAL_NOT_TERMINAL,
         "no telnet answer, "},
        {"instead of the option",
         [](Peer &p) {
             // The same flood as in the first case, but one telnet command before it changes the
             // result from a raw port to a missing agreement.
             p.send(IAC + "\xfb\x03"s);
             flood(p, 8000);
         },
         RK7153_SERIAL_TIMEOUT, "no answer to the COM-PORT option within 1.000 s"},
        {"instead of the confirmations",
         [](Peer &p) {
             p.read_until(IAC + "\xfb"s + COM_PORT);
             p.send(IAC + "\xfd"s + COM_PORT);
             flood(p, 8000);
         },
         RK7153_SERIAL_TIMEOUT, "did not confirm the port settings"},
    };
    setenv("RK7153_SERIAL_TIMEOUT", "1", 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server(c.script);
        const auto start = clock_type::now();
        EXPECT_EQ(open_at(server.url("rfc2217")), c.code);
        // Well above the time-out of 1 s and below the 8 s of the flood, so passing means that the
        // open gave up by itself. Its hang-up then ends the flood, and the server is soon joined.
        EXPECT_LT(clock_type::now() - start, std::chrono::seconds(5));
        EXPECT_NE(std::string(plat_detail()).find(c.detail), std::string::npos) << plat_detail();
    }
}

TEST_F(SerialNet, TelnetDataIsEscapedBothWaysAndCommandsAreTakenOut) {
    std::string written;
    FakeServer server([&](Peer &peer) {
        agree(peer);
        // The frame's last byte, 03, marks the end of what the client writes.
        written = peer.read_until("\x03"s);
        // Data with a doubled IAC, a NOP, a modem-state notice, and a command
        // split across two sends.
        peer.send("X\xff\xffY"s + IAC + "\xf1"s + sub("\x6b\x30"s) + "Z" + IAC);
        // The pause makes it likely that the lone ff arrives in a read of its own, so the decoder
        // has to remember it until the rest of the command comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The first two bytes complete the offer of echo begun above; W and the end byte are data
        // again.
        peer.send("\xfb\x01W\x03"s);
        peer.read_until(IAC + "\xfe\x01"s); // the refusal of that echo offer
        // Sent after the answer's end byte, to check a data byte of ff read singly.
        peer.send("\xff\xff"s);
    });
    ASSERT_EQ(open_at(server.url("rfc2217")), 0) << plat_detail();
    // Written in pieces because a hex escape takes all hex digits that follow: "\x02A" would be
    // read as one character.
    const std::string frame = "\x02"
                              "A\xff"
                              "B\n\x03";
    // Counts the caller's six bytes; with the ff doubled, seven go over the connection.
    EXPECT_EQ(plat_serial_write(1, frame.data(), static_cast<int>(frame.size())), 6);
    char answer[16] = {};
    // Five bytes: X, a single ff, Y, Z and W. The end byte is taken from the stream but neither
    // counted nor stored, so the next read starts behind it.
    EXPECT_EQ(plat_serial_read_until(1, answer, sizeof answer, 0x03), 5);
    EXPECT_EQ(std::string(answer, 5), "X\xffYZW");
    // A data byte of ff comes back as 255 and cannot be taken for a negative error code.
    EXPECT_EQ(plat_serial_read_byte(1), 0xff);
    server.join();
    // The search for the frame's first byte skips anything of the negotiation that is still in
    // front of it.
    EXPECT_EQ(written.substr(written.find('\x02')), "\x02"
                                                    "A\xff\xff"
                                                    "B\n\x03"s);
}

TEST_F(SerialNet, FlushPurgesTheServerAndDropsWhatCameBeforeItsConfirmation) {
    FakeServer server([&](Peer &peer) {
        agree(peer);
        peer.send("stale");
        // Waits for the request to purge. What is sent from here until the confirmation counts as
        // older than the purge.
        peer.read_until(sub("\x0c\x01"s));
        // The confirmation is 70 hex, the request's 0c plus 100. Data directly before it tests
        // that the cut is made at the confirmation and not at the moment of the flush.
        peer.send("in flight" + sub("\x70\x01"s));
        peer.read_until("go");
        peer.send("N");
    });
    ASSERT_EQ(open_at(server.url("rfc2217")), 0) << plat_detail();
    // Lets "stale" arrive, so the flush finds bytes in the client already.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Takes one byte and leaves "tale" behind, which the flush has to drop as well.
    EXPECT_EQ(plat_serial_read_byte(1), 's');
    EXPECT_EQ(plat_serial_flush_input(1), 0);
    EXPECT_EQ(plat_serial_write(1, "go", 2), 2);
    // Neither "tale" nor "in flight" may come first: the first byte after the confirmation is the
    // answer.
    EXPECT_EQ(plat_serial_read_byte(1), 'N');
}

TEST_F(SerialNet, AServerThatNeverConfirmsAPurgeCostsOneTimeOutThenNoMorePurges) {
    setenv("RK7153_SERIAL_TIMEOUT", "0.5", 1);
    std::string after;
    FakeServer server([&](Peer &peer) {
        agree(peer);
        peer.read_until("go");
        // Comes without a confirmation before it, so the client cannot tell it from old data and
        // does not deliver it.
        peer.send("A");
        after = peer.read_until("again");
        peer.send("B");
    });
    ASSERT_EQ(open_at(server.url("rfc2217")), 0) << plat_detail();
    // Returns 0 although the server will not confirm: the missing confirmation is reported by the
    // read that follows.
    EXPECT_EQ(plat_serial_flush_input(1), 0);
    EXPECT_EQ(plat_serial_write(1, "go", 2), 2);
    EXPECT_EQ(plat_serial_read_byte(1), RK7153_SERIAL_TIMEOUT);
    EXPECT_NE(std::string(plat_detail()).find("did not confirm the purge"), std::string::npos)
        << plat_detail();
    // By now the port has given up on purges. This flush still succeeds, and the A from before
    // must not reach the next read.
    EXPECT_EQ(plat_serial_flush_input(1), 0);
    EXPECT_EQ(plat_serial_write(1, "again", 5), 5);
    EXPECT_EQ(plat_serial_read_byte(1), 'B');
    server.join();
    // Looks only at what came after "go", because the first purge request was sent before it.
    EXPECT_EQ(after.find(sub("\x0c\x01"s)), std::string::npos) << "purged again";
}

TEST_F(SerialNet, RawBytesPassUnchangedAndAHangUpIsReportedAtOnce) {
    // Much longer than the 10 s allowed below, so the failed read cannot be a time-out: it has to
    // notice the hang-up.
    setenv("RK7153_SERIAL_TIMEOUT", "30", 1);
    std::string written;
    FakeServer server([&](Peer &peer) {
        // The last three bytes would be an offer of echo in telnet; over a raw connection they are
        // data.
        peer.send("\x06\xff\xfb\x01"s);
        written = peer.read_until("\x03"s);
        peer.close_now();
    });
    std::string url = server.url("socket");
    // The baud rate and the format are accepted, but a raw connection has no means to pass them
    // on. The later comparison of the written bytes shows that none were sent.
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
    // The port still counts as open after the hang-up, and closing it succeeds.
    EXPECT_EQ(plat_serial_close(1), 0);
}

TEST_F(SerialNet, NobodyListeningOrABadAddressCannotOpen) {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    // Holding the port without listening on it keeps others from taking it, so a connection is
    // refused for certain. The socket therefore stays open until all cases have run.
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
        // For the IPv6 address only the start of the message is compared, as the reason may differ
        // between systems.
        EXPECT_NE(std::string(plat_detail()).find(c.detail), std::string::npos) << plat_detail();
        EXPECT_EQ(plat_serial_read_byte(1), RK7153_SERIAL_NOT_OPEN);
    }
    close(probe);
}

// A name server on fd, bound to 127.0.0.1:53 of the process's own network:
// it answers each query after delay_ms with 127.0.0.1 (never, when negative).
void serve_names(int fd, int delay_ms) {
    auto answer = [fd](const unsigned char *query, ssize_t n, const sockaddr_in &from) {
        // A DNS message starts with a header of 12 bytes. The loop steps over the labels, each a
        // length byte and its characters: calibrator.test goes from 12 to 23 to 28, where the zero
        // byte ends the name.
        std::size_t end = 12; // the question: labels, then type and class
        while (end < static_cast<std::size_t>(n) && query[end] != 0)
            end += query[end] + 1u;
        // Past the zero byte, two bytes of type and two of class: 28 becomes 33, the end of the
        // question.
        end += 5;
        // 17 bytes are a header and the smallest question. A message that ends before its question
        // does is not answered.
        if (n < 17 || end > static_cast<std::size_t>(n))
            return;
        // Type 1 asks for an IPv4 address. Another type gets a valid reply without records, so the
        // resolver does not wait for it.
        const bool a_record = query[end - 4] == 0 && query[end - 3] == 1;
        // Copies the header and the question, so the reply has the query's number and name.
        // Anything after the question is left out.
        std::string reply(reinterpret_cast<const char *>(query), end);
        // Marks the message as a response without error, from a server that offers recursion.
        reply[2] = '\x81';
        reply[3] = '\x80';
        // Overwrites the three counts after the question count: one answer or none, and no other
        // records, which matches what is sent even if the query had an extra record.
        reply.replace(6, 6, a_record ? "\0\1\0\0\0\0"s : "\0\0\0\0\0\0"s);
        // The record's name is a pointer back to offset 12; type A, class IN, 60 s to live and
        // four bytes of address follow.
        if (a_record)
            reply += "\xc0\x0c\0\1\0\1\0\0\0\x3c\0\4\x7f\0\0\1"s;
        sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr *>(&from),
               sizeof from);
    };
    for (;;) {
        unsigned char query[512];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t n =
            recvfrom(fd, query, sizeof query, 0, reinterpret_cast<sockaddr *>(&from), &length);
        // Queries are still taken off the socket, then dropped: the resolver sees a server that
        // exists and stays silent.
        if (delay_ms < 0)
            continue;
        // The queries of one lookup (A and AAAA) come together: one delay for all.
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        answer(query, n, from);
        // Answers whatever has queued up during the delay without a delay of its own. The loop has
        // no end; the thread goes with its process.
        while ((n = recvfrom(fd, query, sizeof query, MSG_DONTWAIT,
                             reinterpret_cast<sockaddr *>(&from), &length)) > 0)
            answer(query, n, from);
    }
}

// Runs body in a child with a network and a mount name space of its own,
// whose resolver asks serve_names(delay_ms). Returns what body returned, or
// "skip: ..." when the system refuses the name spaces (they need root).
std::string with_slow_names(int delay_ms, const std::function<std::string()> &body) {
    int out[2];
    if (pipe(out) != 0)
        return "skip: no pipe";
    // The body runs in the child, where a failed expectation would not count for the test program.
    // It therefore returns a text, which comes back through the pipe and is judged in the parent.
    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        auto finish = [&](const std::string &text) {
            if (write(out[1], text.data(), text.size()) < 0)
                _exit(2);
            // Leaves without the exit handlers inherited from the parent, and takes the name
            // server's thread along.
            _exit(0);
        };
        // The mounts are made private first: otherwise the replaced resolver file could spread to
        // the mount name space of the system.
        if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            finish("skip: no name spaces: "s + std::strerror(errno));
        char conf[] = "/tmp/rk7153-resolv-XXXXXX";
        int fd = mkstemp(conf);
        const std::string text = "nameserver 127.0.0.1\n";
        // The bind mount puts the temporary file in the place of the resolver's configuration for
        // this child only.
        if (fd < 0 || write(fd, text.data(), text.size()) < 0 ||
            mount(conf, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
            finish("skip: cannot replace the resolver's configuration");
        close(fd);
        unlink(conf); // the mount keeps it
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        ifreq lo{};
        std::strcpy(lo.ifr_name, "lo");
        if (ioctl(s, SIOCGIFFLAGS, &lo) != 0 ||
            (lo.ifr_flags |= IFF_UP, ioctl(s, SIOCSIFFLAGS, &lo)) != 0)
            finish("skip: no loopback");
        close(s);
        int names = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The resolver's file names an address but no port, so the server has to be at the
        // standard one. The child's own network has nobody else there.
        a.sin_port = htons(53);
        if (bind(names, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            finish("skip: cannot serve names");
        // The socket is bound already, so a query sent before the thread runs waits in it and is
        // not lost.
        std::thread(serve_names, names, delay_ms).detach();
        finish(body());
    }
    // While the parent holds a writing end of its own, the read would never report the end of the
    // text.
    close(out[1]);
    std::string result;
    char chunk[256];
    pollfd pfd{out[0], POLLIN, 0};
    // Ends when the child closes the pipe or sends nothing for 20 s. A child that died or hung
    // gives an empty text, which the callers' checks do not accept.
    while (poll(&pfd, 1, 20000) > 0) {
        ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        result.append(chunk, static_cast<std::size_t>(n));
    }
    close(out[0]);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return result;
}

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// A name server that never answers must not hold the open (and the lock
// every call takes) past the time-out.
TEST(SerialNetOpen, AHostNameLookupEndsWithTheTimeOut) {
    const std::string result = with_slow_names(-1, [] {
        setenv("RK7153_COM1", "socket://calibrator.test:4001", 1);
        setenv("RK7153_SERIAL_TIMEOUT", "0.5", 1);
        const auto start = clock_type::now();
        const int code = plat_serial_open(1, 9600, 0, 8, 1);
        // Code, seconds and message in one line, in the order in which the parent's sscanf takes
        // them apart.
        return std::to_string(code) + " " + std::to_string(seconds_since(start)) + " " +
               plat_detail();
    });
    // Refused name spaces say nothing about the driver, so the test is skipped and does not fail.
    if (result.rfind("skip:", 0) == 0)
        GTEST_SKIP() << result;
    int code = 0;
    double seconds = 0;
    ASSERT_EQ(std::sscanf(result.c_str(), "%d %lf", &code, &seconds), 2) << result;
    EXPECT_EQ(code, RK7153_SERIAL_CANNOT_OPEN) << result;
    // Twice the time-out of 0.5 s, which leaves room for a slow machine but not for the resolver's
    // own, longer patience.
    EXPECT_LT(seconds, 1.0) << result;
    EXPECT_NE(result.find("cannot connect to socket://calibrator.test:4001: the name lookup did "
                          "not finish within the time-out"),
              std::string::npos)
        << result;
}

// Reads the count the kernel keeps in /proc. It is 0 if that cannot be read, and callers use the
// difference from an earlier count.
int threads_of_this_process() {
    int n = 0;
    if (FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f) != nullptr)
            if (std::sscanf(line, "Threads: %d", &n) == 1)
                break;
        std::fclose(f);
    }
    return n;
}

// A lookup given up on keeps its thread until the resolver answers: only a
// few may wait so, and an open past them fails at once, naming the host.
// Once the resolver answers, their threads end and lookups work again.
TEST(SerialNetOpen, LookupsGivenUpOnAreFewAndTheNextFailsAtOnce) {
    const std::string result = with_slow_names(1500, [] {
        setenv("RK7153_COM1", "socket://calibrator.test:4001", 1);
        setenv("RK7153_SERIAL_TIMEOUT", "0.2", 1);
        // The threads that run already, the name server's among them, so what is counted above
        // this belongs to lookups.
        const int before = threads_of_this_process();
        std::string text;
        int most = 0;
        // Four opens of 0.2 s take about 0.8 s, less than the 1.5 s until the first reply, so
        // their lookups are all still pending when the fifth and the sixth come.
        for (int i = 0; i < 6; ++i) {
            const auto start = clock_type::now();
            const int code = plat_serial_open(1, 9600, 0, 8, 1);
            const int threads = threads_of_this_process() - before;
            most = threads > most ? threads : most;
            // An open that waited took at least its 0.2 s and is late; one that was turned away at
            // once is early.
            text += std::to_string(code) + (seconds_since(start) < 0.2 ? " early: " : " late: ") +
                    plat_detail() + "\n";
        }
        text += "most threads " + std::to_string(most) + "\n";
        // The resolver answers the first query after 1.5 s.
        for (int i = 0; i < 300 && threads_of_this_process() > before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Longer than the resolver's delay of 1.5 s, so this lookup can finish and the open gets
        // as far as connecting.
        setenv("RK7153_SERIAL_TIMEOUT", "2", 1);
        const int code = plat_serial_open(1, 9600, 0, 8, 1);
        return text + "after " + std::to_string(code) + ": " + plat_detail() + "\n";
    });
    if (result.rfind("skip:", 0) == 0)
        GTEST_SKIP() << result;
    const std::string late = std::to_string(RK7153_SERIAL_CANNOT_OPEN) +
                             " late: cannot connect to socket://calibrator.test:4001: the name "
                             "lookup did not finish within the time-out\n";
    const std::string early = std::to_string(RK7153_SERIAL_CANNOT_OPEN) +
                              " early: cannot connect to socket://calibrator.test:4001: "
                              "calibrator.test not looked up: 4 earlier lookups are still "
                              "pending (does the resolver answer?)\n";
    // The part before the thread count has to be these six lines exactly: four opens that waited,
    // then two that were refused without a lookup.
    EXPECT_EQ(result.substr(0, result.find("most")), late + late + late + late + early + early);
    // The highest count during the six opens, so it also shows that the two refused ones started
    // no thread.
    EXPECT_NE(result.find("most threads 4\n"), std::string::npos) << result;
    // Looked up, and nobody listens at 127.0.0.1:4001 in the test's own network.
    EXPECT_NE(result.find("after " + std::to_string(RK7153_SERIAL_CANNOT_OPEN) +
                          ": cannot connect to socket://calibrator.test:4001: Connection refused"),
              std::string::npos)
        << result;
}

// Connect (its lookup included), agreement and confirmations each have a
// time-out, and the whole open two.
TEST(SerialNetOpen, AnRfc2217OpenTakesAtMostTwoTimeOuts) {
    // The lookup takes 0.8 s and the agreement 0.9 s, each within its time-out of 1 s. That leaves
    // about 0.3 s of the two seconds for the confirmations, which never come.
    const std::string result = with_slow_names(800, [] {
        FakeServer server([](Peer &p) {
            p.read_until(IAC + "\xfb"s + COM_PORT);
            std::this_thread::sleep_for(std::chrono::milliseconds(900));
            p.send(IAC + "\xfd"s + COM_PORT);
            p.read_for(2500); // never confirms
        });
        std::string url = server.url("rfc2217");
        // Swaps the nine characters of the address for a name and keeps the port, so the
        // connection needs a lookup and still reaches the server in the same child.
        url.replace(url.find("127.0.0.1"), 9, "calibrator.test");
        setenv("RK7153_COM1", url.c_str(), 1);
        setenv("RK7153_SERIAL_TIMEOUT", "1", 1);
        const auto start = clock_type::now();
        const int code = plat_serial_open(1, 9600, 0, 8, 1);
        std::string text =
            std::to_string(code) + " " + std::to_string(seconds_since(start)) + " " + plat_detail();
        server.join();
        return text;
    });
    if (result.rfind("skip:", 0) == 0)
        GTEST_SKIP() << result;
    int code = 0;
    double seconds = 0;
    ASSERT_EQ(std::sscanf(result.c_str(), "%d %lf", &code, &seconds), 2) << result;
    EXPECT_EQ(code, RK7153_SERIAL_TIMEOUT) << result;
    EXPECT_GT(seconds, 1.5) << result; // the lookup and the agreement took their time
    // With a full time-out for the confirmations the open would last 0.8 + 0.9 + 1, about 2.7 s.
    // The limit of 2.4 s lies between that and the 2 s allowed.
    EXPECT_LT(seconds, 2.4) << result;
}

// The trace shows what a device server sent first and what its purges
// dropped, as it shows a device's stale bytes.
TEST(SerialNetTrace, BytesDroppedAtTheOpenAndByAPurgeAreTraced) {
    char dir[] = "/tmp/rk7153-net-trace-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/trace.log";
    FakeServer server([](Peer &peer) {
        // A banner before the negotiation, and one after it.
        peer.send("Welcome\r\n");
        agree(peer);
        peer.send("Hello\r\n");
        peer.read_until(sub("\x0c\x01"s));
        // Three bytes ahead of the confirmation, to be dropped and traced as flushed.
        peer.send("old" + sub("\x70\x01"s));
        // The command's frame ends with this byte; the 06 sent next acknowledges it, without which
        // the send would not succeed.
        peer.read_until("\x03"s);
        peer.send("\x06"s);
    });
    // This test has no fixture: it sets both variables itself and removes them before its last
    // expectations.
    setenv("RK7153_COM1", server.url("rfc2217").c_str(), 1);
    setenv("RK7153_SERIAL_TIMEOUT", "2", 1);
    rk7153_reset_state_for_tests();
    // The trace is switched on before the open, or the bytes dropped during the open would not be
    // in it.
    ASSERT_EQ(rk7153_trace(path.c_str()), 0);
    int handle = 0;
    ASSERT_EQ(rk7153_InitSerial(1, 9600, RK7153_FORMAT_8N1, 0, &handle), 0);
    EXPECT_EQ(rk7153_send_scpi(handle, "*CLS"), 0);
    // Tracing stops before the file is read and removed.
    rk7153_trace(nullptr);
    rk7153_close(handle);
    server.join();
    std::string trace;
    if (FILE *f = std::fopen(path.c_str(), "r")) {
        char chunk[512];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            trace.append(chunk, n);
        std::fclose(f);
    }
    unlink(path.c_str());
    rmdir(dir);
    unsetenv("RK7153_COM1");
    unsetenv("RK7153_SERIAL_TIMEOUT");
    // 16 is both banners together: "Welcome" with its line end is 9 bytes and "Hello" with its own
    // is 7.
    EXPECT_NE(trace.find("dropped at the open 16 stale bytes Welcome\\r\\nHello"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("flushed 3 stale bytes old"), std::string::npos) << trace;
    EXPECT_NE(trace.find("rfc2217 -> SET-CONTROL 1"), std::string::npos) << trace;
}

// rfc2217:// to a raw port: data with no telnet is a raw port's, and fails
// the open before its time-out; a banner before the negotiation is no such
// data. Silence is a raw port's or a busy server's (one that serves one
// client at a time takes the connection and says nothing while it serves
// another): the detail names both.
TEST_F(SerialNet, AnRfc2217OpenTellsARawPortFromATelnetServer) {
    setenv("RK7153_SERIAL_TIMEOUT", "2", 1);
    const struct {
        const char *name;
        std::function<void(Peer &)> script;
        int code;
        const char *detail;
    } cases[] = {
        {"the far device answers",
         [](Peer &p) {
             p.read_until(IAC + "\xfb"s + COM_PORT);
             // Four bytes without telnet, sent after the client's offer: a device that found the
             // offer unreadable and said so.
             p.send("\x15?\r\n");
             p.read_for(1000);
         },
         RK7153_SERIAL_NOT_TERMINAL,
         "no telnet answer, 4 bytes of data: a raw port? use socket://"},
        {"a banner, then telnet",
         [](Peer &p) {
             p.send("Welcome\r\n");
             // The pause lets the banner arrive alone, so for a moment the client has seen data
             // and no telnet, and must still wait for what follows.
             std::this_thread::sleep_for(std::chrono::milliseconds(100));
             agree(p);
         },
         0, ""},
        {"silence", [](Peer &p) { p.read_for(2500); }, RK7153_SERIAL_TIMEOUT,
         "no telnet answer within 2.000 s, nothing came at all: a raw port? use socket://; or a "
         "server that serves one client at a time may be busy with another"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server(c.script);
        const auto start = clock_type::now();
        EXPECT_EQ(open_at(server.url("rfc2217")), c.code) << plat_detail();
        // Data settles the question early, so this case has to end before the time-out; the silent
        // one has to wait for it.
        if (c.code == RK7153_SERIAL_NOT_TERMINAL) {
            EXPECT_LT(clock_type::now() - start, std::chrono::seconds(2)) << "waited the time-out";
        }
        // The empty text of the successful case is found in any message, so the check holds for it
        // as well.
        EXPECT_NE(std::string(plat_detail()).find(c.detail), std::string::npos) << plat_detail();
        // The successful case leaves the port open, and the next pass opens the same one.
        plat_serial_close(1);
    }
}

} // namespace
