/*
 * Formats, scans, searches and copies C strings, and sleeps for a given time, with no state kept
 * between calls. plat_format() hands its arguments to plat_vformat(), which builds the text piece
 * by piece through put(), the one place that guards the buffer's end. The number scanners share
 * skip_to_digits(), read the number at the start of the text and ignore what follows it; a number
 * out of range gives a limit, infinity or zero, not a failure. Characters are compared as ASCII
 * and numbers go through to_chars and from_chars, so the locale plays no part.
 */
#include "platform/text.h"

#include <cfloat>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>

namespace {

// Bounds the precision plat_vformat() accepts and sizes the buffer in put_double(); the two must
// agree.
constexpr int MAX_PRECISION = 30;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
// Line ends separate words but are not skipped before a number, which uses is_blank().
bool is_word_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Appends n bytes; false when they (and the final NUL) would not fit.
bool put(char *dst, std::size_t size, std::size_t &length, const char *text, std::size_t n) {
    // length stays below size, so the subtraction cannot wrap, and >= keeps a byte for the NUL:
    // with size 8 and length 5, two bytes fit and three do not.
    if (n >= size - length)
        return false;
    std::memcpy(dst + length, text, n);
    length += n;
    return true;
}

bool put_double(char *dst, std::size_t size, std::size_t &length, double value, int precision) {
    if (std::isnan(value))
        return put(dst, size, length, "nan", 3);
    if (std::isinf(value))
        return value < 0 ? put(dst, size, length, "-inf", 4) : put(dst, size, length, "inf", 3);
    // DBL_MAX in fixed notation has 309 digits; add sign, point and decimals.
    char digits[DBL_MAX_10_EXP + MAX_PRECISION + 8];
    auto result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision);
    if (result.ec != std::errc())
        return false;
    return put(dst, size, length, digits, static_cast<std::size_t>(result.ptr - digits));
}

bool put_int(char *dst, std::size_t size, std::size_t &length, int value) {
    char digits[16];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    return put(dst, size, length, digits, static_cast<std::size_t>(result.ptr - digits));
}

// Saturating accumulation of a non-negative magnitude.
long long add_digit(long long value, int digit, int radix, long long limit) {
    // Tests before multiplying, so nothing overflows. With limit 2147483647 and value 214748364,
    // digit 7 still fits and digit 8 gives the limit, where further digits leave it.
    if (value > (limit - digit) / radix)
        return limit;
    return value * radix + digit;
}

int digit_value(char c, int radix) {
    int d;
    if (is_digit(c))
        d = c - '0';
    else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
    else
        return -1;
    // A digit too large for the radix ends the number like any other character: "79" in radix 8
    // reads as 7.
    return d < radix ? d : -1;
}

// Past the leading blanks and an optional sign: where a number's digits start.
const char *skip_to_digits(const char *text, bool *negative) {
    const char *p = text;
    while (is_blank(*p))
        ++p;
    // Takes one sign only; after "+-5" the scanners find no digit and fail. Without a sign
    // *negative is not written, so callers set it to false first.
    if (*p == '+' || *p == '-')
        *negative = *p++ == '-';
    return p;
}

} // namespace

int plat_format(char *dst, std::size_t size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = plat_vformat(dst, size, format, args);
    va_end(args);
    return n;
}

int plat_vformat(char *dst, std::size_t size, const char *format, std::va_list args) {
    if (dst == nullptr || size == 0)
        return -1;
    // Emptied before the remaining checks, so a failure leaves a valid string whenever there is
    // room for one.
    dst[0] = '\0';
    if (format == nullptr || size - 1 > static_cast<std::size_t>(INT_MAX))
        return -1;
    std::size_t length = 0;
    bool ok = true;
    // ok is tested before *p: after a '%' at the very end, p has stepped past the NUL and must not
    // be read.
    for (const char *p = format; ok && *p != '\0'; ++p) {
        if (*p != '%') {
            ok = put(dst, size, length, p, 1);
            continue;
        }
        ++p;
        int precision = 6;
        if (*p == '.') {
            ++p;
            if (!is_digit(*p)) {
                ok = false;
                break;
            }
            precision = 0;
            // Stops as soon as the value passes MAX_PRECISION, so a long row of digits cannot
            // overflow: ".100" ends at 100 and is refused. A precision is accepted for 'f' alone.
            while (is_digit(*p) && precision <= MAX_PRECISION)
                precision = precision * 10 + (*p++ - '0');
            if (precision > MAX_PRECISION || *p != 'f') {
                ok = false;
                break;
            }
        }
        switch (*p) {
        case '%':
            ok = put(dst, size, length, "%", 1);
            break;
        case 's': {
            const char *s = va_arg(args, const char *);
            if (s == nullptr)
                s = "";
            ok = put(dst, size, length, s, std::strlen(s));
            break;
        }
        case 'd':
        case 'i':
            ok = put_int(dst, size, length, va_arg(args, int));
            break;
        case 'c': {
            // A char passed through "..." arrives as an int, so it must be fetched as one.
            char c = static_cast<char>(va_arg(args, int));
            ok = put(dst, size, length, &c, 1);
            break;
        }
        case 'f':
            ok = put_double(dst, size, length, va_arg(args, double), precision);
            break;
        default: // unknown conversion, or a '%' at the very end
            ok = false;
            break;
        }
    }
    if (!ok) {
        // Text that does not fit is not cut short; what was written so far is discarded.
        dst[0] = '\0';
        return -1;
    }
    dst[length] = '\0';
    return static_cast<int>(length);
}

