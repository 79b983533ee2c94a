// The constant text of each status code.
#include <charconv>
#include <cstring>
#include <string_view>

#include "core/diag.h"
#include "rk7153.h"

namespace {

// The view must cover a NUL-terminated literal: rk7153_status_text passes on data() without the
// length, so a view into the middle of a string would run on past its end.
struct CodeText {
    int code;
    std::string_view text;
};

// Searched from the top and the first match wins, so a second row for the same code would never be
// reached.
constexpr CodeText CODE_TEXTS[] = {
    {0, RK7153_SUCCESS_TEXT},
    {-1, "argument 1 out of range: instrument handle, COM port or GPIB address"},
    {RK7153_SERIAL_NOT_OPEN, "serial port not open"},
    {RK7153_SERIAL_CANNOT_OPEN,
     "serial port cannot be opened: missing device, no permission or no server"},
    {RK7153_SERIAL_BUSY, "serial port in use by another program"},
    {RK7153_SERIAL_NOT_TERMINAL, "device is not a serial port (or no COM-PORT option)"},
    {RK7153_SERIAL_BAD_BAUD, "baud rate refused by the serial port"},
    {RK7153_SERIAL_BAD_FORMAT, "parity, data bits or stop bits refused by the serial port"},
    {RK7153_SERIAL_TIMEOUT, "serial read timed out"},
    {RK7153_SERIAL_IO, "a system call on the serial port failed"},
    {RK7153_SERIAL_HANGUP, "serial device or server hung up"},
    {RK7153_ERR_GPIB_NO_SLOT, "GPIB: no free slot, or no device could be opened "
                              "(also when no GPIB library can be loaded)"},
    {RK7153_ERR_GPIB_NO_DEVICE, "GPIB: the slot to close holds no device"},
    {RK7153_ERR_WRITE, "writing to the link failed"},
    {RK7153_ERR_READ, "reading from the link failed or timed out"},
    {RK7153_ERR_GPIB_NOT_OPEN, "GPIB: the handle names no open device"},
    {RK7153_ERR_GPIB_ADDRESS, "GPIB: the primary address was refused"},
    {RK7153_ERR_GPIB_EOS, "GPIB: the end-of-string mode was refused"},
    {RK7153_ERR_NAK, "serial: the instrument refused the line (NAK)"},
    {RK7153_ERR_EOT, "serial: the instrument answered EOT (nothing to send)"},
    {RK7153_ERR_OUTPUT_BIT0, "output problem: bit 0 of S:Q:C? set"},
    {RK7153_ERR_OUTPUT_BIT1, "output problem: bit 1 of S:Q:C? set"},
    {RK7153_ERR_OUTPUT_BIT3, "output problem: bit 3 of S:Q:C? set"},
    {RK7153_ERR_OUTPUT_BIT4, "output problem: bit 4 of S:Q:C? set"},
    {RK7153_ERR_OUTPUT_BIT8, "output problem: bit 8 of S:Q:C? set"},
    {RK7153_ERR_OUTPUT_BIT9, "output problem: bit 9 of S:Q:C? set"},
    {RK7153_ERR_SOURCE_BIT0, "source problem: bit 0 of S:Q:S? set"},
    {RK7153_ERR_SOURCE_BIT3, "source problem: bit 3 of S:Q:S? set"},
    {RK7153_ERR_SOURCE_BIT4, "source problem: bit 4 of S:Q:S? set"},
    {RK7153_ERR_TEMP_BIT0, "temperature problem: bit 0 of S:Q:T? set"},
    {RK7153_ERR_TEMP_BIT1, "temperature problem: bit 1 of S:Q:T? set"},
    {RK7153_ERR_TEMP_BIT2, "temperature problem: bit 2 of S:Q:T? set"},
    {RK7153_ERR_TEMP_BIT3, "temperature problem: bit 3 of S:Q:T? set"},
};

// Below the serial service's codes every negative code is a function's own
// argument (or unexpected answer) code.

// head, the number, tail: assembled by hand, being on every failing call's way.
template <std::size_t H, std::size_t T>
void with_number(char *text, std::size_t size, const char (&head)[H], int number,
                 const char (&tail)[T]) {
    // H and T each count their literal's NUL, and 12 bytes hold the longest int (11 characters,
    // "-2147483648"). With "unknown status " H is 16 and T is 1 for the empty tail, so 29 bytes
    // are enough for any number. A smaller target goes through a local buffer of exactly that
    // size, so the inner call takes the direct path and cannot recurse again.
    if (size < H + 12 + T) {
        char buffer[H + 12 + T];
        with_number(buffer, sizeof buffer, head, number, tail);
        return rk7153_copy_text(text, size, buffer);
    }
    std::memcpy(text, head, H - 1);
    // std::to_chars writes no NUL; ptr is the end of the digits, where the tail has to start.
    char *at = std::to_chars(text + H - 1, text + H + 11, number).ptr;
    // Copies T bytes, the literal's NUL included, so the text is terminated even when the tail is
    // empty.
    std::memcpy(at, tail, T);
}

constexpr bool no_row_among_argument_codes() {
    for (const CodeText &row : CODE_TEXTS)
        if (rk7153_is_argument_code(row.code))
            return false;
    return true;
}
// Both lookups below settle argument codes before they search, so a row with such a code would be
// dead text; the build stops instead.
static_assert(no_row_among_argument_codes(), "argument codes are found without the table");

} // namespace

// Gives an empty view, with a null data(), for an argument code or a code without a row; the texts
// that carry a number come from rk7153_status_text alone.
std::string_view rk7153_status_constant(int status) {
    if (rk7153_is_argument_code(status))
        return {};
    for (const CodeText &row : CODE_TEXTS)
        if (row.code == status)
            return row.text;
    return {};
}

void rk7153_status_text(int status, char *text, std::size_t size) {
    if (text == nullptr || size == 0)
        return;
    // Argument codes are negative, so the negation prints the bare argument number. Status -1 is
    // not among them: it has its own row in the table.
    if (rk7153_is_argument_code(status))
        return with_number(text, size, RK7153_ARGUMENT_TEXT, -status, RK7153_ARGUMENT_TEXT_TAIL);
    for (const CodeText &row : CODE_TEXTS)
        if (row.code == status)
            return rk7153_copy_text(text, size, row.text.data());
    // Unlike an argument code, an unknown status keeps its sign in the text.
    with_number(text, size, "unknown status ", status, "");
}
