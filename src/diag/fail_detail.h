// What went wrong in the call in progress, in words (the value and its
// range, the device, the system's reason), and each thread's last failure.
#pragma once

#include "platform/text.h"

// Records the detail of a failure with status code. The exported call that
// returns code reports it as "function: detail (code)" through rk7153_last_error.
void rk7153_fail_detail(int code, const char *format, ...) PLAT_PRINTF(2, 3);
// A value outside low..high (integer or real) for the check's code.
void rk7153_fail_range(int code, double value, double low, double high);
// The detail of the call in progress ("" when none), and its clearing at the
// start of each outermost call.
const char *rk7153_fail_text(void);
void rk7153_fail_clear(void);
// Keeps "function: detail (code)" as the calling thread's last failure; the
// status text stands in when no detail was recorded for status.
void rk7153_keep_failure(const char *name, int status);
// The calling thread's last failure: "function: detail (code)", or "".
const char *rk7153_last_failure(void);
void rk7153_fail_reset_for_tests(void);
