// What went wrong in the call in progress, and each thread's last failure.
#include "diag/fail_detail.h"

#include <cstdarg>
#include <cstring>

#include "diag/status_text.h"
#include "platform/os.h"

namespace {

constexpr std::size_t DETAIL_SIZE = 256;
constexpr std::size_t LAST_SIZE = 512;
// Room for the largest double in six decimals.
constexpr std::size_t NUMBER_SIZE = 400;

// The call in progress: one at a time, behind the front door.
int detail_code;
bool has_detail;
char detail[DETAIL_SIZE];

// Per thread, and touched only when a call fails or the text is asked for:
// thread-local storage of a loaded library costs a call per access.
thread_local char last[LAST_SIZE];

// A number as a reader writes it: "60", "-0.5", "2314.99".
void short_number(char (&text)[NUMBER_SIZE], double value) {
    int n = plat_format(text, sizeof text, "%f", value);
    if (n < 0 || std::strchr(text, '.') == nullptr)
        return;
    while (text[n - 1] == '0')
        text[--n] = '\0';
    if (text[n - 1] == '.')
        text[--n] = '\0';
}

} // namespace

void rk7153_fail_detail(int code, const char *format, ...) {
    char wide[4 * DETAIL_SIZE];
    std::va_list args;
    va_start(args, format);
    const int n = plat_vformat(wide, sizeof wide, format, args);
    va_end(args);
    // Cut to its room.
    const std::size_t kept = n < 0 ? 0 : strnlen(wide, sizeof detail - 1);
    std::memcpy(detail, wide, kept);
    detail[kept] = '\0';
    detail_code = code;
    has_detail = true;
}

void rk7153_fail_range(int code, double value, double low, double high) {
    char shown[3][NUMBER_SIZE];
    short_number(shown[0], value);
    short_number(shown[1], low);
    short_number(shown[2], high);
    rk7153_fail_detail(code, "value %s outside %s to %s", shown[0], shown[1], shown[2]);
}

const char *rk7153_fail_text(void) {
    return detail;
}

void rk7153_fail_clear(void) {
    has_detail = false;
    detail[0] = '\0';
    plat_clear_detail();
}

void rk7153_keep_failure(const char *name, int status) {
    // Cut rather than dropped when long.
    rk7153_line line;
    rk7153_line_start(line);
    rk7153_line_put(line, name);
    rk7153_line_text(line, ": ");
    if (has_detail && detail_code == status)
        rk7153_line_put(line, detail);
    else
        rk7153_line_status(line, status);
    rk7153_line_text(line, " (");
    rk7153_line_int(line, status);
    rk7153_line_text(line, ")");
    rk7153_line_copy(line, last, sizeof last);
}

const char *rk7153_last_failure(void) {
    return last;
}

void rk7153_fail_reset_for_tests(void) {
    rk7153_fail_clear();
    last[0] = '\0';
}
