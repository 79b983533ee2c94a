// The serial service over a real pseudo-terminal; the test holds the master.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/serial.h"
#include "rk7153.h"

namespace {

using clock_type = std::chrono::steady_clock;

// The test plays the instrument on the master side, and the code under test opens the slave
// through RK7153_COM1. The time-out is short because several tests wait for it to pass.
class SerialPty : public ::testing::Test {
  protected:
    void SetUp() override {
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test program.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        // The slave can be opened only after grantpt() and unlockpt(), so both come before its
        // path is handed out.
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        // ptsname() returns a static buffer; the string keeps a copy.
        path = ptsname(master);
        setenv("RK7153_COM1", path.c_str(), 1);
        setenv("RK7153_SERIAL_TIMEOUT", "0.3", 1);
    }
    void TearDown() override {
        // Closes all four ports whether or not the test opened them, so the results are ignored.
        for (int port = 1; port <= 4; ++port)
            plat_serial_close(port);
        // The hang-up test closes the master itself and sets it to -1, which prevents a second
        // close here.
        if (master >= 0)
            close(master);
        for (const char *name : {"RK7153_COM1", "RK7153_COM2", "RK7153_SERIAL_TIMEOUT"})
            unsetenv(name);
    }

    void open_port1() { ASSERT_EQ(plat_serial_open(1, 9600, 0, 8, 1), 0); }

    // Sends from the instrument side and waits (bounded) until the slave can read it.
    void send(const std::string &bytes) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // A second descriptor on the slave sees the same input queue, and FIONREAD counts its
        // bytes without taking them. The wait matters because a flush or read issued too early
        // could miss bytes still on their way.
        int probe = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (probe < 0) { // refused by TIOCEXCL when not root
            usleep(100000);
            return;
        }
        int pending = 0;
        for (auto end = clock_type::now() + std::chrono::seconds(2);
             clock_type::now() < end && pending < static_cast<int>(bytes.size());)
            if (ioctl(probe, FIONREAD, &pending) != 0)
                break;
        close(probe);
    }

    // What the instrument side receives within a bounded wait.
    std::string received(std::size_t n) {
        std::string bytes;
        auto end = clock_type::now() + std::chrono::seconds(2);
        // Returns fewer than n bytes if 2 s pass, so a caller's comparison shows what is lacking
        // instead of hanging.
        while (bytes.size() < n && clock_type::now() < end) {
            pollfd pfd{master, POLLIN, 0};
            if (poll(&pfd, 1, 100) <= 0)
                continue;
            char chunk[256];
            ssize_t got = read(master, chunk, sizeof chunk);
            if (got <= 0)
                break;
            bytes.append(chunk, static_cast<std::size_t>(got));
        }
        return bytes;
    }

    // Read through the master (termios requests on it act on the slave):
    // only root may open a terminal held exclusively.
    termios slave_settings() {
        termios tio{};
        EXPECT_EQ(tcgetattr(master, &tio), 0);
        // This open tests the exclusive lock. For an ordinary user it must fail with EBUSY; root
        // gets past the lock, so there TIOCGEXCL asks for the flag directly.
        int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            EXPECT_EQ(errno, EBUSY) << "TIOCEXCL not set";
            return tio;
        }
        int exclusive = 0;
        EXPECT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
        EXPECT_TRUE(exclusive) << "TIOCEXCL not set";
        close(fd);
        return tio;
    }

    int master = -1;
    std::string path;
};

// Pairs the baud rate given to the service with the termios constant it must lead to.
struct Setting {
    int baud;
    speed_t speed;
    int parity, data_bits, stop_bits;
};

