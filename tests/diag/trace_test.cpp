// The trace of calls over each link against a fixture, the failure details
// of the common faults, and two threads tracing at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/diag_call.h"
#include "diag/call_frame.h"
#include "diag/status_text.h"
#include "core/state.h"
#include "gpibsim_ctl.h"
#include "rk7153.h"
#include "serial_peer.h"

namespace {

using Lines = std::vector<std::string>;

std::string last_error() {
    char text[512];
    EXPECT_EQ(rk7153_last_error(text, sizeof text), 0);
    return text;
}

Lines read_lines(const std::string &path) {
    std::ifstream in(path);
    Lines lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Time, thread and duration vary from run to run; the rest must not.
Lines masked(const Lines &lines) {
    // The stamp is matched only at the start of a line and the duration only at its end, so a
    // number inside the text is kept and compared. "12:00:00.000001 [42] rk7153_f(1) -> 0
    // (success) 0.125 ms" becomes "T [tid] rk7153_f(1) -> 0 (success) D ms".
    static const std::regex stamp(R"(^\d\d:\d\d:\d\d\.\d{6} \[\d+\] )");
    static const std::regex duration(R"( \d+\.\d{3} ms$)");
    Lines out;
    for (const std::string &line : lines) {
        // A line without a proper stamp would pass through unchanged, so it is reported here with
        // its text.
        EXPECT_TRUE(std::regex_search(line, stamp)) << line;
        out.push_back(
            std::regex_replace(std::regex_replace(line, stamp, "T [tid] "), duration, " D ms"));
    }
    return out;
}

class Trace : public ::testing::Test {
  protected:
    void SetUp() override {
        rk7153_reset_state_for_tests();
        rk7153_diag_reset_for_tests();
        // mkdtemp writes the chosen name into this array, which is why it is not a pointer to a
        // literal.
        char dir[] = "/tmp/rk7153-trace-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        path_ = dir_ + "/trace.log";
    }
    void TearDown() override {
        // The trace is switched off before its file is removed. rmdir takes only an empty
        // directory, so a test that makes other files in it has to remove them itself.
        rk7153_trace(nullptr);
        rk7153_diag_reset_for_tests();
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }
    void start() { ASSERT_EQ(rk7153_trace(path_.c_str()), 0); }
    // To be called after the trace has been switched off, as the tests do, so that the file is
    // complete when it is read.
    Lines trace() { return masked(read_lines(path_)); }
    static Lines fixture(const char *name) {
        return read_lines(std::string(RK7153_TEST_SOURCE_DIR) + "/tests/diag/data/" + name);
    }
    std::string dir_, path_;
};

TEST_F(Trace, SetterAndQueryOverTheSerialLink) {
    SerialPeer peer;
    peer.map_to(1);
    // The open comes before start(), so its lines are not in the fixture. No handle is asked for,
    // as the port number serves as the handle in the calls below.
    ASSERT_EQ(rk7153_InitSerial(1, 9600, 0, 0, nullptr), 0);
    peer.on_poll(SerialPeer::answer("5.000000V"));
    start();
    EXPECT_EQ(rk7153_SetConfigOutputStatus(1, RK7153_UNIT_V, 5.0, 1), 0);
    int unit = -1;
    double value = 0.0;
    EXPECT_EQ(rk7153_GetConfigOutputStatus(1, &unit, &value), 0);
    rk7153_trace(nullptr);
    EXPECT_EQ(trace(), fixture("serial.trace"));
    rk7153_close(1);
}

TEST_F(Trace, SetterAndQueryOverGpib) {
    ASSERT_TRUE(gpibsim::available());
    gpibsim::reset();
    gpibsim::set_scripted(true);
    int handle = 0;
    ASSERT_EQ(rk7153_InitGpib(5, 0, &handle), 0);
    // The answer has to wait in the simulator before the query is made, because nothing in this
    // test runs beside the call.
    gpibsim::queue_answer("5.000000V\r\n");
    start();
    EXPECT_EQ(rk7153_SetConfigOutputStatus(handle, RK7153_UNIT_V, 5.0, 1), 0);
    int unit = -1;
    double value = 0.0;
    EXPECT_EQ(rk7153_GetConfigOutputStatus(handle, &unit, &value), 0);
    rk7153_trace(nullptr);
    EXPECT_EQ(trace(), fixture("gpib.trace"));
    gpibsim::reset();
}

TEST_F(Trace, FailedCallShowsItsInputsAndNoOutputs) {
    start();
    char answer[RK7153_ANSWER_SIZE] = "untouched";
    // Handle 0 is refused before anything is sent, so the call line stands alone. It has no
    // bracketed outputs, since the array was not filled, and the tab in the input shows as \x09.
    EXPECT_EQ(rk7153_receive_scpi(0, "SYST:ERR?\t\"x\"", answer), -1);
    rk7153_trace(nullptr);
    EXPECT_EQ(
        trace(),
        (Lines{"T [tid] rk7153_receive_scpi(0, \"SYST:ERR?\\x09\\\"x\\\"\") -> -1 (argument 1 "
               "out of range: instrument handle, COM port or GPIB address) D ms"}));
}

// Each kind of status reads in the call line as its text: success, the
// handle's code, refused arguments of one and two digits, a named code, one
// without a text, and a number the instrument returned.
int returns(int status) {
    return status;
}

TEST_F(Trace, EachStatusReadsAsItsText) {
    // The list mixes codes with a text of their own, argument codes with one and two digits, and
    // numbers without a text, such as 4711 and -100.
    const int statuses[] = {0, -1, -2, -9, -10, -99, -100, RK7153_ERR_WRITE, 4711, -3, -42, 231, 1};
    start();
    for (int status : statuses)
        rk7153_diag_call<false>("rk7153_probe", returns, status);
    // With the template argument true, a negative result is a number the instrument gave. The same
    // -5 under false would read as a refused argument 5.
    rk7153_diag_call<true>("rk7153_number", returns, -5);
    rk7153_trace(nullptr);
    Lines expected;
    for (int status : statuses) {
        char text[256];
        // The text is taken from the library, so this test checks how the line is put together and
        // not the wording.
        rk7153_status_text(status, text, sizeof text);
        expected.push_back("T [tid] rk7153_probe(" + std::to_string(status) + ") -> " +
                           std::to_string(status) + " (" + text + ") D ms");
    }
    expected.push_back("T [tid] rk7153_number(-5) -> -5 (the instrument's oldest error) D ms");
    EXPECT_EQ(trace(), expected);
}

// Inputs and outputs on the call line: a text quoted and escaped, a null
// pointer as NULL, an answer array without its end never read past.
int fills(const char *, int *number, double *value, char *) {
    // Only the number and the value are written, and only if their pointers are given. The answer
    // array keeps what the caller put in it, so each row decides what the trace finds there.
    if (number != nullptr)
        *number = 7;
    if (value != nullptr)
        *value = -0.5;
    return 0;
}

TEST_F(Trace, ArgumentsShowAsTheirValuesNullOrUnterminated) {
    char escaped[RK7153_ANSWER_SIZE] = "a\"b\n";
    char unterminated[RK7153_ANSWER_SIZE];
    // All of the array is filled, leaving no terminator, so the trace has to stop at the array's
    // size and say so.
    std::memset(unterminated, 'x', sizeof unterminated);
    int number = 0;
    double value = 0;
    struct Row {
        const char *text;
        int *number;
        double *value;
        char *answer;
        const char *line;
    };
    // The text is an input and shows in the parentheses; the three pointers after it are outputs
    // and show in the brackets.
    const Row rows[] = {
        {"SOUR?", &number, &value, escaped,
         R"(rk7153_probe("SOUR?") -> 0 (success) [7, -0.500000, "a\"b\n"])"},
        {nullptr, nullptr, nullptr, nullptr,
         "rk7153_probe(NULL) -> 0 (success) [NULL, NULL, NULL]"},
        {"", &number, &value, unterminated,
         R"(rk7153_probe("") -> 0 (success) [7, -0.500000, <unterminated>])"},
    };
    start();
    Lines expected;
    for (const Row &r : rows) {
        rk7153_diag_call<false>("rk7153_probe", fills, r.text, r.number, r.value, r.answer);
        expected.push_back(std::string("T [tid] ") + r.line + " D ms");
    }
    rk7153_trace(nullptr);
    EXPECT_EQ(trace(), expected);
}

TEST_F(Trace, TimeOutIsAnEventAndTheDetailNamesIt) {
    SerialPeer peer;
    peer.map_to(1);
    ASSERT_EQ(rk7153_InitSerial(1, 9600, 0, 0, nullptr), 0);
    peer.on_frame(""); // silence
    start();
    char answer[RK7153_ANSWER_SIZE] = "";
    EXPECT_EQ(rk7153_receive_scpi(1, "*IDN?", answer), RK7153_ERR_READ);
    rk7153_trace(nullptr);
    // The call line comes before its events although it carries the status and the duration, which
    // are known only at the end. So the events are held back until the call returns. The 0.300 s
    // is the time-out the test programs run with.
    EXPECT_EQ(trace(), (Lines{"T [tid] rk7153_receive_scpi(1, \"*IDN?\") -> 231 (reading from the "
                              "link failed or timed out) D ms",
                              "T [tid]   COM1 -> <STX>*IDN?\\n<ETX>",
                              "T [tid]   COM1 !! time-out after 0.300 s"}));
    // The stored detail names the port and the time waited, which the general text for 231 does
    // not.
    EXPECT_EQ(last_error(), "rk7153_receive_scpi: no answer within 0.300 s on COM1 (231)");
    rk7153_close(1);
}

TEST_F(Trace, StaleBytesAreFlushedAsAnEvent) {
    SerialPeer peer;
    peer.map_to(1);
    ASSERT_EQ(rk7153_InitSerial(1, 9600, 0, 0, nullptr), 0);
    // These are seven bytes, the line end included, and the first is an ACK. If it were still
    // waiting when *CLS was sent, it could be taken for the reply to that command.
    peer.send_now("\x06late\r\n");
    usleep(50000); // until the bytes wait on the driver's side
    start();
    EXPECT_EQ(rk7153_send_scpi(1, "*CLS"), 0);
    rk7153_trace(nullptr);
    // The flush stands before the sent frame, so old bytes are gone before a new answer can
    // arrive.
    EXPECT_EQ(trace(), (Lines{"T [tid] rk7153_send_scpi(1, \"*CLS\") -> 0 (success) D ms",
                              "T [tid]   COM1 !! flushed 7 stale bytes <ACK>late\\r\\n",
                              "T [tid]   COM1 -> <STX>*CLS\\n<ETX>", "T [tid]   COM1 <- <ACK>"}));
    rk7153_close(1);
}

// Many stale bytes: the event keeps its count and the start of the bytes.
TEST_F(Trace, ManyStaleBytesAreCutInTheirEvent) {
    SerialPeer peer;
    peer.map_to(1);
    ASSERT_EQ(rk7153_InitSerial(1, 9600, 0, 0, nullptr), 0);
    peer.send_now(std::string(1500, 'x'));
    usleep(100000); // until the bytes wait on the driver's side
    start();
    EXPECT_EQ(rk7153_send_scpi(1, "*CLS"), 0);
    rk7153_trace(nullptr);
    Lines lines = trace();
    // The lines below are read by index, so the test has to stop if the event is not there.
    ASSERT_GE(lines.size(), 2u);
    // The count is the full 1500 although the line shows fewer bytes. The dots at the end mark the
    // cut.
    const std::string head = "T [tid]   COM1 !! flushed 1500 stale bytes xxxxxxxxxx";
    EXPECT_EQ(lines[1].rfind(head, 0), 0u) << lines[1];
    EXPECT_EQ(lines[1].substr(lines[1].size() - 4), "x...") << lines[1];
    rk7153_close(1);
}

TEST_F(Trace, OverLongAnswerShowsWhatFittedAndWhatWasDropped) {
    SerialPeer peer;
    peer.map_to(1);
    ASSERT_EQ(rk7153_InitSerial(1, 9600, 0, 0, nullptr), 0);
    // 120 characters, followed by a line end and ETX, are 123 bytes. 99 are kept, and the other 24
    // are 21 characters, CR, LF and the ETX.
    peer.on_poll(SerialPeer::answer(std::string(120, 'A')));
    start();
    char answer[RK7153_ANSWER_SIZE] = "";
    // An answer too long for the array is still a success: the rest is read up to its end and
    // acknowledged, so the link is ready for the next command.
    EXPECT_EQ(rk7153_receive_scpi(1, "*IDN?", answer), 0);
    rk7153_trace(nullptr);
    Lines lines = trace();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[4], "T [tid]   COM1 <- <STX>");
    EXPECT_EQ(lines[5], "T [tid]   COM1 <- " + std::string(99, 'A'));
    EXPECT_EQ(lines[6], "T [tid]   COM1 !! dropped 24 bytes of an over-long answer up to <ETX>");
    EXPECT_EQ(lines[7], "T [tid]   COM1 -> <ACK>");
    rk7153_close(1);
}

