// The portable part of the diagnostics services: the failure detail.
#include "platform/os.h"

#include <cstdarg>

namespace {

constexpr std::size_t DETAIL_SIZE = 256;
// Set and read within one call of the driver, one call at a time: no
// thread-local storage, which a loaded library reaches through a call.
char detail[DETAIL_SIZE];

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
