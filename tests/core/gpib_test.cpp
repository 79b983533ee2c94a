/*
 * Drives the GPIB side of the driver against a simulated library that records calls, queues
 * answers and fails calls on demand. A test opens an address, receives a slot number as its
 * handle, exchanges text and compares the recorded library calls with the expected ones. Slots,
 * the transport mode and the loaded library are global state, so the fixture resets driver and
 * simulator around each test. Recorded calls pile up until cleared, which is why many tests clear
 * them between the open and the part they examine.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/command.h"
#include "core/state.h"
#include "gpib_fixture.h"
#include "gpibsim_ctl.h"
#include "rk7153.h"
#include "setting.h"

namespace {

using Calls = std::vector<std::string>;

// Opens and closes through the simulated library in scripted mode.
class GpibLink : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(gpibsim::available());
        // Tests count on getting slot 1 from their first open, so slots left in use earlier must
        // be gone.
        rk7153_reset_state_for_tests();
        gpibsim::reset();
        gpibsim::set_scripted(true);
    }
    void TearDown() override {
        gpibsim::reset();
        rk7153_reset_state_for_tests();
    }
    // The library picks the device number, so expected calls are built from the slot's entry. Call
    // this after a successful open.
    static std::string ud(int handle) { return std::to_string(rk7153_gpib_table[handle].device); }
};

TEST_F(GpibLink, OpenSetsAddressEndOfStringAndReaddressing) {
    int handle = 0;
    ASSERT_EQ(rk7153_InitGpib(5, 0, &handle), 0);
    EXPECT_EQ(handle, 1);
    std::string d = ud(handle);
    // The device is made with address 0 and gets its real address from ibpad. A bad address is
    // therefore refused only once a device exists and has to be closed again.
    EXPECT_EQ(gpibsim::calls(), (Calls{"ibdev(0,0,0,13,1,0)", "ibpad(" + d + ",5)",
                                       "ibeos(" + d + ",1034)", "ibconfig(" + d + ",6,1)"}));
    EXPECT_EQ(rk7153_gpib_cleanup_pending, 0);
}

TEST_F(GpibLink, ExchangesWriteTheLineWithoutNulAndReadAHundredBytes) {
    int handle = 0;
    ASSERT_EQ(rk7153_InitGpib(5, 0, &handle), 0);
    gpibsim::clear_calls();
    EXPECT_EQ(rk7153_send_scpi(handle, "STAT:PRES"), 0);
    gpibsim::queue_answer("1.2345\r\n");
    char answer[100];
    EXPECT_EQ(rk7153_receive_scpi(handle, "SOUR:VOLT?", answer), 0);
    EXPECT_STREQ(answer, "1.2345");
    std::string d = ud(handle);
    // The lengths count the newline but no NUL: "STAT:PRES" has 9 characters, so 10 bytes go out.
    // The read asks for 100 bytes, the size of the caller's array.
    EXPECT_EQ(gpibsim::calls(),
              (Calls{"ibwrt(" + d + ",\"STAT:PRES\\n\",10)",
                     "ibwrt(" + d + ",\"SOUR:VOLT?\\n\",11)", "ibrd(" + d + ",100)"}));
}

TEST_F(GpibLink, FailedWriteSkipsTheRead) {
    int handle = 0;
    ASSERT_EQ(rk7153_InitGpib(5, 0, &handle), 0);
    gpibsim::clear_calls();
    gpibsim::fail("ibwrt", 1);
    char answer[100] = "untouched";
    EXPECT_EQ(rk7153_receive_scpi(handle, "*IDN?", answer), 230);
    EXPECT_EQ(rk7153_err, 230);
    // The one recorded call is the failed write. Reading after it would wait for an answer to a
    // question the instrument never got.
    EXPECT_EQ(gpibsim::calls().size(), 1u);
    // An armed failure is used up by one call, so it is armed again for the plain send.
    gpibsim::fail("ibwrt", 1);
    EXPECT_EQ(rk7153_send_scpi(handle, "X"), 230);
}

TEST_F(GpibLink, ReadsAreCutAndAlwaysTerminated) {
    int handle = 0;
    ASSERT_EQ(rk7153_InitGpib(5, 0, &handle), 0);
    // The last two bytes are dropped whatever they are, so "ab" gives an empty string just as a
    // bare line end would. Of 150 bytes, 100 are read and 98 are kept.
    const struct {
        std::string bytes;
        std::string answer;
    } cases[] = {{"1.2345\r\n", "1.2345"},
                 {"x", ""},
                 {"\n", ""},
                 {"ab", ""},
                 {std::string(150, 'z'), std::string(98, 'z')}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.size());
        gpibsim::queue_answer(c.bytes);
        char answer[100];
        // Filling the array with a visible character makes a missing terminator show up as extra
        // text in the comparison.
        std::fill(std::begin(answer), std::end(answer), 'q');
        EXPECT_EQ(rk7153_receive_scpi(handle, "Q?", answer), 0);
        EXPECT_EQ(std::string(answer), c.answer);
    }
    // A failed read (time-out: nothing queued) still ends the array.
    char answer[100];
    std::fill(std::begin(answer), std::end(answer), 'q');
    EXPECT_EQ(rk7153_receive_scpi(handle, "Q?", answer), 231);
    EXPECT_EQ(rk7153_err, 231);
    EXPECT_EQ(std::string(answer), "");
}

TEST_F(GpibLink, SameAddressGetsTheSameSlotAndOneDevice) {
    int a = 0, b = 0;
    ASSERT_EQ(rk7153_InitGpib(5, 0, &a), 0);
    ASSERT_EQ(rk7153_InitGpib(5, 0, &b), 0);
    EXPECT_EQ(a, b);
    int devices = 0;
    for (const std::string &c : gpibsim::calls())
        devices += c.rfind("ibdev(", 0) == 0;
    EXPECT_EQ(devices, 1);
    // Opens are not counted: one close ends the connection for both holders of the handle, and the
    // second close finds nothing open.
    EXPECT_EQ(rk7153_close(a), 0);
    EXPECT_EQ(rk7153_close(b), 232);
}

TEST_F(GpibLink, SlotsFillUpAndCloseFreesTheLowest) {
    for (int address = 1; address <= 30; ++address) {
        int handle = 0;
        ASSERT_EQ(rk7153_InitGpib(address, 0, &handle), 0);
        EXPECT_EQ(handle, address);
    }
    gpibsim::clear_calls();
    int handle = -5;
    // All 30 slots are taken, so the open fails before it touches the library and leaves the
    // caller's handle as it was.
    EXPECT_EQ(rk7153_InitGpib(0, 0, &handle), 220);
    EXPECT_EQ(handle, -5);
    EXPECT_TRUE(gpibsim::calls().empty());
    // Opening another address never closes the devices of open slots.
    EXPECT_EQ(rk7153_close(4), 0);
    EXPECT_EQ(rk7153_close(9), 0);
    // Closing makes ibonl calls of its own, so the record is cleared before looking for unwanted
    // ones.
    gpibsim::clear_calls();
    ASSERT_EQ(rk7153_InitGpib(0, 0, &handle), 0);
    EXPECT_EQ(handle, 4);
    for (const std::string &c : gpibsim::calls())
        EXPECT_EQ(c.rfind("ibonl(", 0), std::string::npos) << c;
}

TEST_F(GpibLink, AddressZeroKeepsItsSlot) {
    int zero = 0, seven = 0;
    ASSERT_EQ(rk7153_InitGpib(0, 0, &zero), 0);
    ASSERT_EQ(rk7153_InitGpib(7, 0, &seven), 0);
    EXPECT_NE(zero, seven);
    // Address 0 is a real address and must not be mistaken for the mark of a free slot, or the
    // next open would take this one over.
    EXPECT_EQ(rk7153_gpib_table[zero].address, 0);
    gpibsim::clear_calls();
    EXPECT_EQ(rk7153_send_scpi(zero, "A"), 0);
    EXPECT_EQ(rk7153_send_scpi(seven, "B"), 0);
    EXPECT_EQ(gpibsim::calls(),
              (Calls{"ibwrt(" + ud(zero) + ",\"A\\n\",2)", "ibwrt(" + ud(seven) + ",\"B\\n\",2)"}));
    int again = 0;
    ASSERT_EQ(rk7153_InitGpib(0, 0, &again), 0);
    EXPECT_EQ(again, zero);
}

// Counts recorded calls of one function. The opening parenthesis is part of the prefix, so a
// longer name that starts the same way is not counted.
int count_calls(const Calls &calls, const std::string &name) {
    int n = 0;
    for (const std::string &c : calls)
        n += c.rfind(name + "(", 0) == 0;
    return n;
}

TEST_F(GpibLink, RefusedOpenFreesItsSlotAndDevice) {
    const struct {
        const char *call; // made to fail; address 31 is refused by ibpad anyway
        int address, status;
        int closed; // devices closed again: every device the open made
    } cases[] = {
        {"ibdev", 5, 220, 0}, {"ibpad", 5, 233, 1}, {"ibeos", 5, 237, 1}, {nullptr, 31, 233, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        gpibsim::clear_calls();
        if (c.call != nullptr)
            gpibsim::fail(c.call, 1);
        int handle = -5;
        EXPECT_EQ(rk7153_InitGpib(c.address, 0, &handle), c.status);
        EXPECT_EQ(handle, -5);
        EXPECT_EQ(count_calls(gpibsim::calls(), "ibonl"), c.closed);
        // The handle that was never handed out reaches no instrument.
        gpibsim::clear_calls();
        // Slot 1 is the one the refused open would have received. A send to it fails with 230
        // inside the driver, without a library call.
        EXPECT_EQ(rk7153_SetConfigOutputStatus(1, RK7153_UNIT_V, 1.0, RK7153_MODEL_60V_22MA), 230);
        EXPECT_EQ(rk7153_close(1), 232);
        EXPECT_TRUE(gpibsim::calls().empty());
    }
    // Refused opens use up no slots.
    for (int i = 0; i < 40; ++i) {
        gpibsim::fail("ibeos", 1);
        int handle = -5;
        ASSERT_EQ(rk7153_InitGpib(6, 0, &handle), 237);
    }
    int handle = 0;
    ASSERT_EQ(rk7153_InitGpib(5, 0, &handle), 0);
    EXPECT_EQ(handle, 1);
    EXPECT_EQ(rk7153_gpib_cleanup_pending, 0);
    // A refused open of an address already open leaves that connection alone.
    for (const char *call : {"ibpad", "ibeos"}) {
        gpibsim::fail(call, 1);
        int again = -5;
        EXPECT_NE(rk7153_InitGpib(5, 0, &again), 0) << call;
        EXPECT_EQ(again, -5);
        EXPECT_EQ(rk7153_send_scpi(handle, "X"), 0) << call;
    }
}

// iberr is meaningful only when the status word has its error bit; real
// libraries leave it from the last error.
TEST_F(GpibLink, StatusWordJudgesSuccessNotAStaleIberr) {
    // Successful calls now leave the old error number standing, so a driver that looked at iberr
    // alone would report the sends after the time-out as failed.
    gpibsim::set_stale_iberr(true);
    int handle = 0;
    ASSERT_EQ(rk7153_InitGpib(5, 0, &handle), 0);
    char answer[100];
    EXPECT_EQ(rk7153_receive_scpi(handle, "Q?", answer), 231); // time-out: nothing queued
    EXPECT_EQ(rk7153_gpib_last_iberr, 6);                      // EABO, kept for the detail
    EXPECT_EQ(rk7153_send_scpi(handle, "X"), 0);
    gpibsim::queue_answer("1.5\r\n");
    EXPECT_EQ(rk7153_receive_scpi(handle, "Q?", answer), 0);
    EXPECT_STREQ(answer, "1.5");
    gpibsim::fail("ibwrt", 1);
    EXPECT_EQ(rk7153_send_scpi(handle, "X"), 230);
}

TEST_F(GpibLink, LibraryIsKeptWhileTheSettingIsUnchanged) {
    // A copy of the library that is gone before the second open: only a
    // reload would notice.
    const std::filesystem::path copy = std::filesystem::temp_directory_path() /
                                       ("gpibsim-copy-" + std::to_string(getpid()) + ".so");
    std::filesystem::copy_file(std::getenv("RK7153_GPIB_LIBRARY"), copy,
                               std::filesystem::copy_options::overwrite_existing);
    Setting library("RK7153_GPIB_LIBRARY", copy.string());
    int handle = 0;
    ASSERT_EQ(rk7153_InitGpib(5, 0, &handle), 0);
    ASSERT_EQ(rk7153_close(handle), 0);
    // Linux keeps a loaded library mapped after its file is deleted, so only loading it by name
    // again would fail.
    std::filesystem::remove(copy);
    EXPECT_EQ(rk7153_InitGpib(5, 0, &handle), 0);
    EXPECT_EQ(rk7153_close(handle), 0);
    rk7153_reset_state_for_tests(); // unloads the copy while its setting is in force
}

TEST_F(GpibLink, LibrarySettingIsReadAtEveryOpen) {
    // The path is copied into a string because the pointer from getenv may become invalid at the
    // next setenv.
    std::string library = std::getenv("RK7153_GPIB_LIBRARY");
    int handle = -5;
    ASSERT_EQ(rk7153_InitGpib(5, 0, &handle), 0);
    setenv("RK7153_GPIB_LIBRARY", "/nonexistent/libgpib.so", 1);
    // An open connection keeps its library.
    EXPECT_EQ(rk7153_InitGpib(6, 0, &handle), 0);
    EXPECT_EQ(rk7153_close(1), 0);
    EXPECT_EQ(rk7153_close(2), 0);
    handle = -5;
    // With both slots closed nothing holds the old library any more, so this open follows the new
    // setting and fails.
    EXPECT_EQ(rk7153_InitGpib(5, 0, &handle), 220);
    EXPECT_EQ(handle, -5);
    setenv("RK7153_GPIB_LIBRARY", library.c_str(), 1);
    EXPECT_EQ(rk7153_InitGpib(5, 0, &handle), 0);
}

TEST_F(GpibLink, ArgumentChecks) {
    // Starting from serial mode shows that even a call refused for its arguments has switched the
    // transport.
    rk7153_transport_mode = RK7153_TRANSPORT_SERIAL;
    int handle = -5;
    EXPECT_EQ(rk7153_InitGpib(32, 2, &handle), -1);
    EXPECT_EQ(rk7153_transport_mode, RK7153_TRANSPORT_GPIB);
    EXPECT_EQ(rk7153_InitGpib(-1, 0, &handle), -1);
    // Address 31 passes the argument check, so the bad reset flag is what gets reported. With a
    // valid flag the same address reaches ibpad and fails there with 233.
    EXPECT_EQ(rk7153_InitGpib(31, 2, &handle), -2);
    EXPECT_EQ(handle, -5);
    EXPECT_TRUE(gpibsim::calls().empty());
    EXPECT_EQ(rk7153_send_scpi(0, "X"), -1);
    EXPECT_EQ(rk7153_send_scpi(31, "X"), -1);
}

TEST_F(GpibLink, CloseAndExchangesOfSlotsWithoutDevice) {
    for (int h : {0, 31, -7, 1000, 3})
        EXPECT_EQ(rk7153_close(h), 232) << h;
    char answer[100] = "x";
    // Slot 3 is in range but has no device, hence 230. Handles outside 1 to 30 give -1 on a send,
    // while a close answers 232 in both cases.
    EXPECT_EQ(rk7153_send_scpi(3, "X"), 230);
    EXPECT_EQ(rk7153_receive_scpi(3, "X?", answer), 230);
    EXPECT_TRUE(gpibsim::calls().empty());
}

TEST_F(GpibLink, ResetSendsRstAndAFailedResetClosesTheSlot) {
    int handle = 0;
    ASSERT_EQ(rk7153_InitGpib(5, 1, &handle), 0);
    EXPECT_EQ(gpibsim::writes(), (Calls{"*RST\n"}));
    gpibsim::clear_calls();
    gpibsim::fail("ibwrt", 1);
    int other = -5;
    EXPECT_EQ(rk7153_InitGpib(6, 1, &other), 230);
    EXPECT_EQ(other, -5);
    // The failed *RST must be followed by closing the device, and slot 2 must be free again
    // afterwards.
    EXPECT_EQ(gpibsim::calls().back().rfind("ibonl(", 0), 0u);
    EXPECT_EQ(rk7153_close(2), 232);
}

TEST_F(GpibLink, FailedOpenSwitchesTheTrafficToGpib) {
    int handle = 0;
    ASSERT_EQ(rk7153_InitGpib(5, 0, &handle), 0);
    setenv("RK7153_COM1", "/nonexistent/tty", 1);
    EXPECT_EQ(rk7153_InitSerial(1, 9600, 0, 0, &handle), RK7153_SERIAL_CANNOT_OPEN);
    // The failed serial open left the driver in serial mode. This call is refused for its address
    // but still switches back, so slot 1, open all along, can be used again.
    EXPECT_EQ(rk7153_InitGpib(40, 0, &handle), -1);
    gpibsim::clear_calls();
    EXPECT_EQ(rk7153_send_scpi(1, "X"), 0);
    EXPECT_EQ(gpibsim::writes(), (Calls{"X\n"}));
}

} // namespace

namespace {

class CommandLines : public ScriptedGpib {};

TEST_F(CommandLines, LineThatDoesNotFitIsRefusedUnsent) {
    const std::string text(120, 'A');
    // A line that is too long is refused whole, since a shortened command could mean something
    // else to the instrument.
    EXPECT_EQ(rk7153_send_line(handle, "%s", text.c_str()), -2);
    EXPECT_EQ(rk7153_query_line(handle, "%s?", text.c_str()), -2);
    EXPECT_EQ(rk7153_err, -2);
    EXPECT_TRUE(lines().empty());
    answer("1");
    EXPECT_EQ(rk7153_query_line(handle, "sour:stor? %d", 7), 0);
    EXPECT_STREQ(rk7153_answer_buffer, "1");
    EXPECT_EQ(lines(), (Lines{"sour:stor? 7\n"}));
}

} // namespace