// The trace shows the bytes received, not where a C string of them would end.
TEST_F(Trace, AnswerWithANulByteIsTracedWhole) {
    SerialPeer peer;
    peer.map_to(1);
    ASSERT_EQ(rk7153_InitSerial(1, 9600, 0, 0, nullptr), 0);
    // The length is given because the literal alone would end at the zero byte.
    peer.on_poll(SerialPeer::answer(std::string("ab\0cd", 5)));
    start();
    char answer[RK7153_ANSWER_SIZE] = "";
    EXPECT_EQ(rk7153_receive_scpi(1, "*IDN?", answer), 0);
    rk7153_trace(nullptr);
    Lines lines = trace();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[5], "T [tid]   COM1 <- ab\\x00cd\\r\\n<ETX>");
    rk7153_close(1);
}

// A hundred exchanges do not fit under one call line: a provisional call line
// goes out first, nothing is lost, and the instrument's number is no failure.
TEST_F(Trace, LongCallWritesAProvisionalLine) {
    ASSERT_TRUE(gpibsim::available());
    gpibsim::reset();
    gpibsim::set_scripted(true);
    int handle = 0;
    ASSERT_EQ(rk7153_InitGpib(5, 0, &handle), 0);
    // There is an error in each answer, so the function does not meet an empty queue and goes on
    // to its limit of queries.
    for (int i = 0; i < RK7153_SYSTEM_ERROR_MAX_QUERIES; ++i)
        gpibsim::queue_answer("-113,\"Undefined header\"\r\n");
    start();
    // The result is the first number read, and it is negative without being a failure of the call.
    EXPECT_EQ(rk7153_GetSystemError(handle), -113);
    rk7153_trace(nullptr);
    Lines lines = trace();
    int calls = 0, provisional = 0, sent = 0, received = 0;
    for (const std::string &line : lines) {
        // The comparison gives 0 or 1, which makes each of these lines a counter.
        calls += line == "T [tid] rk7153_GetSystemError(1) -> -113 (the instrument's oldest error) "
                         "D ms";
        provisional += line == "T [tid] rk7153_GetSystemError(1) ... continuing";
        sent += line == "T [tid]   GPIB 5 -> SYSTEM:ERROR?\\n";
        received += line == "T [tid]   GPIB 5 <- -113,\"Undefined header\"\\r\\n";
    }
    EXPECT_EQ(calls, 1);
    EXPECT_GE(provisional, 1);
    EXPECT_EQ(sent, RK7153_SYSTEM_ERROR_MAX_QUERIES);
    EXPECT_EQ(received, RK7153_SYSTEM_ERROR_MAX_QUERIES);
    // If the four kinds add up to the number of lines, the trace holds no other line and none was
    // counted twice.
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(calls + provisional + sent + received));
    EXPECT_EQ(lines.front(), "T [tid] rk7153_GetSystemError(1) ... continuing");
    EXPECT_EQ(last_error(), ""); // an instrument error number is a result
    gpibsim::reset();
}

