// The simulated GPIB library through its exported calls, loaded the way the
// driver loads it (the path in RK7153_GPIB_LIBRARY).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "gpibsim_control.h"
#include "gpibsim_ctl.h"

namespace {

// Bits of the status word the calls return. A read that reached the end of a message gives CMPL |
// END, 0x2100; a time-out gives ERR | TIMO, 0xC000.
constexpr int ERR = 0x8000;
constexpr int TIMO = 0x4000;
constexpr int END = 0x2000;
constexpr int CMPL = 0x100;

// Entry points of one loaded copy of the library. Keeping them in a struct lets a test drive a
// second copy beside the fixture's.
struct Bus {
    int (*ibdev)(int, int, int, int, int, int);
    int (*ibonl)(int, int);
    int (*ibpad)(int, int);
    int (*ibeos)(int, int);
    int (*ibconfig)(int, int, int);
    int (*ibwrt)(int, const void *, long);
    int (*ibrd)(int, void *, long);
    int (*iberr)();
    long (*ibcntl)();
};

// ASSERT_NE returns from this function only, so SetUp goes on to the next name; googletest then
// skips the test body because a fatal failure was recorded.
template <typename F> void bind(void *lib, const char *name, F &fn) {
    fn = reinterpret_cast<F>(dlsym(lib, name));
    ASSERT_NE(fn, nullptr) << name;
}

class GpibSim : public ::testing::Test {
  protected:
    void SetUp() override {
        const char *path = std::getenv("RK7153_GPIB_LIBRARY");
        ASSERT_NE(path, nullptr);
        // Opening a path that is already loaded gives the same copy, so state set through the
        // controls is seen by the calls bound here.
        lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        bind(lib, "ibdev", bus.ibdev);
        bind(lib, "ibonl", bus.ibonl);
        bind(lib, "ibpad", bus.ibpad);
        bind(lib, "ibeos", bus.ibeos);
        bind(lib, "ibconfig", bus.ibconfig);
        bind(lib, "ibwrt", bus.ibwrt);
        bind(lib, "ibrd", bus.ibrd);
        bind(lib, "ThreadIberr", bus.iberr);
        bind(lib, "ThreadIbcntl", bus.ibcntl);
        ASSERT_TRUE(gpibsim::available());
        // The library's state can outlive a test, so it is reset before each test as well as
        // after.
        gpibsim::reset();
    }
    void TearDown() override {
        gpibsim::reset();
        // TearDown also runs when SetUp stopped early, and lib may then still be null.
        if (lib)
            dlclose(lib);
    }

    // Opens a device the way the driver does: board 0, then the address.
    int open(int address) {
        int ud = bus.ibdev(0, 0, 0, 13, 1, 0);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_GT(ud, 0);
        EXPECT_EQ(bus.ibpad(ud, address) & ERR, 0);
        return ud;
    }
    int write(int ud, const std::string &text) {
        // The length is passed along, so the text may contain zero bytes and no terminator is
        // sent.
        return bus.ibwrt(ud, text.data(), static_cast<long>(text.size()));
    }
    // Reads at most count bytes; the status word goes to *status.
    std::string read(int ud, long count = 100, int *status = nullptr) {
        // ibrd adds no terminator. The 0x7f filling shows up in the result if the library reports
        // more bytes than it stored.
        std::vector<char> buf(static_cast<size_t>(count) + 1, '\x7f');
        int st = bus.ibrd(ud, buf.data(), count);
        if (status)
            *status = st;
        // The count belongs to the latest call, so it is fetched before anything else uses the
        // bus.
        long n = bus.ibcntl();
        EXPECT_LE(n, count);
        return std::string(buf.data(), static_cast<size_t>(n < 0 ? 0 : n));
    }

