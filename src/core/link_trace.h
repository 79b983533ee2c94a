// The links' wire lines and events in the trace, named by the link's port or
// address (diag/call_frame.h keeps them under the call in progress).
#pragma once

#include <cstddef>

#include "core/format.h"

// sent: written by the driver.
void rk7153_trace_serial(bool sent, const char *bytes, std::size_t count);
void rk7153_trace_gpib(int slot, bool sent, const char *bytes, std::size_t count);
void rk7153_trace_serial_event(const char *format, ...) RK7153_PRINTF(1, 2);
void rk7153_trace_gpib_event(int slot, const char *format, ...) RK7153_PRINTF(2, 3);