// A named pipe nobody reads yet is refused at once, not waited on for ever
// under the lock; one with a reader takes the trace, and a reader that goes
// away costs the trace, not the process (no SIGPIPE).
TEST_F(Trace, PipeWithoutAReaderIsRefusedAndALeavingReaderKillsNothing) {
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The detail is the calling thread's: it is read there.
    auto opened = std::async(std::launch::async, [&] {
        const int status = rk7153_trace(fifo.c_str());
        return std::make_pair(status, last_error());
    });
    // The open runs in a thread of its own, so a call that hangs is reported after three seconds
    // instead of hanging the test program.
    if (opened.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
        ADD_FAILURE() << "rk7153_trace waits for a reader";
        // Opening the read end ends a blocked open for writing; without this, get() below would
        // wait for ever.
        close(open(fifo.c_str(), O_RDONLY | O_NONBLOCK)); // lets it go
    }
    const auto [status, detail] = opened.get();
    EXPECT_EQ(status, -1);
    EXPECT_NE(detail.find("cannot open " + fifo), std::string::npos) << detail;

    // Opened without blocking, the read end does not wait for a writer, and from here on the pipe
    // has a reader.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(rk7153_trace(fifo.c_str()), 0);
    char answer[RK7153_ANSWER_SIZE];
    EXPECT_EQ(rk7153_receive_scpi(0, "*IDN?", answer), -1);
    // The trace is closed before the pipe is read, so the line must already be in it.
    rk7153_trace(nullptr);
    char got[512] = "";
    EXPECT_GT(read(reader, got, sizeof got - 1), 0);
    EXPECT_NE(std::string(got).find("rk7153_receive_scpi(0, \"*IDN?\") -> -1"), std::string::npos)
        << got;

    EXPECT_EQ(rk7153_trace(fifo.c_str()), 0);
    // With its last reader gone, a write to the pipe raises SIGPIPE, which by default ends the
    // process. The next call is still expected to return its ordinary status.
    close(reader);
    EXPECT_EQ(rk7153_receive_scpi(0, "*IDN?", answer), -1);
    // A signal held back during the write could still be pending afterwards, or be left blocked in
    // the caller's thread. Neither may be seen here.
    sigset_t pending, mask;
    sigpending(&pending);
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    EXPECT_FALSE(sigismember(&mask, SIGPIPE));
    rk7153_trace(nullptr);
    unlink(fifo.c_str());
}

