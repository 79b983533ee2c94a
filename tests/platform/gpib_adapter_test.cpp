// The GPIB service's adapter backend against the simulator's adapter
// (rk7153-sim --prologix): the setting, the state set at open, addressing,
// escaping, and the faults of adapters, through the driver's GPIB calls.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "adapter_sim.h"
#include "core/gpib_link.h"
#include "core/state.h"
#include "platform/gpib.h"
#include "platform/gpib_adapter.h"
#include "platform/os.h"
#include "processes.h"
#include "rk7153.h"
#include "setting.h"

namespace {

std::string last_error() {
    // The buffer starts as an empty string, so the result is a valid text even if the call leaves
    // it alone.
    char text[512] = "";
    rk7153_last_error(text, sizeof text);
    return text;
}

// Counts lines equal to the whole text, not lines that contain it: "++ver" is not found in a
// longer line of data that begins with it.
long count_of(const std::vector<std::string> &lines, const std::string &line) {
    return std::count(lines.begin(), lines.end(), line);
}

class Adapter : public ::testing::Test {
  protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        rk7153_reset_state_for_tests();
        plat_gpib_unload_for_tests();
        plat_settings_reset_for_tests();
    }
    // The driver's GPIB open at address through the adapter sim reaches.
    int open(const AdapterSim &sim, int address, int expect = 0) {
        int handle = 0;
        // The setting is made anew at each open, before the driver is asked for the address. When
        // a failure is expected the returned handle has no use.
        EXPECT_EQ(rk7153_set_setting("RK7153_GPIB_ADAPTER", sim.setting().c_str()), 0);
        EXPECT_EQ(rk7153_InitGpib(address, 0, &handle), expect) << last_error();
        return handle;
    }
    static std::string ask(int handle, const char *query, int expect = 0) {
        // Starts empty, so a query that is expected to fail gives back a defined string.
        char answer[RK7153_ANSWER_SIZE] = "";
        EXPECT_EQ(rk7153_receive_scpi(handle, query, answer), expect) << last_error();
        return answer;
    }
};

