// Settings by call: a set value wins over the environment at the next open,
// NULL gives the environment's back, and a refused one changes nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diag/trace_sink.h"
#include "core/state.h"
#include "gpibsim_ctl.h"
#include "platform/os.h"
#include "platform/serial.h"
#include "rk7153.h"
#include "serial_peer.h"
#include "setting.h"

namespace {

// The buffer starts empty, so a call that wrote nothing would read as no error. The status of the
// call itself is ignored here, because the tests compare only the text.
std::string last_error() {
    char text[512] = "";
    rk7153_last_error(text, sizeof text);
    return text;
}

// Gives the value the settings store holds for the name, or a marker that equals none of the kept
// values below. A refused call can thus be shown to have left the earlier value in place.
std::string held(const char *name) {
    char value[4096];
    return plat_setting_held(name, value, sizeof value) ? value : "(not set)";
}

std::string read_file(const std::filesystem::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Settings : public ::testing::Test {
  protected:
    // Both the library's state and the settings store are cleared, so a value set by one test
    // cannot reach the next. A failed assertion here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(gpibsim::available());
        rk7153_reset_state_for_tests();
        plat_settings_reset_for_tests();
        gpibsim::reset();
        gpibsim::set_scripted(true);
    }
    // Runs after a failed test too, so a handle or trace file which the body left open is closed
    // here before the settings and the simulator are reset.
    void TearDown() override {
        rk7153_close(1);
        rk7153_trace(nullptr);
        plat_settings_reset_for_tests();
        gpibsim::reset();
        rk7153_reset_state_for_tests();
    }
    // The time-out code the GPIB open gave its device.
    static std::string gpib_open_timeout() {
        // The list is cleared before the open, so its first entry is the first GPIB call this open
        // made. The list is read after the close and then holds later calls as well, which do not
        // matter.
        gpibsim::clear_calls();
        int handle = 0;
        EXPECT_EQ(rk7153_InitGpib(5, 0, &handle), 0) << last_error();
        rk7153_close(handle);
        const std::vector<std::string> calls = gpibsim::calls();
        if (calls.empty() || calls[0].rfind("ibdev(0,0,0,", 0) != 0)
            return "no ibdev";
        // The prefix "ibdev(0,0,0," is 12 characters long, so the fourth argument starts at index
        // 12 and runs to the next comma. For "ibdev(0,0,0,13,1,0)" the comma is at 14, and two
        // characters, "13", are returned.
        return calls[0].substr(12, calls[0].find(',', 12) - 12);
    }
};

TEST_F(Settings, RefusedNameOrValueChangesNothingAndSaysWhy) {
    // One character more than the 511 the message allows. The string is a named variable because
    // the table below keeps only a pointer to its text.
    const std::string long_path(512, 'p');
    struct Case {
        // kept is a good value set first, or null where the name is unknown and nothing can be
        // held. detail need only be a part of the error text, so the first refused time-out spells
        // out the whole sentence and the later ones just its start.
        const char *name, *kept, *value, *detail;
    } cases[] = {
        {"RK7153_COM1", "/dev/kept", "", "RK7153_COM1 is empty"},
        {"RK7153_COM4", "/dev/kept", long_path.c_str(),
         "RK7153_COM4 is longer than 511 characters"},
        {"RK7153_SERIAL_TIMEOUT", "2", "abc",
         "RK7153_SERIAL_TIMEOUT \"abc\" is not a time-out in seconds above 0 up to 1000000000"},
        {"RK7153_SERIAL_TIMEOUT", "2", "0", "\"0\" is not a time-out"},
        {"RK7153_SERIAL_TIMEOUT", "2", "-1", "\"-1\" is not a time-out"},
        {"RK7153_SERIAL_TIMEOUT", "2", "nan", "\"nan\" is not a time-out"},
        {"RK7153_SERIAL_TIMEOUT", "2", "inf", "\"inf\" is not a time-out"},
        {"RK7153_SERIAL_TIMEOUT", "2", "1e10", "\"1e10\" is not a time-out"},
        {"RK7153_SERIAL_TIMEOUT", "2", "2 s", "\"2 s\" is not a time-out"},
        {"RK7153_SERIAL_TIMEOUT", "2", "", "\"\" is not a time-out"},
        {"RK7153_GPIB_TIMEOUT", "3", "1000.5",
         "RK7153_GPIB_TIMEOUT \"1000.5\" is not a time-out in seconds above 0 up to 1000"},
        {"RK7153_GPIB_LIBRARY", "/lib/kept.so", "", "RK7153_GPIB_LIBRARY is empty"},
        {"RK7153_TRACE", "", "/nonexistent/folder/trace.log",
         "RK7153_TRACE: cannot open /nonexistent/folder/trace.log: No such file or directory"},
        {"RK7153_COM0", nullptr, "/dev/ttyS0", "no setting is named RK7153_COM0"},
        {"RK7153_COM5", nullptr, "/dev/ttyS0", "no setting is named RK7153_COM5"},
        {"rk7153_com1", nullptr, "/dev/ttyS0", "no setting is named rk7153_com1"},
        {"RK7153_MODEL", nullptr, "60V", "no setting is named RK7153_MODEL"},
        {"", nullptr, "x", "no setting is named "},
        {nullptr, nullptr, "x", "no setting is named NULL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name ? c.name : "NULL") + " = \"" + c.value + "\"");
        // The trace row keeps "", which is not null: it is set like the others, and the check at
        // the end expects an empty held value, not "(not set)".
        if (c.kept != nullptr) {
            ASSERT_EQ(rk7153_set_setting(c.name, c.kept), 0) << last_error();
        }
        // An unknown name and a refused value give the same status, so only the error text tells
        // them apart.
        EXPECT_EQ(rk7153_set_setting(c.name, c.value), -3);
        const std::string error = last_error();
        EXPECT_EQ(error.rfind("rk7153_set_setting: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.detail), std::string::npos) << error;
        EXPECT_NE(error.find("(-3)"), std::string::npos) << error;
        if (c.kept != nullptr) {
            EXPECT_EQ(held(c.name), c.kept);
        }
    }
}

TEST_F(Settings, PortPathWinsOverTheEnvironmentUntilReset) {
    Setting environment("RK7153_COM1", "/nonexistent/from-environment");
    int handle = 0;
    // Neither path exists, so both opens fail, and the path quoted in the error shows which source
    // the open used. No device is needed for that.
    ASSERT_EQ(rk7153_set_setting("RK7153_COM1", "/nonexistent/by-call"), 0);
    EXPECT_NE(rk7153_InitSerial(1, 9600, 0, 0, &handle), 0);
    EXPECT_NE(last_error().find("/nonexistent/by-call"), std::string::npos) << last_error();
    ASSERT_EQ(rk7153_set_setting("RK7153_COM1", nullptr), 0);
    // The path is looked up again at each open. One remembered from the first attempt would show
    // the by-call path here.
    EXPECT_NE(rk7153_InitSerial(1, 9600, 0, 0, &handle), 0);
    EXPECT_NE(last_error().find("/nonexistent/from-environment"), std::string::npos)
        << last_error();
    // A port the environment leaves unset opens the device set by call.
    SerialPeer peer;
    ASSERT_EQ(rk7153_set_setting("RK7153_COM2", peer.path().c_str()), 0);
    EXPECT_EQ(rk7153_InitSerial(2, 9600, 0, 0, &handle), 0) << last_error();
    // Opening alone would not prove which device was taken, so a command is sent and looked for at
    // the peer's end.
    EXPECT_EQ(rk7153_send_scpi(handle, "*CLS"), 0);
    EXPECT_NE(peer.wait_received(5).find("*CLS"), std::string::npos);
}

TEST_F(Settings, SerialTimeOutIsTheOpensUntilReset) {
    // The test programs run with RK7153_SERIAL_TIMEOUT=0.3.
    SerialPeer peer;
    ASSERT_EQ(rk7153_set_setting("RK7153_COM1", peer.path().c_str()), 0);
    // The rows run in order on the same setting, and the NULL row comes last, after three set
    // values, to show that none of them stays behind. Blanks around a number are accepted, and 1e9
    // is the upper limit itself.
    struct Case {
        const char *value;
        double seconds;
    } cases[] = {{"2.5", 2.5}, {" 7 ", 7.0}, {"1e9", 1e9}, {nullptr, 0.3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "NULL");
        ASSERT_EQ(rk7153_set_setting("RK7153_SERIAL_TIMEOUT", c.value), 0) << last_error();
        int handle = 0;
        // The time-out belongs to the open, so each row opens the port anew and closes it again
        // before the next row takes the same port.
        ASSERT_EQ(rk7153_InitSerial(1, 9600, 0, 0, &handle), 0) << last_error();
        EXPECT_DOUBLE_EQ(plat_serial_timeout(1), c.seconds);
        rk7153_close(handle);
    }
}

TEST_F(Settings, GpibTimeOutIsTheOpensUntilReset) {
    Setting environment("RK7153_GPIB_TIMEOUT", "30");
    // The codes are the steps of the ibdev time-out table, and a value between two steps takes the
    // longer one: 0.5 s becomes 11, the 1 s step, and 1e-6 s becomes 1, the shortest step of 10
    // us. 1000 and 10 are steps themselves, and NULL gives the 30 s of the environment, 14.
    struct Case {
        const char *value, *code;
    } cases[] = {
        {"0.5", "11"}, {"1e-6", "1"}, {"1000", "17"}, {"10", "13"}, {nullptr, "14"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "NULL");
        ASSERT_EQ(rk7153_set_setting("RK7153_GPIB_TIMEOUT", c.value), 0) << last_error();
        EXPECT_EQ(gpib_open_timeout(), c.code);
    }
}

TEST_F(Settings, GpibLibraryIsLoadedFromTheSetValue) {
    ASSERT_EQ(rk7153_set_setting("RK7153_GPIB_LIBRARY", "/nonexistent/by-call.so"), 0);
    // No open returns -5, so finding it unchanged afterwards shows that a failed open does not
    // write the handle.
    int handle = -5;
    // Status 220 is also the one for no free slot, so the error text is what names the library as
    // the cause.
    EXPECT_EQ(rk7153_InitGpib(5, 0, &handle), 220);
    EXPECT_EQ(handle, -5);
    EXPECT_NE(last_error().find("cannot load /nonexistent/by-call.so"), std::string::npos)
        << last_error();
    // NULL: the environment's, the simulated library.
    ASSERT_EQ(rk7153_set_setting("RK7153_GPIB_LIBRARY", nullptr), 0);
    // The failed load must not be remembered: the same process loads the other library at the next
    // open.
    EXPECT_EQ(rk7153_InitGpib(5, 0, &handle), 0) << last_error();
    EXPECT_EQ(rk7153_close(handle), 0);
    // A set path that names a library opens with it.
    ASSERT_EQ(rk7153_set_setting("RK7153_GPIB_LIBRARY", std::getenv("RK7153_GPIB_LIBRARY")), 0);
    // No time-out is set in this test, and 13 is the code for 10 s.
    EXPECT_EQ(gpib_open_timeout(), "13");
}

TEST_F(Settings, TraceIsSwitchedByTheCall) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    // The process number keeps test programs running at the same time out of each other's files.
    const std::filesystem::path first = dir / ("rk7153-set-" + std::to_string(getpid()) + ".a");
    const std::filesystem::path second = dir / ("rk7153-set-" + std::to_string(getpid()) + ".b");
    // A file left by an earlier run could hold the very words searched for below.
    std::filesystem::remove(first);
    std::filesystem::remove(second);
    ASSERT_EQ(rk7153_set_setting("RK7153_TRACE", first.c_str()), 0) << last_error();
    // Handle 7 was not opened, so no instrument is involved. The call is still traced with its
    // text argument, which serves as a mark for where the trace went at that moment.
    rk7153_send_scpi(7, "ONE");
    // A file that cannot be opened leaves the trace where it was.
    EXPECT_EQ(rk7153_set_setting("RK7153_TRACE", "/nonexistent/folder/x.trace"), -3);
    rk7153_send_scpi(7, "TWO");
    {
        Setting environment("RK7153_TRACE", second.string());
        // NULL: the environment's value, read now.
        ASSERT_EQ(rk7153_set_setting("RK7153_TRACE", nullptr), 0) << last_error();
        rk7153_send_scpi(7, "THREE");
        // "": off, over the environment.
        ASSERT_EQ(rk7153_set_setting("RK7153_TRACE", ""), 0);
        rk7153_send_scpi(7, "FOUR");
    }
    // NULL with the environment unset: off.
    ASSERT_EQ(rk7153_set_setting("RK7153_TRACE", first.c_str()), 0);
    ASSERT_EQ(rk7153_set_setting("RK7153_TRACE", nullptr), 0);
    rk7153_send_scpi(7, "FIVE");
    const std::string a = read_file(first), b = read_file(second);
    // The trace puts text arguments in quotes, so the marks are searched for with them.
    EXPECT_NE(a.find("\"ONE\""), std::string::npos) << a;
    EXPECT_NE(a.find("\"TWO\""), std::string::npos) << a;
    EXPECT_EQ(a.find("\"THREE\""), std::string::npos) << a;
    EXPECT_NE(b.find("\"THREE\""), std::string::npos) << b;
    // Joining both files checks with one search that the mark reached neither.
    EXPECT_EQ((a + b).find("\"FOUR\""), std::string::npos);
    EXPECT_EQ((a + b).find("\"FIVE\""), std::string::npos);
    std::filesystem::remove(first);
    std::filesystem::remove(second);
}

} // namespace