TEST_F(SerialPty, OpensRawWithoutFlowControlAtTheGivenSettings) {
    // A pty keeps speed, CSTOPB and PARODD; it forces CS8 and clears PARENB.
    const Setting settings[] = {
        {9600, B9600, 0, 8, 1},
        {300, B300, 1, 7, 2},
        {38400, B38400, 2, 8, 2},
        {1800, B1800, 1, 8, 1},
    };
    // Port 1 is not closed between the rounds, so each open after the first must also replace the
    // settings of the one before.
    for (const Setting &s : settings) {
        SCOPED_TRACE(s.baud);
        ASSERT_EQ(plat_serial_open(1, s.baud, s.parity, s.data_bits, s.stop_bits), 0);
        EXPECT_EQ(plat_serial_last_error(), 0);
        termios tio = slave_settings();
        EXPECT_EQ(cfgetospeed(&tio), s.speed);
        EXPECT_EQ(cfgetispeed(&tio), s.speed);
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, s.stop_bits == 2);
        // Odd parity is 1 in the service's numbering. The row with 300 baud, parity 1 and 2 stop
        // bits therefore has both PARODD and CSTOPB set.
        EXPECT_EQ((tio.c_cflag & PARODD) != 0, s.parity == 1);
        // Without HUPCL a close does not drop the modem lines, and without CRTSCTS output does not
        // wait for CTS.
        EXPECT_EQ(tio.c_cflag & (HUPCL | CRTSCTS), 0u);
        EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
        // Each of these flags would change or swallow input: ICRNL turns 0d into 0a, ISTRIP makes
        // 7f of ff, and IXON takes 11 and 13 hex as flow control.
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP), 0u);
        // ICANON would hold input back until a line ends, and ISIG would take 03, the terminator
        // these tests use, as the interrupt character.
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        // Output processing could send a newline as CR and LF.
        EXPECT_EQ(tio.c_oflag & OPOST, 0u);
        // With both at 0, read() returns at once with whatever is there, so the time-out has to be
        // kept by the service and not by the terminal driver.
        EXPECT_EQ(tio.c_cc[VMIN], 0);
        EXPECT_EQ(tio.c_cc[VTIME], 0);
    }
}

TEST_F(SerialPty, SecondOpenOfTheSameDeviceIsBusy) {
    open_port1();
    setenv("RK7153_COM2", path.c_str(), 1);
    EXPECT_EQ(plat_serial_open(2, 9600, 0, 8, 1), RK7153_SERIAL_BUSY);
    EXPECT_EQ(plat_serial_last_error(), RK7153_SERIAL_BUSY);
    // The refused open left nothing behind on port 2, so there is nothing to close.
    EXPECT_EQ(plat_serial_close(2), RK7153_SERIAL_NOT_OPEN);
    // Reopening the same port number replaces its descriptor, so no conflict with itself.
    ASSERT_EQ(plat_serial_open(1, 19200, 0, 8, 1), 0);
    // Shows that the port works after being reopened, and not just that the open returned 0.
    send("A");
    EXPECT_EQ(plat_serial_read_byte(1), 'A');
}

TEST_F(SerialPty, OpenFailures) {
    // Each row has one thing wrong: a missing device, a device that is no terminal, a port outside
    // 1 to 4, a baud rate that is not supported, or a bad parity, data size or stop size.
    const struct {
        const char *device; // nullptr: the pty
        int port, baud, parity, data_bits, stop_bits;
        int code;
    } cases[] = {
        {"/nonexistent/ttyX", 1, 9600, 0, 8, 1, RK7153_SERIAL_CANNOT_OPEN},
        {"/dev/null", 1, 9600, 0, 8, 1, RK7153_SERIAL_NOT_TERMINAL},
        {nullptr, 0, 9600, 0, 8, 1, RK7153_SERIAL_CANNOT_OPEN},
        {nullptr, 5, 9600, 0, 8, 1, RK7153_SERIAL_CANNOT_OPEN},
        {nullptr, 1, 9601, 0, 8, 1, RK7153_SERIAL_BAD_BAUD},
        {nullptr, 1, 0, 0, 8, 1, RK7153_SERIAL_BAD_BAUD},
        {nullptr, 1, 9600, 3, 8, 1, RK7153_SERIAL_BAD_FORMAT},
        {nullptr, 1, 9600, -1, 8, 1, RK7153_SERIAL_BAD_FORMAT},
        {nullptr, 1, 9600, 0, 6, 1, RK7153_SERIAL_BAD_FORMAT},
        {nullptr, 1, 9600, 0, 8, 3, RK7153_SERIAL_BAD_FORMAT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.device ? c.device : "pty") << " port " << c.port << " " << c.baud << " "
                     << c.parity << c.data_bits << c.stop_bits);
        setenv("RK7153_COM1", c.device ? c.device : path.c_str(), 1);
        EXPECT_EQ(plat_serial_open(c.port, c.baud, c.parity, c.data_bits, c.stop_bits), c.code);
        EXPECT_EQ(plat_serial_last_error(), c.code);
        // Asks port 1 even in the rows for ports 0 and 5: a bad port number must not open another
        // port.
        EXPECT_EQ(plat_serial_read_byte(1), RK7153_SERIAL_NOT_OPEN) << "left open";
    }
}