TEST(AdapterSetting, FormsOfThePort) {
    const struct {
        const char *setting;
        const char *port; // nullptr: refused
    } cases[] = {
        {"prologix:/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"prologix:COM5", "COM5"},
        {"prologix:socket://rack-7:4001", "socket://rack-7:4001"},
        {"prologix:rfc2217://rack-7:4002", "rfc2217://rack-7:4002"},
        {"prologix://rack-7", "socket://rack-7:1234"},
        {"prologix://10.0.0.9:5000", "socket://10.0.0.9:5000"},
        {"prologix://[::1]", "socket://[::1]:1234"},
        {"prologix://[::1]:99", "socket://[::1]:99"},
        {"prologix:", nullptr},
        {"prologix://", nullptr},
        {"prologix://:1234", nullptr},
        {"prologix://host:", nullptr},
        {"prologix://[::1", nullptr},
        {"prologix://[]:1", nullptr},
        {"prologix://a:1:2", nullptr},
        {"/dev/ttyUSB0", nullptr},
        {"gpib:/dev/ttyUSB0", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        char port[PLAT_GPIB_ADAPTER_SETTING_SIZE] = "";
        // The parser's result is compared with whether the row names a port at all, so one table
        // serves the accepted and the refused forms.
        ASSERT_EQ(plat_gpib_adapter_port(c.setting, port, sizeof port), c.port != nullptr);
        if (c.port) {
            EXPECT_STREQ(port, c.port);
        }
        // The exported setter takes exactly the forms the backend opens.
        EXPECT_EQ(rk7153_set_setting("RK7153_GPIB_ADAPTER", c.setting), c.port ? 0 : -3);
    }
    // Reads the message left by the last row, the empty setting. This holds as long as the table
    // ends with a refused form.
    EXPECT_NE(last_error().find("neither prologix:PORT nor prologix://HOST[:PORT]"),
              std::string::npos);
    // This test has no fixture to reset the settings, so it takes its own away; the last accepted
    // row could otherwise decide where a later open goes.
    rk7153_set_setting("RK7153_GPIB_ADAPTER", nullptr);
}

TEST_F(Adapter, OpenSetsTheStateFirstThenAddressesOnlyOnChange) {
    AdapterSim sim({"--gpib-address", "5", "--gpib-address", "7"});
    ASSERT_TRUE(sim.running());
    // Has to be set before the open, which turns 0.75 s into the 750 ms of ++read_tmo_ms.
    Setting timeout("RK7153_GPIB_TIMEOUT", "0.75");
    const int five = open(sim, 5);
    // The order counts as well as the content. ++savecfg 0 is first, so that the adapter does not
    // write the settings after it to its permanent memory; ++ver is last and is the one line here
    // that asks for an answer.
    const std::vector<std::string> setup = {"++savecfg 0",       "++mode 1", "++auto 0",
                                            "++eoi 1",           "++eos 3",  "++eot_enable 0",
                                            "++read_tmo_ms 750", "++ver"};
    EXPECT_EQ(sim.host_lines(), setup);
    const int seven = open(sim, 7);
    // Opening address 7 adds no line, not even ++addr: the address is sent when an instrument is
    // first talked to.
    EXPECT_EQ(sim.host_lines().size(), setup.size()) << "one adapter, set up once";
    EXPECT_EQ(rk7153_SetConfigOutputStatus(five, RK7153_UNIT_V, 1.5, RK7153_MODEL_30V_52MA), 0)
        << last_error();
    EXPECT_EQ(rk7153_SetConfigOutputStatus(seven, RK7153_UNIT_V, 2.5, RK7153_MODEL_30V_52MA), 0)
        << last_error();
    // The same instrument twice in a row: the second query must not send ++addr again. The calls
    // go to 5, 7, 5, 5 and 7, which makes four changes of address for five calls.
    EXPECT_EQ(ask(five, "SOUR:VOLT?"), "1.500000V");
    EXPECT_EQ(ask(five, "SOUR:VOLT?"), "1.500000V");
    EXPECT_EQ(ask(seven, "SOUR:VOLT?"), "2.500000V");
    const std::vector<std::string> lines = sim.host_lines();
    std::vector<std::string> addressing;
    for (const std::string &l : lines)
        if (l.rfind("++addr", 0) == 0)
            addressing.push_back(l);
    EXPECT_EQ(addressing,
              (std::vector<std::string>{"++addr 5", "++addr 7", "++addr 5", "++addr 7"}));
    // One read for each of the three queries. The two set-point writes read nothing, since they
    // expect no answer.
    EXPECT_EQ(count_of(lines, "++read eoi"), 3);
    EXPECT_EQ(rk7153_close(five), 0);
    EXPECT_EQ(rk7153_close(seven), 0);
}

TEST_F(Adapter, ThirtyAddressesAtOnceAreKeptApart) {
    std::vector<std::string> options;
    for (int a = 1; a <= 30; ++a)
        options.insert(options.end(), {"--gpib-address", std::to_string(a)});
    for (bool tcp : {false, true}) {
        SCOPED_TRACE(tcp ? "tcp" : "pseudo-terminal");
        AdapterSim sim(options, tcp);
        ASSERT_TRUE(sim.running());
        std::vector<int> handles;
        // All thirty handles are open before the first is used. The handle of address a is at
        // index a - 1.
        for (int a = 1; a <= 30; ++a)
            handles.push_back(open(sim, a));
        // Each address gets a value of its own, from 0.25 V at address 1 to 7.5 V at address 30,
        // so a command sent to the wrong instrument shows when the values are read back.
        for (int a = 1; a <= 30; ++a)
            ASSERT_EQ(rk7153_SetConfigOutputStatus(handles[a - 1], RK7153_UNIT_V, a * 0.25,
                                                   RK7153_MODEL_30V_52MA),
                      0)
                << a << ": " << last_error();
        // Reading backwards starts at the address written last and then changes the address for
        // each query, in another order than the writes did.
        for (int a = 30; a >= 1; --a) {
            int unit = -1;
            double value = 0;
            ASSERT_EQ(rk7153_GetConfigOutputStatus(handles[a - 1], &unit, &value), 0) << a;
            // Multiples of 0.25 are exact in binary and within the digits of an answer, so the
            // text on the bus loses nothing of them.
            EXPECT_DOUBLE_EQ(value, a * 0.25) << "address " << a;
        }
        for (int h : handles)
            EXPECT_EQ(rk7153_close(h), 0);
        // Drops the pseudo-terminal's adapter and setting before the simulator goes out of scope
        // and the TCP pass begins.
        reset();
    }
}

TEST_F(Adapter, DataBytesTheAdapterWouldTakeAreEscaped) {
    AdapterSim sim;
    ASSERT_TRUE(sim.running());
    // This test goes below the exported functions, to write bytes of its own choice with nothing
    // added by the driver. The variable is needed just for the open and is removed right after it.
    setenv("RK7153_GPIB_ADAPTER", sim.setting().c_str(), 1);
    const int ud = plat_gpib_open_dev("rk7153");
    unsetenv("RK7153_GPIB_ADAPTER");
    ASSERT_GT(ud, 0) << plat_detail();
    // The address has to be set before the write, which names no instrument itself.
    ASSERT_FALSE(plat_gpib_ibpad(ud, 5) & PLAT_GPIB_ERR);
    // Holds each kind of byte that matters to the adapter: plus, carriage return, escape and line
    // feed, with a start that looks like a command. There is no NUL inside, so strlen gives the
    // full length of 11.
    const char data[] = "++ver\r+\x1b;X\n";
    const long n = static_cast<long>(std::strlen(data));
    EXPECT_FALSE(plat_gpib_ibwrt(ud, data, n) & PLAT_GPIB_ERR);
    // The count is of the caller's 11 bytes; the six escape bytes that are added on the way to the
    // adapter are not in it.
    EXPECT_EQ(plat_gpib_ibcntl(), n);
    // A write of no bytes succeeds and sets the count back to 0, so the 11 of the write before
    // does not remain.
    EXPECT_EQ(plat_gpib_ibwrt(ud, "", 0) & PLAT_GPIB_ERR, 0);
    EXPECT_EQ(plat_gpib_ibcntl(), 0);
    EXPECT_EQ(plat_gpib_close_dev(ud) & PLAT_GPIB_ERR, 0);
    // The instrument got every byte as sent; none reached the adapter as a command.
    const std::string sent = "GPIB 5 <- ++ver\\r+\\x1B;X\\n";
    // Waits up to 200 times 10 ms, 2 s, for the line to appear, as the write can return before the
    // simulator has written its trace.
    for (int i = 0; i < 200 && count_of(sim.bus_lines(), sent) == 0; ++i)
        usleep(10000); // the simulator traces what it has taken
    const std::vector<std::string> bus = sim.bus_lines();
    EXPECT_EQ(count_of(bus, sent), 1) << ::testing::PrintToString(bus);
    // The same data as the host sent it: an escape stands before each plus, the carriage return,
    // the escape itself and the line feed, and the letters and the semicolon go plain.
    EXPECT_EQ(count_of(sim.host_lines(), "\\x1B+\\x1B+ver\\x1B\\r\\x1B+\\x1B\\x1B;X\\x1B\\n"), 1)
        << ::testing::PrintToString(sim.host_lines());
    EXPECT_EQ(count_of(sim.host_lines(), "++ver"), 1) << "only the open's";
}

TEST_F(Adapter, TimeoutsAndTheCallsAfterThem) {
    AdapterSim sim({"--gpib-address", "5", "--fault", "late:1"});
    ASSERT_TRUE(sim.running());
    Setting timeout("RK7153_GPIB_TIMEOUT", "0.3");
    const int five = open(sim, 5);
    // The open succeeds although no instrument has this address: it deals with the adapter, and a
    // missing instrument shows at the first read.
    const int nine = open(sim, 9); // nobody at 9
    // A late answer: the read fails, and the next query gets its own answer.
    ask(five, "*IDN?", RK7153_ERR_READ);
    // The identity that came too late must not be taken for this answer. A set-point never written
    // reads as zero.
    EXPECT_EQ(ask(five, "SOUR:VOLT?"), "0.000000V");
    // An instrument that never answers: 231 within its time-out.
    const auto start = std::chrono::steady_clock::now();
    ask(nine, "*IDN?", RK7153_ERR_READ);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The time-out of 0.3 s and one second for a slow machine.
    EXPECT_LT(seconds, 0.3 + 1.0);
    // The message has to name address 9, the one that failed, though the same adapter served
    // address 5 just before.
    EXPECT_NE(last_error().find("reading from GPIB 9 failed: EABO, time-out (6)"),
              std::string::npos)
        << last_error();
    // The time-out at address 9 leaves the adapter usable for the other handle, and instrument 5
    // has no error queued from the exchange that failed.
    EXPECT_EQ(ask(five, "SYST:ERR?"), "0,\"No error\"");
    rk7153_close(five);
    rk7153_close(nine);
}

TEST_F(Adapter, ALongTimeoutRepeatsTheAdaptersRead) {
    AdapterSim sim;
    ASSERT_TRUE(sim.running());
    // More than the 3000 ms that one adapter read can wait, so the driver has to divide the
    // time-out: 3 s in the first read and about 0.5 s in the second.
    Setting timeout("RK7153_GPIB_TIMEOUT", "3.5");
    const int nine = open(sim, 9);
    ask(nine, "*IDN?", RK7153_ERR_READ);
    const std::vector<std::string> lines = sim.host_lines();
    EXPECT_EQ(count_of(lines, "++read_tmo_ms 3000"), 1) << "at open, the most an adapter takes";
    // Both reads belong to the one query, which fails only after the second has ended as well.
    EXPECT_EQ(count_of(lines, "++read eoi"), 2);
    // The second read waits what is left.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &l) { return l.rfind("++read_tmo_ms ", 0) == 0; }),
              2);
    rk7153_close(nine);
}

TEST_F(Adapter, AnAdapterLeftInAutoReadWorksAsAnyOther) {
    AdapterSim sim;
    ASSERT_TRUE(sim.running());
    {
        // An earlier program's state: reads after every write.
        const int fd = ::open(sim.port().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        // Switches the adapter to reading after each write and leaves an identity answer that
        // nobody fetched.
        const char earlier[] = "++auto 1\n++addr 5\n*IDN?\n";
        ASSERT_EQ(write(fd, earlier, sizeof earlier - 1), static_cast<ssize_t>(sizeof earlier - 1));
        // Gives the simulator time to take the three lines before the port is closed and the
        // driver opens it.
        usleep(100000);
        close(fd);
    }
    const int five = open(sim, 5);
    EXPECT_EQ(rk7153_SetConfigOutputStatus(five, RK7153_UNIT_V, 3, RK7153_MODEL_30V_52MA), 0)
        << last_error();
    // Two things could go wrong here: the forgotten identity could come in place of the voltage,
    // or the adapter could still read after the set-point write. The plain voltage shows neither
    // happened.
    EXPECT_EQ(ask(five, "SOUR:VOLT?"), "3.000000V");
    EXPECT_EQ(ask(five, "*IDN?").rfind("SIMCAL,", 0), 0u);
    EXPECT_EQ(ask(five, "SYST:ERR?"), "0,\"No error\"");
    rk7153_close(five);
}

TEST_F(Adapter, NoAdapterAnswers) {
    // A calibrator's own serial port: nothing there speaks the ++ command set.
    std::string pty;
    char dir[] = "/tmp/rk7153-noadapter-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string link = std::string(dir) + "/serial";
    // Started with no adapter options and reached through the link, so the port opens but the
    // driver's ++ver gets no adapter's answer.
    pid_t plain = start_sim(link, {}, &pty);
    ASSERT_GT(plain, 0);
    Setting timeout("RK7153_GPIB_TIMEOUT", "0.3");
    int handle = 0;
    ASSERT_EQ(rk7153_set_setting("RK7153_GPIB_ADAPTER", ("prologix:" + link).c_str()), 0);
    // A port without an adapter and a port that does not exist give the same status; the text of
    // the last error is what tells them apart.
    EXPECT_EQ(rk7153_InitGpib(5, 0, &handle), RK7153_ERR_GPIB_NO_SLOT);
    EXPECT_NE(last_error().find("no adapter answers on " + link), std::string::npos)
        << last_error();
    // A port that is not there says so.
    ASSERT_EQ(rk7153_set_setting("RK7153_GPIB_ADAPTER", "prologix:/nonexistent/ttyUSB9"), 0);
    EXPECT_EQ(rk7153_InitGpib(5, 0, &handle), RK7153_ERR_GPIB_NO_SLOT);
    EXPECT_NE(last_error().find("/nonexistent/ttyUSB9"), std::string::npos) << last_error();
    // The simulator is stopped before the directory goes, because rmdir removes only an empty one.
    stop(plain, false);
    rmdir(dir);
}

TEST_F(Adapter, UnpluggedAndPluggedInAgain) {
    AdapterSim sim;
    ASSERT_TRUE(sim.running());
    Setting timeout("RK7153_GPIB_TIMEOUT", "0.3");
    const int five = open(sim, 5);
    EXPECT_EQ(rk7153_SetConfigOutputStatus(five, RK7153_UNIT_V, 2, RK7153_MODEL_30V_52MA), 0)
        << last_error();
    sim.unplug();
    // Any failure will do for the first call after the unplugging. The query after it has to fail
    // as a write, since it can no longer be sent.
    EXPECT_NE(rk7153_send_scpi(five, "*CLS"), 0);
    ask(five, "SOUR:VOLT?", RK7153_ERR_WRITE);
    sim.plug_in();
    ASSERT_TRUE(sim.running());
    // The handle carries on over the new port: the adapter is set up again.
    EXPECT_EQ(ask(five, "SOUR:VOLT?"), "0.000000V") << "a fresh calibrator";
    // The query itself caused this setup: the test did not open the address again, and the old
    // handle is still the one in use.
    EXPECT_EQ(count_of(sim.host_lines(), "++savecfg 0"), 1);
    EXPECT_EQ(rk7153_close(five), 0);
}

} // namespace