TEST(LastErrorDetail, MissingDeviceRefusedValueAndMissingLibrary) {
    rk7153_reset_state_for_tests();
    rk7153_diag_reset_for_tests();
    setenv("RK7153_COM2", "/nonexistent/ttyQ", 1);
    EXPECT_EQ(rk7153_InitSerial(2, 9600, 0, 0, nullptr), RK7153_SERIAL_CANNOT_OPEN);
    EXPECT_EQ(last_error(), "rk7153_InitSerial: cannot open /nonexistent/ttyQ (RK7153_COM2): No "
                            "such file or directory (-102)");
    unsetenv("RK7153_COM2");

    // Nothing is open on handle 1, yet the status is the one for the value, so the arguments are
    // checked before the link is looked up.
    EXPECT_EQ(rk7153_SetConfigOutputStatus(1, RK7153_UNIT_V, 99.0, 1), -3);
    EXPECT_EQ(last_error(), "rk7153_SetConfigOutputStatus: value 99 outside -60 to 60 (-3)");
    EXPECT_EQ(rk7153_SetConfigOutputStatus(1, 9, 1.0, 1), -2);
    EXPECT_EQ(last_error(), "rk7153_SetConfigOutputStatus: value 9 outside 0 to 7 (-2)");

    const char *library = std::getenv("RK7153_GPIB_LIBRARY");
    // The value is copied because the setenv below may make the pointer from getenv invalid.
    std::string saved = library != nullptr ? library : "";
    setenv("RK7153_GPIB_LIBRARY", "/nonexistent/libgpib.so", 1);
    EXPECT_EQ(rk7153_InitGpib(5, 0, nullptr), RK7153_ERR_GPIB_NO_SLOT);
    // Only the start and the end are compared; the part between is the dynamic loader's own
    // wording.
    EXPECT_EQ(last_error().rfind("rk7153_InitGpib: cannot load /nonexistent/libgpib.so: ", 0), 0u)
        << last_error();
    EXPECT_NE(last_error().find("No such file or directory"), std::string::npos);
    EXPECT_EQ(last_error().substr(last_error().size() - 6), " (220)");
    setenv("RK7153_GPIB_LIBRARY", saved.c_str(), 1);
    rk7153_reset_state_for_tests();
}

