// The simulated GPIB library through its exported calls, loaded the way the
// driver loads it (the path in RK7153_GPIB_LIBRARY).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gpibsim_control.h"
#include "gpibsim_ctl.h"

namespace {

constexpr int ERR = 0x8000;
constexpr int TIMO = 0x4000;
constexpr int END = 0x2000;
constexpr int CMPL = 0x100;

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

template <typename F> void bind(void *lib, const char *name, F &fn) {
    fn = reinterpret_cast<F>(dlsym(lib, name));
    ASSERT_NE(fn, nullptr) << name;
}

class GpibSim : public ::testing::Test {
  protected:
    void SetUp() override {
        const char *path = std::getenv("RK7153_GPIB_LIBRARY");
        ASSERT_NE(path, nullptr);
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
        gpibsim::reset();
    }
    void TearDown() override {
        gpibsim::reset();
        if (lib)
            dlclose(lib);
    }

    // Opens a device the way the driver does: board 0, then the address.
    int open(int address) {
        int ud = bus.ibdev(0, 0, 0, 13, 1, 0);
        EXPECT_GT(ud, 0);
        EXPECT_EQ(bus.ibpad(ud, address) & ERR, 0);
        return ud;
    }
    int write(int ud, const std::string &text) {
        return bus.ibwrt(ud, text.data(), static_cast<long>(text.size()));
    }
    // Reads at most count bytes; the status word goes to *status.
    std::string read(int ud, long count = 100, int *status = nullptr) {
        std::vector<char> buf(static_cast<size_t>(count) + 1, '\x7f');
        int st = bus.ibrd(ud, buf.data(), count);
        if (status)
            *status = st;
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
    EXPECT_EQ(bus.ibcntl(), 10);

    gpibsim::queue_answer("5.000000V\r\n");
    gpibsim::queue_answer(std::string("a\"b\\\x01", 5));
    int st = 0;
    EXPECT_EQ(read(ud, 100, &st), "5.000000V\r\n");
    EXPECT_EQ(st, CMPL | END);
    EXPECT_EQ(bus.iberr(), 0);
    // A read shorter than the answer drops the rest of it.
    EXPECT_EQ(read(ud, 2), "a\"");
    EXPECT_EQ(read(ud, 100, &st), "");
    EXPECT_EQ(st, ERR | TIMO);
    EXPECT_EQ(bus.iberr(), 6);
    EXPECT_EQ(bus.ibonl(ud, 0), CMPL);
    EXPECT_EQ(bus.ibdev(0, 0, 0, 13, 1, 0), 2);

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
    write(ud, std::string("a\"\\\r\t\x01\xff", 7));
    EXPECT_EQ(gpibsim::calls(),
              (std::vector<std::string>{"ibwrt(1,\"a\\\"\\\\\\r\\t\\x01\\xFF\",7)"}));
}

TEST_F(GpibSim, FailuresFollowTheirPlan) {
    gpibsim::set_scripted(true);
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
        EXPECT_EQ((st & ERR) != 0, bus.iberr() != 0);
        EXPECT_EQ(bus.ibcntl(), bus.iberr() ? 0 : 2);
    }
    EXPECT_EQ(errs, (std::vector<int>{0, 0, 6, 6, 0}));
    EXPECT_EQ(gpibsim::writes().size(), 3u); // failed writes transfer nothing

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
    int a = open(5), b = open(7);
    // EOI ends a message like a line feed does; without EOI only a line feed.
    EXPECT_EQ(write(a, "SOUR:VOLT 5.000000V"), CMPL);
    EXPECT_EQ(bus.ibconfig(b, 4, 0), CMPL);
    EXPECT_EQ(write(b, "SOUR:VOLT 1."), CMPL);
    EXPECT_EQ(write(b, "5V\nsour:volt?\n"), CMPL);
    int st = 0;
    EXPECT_EQ(read(b, 100, &st), "1.500000V\r\n");
    EXPECT_EQ(st, CMPL | END);
    EXPECT_EQ(read(b, 100, &st), "");
    EXPECT_EQ(st, ERR | TIMO);
    EXPECT_EQ(bus.iberr(), 6);
    write(a, "sour:volt?\n");
    EXPECT_EQ(read(a), "5.000000V\r\n");

    // ibpad moves a device to the calibrator at another address.
    EXPECT_EQ(bus.ibpad(a, 7), CMPL);
    write(a, "sour:volt?\n");
    EXPECT_EQ(read(a), "1.500000V\r\n");

    write(b, "NOPE\n");
    EXPECT_EQ(gpibsim::error_count(7), 1);
    EXPECT_EQ(gpibsim::error_count(5), 0);
    EXPECT_EQ(gpibsim::error_count(9), 0);
    gpibsim::reset();
    EXPECT_EQ(gpibsim::error_count(7), 0);
}

TEST_F(GpibSim, ModelVariantAppliesToNewCalibrators) {
    gpibsim::set_model(0);
    int ud = open(3);
    write(ud, "*IDN?\n");
    EXPECT_EQ(read(ud), "SIMCAL,RK7153-30,SIM0001,1.0\r\n");
    write(ud, "SOUR:VOLT 45V\n");
    EXPECT_EQ(gpibsim::error_count(3), 1);
}

TEST_F(GpibSim, InstrumentFaultsLastTheirCount) {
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
        std::string got = read(ud, 200, &st);
        if (row.fault == GPIBSIM_FAULT_LONG) {
            EXPECT_EQ(got.size(), 150u);
            EXPECT_EQ(got.substr(0, 28), "SIMCAL,RK7153-60,SIM0001,1.0");
        } else {
            EXPECT_EQ(got, row.first) << row.fault;
        }
        EXPECT_EQ((st & ERR) != 0, row.fault == GPIBSIM_FAULT_SILENCE);
        write(ud, "*IDN?\n");
        EXPECT_EQ(read(ud), "SIMCAL,RK7153-60,SIM0001,1.0\r\n") << row.fault;
        EXPECT_EQ(gpibsim::error_count(5), 0);
    }
}

TEST_F(GpibSim, FailedReadLeavesTheAnswerWaiting) {
    int ud = open(5);
    write(ud, "*OPC?\n");
    gpibsim::fail("ibrd", 1);
    EXPECT_EQ(read(ud), "");
    EXPECT_EQ(bus.iberr(), 6);
    EXPECT_EQ(read(ud), "1\r\n");
}

} // namespace
