#include "core/command.h"

#include <cstdarg>
#include <cstring>

#include "core/state.h"
#include "diag/fail_detail.h"
#include "diag/trace_line.h"

namespace {

// Bytes of an answer a detail shows: escaped they take four times as many,
// and the query and the reason keep their room.
constexpr std::size_t SHOWN_ANSWER = 40;

bool scan_number(int radix, int *value) {
    if (radix == 16)
        return rk7153_scan_hex(rk7153_answer_buffer, value);
    if (radix == 8)
        return rk7153_scan_octal(rk7153_answer_buffer, value);
    return rk7153_scan_int(rk7153_answer_buffer, value);
}

const char *radix_name(int radix) {
    return radix == 16 ? "hexadecimal" : radix == 8 ? "octal" : "decimal";
}

// A garbled answer is no reading of 0: the call fails as a read that gave
// nothing usable, and says what came.
int fail_without_number(const char *query, int radix) {
    const std::size_t length = strnlen(rk7153_answer_buffer, sizeof rk7153_answer_buffer);
    rk7153_line shown;
    rk7153_line_start(shown);
    rk7153_line_quoted_count(shown, rk7153_answer_buffer,
                             length < SHOWN_ANSWER ? length : SHOWN_ANSWER);
    if (length > SHOWN_ANSWER)
        rk7153_line_text(shown, "...");
    rk7153_err = RK7153_ERR_READ;
    rk7153_fail_detail(rk7153_err, "%s answered %s: no %s number", query, shown.text,
                       radix_name(radix));
    return rk7153_err;
}

// Formats the line into the command buffer and exchanges it; answer, when
// given, receives the reply. A line that does not fit is refused as the
// exchange refuses an over-long text, rather than sending the emptied buffer.
int exchange_line(int instrHandle, char *answer, const char *format, std::va_list args)
    RK7153_PRINTF(3, 0);
int exchange_line(int instrHandle, char *answer, const char *format, std::va_list args) {
    if (rk7153_vfmt_command(format, args) < 0) {
        rk7153_err = -2;
        return rk7153_err;
    }
    if (answer == nullptr)
        return rk7153_send_scpi_body(instrHandle, rk7153_command_buffer);
    return rk7153_receive_scpi_body(instrHandle, rk7153_command_buffer, answer);
}

} // namespace

int rk7153_send_line(int instrHandle, const char *format, ...) {
    std::va_list args;
    va_start(args, format);
    const int status = exchange_line(instrHandle, nullptr, format, args);
    va_end(args);
    return status;
}

int rk7153_query_line(int instrHandle, const char *format, ...) {
    std::va_list args;
    va_start(args, format);
    const int status = exchange_line(instrHandle, rk7153_answer_buffer, format, args);
    va_end(args);
    return status;
}

int rk7153_query(int instrHandle, const char *query) {
    return rk7153_receive_scpi_body(instrHandle, query, rk7153_answer_buffer);
}

int rk7153_query_number(int instrHandle, const char *query, int radix, int *value) {
    if (int status = rk7153_query(instrHandle, query))
        return status;
    // The scanners leave *value untouched when they find no number.
    if (!scan_number(radix, value))
        return fail_without_number(query, radix);
    return 0;
}

int rk7153_send_row(int instrHandle, int selector, int low, int high, const char *const *table) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle) || rk7153_invalid_integer_range(selector, low, high, -2))
        return rk7153_err;
    return rk7153_send_scpi_body(instrHandle, table[selector]);
}
