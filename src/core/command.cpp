#include "core/command.h"

#include <cstdarg>

#include "core/state.h"

namespace {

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

int rk7153_send_row(int instrHandle, int selector, int low, int high, const char *const *table) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle) || rk7153_invalid_integer_range(selector, low, high, -2))
        return rk7153_err;
    return rk7153_send_scpi_body(instrHandle, table[selector]);
}