// Overflow gives +-infinity, underflow +-0 (what from_chars reports as out of range).
bool plat_scan_double(const char *text, double *target) {
    if (text == nullptr || target == nullptr)
        return false;
    bool negative = false;
    const char *p = skip_to_digits(text, &negative);
    const char *start = p;
    // Decimal exponent of the leading significant digit, to tell overflow from underflow.
    long long magnitude = 0;
    bool significant = false;
    int int_digits = 0;
    while (is_digit(*p)) {
        // Leading zeros do not count: "0012" has magnitude 2, and "0.001" gets -2 from the zeros
        // after the point.
        if (*p != '0' || significant) {
            significant = true;
            if (magnitude < INT_MAX)
                ++magnitude;
        }
        ++p;
        ++int_digits;
    }
    int frac_digits = 0;
    if (*p == '.') {
        ++p;
        while (is_digit(*p)) {
            if (!significant) {
                if (*p != '0')
                    significant = true;
                else if (magnitude > INT_MIN)
                    --magnitude;
            }
            ++p;
            ++frac_digits;
        }
    }
    if (int_digits + frac_digits == 0)
        return false;
    if (*p == 'e' || *p == 'E') {
        const char *e = p + 1;
        bool exp_negative = false;
        if (*e == '+' || *e == '-')
            exp_negative = *e++ == '-';
        // An 'e' without digits is not part of the number, so "5e" and "5e+" read as 5.
        if (is_digit(*e)) {
            long long exponent = 0;
            // The exponent stops at INT_MAX, so however many digits it has, the sum with magnitude
            // fits a long long.
            while (is_digit(*e))
                exponent = add_digit(exponent, *e++ - '0', 10, INT_MAX);
            magnitude += exp_negative ? -exponent : exponent;
            p = e;
        }
    }
    double value = 0.0;
    // Parses from behind the sign, as from_chars accepts no '+'. When out of range, magnitude
    // decides: "1e400" has 401 and gives infinity, "1e-400" has -399 and gives 0.
    auto result = std::from_chars(start, p, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    else if (result.ec != std::errc())
        return false;
    *target = negative ? -value : value;
    return true;
}

bool plat_scan_int(const char *text, int radix, int *target) {
    if (text == nullptr || target == nullptr || (radix != 10 && radix != 16 && radix != 8))
        return false;
    bool negative = false;
    const char *p = skip_to_digits(text, &negative);
    // The negative range reaches one further, so "-2147483648" is read exactly, and anything
    // beyond either end stops at that end.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long value = 0;
    bool any = false;
    for (int d; (d = digit_value(*p, radix)) >= 0; ++p) {
        value = add_digit(value, d, radix, limit);
        any = true;
    }
    if (!any)
        return false;
    *target = static_cast<int>(negative ? -value : value);
    return true;
}

bool plat_scan_word(const char *text, char *target, std::size_t size) {
    if (text == nullptr || target == nullptr || size == 0)
        return false;
    const char *p = text;
    while (is_word_blank(*p))
        ++p;
    if (*p == '\0')
        return false;
    std::size_t n = 0;
    while (p[n] != '\0' && !is_word_blank(p[n]))
        ++n;
    // A word too long for target is cut to size - 1 characters and still counts as success.
    if (n > size - 1)
        n = size - 1;
    std::memcpy(target, p, n);
    target[n] = '\0';
    return true;
}

int plat_find_pattern(const char *text, const char *pattern) {
    if (text == nullptr || pattern == nullptr)
        return -1;
    if (pattern[0] == '\0')
        return 0;
    // Positions whose first character differs are passed over quickly.
    const char first = lower(pattern[0]);
    // The index is returned as an int, so the search goes no further than INT_MAX.
    for (std::size_t i = 0; text[i] != '\0' && i <= static_cast<std::size_t>(INT_MAX); ++i) {
        if (lower(text[i]) != first)
            continue;
        // The text's NUL never equals a pattern character, so the match stops there.
        std::size_t j = 1;
        while (pattern[j] != '\0' && lower(text[i + j]) == lower(pattern[j]))
            ++j;
        if (pattern[j] == '\0')
            return static_cast<int>(i);
    }
    return -1;
}

void plat_copy_string(char *dst, const char *src, int count) {
    if (dst == nullptr)
        return;
    // Counts before writing anything. A null src or a count of 0 or less gives an empty string;
    // dst needs room for count characters and the NUL.
    int n = 0;
    if (src != nullptr)
        while (n < count && src[n] != '\0')
            ++n;
    // memmove, so src and dst may overlap.
    if (n > 0)
        std::memmove(dst, src, static_cast<std::size_t>(n));
    dst[n] = '\0';
}

void plat_delay(double seconds) {
    // Written as a negated comparison so that NaN returns at once too, as do zero, negative and
    // infinite times.
    if (!(seconds > 0.0) || !std::isfinite(seconds))
        return;
    // In slices of a day, so the conversion to clock ticks cannot overflow.
    constexpr double SLICE = 86400.0;
    // A delay of 100000 seconds sleeps one slice of 86400 and then the remaining 13600.
    for (; seconds > SLICE; seconds -= SLICE)
        std::this_thread::sleep_for(std::chrono::duration<double>(SLICE));
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}
