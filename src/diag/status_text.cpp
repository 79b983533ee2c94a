// The constant text of each status code.
#include "diag/status_text.h"

#include "rk7153.h"

namespace {

// Turns a status code into English, either appended to a line under construction or copied into a
// caller's buffer. Codes -2 to -99 are composed from the number itself, other codes are searched
// in a constant table, and a code without a row is shown as a number. The buffer form builds a
// temporary line through the other form, so the wording has one source. Nothing here changes after
// compilation, so calls need no order among themselves.
struct CodeText {
    int code;
    const char *text;
};

// The search goes from the top and stops at the first match, so a second row with the same code
// would never be shown. Code -1 needs its row, because the composed range starts at -2.
constexpr CodeText CODE_TEXTS[] = {
    {0, "success"},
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

// Codes -2 to -99 tell which argument was refused.
constexpr int LOWEST_ARGUMENT_CODE = -99;
// Both ends count: -2 and -99 are argument codes, -1 and -100 are not.
constexpr bool is_argument_code(int status) {
    return status < -1 && status >= LOWEST_ARGUMENT_CODE;
}

// Evaluated by the compiler. A row added with code -5, say, stops the build, since the range test
// comes before the search and its text could never appear.
constexpr bool no_row_among_argument_codes() {
    for (const CodeText &row : CODE_TEXTS)
        if (is_argument_code(row.code))
            return false;
    return true;
}
static_assert(no_row_among_argument_codes(), "argument codes are found without the table");

// Returns nullptr when no row matches, which the caller turns into the numeric text.
const char *constant_text(int status) {
    for (const CodeText &row : CODE_TEXTS)
        if (row.code == status)
            return row.text;
    return nullptr;
}

} // namespace

void rk7153_line_status(rk7153_line &line, int status) {
    if (is_argument_code(status)) {
        // On the way of every refused argument: no table to search.
        rk7153_line_text(line, "argument ");
        // Status -3 gives "argument 3". The range test bounds status, so the negation cannot
        // overflow.
        rk7153_line_int(line, -status);
        rk7153_line_text(line, " out of range or not a number, or an answer not understood");
    } else if (const char *constant = constant_text(status); constant != nullptr) {
        rk7153_line_put(line, constant);
    } else {
        rk7153_line_text(line, "unknown status ");
        rk7153_line_int(line, status);
    }
}

void rk7153_status_text(int status, char *text, std::size_t size) {
    // A size of 0 must stop here: rk7153_line_copy computes size - 1, which would wrap to a huge
    // unsigned value.
    if (text == nullptr || size == 0)
        return;
    rk7153_line line;
    rk7153_line_start(line);
    rk7153_line_status(line, status);
    rk7153_line_copy(line, text, size);
}
