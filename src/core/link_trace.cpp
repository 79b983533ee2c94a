// The links' trace lines, named "COM1" or "GPIB 5" from the driver's state.
#include "core/link_trace.h"

#include <cstdarg>

#include "core/state.h"
#include "diag/call_frame.h"
#include "platform/text.h"

namespace {

constexpr std::size_t LINK_SIZE = 24;

void serial_name(char (&link)[LINK_SIZE]) {
    plat_format(link, sizeof link, "COM%d", rk7153_serial_port);
}

// "GPIB ?" for a slot that is no handle.
void gpib_name(char (&link)[LINK_SIZE], int slot) {
    if (slot >= 1 && slot < RK7153_GPIB_SLOTS)
        plat_format(link, sizeof link, "GPIB %d", rk7153_gpib_table[slot].address);
    else
        plat_format(link, sizeof link, "GPIB ?");
}

} // namespace

void rk7153_trace_serial(bool sent, const char *bytes, std::size_t count) {
    char link[LINK_SIZE];
    serial_name(link);
    rk7153_trace_wire(link, sent, bytes, count);
}

void rk7153_trace_gpib(int slot, bool sent, const char *bytes, std::size_t count) {
    char link[LINK_SIZE];
    gpib_name(link, slot);
    rk7153_trace_wire(link, sent, bytes, count);
}

void rk7153_trace_serial_event(const char *format, ...) {
    char link[LINK_SIZE];
    serial_name(link);
    std::va_list args;
    va_start(args, format);
    rk7153_trace_event(link, format, args);
    va_end(args);
}

void rk7153_trace_gpib_event(int slot, const char *format, ...) {
    char link[LINK_SIZE];
    gpib_name(link, slot);
    std::va_list args;
    va_start(args, format);
    rk7153_trace_event(link, format, args);
    va_end(args);
}