TEST_F(Trace, TwoThreadsWriteWholeLines) {
    ASSERT_TRUE(gpibsim::available());
    gpibsim::reset();
    int a = 0, b = 0;
    ASSERT_EQ(rk7153_InitGpib(5, 0, &a), 0);
    ASSERT_EQ(rk7153_InitGpib(6, 0, &b), 0);
    start();
    constexpr int CALLS = 50;
    // Each thread has its own device, so the two threads share the trace but not a handle.
    auto work = [](int handle) {
        for (int i = 0; i < CALLS; ++i) {
            char answer[RK7153_ANSWER_SIZE];
            EXPECT_EQ(rk7153_receive_scpi(handle, "*IDN?", answer), 0);
        }
    };
    std::thread one(work, a), two(work, b);
    one.join();
    two.join();
    rk7153_trace(nullptr);
    // Each call line is followed by its own two wire lines, from its own thread.
    static const std::regex call(
        R"(^(\S+ \[\d+\]) rk7153_receive_scpi\(\d, "\*IDN\?"\) -> 0 .*ms$)");
    static const std::regex wire(R"(^(\S+ \[\d+\])   GPIB [56] (->|<-) \S.*$)");
    Lines lines = read_lines(path_);
    // Two threads with 50 calls of three lines each make 300 lines.
    ASSERT_EQ(lines.size(), 2u * CALLS * 3);
    // The lines are taken in threes. This works only if a call and its two wire lines go out
    // together, without a line of the other thread between them.
    for (std::size_t i = 0; i < lines.size(); i += 3) {
        std::smatch head, sent, received;
        ASSERT_TRUE(std::regex_match(lines[i], head, call)) << lines[i];
        ASSERT_TRUE(std::regex_match(lines[i + 1], sent, wire)) << lines[i + 1];
        ASSERT_TRUE(std::regex_match(lines[i + 2], received, wire)) << lines[i + 2];
        // The group holds the time and the thread number. The times may differ within a call, so
        // the part from the bracket on is compared.
        const std::string tid = head[1].str().substr(head[1].str().find('['));
        EXPECT_EQ(sent[1].str().substr(sent[1].str().find('[')), tid);
        EXPECT_EQ(received[1].str().substr(received[1].str().find('[')), tid);
    }
    rk7153_close(a);
    rk7153_close(b);
    gpibsim::reset();
}

