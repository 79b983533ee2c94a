// The portable part of the diagnostics services: the failure detail.
#include "platform/os.h"

#include <cstdarg>

namespace {

constexpr std::size_t DETAIL_SIZE = 256;
thread_local char detail[DETAIL_SIZE];

} // namespace

void plat_clear_detail(void) {
    detail[0] = '\0';
}

void plat_set_detail(const char *format, ...) {
    // Formatted wide, then cut: a long path keeps its start rather than vanish.
    char wide[4 * DETAIL_SIZE];
    std::va_list args;
    va_start(args, format);
    int n = plat_vformat(wide, sizeof wide, format, args);
    va_end(args);
    plat_copy_string(detail, n < 0 ? "" : wide, static_cast<int>(DETAIL_SIZE - 1));
}

const char *plat_detail(void) {
    return detail;
}

void plat_wall_clock(char *out, std::size_t size) {
    const PlatClock c = plat_local_clock();
    char digits[16];
    auto two = [&](int at, int v) {
        digits[at] = static_cast<char>('0' + v / 10 % 10);
        digits[at + 1] = static_cast<char>('0' + v % 10);
    };
    two(0, c.hour);
    digits[2] = ':';
    two(3, c.minute);
    digits[5] = ':';
    two(6, c.second);
    digits[8] = '.';
    long us = c.microsecond;
    for (int i = 14; i >= 9; --i, us /= 10)
        digits[i] = static_cast<char>('0' + us % 10);
    digits[15] = '\0';
    plat_copy_string(out, digits, static_cast<int>(size) - 1);
}
