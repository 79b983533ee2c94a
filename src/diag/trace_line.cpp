// Building trace lines over the formatting service.
#include "diag/trace_line.h"

#include <charconv>
#include <cstring>

#include "platform/os.h"
#include "platform/text.h"

namespace {

// What a byte is shown as when it does not stand for itself, or nullptr.
const char *named(unsigned char c, bool quoted) {
    switch (c) {
    case 0x02:
        return "<STX>";
    case 0x03:
        return "<ETX>";
    case 0x04:
        return "<EOT>";
    case 0x06:
        return "<ACK>";
    case 0x15:
        return "<NAK>";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\\':
        return "\\\\";
    case '"':
        // Inside quotes a bare quote would look like the end of the text. Wire bytes have no
        // quotes around them, so there it stays as it is.
        return quoted ? "\\\"" : nullptr;
    default:
        return nullptr;
    }
}

// Stops at the first byte that cuts the line, as later appends would be ignored anyway. The cut
// can fall inside an escape, leaving only its first characters.
void put_escaped(rk7153_line &line, const char *bytes, std::size_t count, bool quoted) {
    for (std::size_t i = 0; i < count && !line.cut; ++i) {
        // Plain char may be signed: without the cast, bytes from 0x80 up could be negative and
        // index outside hex below.
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (const char *name = named(c, quoted); name != nullptr) {
            rk7153_line_put(line, name);
        } else if (c >= 0x20 && c < 0x7F) {
            rk7153_line_append(line, &bytes[i], 1);
        } else {
            const char hex[] = "0123456789ABCDEF";
            // Byte 0x1B gives '1' and 'B', shown as \x1B. The array has no NUL, so its sizeof is
            // exactly the four characters to append.
            const char shown[] = {'\\', 'x', hex[c >> 4], hex[c & 0xF]};
            rk7153_line_append(line, shown, sizeof shown);
        }
    }
}

} // namespace

// Must come before any append, because the struct gives its members no initial values.
void rk7153_line_start(rk7153_line &line) {
    line.length = 0;
    line.cut = false;
    line.text[0] = '\0';
}

void rk7153_line_cut(rk7153_line &line, const char *bytes, std::size_t n) {
    // Must precede the subtraction below: after a cut, the mark can take length past ROOM, and
    // ROOM - length would wrap.
    if (line.cut)
        return;
    // ROOM is 2048 - 4 - 1 = 2043. With length 2040 and n 10, three bytes are copied and the mark
    // brings length to 2046, leaving two places for the line feed and the NUL.
    if (n > rk7153_line::ROOM - line.length) {
        n = rk7153_line::ROOM - line.length;
        line.cut = true;
    }
    std::memcpy(line.text + line.length, bytes, n);
    line.length += n;
    if (line.cut) {
        std::memcpy(line.text + line.length, RK7153_LINE_CUT_MARK, sizeof RK7153_LINE_CUT_MARK - 1);
        line.length += sizeof RK7153_LINE_CUT_MARK - 1;
    }
    line.text[line.length] = '\0';
}

void rk7153_line_put(rk7153_line &line, const char *text) {
    rk7153_line_append(line, text, std::strlen(text));
}

void rk7153_line_int(rk7153_line &line, long long value) {
    char digits[24];
    // to_chars writes no NUL, so the length comes from the end pointer. The longest 64-bit value
    // takes 20 characters, sign included.
    const char *end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    rk7153_line_append(line, digits, static_cast<std::size_t>(end - digits));
}

void rk7153_line_padded(rk7153_line &line, unsigned long long value, int width) {
    char digits[24];
    const char *end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    // Value 5 with width 3 has one digit, so two zeros go first: "005". A value longer than width
    // is written whole.
    for (auto n = end - digits; n < width; ++n)
        rk7153_line_text(line, "0");
    rk7153_line_append(line, digits, static_cast<std::size_t>(end - digits));
}

void rk7153_line_double(rk7153_line &line, double value) {
    // Room for the largest double in six decimals.
    char text[400];
    const int n = plat_format(text, sizeof text, "%f", value);
    // A negative count means that formatting failed, and text may hold nothing usable.
    if (n < 0)
        return rk7153_line_text(line, "?");
    rk7153_line_append(line, text, static_cast<std::size_t>(n));
}

void rk7153_line_bytes(rk7153_line &line, const char *bytes, std::size_t count) {
    put_escaped(line, bytes, count, false);
}

void rk7153_line_quoted(rk7153_line &line, const char *text, std::size_t bound) {
    if (text == nullptr)
        return rk7153_line_text(line, "NULL");
    // strnlen stops at bound, so a text without a terminator is not read beyond it.
    rk7153_line_quoted_count(line, text, strnlen(text, bound));
}

void rk7153_line_quoted_count(rk7153_line &line, const char *text, std::size_t count) {
    rk7153_line_text(line, "\"");
    put_escaped(line, text, count, true);
    // Dropped when the line was cut, so a cut text ends in the mark and not in a quote.
    rk7153_line_text(line, "\"");
}

void rk7153_line_stamp(rk7153_line &line, unsigned long tid) {
    const PlatWall now = plat_wall();
    // The clock is read once and all fields come from that reading, so they cannot straddle a
    // change of second.
    const PlatClock c = plat_local_clock_at(now.second * 1000000 + now.microsecond);
    rk7153_line_padded(line, static_cast<unsigned>(c.hour), 2);
    rk7153_line_text(line, ":");
    rk7153_line_padded(line, static_cast<unsigned>(c.minute), 2);
    rk7153_line_text(line, ":");
    rk7153_line_padded(line, static_cast<unsigned>(c.second), 2);
    rk7153_line_text(line, ".");
    rk7153_line_padded(line, static_cast<unsigned long>(c.microsecond), 6);
    rk7153_line_text(line, " [");
    rk7153_line_padded(line, tid, 1);
    rk7153_line_text(line, "] ");
}

void rk7153_line_end(rk7153_line &line) {
    // Writes without a room check, relying on the places ROOM leaves free. Call it once per line:
    // on a cut line a second call could put the NUL past the array.
    line.text[line.length++] = '\n';
    line.text[line.length] = '\0';
}

void rk7153_line_copy(const rk7153_line &line, char *text, std::size_t size) {
    // Needs size of at least 1. With size 512 and length 600, 511 bytes are copied and the NUL
    // takes the last place; this cut leaves no mark.
    const std::size_t n = line.length < size - 1 ? line.length : size - 1;
    std::memcpy(text, line.text, n);
    text[n] = '\0';
}