TEST_F(SerialPty, CallsOnAClosedPortReportNotOpen) {
    open_port1();
    EXPECT_EQ(plat_serial_close(1), 0);
    // A close that succeeds also resets the last error; the second close below sets it again.
    EXPECT_EQ(plat_serial_last_error(), 0);
    char buffer[4];
    EXPECT_EQ(plat_serial_close(1), RK7153_SERIAL_NOT_OPEN);
    EXPECT_EQ(plat_serial_last_error(), RK7153_SERIAL_NOT_OPEN);
    EXPECT_EQ(plat_serial_flush_input(1), RK7153_SERIAL_NOT_OPEN);
    EXPECT_EQ(plat_serial_write(1, "x", 1), RK7153_SERIAL_NOT_OPEN);
    EXPECT_EQ(plat_serial_write_byte(1, 4), RK7153_SERIAL_NOT_OPEN);
    EXPECT_EQ(plat_serial_read_byte(1), RK7153_SERIAL_NOT_OPEN);
    EXPECT_EQ(plat_serial_read_until(1, buffer, 4, 3), RK7153_SERIAL_NOT_OPEN);
    // Numbers outside 1 to 4 are answered like a closed port.
    EXPECT_EQ(plat_serial_close(0), RK7153_SERIAL_NOT_OPEN);
    EXPECT_EQ(plat_serial_close(5), RK7153_SERIAL_NOT_OPEN);
}

TEST_F(SerialPty, WritesEveryByteUnchanged) {
    open_port1();
    // Nine bytes with a newline, 03, CR and ff among them, which a terminal in its usual mode
    // might alter.
    const std::string frame("\x02*RST\n\x03\r\xff\0", 9);
    EXPECT_EQ(plat_serial_write(1, frame.data(), static_cast<int>(frame.size())), 9);
    EXPECT_EQ(plat_serial_write_byte(1, 0x04), 1);
    EXPECT_EQ(plat_serial_last_error(), 0);
    // The nine bytes of the frame and the single 04 arrive in the order of the two writes.
    EXPECT_EQ(received(10), frame + "\x04");
}

TEST_F(SerialPty, ReadsBytesUnchanged) {
    open_port1();
    // The length is given because the data contains a zero byte, at which a plain literal would
    // end.
    send(std::string("\x06\xff\0\r\n", 5));
    // ff must come back as 255, which keeps it apart from a negative failure code.
    for (int expected : {0x06, 0xff, 0x00, 0x0d, 0x0a})
        EXPECT_EQ(plat_serial_read_byte(1), expected);
    EXPECT_EQ(plat_serial_last_error(), 0);
}

TEST_F(SerialPty, ReadUntilStopsAtTerminatorOrMaxAndKeepsTheRest) {
    open_port1();
    // The literal is split after \x03 because A would be read as another digit of the escape.
    send("HELLO WORLD\x03"
         "ABC\x03"
         "X\x03Y");
    char buffer[32];
    EXPECT_EQ(plat_serial_read_until(1, buffer, 5, 0x03), 5);
    EXPECT_EQ(std::string(buffer, 5), "HELLO");
    // The 03 ends the read and is consumed, but it is not part of the count of 6. The next read
    // therefore starts at ABC.
    EXPECT_EQ(plat_serial_read_until(1, buffer, 31, 0x03), 6);
    EXPECT_EQ(std::string(buffer, 6), " WORLD");
    // max reached just before the terminator: the terminator stays queued
    EXPECT_EQ(plat_serial_read_until(1, buffer, 3, 0x03), 3);
    EXPECT_EQ(plat_serial_read_byte(1), 0x03);
    EXPECT_EQ(plat_serial_read_until(1, buffer, 31, 0x03), 1);
    EXPECT_EQ(buffer[0], 'X');
    EXPECT_EQ(plat_serial_read_byte(1), 'Y');
    // With no room in the buffer the call returns 0 at once; it neither waits for input nor
    // reports an error.
    EXPECT_EQ(plat_serial_read_until(1, buffer, 0, 0x03), 0);
    EXPECT_EQ(plat_serial_last_error(), 0);
}