    void *lib = nullptr;
    Bus bus{};
};

TEST_F(GpibSim, ScriptedModeRecordsCallsAndServesQueuedAnswers) {
    gpibsim::set_scripted(true);
    int ud = open(5);
    EXPECT_EQ(ud, 1);
    EXPECT_EQ(bus.ibeos(ud, 0x40A), CMPL);
    EXPECT_EQ(bus.ibconfig(ud, 6, 1), CMPL);
    EXPECT_EQ(write(ud, "STAT:PRES\n"), CMPL);
    EXPECT_EQ(bus.iberr(), 0);
    // Nine characters and the line feed.
    EXPECT_EQ(bus.ibcntl(), 10);

    gpibsim::queue_answer("5.000000V\r\n");
    // The length is given because the text holds a quote, a backslash and a control byte: five
    // bytes in all.
    gpibsim::queue_answer(std::string("a\"b\\\x01", 5));
    int st = 0;
    EXPECT_EQ(read(ud, 100, &st), "5.000000V\r\n");
    EXPECT_EQ(st, CMPL | END);
    EXPECT_EQ(bus.iberr(), 0);
    // A read shorter than the answer drops the rest of it.
    EXPECT_EQ(read(ud, 2), "a\"");
    EXPECT_EQ(read(ud, 100, &st), "");
    // The queue is empty by now, and a read without an answer ends as a time-out with iberr 6.
    EXPECT_EQ(st, ERR | TIMO);
    EXPECT_EQ(bus.iberr(), 6);
    EXPECT_EQ(bus.ibonl(ud, 0), CMPL);
    // The number of a closed device is not used again at once: the next one is 2.
    EXPECT_EQ(bus.ibdev(0, 0, 0, 13, 1, 0), 2);

    // Numbers are recorded in decimal, so 0x40A appears as 1034. A read is recorded with the count
    // asked for, even when it fails.
    EXPECT_EQ(gpibsim::calls(),
              (std::vector<std::string>{"ibdev(0,0,0,13,1,0)", "ibpad(1,5)", "ibeos(1,1034)",
                                        "ibconfig(1,6,1)", "ibwrt(1,\"STAT:PRES\\n\",10)",
                                        "ibrd(1,100)", "ibrd(1,2)", "ibrd(1,100)", "ibonl(1,0)",
                                        "ibdev(0,0,0,13,1,0)"}));
    EXPECT_EQ(gpibsim::writes(), (std::vector<std::string>{"STAT:PRES\n"}));
    gpibsim::clear_calls();
    EXPECT_TRUE(gpibsim::calls().empty());
    EXPECT_TRUE(gpibsim::writes().empty());
}

TEST_F(GpibSim, CallRecordEscapesBytes) {
    gpibsim::set_scripted(true);
    int ud = open(5);
    gpibsim::clear_calls();
    // Quote and backslash get a backslash, carriage return and tab their letters, and other
    // unprintable bytes \x with two capital hex digits.
    write(ud, std::string("a\"\\\r\t\x01\xff", 7));
    EXPECT_EQ(gpibsim::calls(),
              (std::vector<std::string>{"ibwrt(1,\"a\\\"\\\\\\r\\t\\x01\\xFF\",7)"}));
}

TEST_F(GpibSim, FailuresFollowTheirPlan) {
    gpibsim::set_scripted(true);
    // One failure is planned: the next ibdev returns -1 and the one after it succeeds.
    gpibsim::fail("ibdev", 1);
    EXPECT_EQ(bus.ibdev(0, 0, 0, 13, 1, 0), -1);
    int ud = bus.ibdev(0, 0, 0, 13, 1, 0);
    EXPECT_GT(ud, 0);

    for (const char *call : {"ibpad", "ibeos"}) {
        gpibsim::fail(call, 1);
        int first = std::string(call) == "ibpad" ? bus.ibpad(ud, 5) : bus.ibeos(ud, 0x40A);
        int second = std::string(call) == "ibpad" ? bus.ibpad(ud, 5) : bus.ibeos(ud, 0x40A);
        EXPECT_NE(first & ERR, 0) << call;
        EXPECT_EQ(second & ERR, 0) << call;
    }

    // Two writes pass, then two fail, then they pass again.
    gpibsim::fail_after("ibwrt", 2, 2);
    std::vector<int> errs;
    for (int i = 0; i < 5; ++i) {
        int st = write(ud, "X\n");
        errs.push_back(bus.iberr());
        // Without stale mode, iberr is nonzero exactly when the status word has ERR.
        EXPECT_EQ((st & ERR) != 0, bus.iberr() != 0);
        EXPECT_EQ(bus.ibcntl(), bus.iberr() ? 0 : 2);
    }
    EXPECT_EQ(errs, (std::vector<int>{0, 0, 6, 6, 0}));
    EXPECT_EQ(gpibsim::writes().size(), 3u); // failed writes transfer nothing

    // A count of -1 makes the call fail until reset.
    gpibsim::fail("ibrd", -1);
    for (int i = 0; i < 3; ++i) {
        gpibsim::queue_answer("1\r\n");
        EXPECT_EQ(read(ud), "");
        EXPECT_NE(bus.iberr(), 0);
    }
    gpibsim::reset();
    gpibsim::set_scripted(true);
    ud = open(5);
    gpibsim::queue_answer("1\r\n");
    EXPECT_EQ(read(ud), "1\r\n"); // reset forgets the plan
}

TEST_F(GpibSim, EveryAddressHostsItsOwnCalibrator) {
    // Scripted mode is off here, so simulated calibrators interpret the commands and make up the
    // answers.
    int a = open(5), b = open(7);
    // EOI ends a message like a line feed does; without EOI only a line feed.
    EXPECT_EQ(write(a, "SOUR:VOLT 5.000000V"), CMPL);
    // Turns off EOI at the end of b's writes. "SOUR:VOLT 1." then stays an open message, and "5V"
    // completes it to 1.5 V.
    EXPECT_EQ(bus.ibconfig(b, 4, 0), CMPL);
    EXPECT_EQ(write(b, "SOUR:VOLT 1."), CMPL);
    EXPECT_EQ(write(b, "5V\nsour:volt?\n"), CMPL);
    int st = 0;
    EXPECT_EQ(read(b, 100, &st), "1.500000V\r\n");
    EXPECT_EQ(st, CMPL | END);
    // One query gives one answer, so a second read times out.
    EXPECT_EQ(read(b, 100, &st), "");
    EXPECT_EQ(st, ERR | TIMO);
    EXPECT_EQ(bus.iberr(), 6);
    write(a, "sour:volt?\n");
    EXPECT_EQ(read(a), "5.000000V\r\n");

    // ibpad moves a device to the calibrator at another address.
    EXPECT_EQ(bus.ibpad(a, 7), CMPL);
    write(a, "sour:volt?\n");
    // The setting belongs to the address and not to the device: a now reads the 1.5 V that was set
    // through b.
    EXPECT_EQ(read(a), "1.500000V\r\n");

    write(b, "NOPE\n");
    EXPECT_EQ(gpibsim::error_count(7), 1);
    EXPECT_EQ(gpibsim::error_count(5), 0);
    // An address nobody has opened counts no errors.
    EXPECT_EQ(gpibsim::error_count(9), 0);
    gpibsim::reset();
    EXPECT_EQ(gpibsim::error_count(7), 0);
}

TEST_F(GpibSim, ModelVariantAppliesToNewCalibrators) {
    // Chosen before the address is opened, because the model applies to new calibrators only.
    gpibsim::set_model(0);
    int ud = open(3);
    write(ud, "*IDN?\n");
    EXPECT_EQ(read(ud), "SIMCAL,RK7153-30,SIM0001,1.0\r\n");
    write(ud, "SOUR:VOLT 45V\n");
    // 45 V is outside the range of model 0, so the calibrator counts an error; the write itself is
    // not where the refusal shows.
    EXPECT_EQ(gpibsim::error_count(3), 1);
}

TEST_F(GpibSim, InstrumentFaultsLastTheirCount) {
    // The normal answer has 28 characters before its line end. Garbage keeps that length, long
    // stretches the answer to 150 bytes, and short sends the first byte alone.
    struct {
        int fault;
        std::string first; // read of the answer to *IDN?
    } rows[] = {
        {GPIBSIM_FAULT_SILENCE, ""},
        {GPIBSIM_FAULT_GARBAGE, std::string(28, '#') + "\r\n"},
        {GPIBSIM_FAULT_LONG, ""}, // checked by length below
        {GPIBSIM_FAULT_SHORT, "S"},
    };
    for (const auto &row : rows) {
        gpibsim::reset();
        int ud = open(5);
        gpibsim::set_fault(5, row.fault, 1);
        write(ud, "*IDN?\n");
        int st = 0;
        // Asks for 200 bytes, so that the long answer of 150 arrives whole.
        std::string got = read(ud, 200, &st);
        if (row.fault == GPIBSIM_FAULT_LONG) {
            EXPECT_EQ(got.size(), 150u);
            EXPECT_EQ(got.substr(0, 28), "SIMCAL,RK7153-30,SIM0001,1.0");
        } else {
            EXPECT_EQ(got, row.first) << row.fault;
        }
        // Only silence shows in the status word. The other faults look like good reads and can be
        // told by their content alone.
        EXPECT_EQ((st & ERR) != 0, row.fault == GPIBSIM_FAULT_SILENCE);
        // The count of 1 is used up, so the second query is answered normally.
        write(ud, "*IDN?\n");
        EXPECT_EQ(read(ud), "SIMCAL,RK7153-30,SIM0001,1.0\r\n") << row.fault;
        EXPECT_EQ(gpibsim::error_count(5), 0);
    }
}

TEST_F(GpibSim, FailedReadLeavesTheAnswerWaiting) {
    int ud = open(5);
    write(ud, "*OPC?\n");
    // A planned failure stops the call before it takes anything from the calibrator, so the next
    // read still gets the answer.
    gpibsim::fail("ibrd", 1);
    EXPECT_EQ(read(ud), "");
    EXPECT_EQ(bus.iberr(), 6);
    EXPECT_EQ(read(ud), "1\r\n");
}

// The controls added after the ones the shared test support binds.
template <typename F> F control(const char *name) {
    // RTLD_NOLOAD finds the copy the fixture has loaded and never loads another. It still adds a
    // reference, which dlclose drops; fn stays valid while the fixture holds its own.
    void *lib = dlopen(std::getenv("RK7153_GPIB_LIBRARY"), RTLD_NOW | RTLD_NOLOAD);
    F fn = lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
    if (lib)
        dlclose(lib);
    return fn;
}

int configure(const char *plan) {
    auto fn = control<int (*)(const char *)>("gpibsim_configure");
    // -99 marks a control the library lacks, apart from its own results 0 and -1.
    return fn ? fn(plan) : -99;
}

// A null path ends the trace.
int trace_to(const char *path) {
    auto fn = control<int (*)(const char *)>("gpibsim_trace");
    return fn ? fn(path) : -99;
}

// A long soak keeps the newest records only, and a write's first 4096 bytes.
TEST_F(GpibSim, RecordsStayBounded) {
    // Each round makes four calls and one write, 4800 and 1200 in all, so both records pass their
    // limit of 1000.
    for (int i = 0; i < 1200; ++i) {
        int ud = open(5);
        write(ud, "*OPC\n");
        bus.ibonl(ud, 0);
    }
    EXPECT_EQ(gpibsim::calls().size(), 1000u);
    // The last call made is still there, so the oldest records are the ones dropped.
    EXPECT_EQ(gpibsim::calls().back().rfind("ibonl(", 0), 0u);
    EXPECT_EQ(gpibsim::writes().size(), 1000u);
    int ud = open(5);
    EXPECT_EQ(write(ud, std::string(10000, ' ')), CMPL);
    EXPECT_EQ(gpibsim::writes().back().size(), 4096u);
    // Only the record is cut to 4096 bytes; the transfer counts all 10000.
    EXPECT_EQ(bus.ibcntl(), 10000);
    // A device taken off line is gone.
    bus.ibonl(ud, 0);
    EXPECT_EQ(write(ud, "*OPC\n") & ERR, ERR);
    EXPECT_EQ(bus.ibonl(ud, 1) & ERR, ERR);
}

TEST_F(GpibSim, FaultsWrittenAsText) {
    // Two long answers at address 5, then one failed ibrd after two good ones, and one short
    // answer at address 7. Blanks and commas both separate items.
    EXPECT_EQ(configure("long@5:2, ibrd:1:2 short@7"), 0);
    int ud = open(5);
    for (int i = 0; i < 3; ++i) {
        write(ud, "*OPC?\n");
        int st = 0;
        std::string got = read(ud, 200, &st);
        if (i < 2)
            EXPECT_EQ(got.size(), 150u) << i;
        else
            EXPECT_EQ(st & ERR, ERR) << "the third read fails as planned";
    }
    // The third answer was still waiting after the planned failure.
    EXPECT_EQ(read(ud), "1\r\n");
    bus.ibpad(ud, 7);
    write(ud, "*OPC?\n");
    EXPECT_EQ(read(ud), "1");

    // In turn: address out of range, unknown fault, a number too many, no number, unknown call,
    // negative delay. A count of -1 is allowed, but not as the number of calls to let pass.
    for (const char *bad : {"long@31", "loud@5", "long@5:1:2", "ibrd:x", "ibfoo", "ibrd:1:-1"})
        EXPECT_EQ(configure(bad), -1) << bad;
    // A plan with a bad item applies none of its items.
    gpibsim::reset();
    // The first item is valid by itself, so a normal answer afterwards shows that it was not
    // applied.
    EXPECT_EQ(configure("silence@5 nonsense"), -1);
    ud = open(5);
    write(ud, "*OPC?\n");
    EXPECT_EQ(read(ud), "1\r\n");
}

// iberr means something only when the status word has ERR; in stale mode it
// keeps the last error over later successes, as real libraries do.
TEST_F(GpibSim, StaleIberrMode) {
    for (bool stale : {false, true}) {
        gpibsim::reset();
        if (stale) {
            EXPECT_EQ(configure("stale-iberr"), 0);
        }
        int ud = open(5);
        read(ud); // nothing to read: a time-out, iberr 6
        EXPECT_EQ(bus.iberr(), 6);
        EXPECT_EQ(write(ud, "*OPC?\n"), CMPL);
        // In stale mode the 6 of the time-out remains although the write succeeded, so a caller
        // has to look at ERR first.
        EXPECT_EQ(bus.iberr(), stale ? 6 : 0);
        EXPECT_EQ(bus.ibcntl(), 6);
    }
}

// A fresh copy of the library reads GPIBSIM_FAULTS at its first call.
TEST_F(GpibSim, EnvironmentSetsFaults) {
    // Loading the original path again would give the copy already in use, whose first call is
    // past. A file of its own gets fresh state.
    std::string copy = std::string(RK7153_TEST_BINARY_DIR) + "/gpibsim-env-copy.so";
    std::string command =
        std::string("cp '") + std::getenv("RK7153_GPIB_LIBRARY") + "' '" + copy + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Has to be set before the first call into the new copy. The count -1 makes each answer short,
    // which the loop checks twice.
    ASSERT_EQ(setenv("GPIBSIM_FAULTS", "short@4:-1", 1), 0);
    void *fresh = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(fresh, nullptr) << dlerror();
    // Only three entries are bound; the others stay null and must not be called.
    Bus other{};
    bind(fresh, "ibdev", other.ibdev);
    bind(fresh, "ibwrt", other.ibwrt);
    bind(fresh, "ibrd", other.ibrd);
    int ud = other.ibdev(0, 4, 0, 13, 1, 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(other.ibwrt(ud, "*OPC?\n", 6), CMPL);
        // Zero-filled, so the single byte received is already a terminated string.
        char buf[16] = {};
        EXPECT_EQ(other.ibrd(ud, buf, sizeof buf) & ERR, 0);
        EXPECT_STREQ(buf, "1");
    }
    unsetenv("GPIBSIM_FAULTS");
    dlclose(fresh);
    unlink(copy.c_str());
}

TEST_F(GpibSim, TraceInTheCommonLineFormat) {
    std::string path = std::string(RK7153_TEST_BINARY_DIR) + "/gpibsim-trace.txt";
    // Removes what an earlier run may have left, so that only lines of this run are compared.
    unlink(path.c_str());
    // Opened before the trace starts, so ibdev and ibpad do not appear in it.
    int ud = open(5);
    ASSERT_EQ(trace_to(path.c_str()), 0);
    write(ud, "*IDN?\n");
    read(ud);
    gpibsim::set_fault(5, GPIBSIM_FAULT_SHORT, 1);
    write(ud, "*OPC?\n");
    read(ud, 1);
    gpibsim::fail("ibrd", 1);
    read(ud);
    EXPECT_EQ(trace_to(nullptr), 0);
    write(ud, "*IDN?\n"); // not traced
    EXPECT_EQ(trace_to("/nonexistent/dir/trace.txt"), -1);

    std::FILE *f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    // Time and bracketed number differ between runs, so each line is checked for this prefix and
    // compared without it.
    std::regex prefix(R"(^\d\d:\d\d:\d\d\.\d{6} \[\d+\] )");
    std::vector<std::string> lines;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) {
        std::string line(buf);
        // Drops the line feed that fgets keeps.
        line.pop_back();
        EXPECT_TRUE(std::regex_search(line, prefix)) << line;
        lines.push_back(std::regex_replace(line, prefix, ""));
    }
    std::fclose(f);
    unlink(path.c_str());
    std::string u = std::to_string(ud);
    // Each call gives a line with its result, followed by indented lines for what passed on the
    // bus or which fault applied. The count 30 is the 28 characters of the answer plus carriage
    // return and line feed.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "ibwrt(" + u + ", \"*IDN?\\n\", 6) -> 0x0100 (CMPL) [iberr 0, ibcntl 6]",
                         "  GPIB 5 <- *IDN?\\n",
                         "ibrd(" + u + ", 100) -> 0x2100 (END CMPL) [iberr 0, ibcntl 30]",
                         "  GPIB 5 -> SIMCAL,RK7153-30,SIM0001,1.0\\r\\n",
                         "ibwrt(" + u + ", \"*OPC?\\n\", 6) -> 0x0100 (CMPL) [iberr 0, ibcntl 6]",
                         "  GPIB 5 <- *OPC?\\n",
                         "ibrd(" + u + ", 1) -> 0x2100 (END CMPL) [iberr 0, ibcntl 1]",
                         "  GPIB 5 !! fault short: sent 1 bytes for \"1\"",
                         "  GPIB 5 -> 1",
                         "ibrd(" + u + ", 100) -> 0x8000 (ERR) [iberr 6, ibcntl 0]",
                         "  GPIB 5 !! ibrd fails as planned",
                     }));
}

} // namespace
