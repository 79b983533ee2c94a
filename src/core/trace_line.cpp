// Building trace lines: texts, numbers, escaped bytes, the time stamp.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/diag.h"
#include "platform/os.h"
#include "platform/text.h"

namespace {

constexpr char CUT_MARK[] = "...";
static_assert(rk7153_line::ROOM == rk7153_line::SIZE - sizeof CUT_MARK - 1);

void put_bytes(rk7153_line &line, const char *bytes, std::size_t n) {
    rk7153_line_append(line, bytes, n);
}

// The bytes that stand for themselves in a line: [0] outside quotes, [1] inside.
struct PlainBytes {
    bool is[2][256];
    constexpr PlainBytes() : is{} {
        for (int c = 0x20; c < 0x7F; ++c)
            is[0][c] = is[1][c] = c != '\\';
        is[1][static_cast<unsigned char>('"')] = false;
    }
};
constexpr PlainBytes PLAIN;

// Each byte as the line shows it, [0] outside quotes, [1] inside: control
// bytes by name, \n \r \\ (and \" in quotes), other non-printables \xHH;
// padded to eight bytes for one fixed copy.
struct ShownBytes {
    struct Shown {
        char text[7];
        unsigned char length;
    };
    Shown of[2][256];
    constexpr ShownBytes() : of{} {
        const char hex[] = "0123456789ABCDEF";
        for (int q = 0; q < 2; ++q) {
            for (int c = 0; c < 256; ++c) {
                const char *named = nullptr;
                switch (c) {
                case 0x02:
                    named = "<STX>";
                    break;
                case 0x03:
                    named = "<ETX>";
                    break;
                case 0x04:
                    named = "<EOT>";
                    break;
                case 0x06:
                    named = "<ACK>";
                    break;
                case 0x15:
                    named = "<NAK>";
                    break;
                case '\n':
                    named = "\\n";
                    break;
                case '\r':
                    named = "\\r";
                    break;
                case '\\':
                    named = "\\\\";
                    break;
                case '"':
                    named = q != 0 ? "\\\"" : nullptr;
                    break;
                default:
                    break;
                }
                Shown &s = of[q][c];
                if (named != nullptr) {
                    while (named[s.length] != '\0') {
                        s.text[s.length] = named[s.length];
                        ++s.length;
                    }
                } else if (PLAIN.is[q][c]) {
                    s.text[0] = static_cast<char>(c);
                    s.length = 1;
                } else {
                    s.text[0] = '\\';
                    s.text[1] = 'x';
                    s.text[2] = hex[c >> 4];
                    s.text[3] = hex[c & 0xF];
                    s.length = 4;
                }
            }
        }
    }
};
constexpr ShownBytes SHOWN;
// The longest text a byte is shown as, and the bytes a fixed copy writes.
constexpr std::size_t SHOWN_MOST = 5;
constexpr std::size_t SHOWN_COPY = sizeof(ShownBytes::Shown);

// Eight bytes that all stand for themselves (none below 0x20, above 0x7E, a
// backslash, or a quote when quoted): tested at once.
bool all_plain(std::uint64_t x, bool quoted) {
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    auto has_zero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    std::uint64_t bad = ((x - ones * 0x20) & ~x & highs) | (((x + ones) | x) & highs);
    bad |= has_zero(x ^ (ones * '\\'));
    if (quoted)
        bad |= has_zero(x ^ (ones * '"'));
    return bad == 0;
}

// Runs of plain bytes go in one copy, the others one by one.
void put_text_cut(rk7153_line &line, const char *bytes, std::size_t count, bool quoted) {
    const bool *plain = PLAIN.is[quoted ? 1 : 0];
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes);
    const unsigned char *const end = p + count;
    while (p < end && !line.cut) {
        const unsigned char *run = p;
        while (run < end && plain[*run])
            ++run;
        if (run > p) {
            put_bytes(line, reinterpret_cast<const char *>(p), static_cast<std::size_t>(run - p));
            p = run;
        } else {
            const ShownBytes::Shown &s = SHOWN.of[quoted ? 1 : 0][*p++];
            put_bytes(line, s.text, s.length);
        }
    }
}

// Inline in each caller, so that whether it quotes is known where it is compiled.
[[gnu::always_inline]] inline void put_text(rk7153_line &line, const char *bytes, std::size_t count,
                                            bool quoted) {
    // Near the end of the line, cut where it is full.
    if (line.cut || count > rk7153_line::ROOM ||
        line.length + SHOWN_COPY + count * SHOWN_MOST > rk7153_line::ROOM) [[unlikely]]
        return put_text_cut(line, bytes, count, quoted);
    const ShownBytes::Shown *shown = SHOWN.of[quoted ? 1 : 0];
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes);
    const unsigned char *const end = p + count;
    char *out = line.text + line.length;
    auto one = [&](unsigned char c) {
        const ShownBytes::Shown &s = shown[c];
        std::memcpy(out, &s, SHOWN_COPY);
        out += s.length;
    };
    // Eight plain bytes in one copy; eight with one to show otherwise, one by one.
    for (; end - p >= 8; p += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, p, 8);
        if (all_plain(eight, quoted)) {
            std::memcpy(out, &eight, 8);
            out += 8;
        } else {
            for (int i = 0; i < 8; ++i)
                one(p[i]);
        }
    }
    for (; p < end; ++p)
        one(*p);
    line.length = static_cast<std::size_t>(out - line.text);
    line.text[line.length] = '\0';
}

