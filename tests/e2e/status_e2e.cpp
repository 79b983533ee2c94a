/*
 * Drives the status and error-queue calls of the driver end to end: each test provokes a condition
 * in the simulated instrument, then compares the decoded registers and flags with what it
 * provoked. The fixture supplies the open handle, the model and the ask() helper. Instrument state
 * carries over from step to step within a test, so the order of calls matters, and a test that
 * queues errors has to read them before it ends. Status and GarbledStatus differ in the links they
 * run over, chosen at the bottom.
 */
#include "e2e_fixture.h"

#include <string>

#include "core/state.h"
#include "gpibsim_control.h"
#include "gpibsim_ctl.h"

namespace {

class Status : public EndToEnd {};

TEST_P(Status, ErrorQueueAndStandardEvents) {
    EXPECT_EQ(rk7153_GetSystemError(handle), 0);
    // A header the instrument refuses still gives 0 here, as the line itself was delivered; the
    // refusal shows only in the error queue and the event register. This one goes first so that
    // -113 is the oldest entry.
    ASSERT_EQ(rk7153_send_scpi(handle, "BOGUS:HEADER"), 0);
    ASSERT_EQ(rk7153_send_scpi(handle, ":DISP:CONT 2"), 0);

    // -77 is a value none of the expectations below allow, so an output the call leaves unwritten
    // fails the test.
    int value = -77, complete = -77, query = -77, device = -77, execution = -77, command = -77;
    ASSERT_EQ(rk7153_ReadStdEventStatusReg(handle, &value, &complete, &query, &device, &execution,
                                           &command),
              0);
    // Bits 4 (execution, 0x10) and 5 (command, 0x20) make 0x30, which is 60 in octal; parsed as
    // decimal, 60 would be 0x3C and set the wrong flags.
    EXPECT_EQ(value, 0x30); // answered in octal
    EXPECT_EQ(complete, 0);
    EXPECT_EQ(query, 0);
    EXPECT_EQ(device, 0);
    EXPECT_EQ(execution, 1);
    EXPECT_EQ(command, 1);

    // The oldest entry is returned and the queue read empty (checked at tear-down).
    EXPECT_EQ(rk7153_GetSystemError(handle), -113);
    EXPECT_EQ(rk7153_GetSystemError(handle), 0);
}

TEST_P(Status, OutputAboveTheVoltageLimit) {
    ASSERT_EQ(rk7153_SetConfigOutputLimitV(handle, 5, model), 0);
    ASSERT_EQ(rk7153_SetConfigOutputStatus(handle, RK7153_UNIT_V, 10.0, model), 0);
    // This check must leave the event bit standing, as the register read after it still expects 1.
    EXPECT_EQ(rk7153_CheckErrorStatusOutput(handle), RK7153_ERR_OUTPUT_BIT0);
    int value = -77, b0 = -77, b1 = -77, b3 = -77, b4 = -77, b8 = -77, b9 = -77;
    ASSERT_EQ(rk7153_ReadQuestStatusEventReg(handle, &value, &b0, &b1, &b3, &b4, &b8, &b9), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(b0, 1);
    // One sum covers five flags: each is 0 or 1 when written, and one left at -77 would pull the
    // total below zero.
    EXPECT_EQ(b1 + b3 + b4 + b8 + b9, 0);

    // 1 V is back under the 5 V limit, so both the condition and the checks built on it must
    // return to 0.
    ASSERT_EQ(rk7153_SetConfigOutputStatus(handle, RK7153_UNIT_V, 1.0, model), 0);
    EXPECT_EQ(rk7153_CheckErrorStatusOutput(handle), 0);
    EXPECT_EQ(rk7153_CheckErrorStatusSource(handle), 0);
    int s0 = -77, s3 = -77, s4 = -77;
    ASSERT_EQ(rk7153_ReadQuestStatusOutputReg(handle, &value, &s0, &s3, &s4), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(s0 + s3 + s4, 0);
}

TEST_P(Status, TemperatureAboveTheThermocouplesRange) {
    ASSERT_EQ(rk7153_SetConfigTc(handle, RK7153_UNIT_DEGC, RK7153_TC_K, RK7153_SCALE_ITS90), 0);
    // 2000 °C lies beyond type K, whose ITS-90 table ends at 1372 °C; the thermocouple type has to
    // be set before the temperature.
    ASSERT_EQ(rk7153_SetConfigOutputStatus(handle, RK7153_UNIT_DEGC, 2000.0, model), 0);
    EXPECT_EQ(rk7153_CheckErrorStatusTemp(handle), RK7153_ERR_TEMP_BIT0);
    int value = -77, t0 = -77, t1 = -77, t2 = -77, t3 = -77;
    ASSERT_EQ(rk7153_ReadQuestStatusTempReg(handle, &value, &t0, &t1, &t2, &t3), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(t0, 1);
    EXPECT_EQ(t1 + t2 + t3, 0);

    ASSERT_EQ(rk7153_SetConfigOutputStatus(handle, RK7153_UNIT_DEGC, 100.0, model), 0);
    EXPECT_EQ(rk7153_CheckErrorStatusTemp(handle), 0);
}

TEST_P(Status, OperationRegistersFollowTheDividerAndTheSweep) {
    ASSERT_EQ(rk7153_SetConfigVoltageDivState(handle, 1), 0);
    int value = -77, b0 = -77, b8 = -77;
    ASSERT_EQ(rk7153_ReadOperStatusCondReg(handle, &value, &b0, &b8), 0);
    // The divider is bit 8, 1 << 8 = 0x100, and the sweep is bit 0, still clear at this point.
    EXPECT_EQ(value, 0x100);
    EXPECT_EQ(b0, 0);
    EXPECT_EQ(b8, 1);
    ASSERT_EQ(rk7153_ReadOperStatusEventReg(handle, &value, &b0, &b8), 0);
    EXPECT_EQ(value, 0x100); // answered in hexadecimal
    EXPECT_EQ(b8, 1);

    ASSERT_EQ(rk7153_SetConfigOutputMode(handle, RK7153_MODE_SWEEP), 0);
    ASSERT_EQ(rk7153_SetRampStart(handle, RK7153_RAMP_START), 0);
    ASSERT_EQ(rk7153_ReadOperStatusCondReg(handle, &value, &b0, &b8), 0);
    EXPECT_EQ(b0, 1);
    // Stops the sweep and switches the divider off, so the test ends with neither active.
    ASSERT_EQ(rk7153_SetRampStart(handle, RK7153_RAMP_STOP), 0);
    ASSERT_EQ(rk7153_SetConfigVoltageDivState(handle, 0), 0);
}

TEST_P(Status, PresetClearsTheEnableRegisters) {
    // Both registers get a nonzero value first, so the zeros read back prove that the single reset
    // call cleared them both.
    ASSERT_EQ(rk7153_send_scpi(handle, "STAT:QUES:ENAB 5"), 0);
    ASSERT_EQ(rk7153_send_scpi(handle, "STAT:OPER:ENAB 256"), 0);
    ASSERT_EQ(rk7153_ResetQuestOperStEnReg(handle), 0);
    EXPECT_EQ(ask("STAT:QUES:ENAB?"), "0");
    EXPECT_EQ(ask("STAT:OPER:ENAB?"), "0");
}

// Over GPIB only: the simulated library garbles an answer on request, while
// the serial simulator's faults are chosen at its start and touch the frames.
class GarbledStatus : public EndToEnd {};

TEST_P(GarbledStatus, IsNoClearRegisterAndNoEmptyQueue) {
    // The handle indexes the GPIB table here, so this test can't run on a serial handle.
    const int address = rk7153_gpib_table[handle].address;
    ASSERT_EQ(rk7153_send_scpi(handle, "BOGUS:HEADER"), 0); // -113 queued, ESR's command error

    int value = -77, b[6] = {-77, -77, -77, -77, -77, -77};
    // The count of 1 spoils one answer only, so the fault is set again before each call that
    // should fail.
    gpibsim::set_fault(address, GPIBSIM_FAULT_GARBAGE, 1);
    EXPECT_EQ(rk7153_CheckErrorStatusOutput(handle), RK7153_ERR_READ);
    gpibsim::set_fault(address, GPIBSIM_FAULT_GARBAGE, 1);
    EXPECT_EQ(
        rk7153_ReadQuestStatusEventReg(handle, &value, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]),
        RK7153_ERR_READ);
    // A failed read leaves the caller's variables as they were, not zeroed, which could pass for a
    // clear register.
    EXPECT_EQ(value, -77);
    EXPECT_EQ(b[0], -77);
    char detail[512] = "";
    rk7153_last_error(detail, sizeof detail);
    EXPECT_EQ(std::string(detail), "rk7153_ReadQuestStatusEventReg: S:Q:E? answered \"#\": no "
                                   "hexadecimal number (231)");
    // The queue's entry the garbled answer carried is gone, as any read one is.
    gpibsim::set_fault(address, GPIBSIM_FAULT_GARBAGE, 1);
    EXPECT_EQ(rk7153_GetSystemError(handle), RK7153_ERR_READ);
    // The fault spent, the same calls read the instrument as before.
    EXPECT_EQ(rk7153_CheckErrorStatusOutput(handle), 0);
    ASSERT_EQ(rk7153_ReadStdEventStatusReg(handle, &value, &b[0], &b[1], &b[2], &b[3], &b[4]), 0);
    // Command error, bit 5, is still set: losing the queue entry doesn't touch the event register.
    EXPECT_EQ(value, 0x20);
    EXPECT_EQ(rk7153_GetSystemError(handle), 0);
}

RK7153_E2E_SUITE(Status);
// Adding another link here would break the test's address lookup and its fault injection, both of
// which are GPIB only.
INSTANTIATE_TEST_SUITE_P(Links, GarbledStatus, ::testing::Values(Link::Gpib), link_name);

} // namespace
