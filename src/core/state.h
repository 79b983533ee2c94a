// Process-wide driver state, argument checks and the test reset.
#pragma once

#include "rk7153.h"

constexpr int RK7153_TRANSPORT_GPIB = 0;
constexpr int RK7153_TRANSPORT_SERIAL = 1;

constexpr int RK7153_BUFFER_SIZE = 100;
constexpr int RK7153_GPIB_SLOTS = 31; // slot 0 unused; 1..30 are handles

struct rk7153_gpib_slot {
    int device;  // descriptor; > 0 while a device is open
    int address; // primary address of the open connection
    int in_use;  // 1 from a successful open to its close, whatever the address
};

extern int rk7153_err;
extern int rk7153_transport_mode;
extern int rk7153_serial_port;
extern rk7153_gpib_slot rk7153_gpib_table[RK7153_GPIB_SLOTS];
// 1 from the first open of the process until a GPIB open succeeds: until
// then, devices an earlier user left under our prefix are dropped.
extern int rk7153_gpib_cleanup_pending;
extern int rk7153_first_use;
// The library's iberr after the last GPIB call that reported an error.
extern int rk7153_gpib_last_iberr;
extern char rk7153_command_buffer[RK7153_BUFFER_SIZE];
extern char rk7153_answer_buffer[RK7153_BUFFER_SIZE];

// 0 when low <= value <= high; otherwise stores code in rk7153_err, returns -1.
int rk7153_invalid_integer_range(int value, int low, int high, int code);
// As above; a value that is not a number fails.
int rk7153_invalid_real_range(double value, double low, double high, int code);
// The handle check of every function that takes one: 1 to 30, else -1.
inline int rk7153_invalid_handle(int instrHandle) {
    if (instrHandle >= 1 && instrHandle < RK7153_GPIB_SLOTS) [[likely]]
        return 0;
    return rk7153_invalid_integer_range(instrHandle, 1, RK7153_GPIB_SLOTS - 1, -1);
}

// The one-time settings of the first open (run by every open); the command
// tables need none, being constant from load on.
void rk7153_first_use_setup(void);

// Puts every variable back to its at-load value (tests only; opens nothing,
// closes nothing).
void rk7153_reset_state_for_tests(void);