// "00" to "99".
struct DigitPairs {
    char digits[100][2];
    constexpr DigitPairs() : digits{} {
        for (int i = 0; i < 100; ++i) {
            digits[i][0] = static_cast<char>('0' + i / 10);
            digits[i][1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr DigitPairs PAIRS;

// "000 " to "999 ": three digits in one copy of four bytes.
struct DigitTriples {
    char digits[1000][4];
    constexpr DigitTriples() : digits{} {
        for (int i = 0; i < 1000; ++i) {
            digits[i][0] = static_cast<char>('0' + i / 100);
            digits[i][1] = static_cast<char>('0' + i / 10 % 10);
            digits[i][2] = static_cast<char>('0' + i % 10);
            digits[i][3] = ' ';
        }
    }
};
constexpr DigitTriples TRIPLES;

// value as "%f" writes it (six decimals, the exact value rounded half to
// even), by integer arithmetic; 0 when the value needs the general path
// (not finite, or too large for it).
// The room fixed6 may write to.
constexpr std::size_t FIXED6_MOST = 32;
std::size_t fixed6(char *text, double value) {
#ifdef __SIZEOF_INT128__
    if (!std::isfinite(value) || std::fabs(value) >= 1e12)
        return 0;
    // |value| = mantissa * 2^-shift, read from the bits: no library call.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const int biased = static_cast<int>(bits >> 52 & 0x7FF);
    unsigned long long mantissa = bits & ((1ULL << 52) - 1);
    if (biased != 0)
        mantissa |= 1ULL << 52;
    const int shift = 1075 - (biased != 0 ? biased : 1);
    unsigned long long scaled; // |value| * 10^6, rounded
    // |value| = odd * 2^-places.
    const int zeros = std::countr_zero(mantissa | 1ULL << 63);
    const int places = shift - zeros;
    const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * 1000000u;
    if (mantissa == 0) {
        scaled = 0;
    } else if (places <= 6) {
        // At most six binary places (1.5, 0.25, 12.0): exact in six
        // decimals, as 10^6 = 2^6 * 5^6; below 10^18, so no overflow.
        scaled = (mantissa >> zeros) * 15625u << (6 - places);
    } else if (shift <= 0) {
        scaled = static_cast<unsigned long long>(product << -shift);
    } else if (shift >= 127) {
        scaled = 0;
    } else {
        const unsigned __int128 one = 1;
        auto q = static_cast<unsigned long long>(product >> shift);
        const unsigned __int128 rest = product & ((one << shift) - 1);
        const unsigned __int128 half = one << (shift - 1);
        if (rest > half || (rest == half && (q & 1) != 0))
            ++q;
        scaled = q;
    }
    char *at = text;
    if (bits >> 63 != 0)
        *at++ = '-';
    const unsigned long long whole = scaled / 1000000;
    if (whole < 10)
        *at++ = static_cast<char>('0' + whole);
    else
        at = std::to_chars(at, text + FIXED6_MOST, whole).ptr;
    *at++ = '.';
    const auto micro = static_cast<unsigned>(scaled % 1000000);
    std::memcpy(at, PAIRS.digits[micro / 10000], 2);
    std::memcpy(at + 2, PAIRS.digits[micro / 100 % 100], 2);
    std::memcpy(at + 4, PAIRS.digits[micro % 100], 2);
    return static_cast<std::size_t>(at + 6 - text);
#else
    (void)text;
    (void)value;
    return 0;
#endif
}

thread_local unsigned long own_tid;

// "HH:MM:SS.uuuuuu [TID] " of the last second and thread stamped, the
// microseconds left to each line: the local time changes its fields once a
// second, so the conversion is made once a second. Used behind the front
// door, one call at a time.
constexpr std::size_t TID_SIZE = 24;
long long stamped_second = -1;
unsigned long stamped_tid = 0;
char stamp_text[15 + TID_SIZE];
std::size_t stamp_length = 0;

} // namespace

void rk7153_line_cut(rk7153_line &line, const char *bytes, std::size_t n) {
    if (line.cut)
        return;
    if (n > rk7153_line::ROOM - line.length) {
        n = rk7153_line::ROOM - line.length;
        line.cut = true;
    }
    std::memcpy(line.text + line.length, bytes, n);
    line.length += n;
    if (line.cut) {
        std::memcpy(line.text + line.length, CUT_MARK, sizeof CUT_MARK - 1);
        line.length += sizeof CUT_MARK - 1;
    }
    line.text[line.length] = '\0';
}

void rk7153_line_put(rk7153_line &line, const char *text) {
    put_bytes(line, text, std::strlen(text));
}

void rk7153_line_int_any(rk7153_line &line, long long value) {
    char digits[24];
    const char *end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    put_bytes(line, digits, static_cast<std::size_t>(end - digits));
}

namespace {

// Values fixed6 leaves: not finite, or too large for it.
[[gnu::noinline]] void put_double_any(rk7153_line &line, double value) {
    char text[400];
    const int formatted = plat_format(text, sizeof text, "%f", value);
    if (formatted < 0)
        return put_bytes(line, "?", 1);
    put_bytes(line, text, static_cast<std::size_t>(formatted));
}

} // namespace

void rk7153_line_double(rk7153_line &line, double value) {
    // Six decimals whatever the locale, as the driver writes numbers; when
    // it fits, in place.
    if (!line.cut && line.length + FIXED6_MOST <= rk7153_line::ROOM) {
        if (const std::size_t n = fixed6(line.text + line.length, value); n != 0) {
            line.length += n;
            line.text[line.length] = '\0';
            return;
        }
        return put_double_any(line, value);
    }
    char text[FIXED6_MOST];
    const std::size_t n = fixed6(text, value);
    if (n == 0)
        return put_double_any(line, value);
    put_bytes(line, text, n);
}

void rk7153_line_bytes(rk7153_line &line, const char *bytes, std::size_t count) {
    put_text(line, bytes, count, false);
}

void rk7153_line_quoted(rk7153_line &line, const char *text, std::size_t bound) {
    if (text == nullptr)
        return rk7153_line_text(line, "NULL");
    rk7153_line_quoted_count(line, text, strnlen(text, bound));
}

void rk7153_line_quoted_count(rk7153_line &line, const char *text, std::size_t count) {
    put_bytes(line, "\"", 1);
    put_text(line, text, count, true);
    put_bytes(line, "\"", 1);
}

namespace {

[[gnu::noinline]] void stamp_second(long long now, long long second) {
    const PlatClock c = plat_local_clock_at(now);
    auto two = [](char *at, int v) {
        at[0] = static_cast<char>('0' + v / 10 % 10);
        at[1] = static_cast<char>('0' + v % 10);
    };
    two(stamp_text, c.hour);
    stamp_text[2] = ':';
    two(stamp_text + 3, c.minute);
    stamp_text[5] = ':';
    two(stamp_text + 6, c.second);
    stamp_text[8] = '.';
    stamped_second = second;
}

[[gnu::noinline]] void stamp_tid(unsigned long tid) {
    char *const text = stamp_text + 15;
    std::memset(text, ' ', TID_SIZE);
    text[1] = '[';
    char *end = std::to_chars(text + 2, text + TID_SIZE - 2, tid).ptr;
    end[0] = ']';
    end[1] = ' ';
    stamp_length = static_cast<std::size_t>(end + 2 - stamp_text);
    stamped_tid = tid;
}

} // namespace

void rk7153_line_stamp(rk7153_line &line, unsigned long tid) {
    const PlatWall now = plat_wall();
    if (now.second != stamped_second) [[unlikely]]
        stamp_second(now.second * 1000000 + now.microsecond, now.second);
    if (tid != stamped_tid || stamp_length == 0) [[unlikely]]
        stamp_tid(tid);
    const auto us = static_cast<unsigned>(now.microsecond);
    if (!line.cut && line.length + sizeof stamp_text <= rk7153_line::ROOM) [[likely]] {
        // One copy of fixed size; what lies past the stamp is written over.
        // Three digits a step, each with the blank that follows the last.
        char *const at = line.text + line.length;
        std::memcpy(at, stamp_text, sizeof stamp_text);
        std::memcpy(at + 9, TRIPLES.digits[us / 1000], 4);
        std::memcpy(at + 12, TRIPLES.digits[us % 1000], 4);
        line.length += stamp_length;
        line.text[line.length] = '\0';
        return;
    }
    char text[sizeof stamp_text];
    std::memcpy(text, stamp_text, sizeof stamp_text);
    std::memcpy(text + 9, PAIRS.digits[us / 10000], 2);
    std::memcpy(text + 11, PAIRS.digits[us / 100 % 100], 2);
    std::memcpy(text + 13, PAIRS.digits[us % 100], 2);
    put_bytes(line, text, stamp_length);
}

unsigned long rk7153_thread_id(void) {
    if (own_tid == 0)
        own_tid = plat_thread_id();
    return own_tid;
}
