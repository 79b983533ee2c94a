/*
 * Queries the instrument's status registers and error queue, and turns the replies into driver
 * codes, separate flags or an error number. Each exported function passes its own name and a
 * static worker to a shared call wrapper. The register workers only choose a query, a radix and a
 * bit list, and leave the exchange and decoding to check_problem or read_flags. Every worker
 * clears rk7153_err before it talks to the instrument.
 */
#include "core/api.h"
#include "core/command.h"
#include "core/state.h"

namespace {

// The radix a register is read in.
enum radix { DECIMAL = 10, HEXADECIMAL = 16, OCTAL = 8 };

// Pairs a single-bit mask with the driver code reported when that bit is set.
struct problem_bit {
    int mask;
    int code;
};

// The first listed bit that is set, in the list's order (not the bits'),
// decides the code.
template <int N>
int check_problem(int instrHandle, const char *query, radix base, const problem_bit (&bits)[N]) {
    // Cleared first, so that a code from an earlier call does not outlast a check that finds
    // nothing.
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle))
        return rk7153_err;
    int value = 0;
    if (int status = rk7153_query_number(instrHandle, query, base, &value))
        return status;
    // The scan stops at the first match, so one call reports one condition even when several bits
    // are set. With output_bits, a value of 0x18 has bits 3 and 4 set and gives the bit 4 code,
    // because 0x010 is listed before 0x008.
    for (const problem_bit &bit : bits)
        if (value & bit.mask) {
            // The condition is stored as well as returned, so a caller sees it the same way as a
            // failed exchange.
            rk7153_err = bit.code;
            return rk7153_err;
        }
    // Bits outside the list count as no problem: a value of 0x02 checked against source_bits ends
    // here.
    return 0;
}

// Reads a register into value and writes one flag per mask, in order.
template <int N>
int read_flags(int instrHandle, const char *query, radix base, int *value, const int (&masks)[N],
               int *const (&flags)[N]) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle))
        return rk7153_err;
    // Read into a local, so a failed query leaves the caller's value and flags as they were.
    int scanned = 0;
    if (int status = rk7153_query_number(instrHandle, query, base, &scanned))
        return status;
    *value = scanned;
    // N is deduced from both arrays, so masks and flags of different lengths do not compile. Their
    // order is not checked: entry i of one must belong to entry i of the other.
    for (int i = 0; i < N; ++i)
        *flags[i] = (scanned & masks[i]) ? 1 : 0;
    return 0;
}

constexpr problem_bit output_bits[] = {
    {0x001, RK7153_ERR_OUTPUT_BIT0}, {0x002, RK7153_ERR_OUTPUT_BIT1},
    {0x010, RK7153_ERR_OUTPUT_BIT4}, {0x008, RK7153_ERR_OUTPUT_BIT3},
    {0x100, RK7153_ERR_OUTPUT_BIT8}, {0x200, RK7153_ERR_OUTPUT_BIT9}};
constexpr problem_bit source_bits[] = {
    {0x01, RK7153_ERR_SOURCE_BIT0}, {0x10, RK7153_ERR_SOURCE_BIT4}, {0x08, RK7153_ERR_SOURCE_BIT3}};
// Bit 3 comes first, then 2, 0 and 1: a value of 3 gives the bit 0 code, a value of 10 the bit 3
// code.
constexpr problem_bit temp_bits[] = {{0x8, RK7153_ERR_TEMP_BIT3},
                                     {0x4, RK7153_ERR_TEMP_BIT2},
                                     {0x1, RK7153_ERR_TEMP_BIT0},
                                     {0x2, RK7153_ERR_TEMP_BIT1}};

} // namespace

static int check_error_status_output(int instrHandle) {
    return check_problem(instrHandle, "S:Q:C?", HEXADECIMAL, output_bits);
}

int RK7153_CALL rk7153_CheckErrorStatusOutput(int instrHandle) {
    return rk7153_api_call(__func__, check_error_status_output, instrHandle);
}

static int check_error_status_source(int instrHandle) {
    return check_problem(instrHandle, "S:Q:S?", DECIMAL, source_bits);
}

int RK7153_CALL rk7153_CheckErrorStatusSource(int instrHandle) {
    return rk7153_api_call(__func__, check_error_status_source, instrHandle);
}

static int check_error_status_temp(int instrHandle) {
    return check_problem(instrHandle, "S:Q:T?", DECIMAL, temp_bits);
}

int RK7153_CALL rk7153_CheckErrorStatusTemp(int instrHandle) {
    return rk7153_api_call(__func__, check_error_status_temp, instrHandle);
}

static int read_std_event_status_reg(int instrHandle, int *value, int *operationComplete,
                                     int *queryError, int *deviceError, int *executionError,
                                     int *commandError) {
    // Bits 1, 6 and 7 have no flag and show up only in value. The reply is read as octal, so the
    // digits 20 become 0x10 and set executionError alone.
    static constexpr int masks[] = {0x01, 0x04, 0x08, 0x10, 0x20};
    int *const flags[] = {operationComplete, queryError, deviceError, executionError, commandError};
    return read_flags(instrHandle, "*ESR?", OCTAL, value, masks, flags);
}

int RK7153_CALL rk7153_ReadStdEventStatusReg(int instrHandle, int *value, int *operationComplete,
                                             int *queryError, int *deviceError, int *executionError,
                                             int *commandError) {
    return rk7153_api_call(__func__, read_std_event_status_reg, instrHandle, value,
                           operationComplete, queryError, deviceError, executionError,
                           commandError);
}

