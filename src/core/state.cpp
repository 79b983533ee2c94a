/*
 * Holds the driver's process-wide variables, checks arguments against ranges and resets the state
 * for tests. A failed check leaves its code in rk7153_err and its numbers in the failure detail; a
 * passed one changes neither.
 */
#include "core/state.h"

#include <cstring>

#include "core/gpib_link.h"
#include "diag/fail_detail.h"

// The test reset repeats these starting values, so a change here must be made there too.
int rk7153_err = 0;
int rk7153_transport_mode = RK7153_TRANSPORT_GPIB;
int rk7153_serial_port = 1;
rk7153_gpib_slot rk7153_gpib_table[RK7153_GPIB_SLOTS] = {};
int rk7153_gpib_cleanup_pending = 0;
int rk7153_first_use = 0;
int rk7153_gpib_last_iberr = 0;
char rk7153_command_buffer[RK7153_BUFFER_SIZE] = {};
char rk7153_answer_buffer[RK7153_BUFFER_SIZE] = {};

int rk7153_invalid_integer_range(int value, int low, int high, int code) {
    // Both ends belong to the range: with 1 to 30, 0 and 31 fail.
    if (value >= low && value <= high)
        return 0;
    rk7153_err = code;
    rk7153_fail_range(code, value, low, high);
    return -1;
}

int rk7153_invalid_real_range(double value, double low, double high, int code) {
    // Written so that a NaN, which compares false, fails.
    if (value >= low && value <= high)
        return 0;
    rk7153_err = code;
    rk7153_fail_range(code, value, low, high);
    return -1;
}

void rk7153_first_use_setup(void) {
    // Guards the pending flag: a later open must not raise it again once the cleanup is done.
    if (rk7153_first_use == 0) {
        rk7153_first_use = 1;
        rk7153_gpib_cleanup_pending = 1;
    }
}

void rk7153_reset_state_for_tests(void) {
    rk7153_err = 0;
    rk7153_transport_mode = RK7153_TRANSPORT_GPIB;
    rk7153_serial_port = 1;
    std::memset(rk7153_gpib_table, 0, sizeof rk7153_gpib_table);
    rk7153_gpib_cleanup_pending = 0;
    rk7153_first_use = 0;
    rk7153_gpib_last_iberr = 0;
    std::memset(rk7153_command_buffer, 0, sizeof rk7153_command_buffer);
    std::memset(rk7153_answer_buffer, 0, sizeof rk7153_answer_buffer);
    rk7153_unload_gpib_for_tests();
}
