// What went wrong in the call in progress, and each thread's last failure.
#include <charconv>
#include <cstdarg>
#include <cstring>

#include "core/diag.h"
#include "platform/os.h"
#include "platform/text.h"

namespace {

constexpr std::size_t DETAIL_SIZE = 256;
constexpr std::size_t LAST_SIZE = 512;

// The call in progress: one at a time, behind the front door.
int detail_code;
bool has_detail;
char detail[DETAIL_SIZE];

// Per thread, and touched only when a call fails or the text is asked for:
// thread-local storage of a loaded library costs a call per access.
thread_local char last[LAST_SIZE];

// A number as a reader writes it: "60", "-0.5", "2314.99".
void put_short_number(rk7153_line &line, double value) {
    rk7153_line plain;
    rk7153_line_start(plain);
    rk7153_line_double(plain, value);
    const char *point = std::strchr(plain.text, '.');
    if (point != nullptr && !plain.cut) {
        while (plain.length > 0 && plain.text[plain.length - 1] == '0')
            plain.text[--plain.length] = '\0';
        if (plain.text[plain.length - 1] == '.')
            plain.text[--plain.length] = '\0';
    }
    rk7153_line_put(line, plain.text);
}

} // namespace

void rk7153_fail_detail(int code, const char *format, ...) {
    char wide[4 * DETAIL_SIZE];
    std::va_list args;
    va_start(args, format);
    const int n = plat_vformat(wide, sizeof wide, format, args);
    va_end(args);
    rk7153_copy_text(detail, sizeof detail, n < 0 ? "" : wide);
    detail_code = code;
    has_detail = true;
}

void rk7153_fail_range(int code, double value, double low, double high) {
    rk7153_line line;
    rk7153_line_start(line);
    rk7153_line_text(line, "value ");
    put_short_number(line, value);
    rk7153_line_text(line, " outside ");
    put_short_number(line, low);
    rk7153_line_text(line, " to ");
    put_short_number(line, high);
    rk7153_fail_detail(code, "%s", line.text);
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
    char text[DETAIL_SIZE];
    const char *what = detail;
    if (!has_detail || detail_code != status) {
        rk7153_status_text(status, text, sizeof text);
        what = text;
    }
    // Assembled in place, cut rather than dropped when long.
    char tail[16] = " (";
    char *end = std::to_chars(tail + 2, tail + sizeof tail - 2, status).ptr;
    *end++ = ')';
    struct Part {
        const char *text;
        std::size_t length;
    };
    const Part parts[] = {{name, strnlen(name, LAST_SIZE)},
                          {": ", 2},
                          {what, strnlen(what, LAST_SIZE)},
                          {tail, static_cast<std::size_t>(end - tail)}};
    std::size_t at = 0;
    for (const Part &part : parts) {
        const std::size_t n = part.length < LAST_SIZE - 1 - at ? part.length : LAST_SIZE - 1 - at;
        std::memcpy(last + at, part.text, n);
        at += n;
    }
    last[at] = '\0';
}

const char *rk7153_last_failure(void) {
    return last;
}

void rk7153_fail_reset_for_tests(void) {
    rk7153_fail_clear();
    last[0] = '\0';
}