static int read_quest_status_event_reg(int instrHandle, int *value, int *bit0, int *bit1, int *bit3,
                                       int *bit4, int *bit8, int *bit9) {
    // Ascending here, unlike output_bits, since no bit takes precedence and the order only has to
    // match flags. The hexadecimal digits 118 set bit3, bit4 and bit8.
    static constexpr int masks[] = {0x001, 0x002, 0x008, 0x010, 0x100, 0x200};
    int *const flags[] = {bit0, bit1, bit3, bit4, bit8, bit9};
    return read_flags(instrHandle, "S:Q:E?", HEXADECIMAL, value, masks, flags);
}

int RK7153_CALL rk7153_ReadQuestStatusEventReg(int instrHandle, int *value, int *bit0, int *bit1,
                                               int *bit3, int *bit4, int *bit8, int *bit9) {
    return rk7153_api_call(__func__, read_quest_status_event_reg, instrHandle, value, bit0, bit1,
                           bit3, bit4, bit8, bit9);
}

static int read_quest_status_temp_reg(int instrHandle, int *value, int *bit0, int *bit1, int *bit2,
                                      int *bit3) {
    static constexpr int masks[] = {0x1, 0x2, 0x4, 0x8};
    int *const flags[] = {bit0, bit1, bit2, bit3};
    return read_flags(instrHandle, "S:Q:T?", DECIMAL, value, masks, flags);
}

int RK7153_CALL rk7153_ReadQuestStatusTempReg(int instrHandle, int *value, int *bit0, int *bit1,
                                              int *bit2, int *bit3) {
    return rk7153_api_call(__func__, read_quest_status_temp_reg, instrHandle, value, bit0, bit1,
                           bit2, bit3);
}

static int read_quest_status_output_reg(int instrHandle, int *value, int *bit0, int *bit3,
                                        int *bit4) {
    static constexpr int masks[] = {0x01, 0x08, 0x10};
    int *const flags[] = {bit0, bit3, bit4};
    // The same query and radix as check_error_status_source, but all three bits are reported
    // instead of the first match.
    return read_flags(instrHandle, "S:Q:S?", DECIMAL, value, masks, flags);
}

int RK7153_CALL rk7153_ReadQuestStatusOutputReg(int instrHandle, int *value, int *bit0, int *bit3,
                                                int *bit4) {
    return rk7153_api_call(__func__, read_quest_status_output_reg, instrHandle, value, bit0, bit3,
                           bit4);
}

static int read_oper_status_cond_reg(int instrHandle, int *value, int *bit0, int *bit8) {
    static constexpr int masks[] = {0x001, 0x100};
    int *const flags[] = {bit0, bit8};
    return read_flags(instrHandle, "S:O:C?", DECIMAL, value, masks, flags);
}

int RK7153_CALL rk7153_ReadOperStatusCondReg(int instrHandle, int *value, int *bit0, int *bit8) {
    return rk7153_api_call(__func__, read_oper_status_cond_reg, instrHandle, value, bit0, bit8);
}

static int read_oper_status_event_reg(int instrHandle, int *value, int *bit0, int *bit8) {
    static constexpr int masks[] = {0x001, 0x100};
    int *const flags[] = {bit0, bit8};
    // The masks equal those of read_oper_status_cond_reg, but the radix differs. Bit 8 arrives
    // here as the digits 100 and there as 256; reading 100 as decimal would give 0x64 and lose the
    // bit.
    return read_flags(instrHandle, "S:O:E?", HEXADECIMAL, value, masks, flags);
}

int RK7153_CALL rk7153_ReadOperStatusEventReg(int instrHandle, int *value, int *bit0, int *bit8) {
    return rk7153_api_call(__func__, read_oper_status_event_reg, instrHandle, value, bit0, bit8);
}

static int reset_quest_oper_st_en_reg(int instrHandle) {
    rk7153_err = 0;
    // The exchange checks the handle.
    return rk7153_send_scpi_body(instrHandle, "STAT:PRES");
}

int RK7153_CALL rk7153_ResetQuestOperStEnReg(int instrHandle) {
    return rk7153_api_call(__func__, reset_quest_oper_st_en_reg, instrHandle);
}

static int get_system_error(int instrHandle) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle))
        return rk7153_err;
    // Reads the queue empty; the bound ends it whatever the instrument
    // answers. An answer without a number may have been an error: no end.
    int first = 0;
    // Keeps the oldest error while draining the rest: replies of -113, -222 and 0 take three
    // queries and return -113. A query that fails midway returns its own status, and the number
    // found so far is dropped.
    for (int query = 0; query < RK7153_SYSTEM_ERROR_MAX_QUERIES; ++query) {
        int number = 0;
        if (int status = rk7153_query_number(instrHandle, "SYSTEM:ERROR?", DECIMAL, &number))
            return status;
        if (number == 0)
            break;
        // Zero can mark "none yet" because a zero reply has already left the loop.
        if (first == 0)
            first = number;
    }
    return first;
}

int RK7153_CALL rk7153_GetSystemError(int instrHandle) {
    // The result may be an instrument error number or a driver status, so this goes through the
    // wrapper for numbers. The number itself is not stored in rk7153_err by the worker.
    return rk7153_api_call_number(__func__, get_system_error, instrHandle);
}