// Standard error of the process, caught in a file while the object lives.
class StderrCapture {
  public:
    explicit StderrCapture(const std::string &path) : path_(path) {
        // Text still buffered belongs to the real standard error and must leave before the
        // descriptor is replaced.
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Replacing the descriptor itself also catches output that does not go through the stderr
        // stream. The copy in saved_ is what brings the old target back.
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~StderrCapture() { restore(); }
    Lines lines() {
        // The capture ends here, so that failure messages printed after this call are seen and not
        // written to the file.
        restore();
        return read_lines(path_);
    }

  private:
    void restore() {
        // A negative number means already restored, so the destructor can follow lines() without
        // closing a descriptor twice.
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

// A reader that stopped reading costs lines, never a call: what the pipe
// cannot take at once is dropped, and the next line that goes out says how
// many were lost.
TEST_F(Trace, StalledPipeDropsLinesAndCountsThem) {
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader has to be there first, as a pipe without one is refused. It does not read until
    // the calls are done.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(rk7153_trace(fifo.c_str()), 0);
    constexpr int CALLS = 3000; // far more than a pipe holds
    auto calls = std::async(std::launch::async, [] {
        char answer[RK7153_ANSWER_SIZE];
        for (int i = 0; i < CALLS; ++i)
            EXPECT_EQ(rk7153_receive_scpi(0, "*IDN?", answer), -1);
    });
    std::string got;
    auto drain = [&] {
        char buffer[65536];
        // The descriptor does not block, so an empty pipe ends the loop with an error result
        // instead of waiting for more.
        for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;)
            got.append(buffer, static_cast<std::size_t>(n));
    };
    // The calls should finish with the pipe full. If they wait instead, the failure is noted and
    // the pipe is emptied until they end, so that get() can return.
    if (calls.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the calls wait for the trace's reader";
        while (calls.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            drain();
    }
    calls.get();
    drain();
    char answer[RK7153_ANSWER_SIZE];
    // The pipe is empty again, so this line can go out, and the count of the lost lines goes out
    // before it.
    EXPECT_EQ(rk7153_receive_scpi(0, "*IDN?", answer), -1);
    rk7153_trace(nullptr);
    drain();
    close(reader);

    std::istringstream in(got);
    static const std::regex lost(
        R"(^\S+ \[\d+\] !! (\d+) trace lines lost: the sink was not taking them$)");
    int call_lines = 0, lost_lines = 0, notes = 0;
    std::string last;
    // last is updated after each line and ends as the final one, which must be the call above and
    // not the note.
    for (std::string line; std::getline(in, line); last = line) {
        std::smatch m;
        if (std::regex_match(line, m, lost)) {
            ++notes;
            lost_lines += std::stoi(m[1]);
        } else {
            EXPECT_NE(line.find("rk7153_receive_scpi(0, \"*IDN?\") -> -1"), std::string::npos)
                << line;
            ++call_lines;
        }
    }
    EXPECT_EQ(notes, 1);
    EXPECT_GT(lost_lines, 0);
    // Each of the 3000 calls and the one after them is either in the pipe or in the count, so no
    // line is lost without being counted. Lines cut in the middle would already have failed the
    // check in the loop.
    EXPECT_EQ(call_lines + lost_lines, CALLS + 1);
    EXPECT_NE(last.find("rk7153_receive_scpi"), std::string::npos) << "the note goes first";
}

// A sink that reports an error is closed, with one line on standard error.
TEST_F(Trace, FailingSinkIsClosedWithOneLineOnStderr) {
    // /dev/full can be opened, but writing to it fails with "No space left on device".
    ASSERT_EQ(access("/dev/full", W_OK), 0);
    StderrCapture err(dir_ + "/err.log");
    ASSERT_EQ(rk7153_trace("/dev/full"), 0);
    char answer[RK7153_ANSWER_SIZE];
    EXPECT_EQ(rk7153_receive_scpi(0, "*IDN?", answer), -1);
    // The second call comes after the sink was closed and must not add another message.
    EXPECT_EQ(rk7153_receive_scpi(0, "*IDN?", answer), -1);
    EXPECT_EQ(err.lines(), Lines{"rk7153: trace to /dev/full closed: No space left on device"});
    // The trouble with the trace does not replace the error of the call itself.
    EXPECT_EQ(last_error(), "rk7153_receive_scpi: value 0 outside 1 to 30 (-1)");
    // Removed here because TearDown can delete the directory only when it is empty.
    unlink((dir_ + "/err.log").c_str());
}

// RK7153_TRACE names standard error in any case and with blanks around it;
// no file of that name is made.
TEST_F(Trace, StderrSettingIgnoresCaseAndBlanks) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // If a setting were taken for a relative file name, the file would be made in the test's own
    // directory, where the check below looks for it.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    for (const char *setting : {"STDERR", " stderr", "StdErr \t", "stderr"}) {
        // The reset makes the library read the variable anew. Without it, the choice made in the
        // first round would hold for the others.
        rk7153_diag_reset_for_tests();
        setenv("RK7153_TRACE", setting, 1);
        Lines lines;
        {
            StderrCapture err(dir_ + "/err.log");
            char answer[RK7153_ANSWER_SIZE];
            // rk7153_trace is not called here, so this first call has to start the trace from the
            // environment.
            EXPECT_EQ(rk7153_receive_scpi(0, "*IDN?", answer), -1);
            lines = err.lines();
        }
        ASSERT_EQ(lines.size(), 1u) << "[" << setting << "]";
        EXPECT_NE(lines[0].find("rk7153_receive_scpi(0, \"*IDN?\") -> -1"), std::string::npos);
        EXPECT_NE(access(setting, F_OK), 0) << "[" << setting << "] made a file";
        // Takes away a file made by mistake, so that one failed round does not also keep the
        // directory from being removed.
        unlink(setting);
    }
    unsetenv("RK7153_TRACE");
    rk7153_diag_reset_for_tests();
    unlink((dir_ + "/err.log").c_str());
    // The process returns to its old directory before TearDown removes this one, and later tests
    // find their relative paths again.
    ASSERT_EQ(chdir(cwd), 0);
}

} // namespace