TEST_F(SerialPty, ReadUntilAcrossSeveralArrivals) {
    open_port1();
    send("12");
    // May take both bytes from the terminal but hands out one, so the 2 has to be kept for the
    // next read.
    EXPECT_EQ(plat_serial_read_byte(1), '1');
    send("34\x03");
    char buffer[8];
    // Joins the 2 left over with the 34 that arrived later; the 03 is not counted.
    EXPECT_EQ(plat_serial_read_until(1, buffer, 8, 0x03), 3);
    EXPECT_EQ(std::string(buffer, 3), "234");
}

TEST_F(SerialPty, TimeOutEndsTheReadAndKeepsWhatArrived) {
    setenv("RK7153_SERIAL_TIMEOUT", "0.2", 1);
    open_port1();
    auto start = clock_type::now();
    EXPECT_EQ(plat_serial_read_byte(1), RK7153_SERIAL_TIMEOUT);
    EXPECT_EQ(plat_serial_last_error(), RK7153_SERIAL_TIMEOUT);
    send("AB");
    char buffer[8] = {};
    // No 03 comes, so the call reports a time-out, yet the bytes received are in the buffer. That
    // was zeroed beforehand, which lets it be compared as a string.
    EXPECT_EQ(plat_serial_read_until(1, buffer, 8, 0x03), RK7153_SERIAL_TIMEOUT);
    EXPECT_STREQ(buffer, "AB");
    EXPECT_LT(clock_type::now() - start, std::chrono::seconds(5));
    // A failure does not stick: the next good call clears the last error.
    send("C");
    EXPECT_EQ(plat_serial_read_byte(1), 'C');
    EXPECT_EQ(plat_serial_last_error(), 0);
}

TEST_F(SerialPty, HangUpIsReportedAtOnce) {
    setenv("RK7153_SERIAL_TIMEOUT", "30", 1);
    open_port1();
    close(master);
    // Tells TearDown() that the descriptor is already closed.
    master = -1;
    auto start = clock_type::now();
    char buffer[8];
    EXPECT_EQ(plat_serial_read_byte(1), RK7153_SERIAL_HANGUP);
    EXPECT_EQ(plat_serial_read_until(1, buffer, 8, 0x03), RK7153_SERIAL_HANGUP);
    EXPECT_EQ(plat_serial_last_error(), RK7153_SERIAL_HANGUP);
    // Far less than the time-out of 30 s, so neither of the two reads can have waited for it.
    EXPECT_LT(clock_type::now() - start, std::chrono::seconds(10));
    // Any failure code will do for the write; the test fixes just that it is negative.
    EXPECT_LT(plat_serial_write(1, "x", 1), 0);
    EXPECT_EQ(plat_serial_close(1), 0);
}

TEST_F(SerialPty, FlushDiscardsQueuedAndPendingInput) {
    open_port1();
    send("stale");
    EXPECT_EQ(plat_serial_read_byte(1), 's'); // the rest now sits in the service's queue
    send("more");                             // and this in the kernel's
    // Has to empty both places: "tale" in the service and "more" in the kernel. Had either been
    // left, the read below would return t or m instead of N.
    EXPECT_EQ(plat_serial_flush_input(1), 0);
    EXPECT_EQ(plat_serial_last_error(), 0);
    send("N");
    EXPECT_EQ(plat_serial_read_byte(1), 'N');
}

} // namespace
