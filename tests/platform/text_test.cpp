/*
 * Pins down the platform text helpers: formatting into a bounded buffer, scanning numbers and
 * words out of answers, searching, copying and waiting. The tests fill the output with '#' or a
 * sentinel first, so that a missing NUL, a write past the end or a value changed on failure shows
 * up. Scanners must leave the output alone when they find nothing, whereas a failed format must
 * leave an empty string. The locale test is the one that changes state of the whole process, and
 * DecimalCommaLocale puts it back when it goes out of scope.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/text.h"

// POSIX leaves this declaration to the program. It is passed to posix_spawnp so that localedef
// runs with the test's own environment.
extern char **environ;

namespace {

// The format goes through a variable so the unknown conversions below compile.
template <typename... Args> std::string fmt(const char *templ, Args... args) {
    // Large enough for the longest text asked for below, -1e308 with 317 characters.
    char buffer[512];
    std::memset(buffer, '#', sizeof buffer);
    int n = plat_format(buffer, sizeof buffer, templ, args...);
    // A failure has to be exactly -1 with an emptied buffer. Any other negative result gives a
    // text that no test expects, so it cannot pass for a proper failure.
    if (n < 0)
        return n == -1 && buffer[0] == '\0' ? "<failed>" : "<bad failure>";
    EXPECT_EQ(buffer[n], '\0');
    return std::string(buffer, static_cast<std::size_t>(n));
}

TEST(Format, Conversions) {
    EXPECT_EQ(fmt("SOUR:VOLT %fV", 5.0), "SOUR:VOLT 5.000000V");
    // The value rounds to zero at six decimals, but the sign of the number is kept.
    EXPECT_EQ(fmt("%f", -0.0000004), "-0.000000");
    EXPECT_EQ(fmt("%f", 9.9999996), "10.000000"); // the carry runs through every digit
    EXPECT_EQ(fmt("%d,%i", INT_MIN, INT_MAX), "-2147483648,2147483647");
    EXPECT_EQ(fmt("%c%s%c", 0x02, "*RST\n", 0x03), "\x02*RST\n\x03");
    EXPECT_EQ(fmt("100%% %d", 5), "100% 5");
    EXPECT_EQ(fmt("%s|%s", "", "x"), "|x");
    EXPECT_EQ(fmt("%.0f %.1f %.2f", 2.5, 0.25, 0.125), "2 0.2 0.12"); // exact ties: to even
    EXPECT_EQ(fmt("%.3f", 1.0005), "1.000"); // 1.0005 is stored just below the tie
    // Thirty decimals is the highest precision accepted; "%.31f" is among the failures below. The
    // digits are those of the stored binary value, not of 0.1.
    EXPECT_EQ(fmt("%.30f", 0.1), "0.100000000000000005551115123126");
    // The sign, 309 digits, the point and six decimals make 317 characters.
    EXPECT_EQ(fmt("%f", -1e308).size(), std::string("-1").size() + 308 + 7);
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(fmt("%f %f %f", std::nan(""), inf, -inf), "nan inf -inf");
}

TEST(Format, CharZeroIsCounted) {
    char buffer[8];
    EXPECT_EQ(plat_format(buffer, sizeof buffer, "a%cb", 0), 3);
    // Comparing four bytes takes in the terminator after the b; a string comparison would stop at
    // the embedded zero.
    EXPECT_EQ(std::memcmp(buffer, "a\0b", 4), 0);
}

TEST(Format, UnknownConversionFails) {
    // Widths, length modifiers, a precision without digits or on an integer, and a trailing
    // percent sign are all refused. For "abc%" the text already produced has to be discarded as
    // well.
    for (const char *templ : {"%x", "%5d", "%ld", "%.f", "%.31f", "%.3d", "%", "abc%"})
        EXPECT_EQ(fmt(templ, 1), "<failed>") << templ;
}

TEST(Format, FailsWhenTextAndNulDoNotFit) {
    const std::string expected = "VOLT 1.500000";
    // The text is 13 characters long, so sizes 1 to 13 must fail and 14 and 15 succeed. The byte
    // at buffer[size] must survive in both cases.
    for (std::size_t size = 1; size <= expected.size() + 2; ++size) {
        char buffer[32];
        std::memset(buffer, '#', sizeof buffer);
        int n = plat_format(buffer, size, "VOLT %f", 1.5);
        if (size > expected.size()) {
            EXPECT_EQ(n, static_cast<int>(expected.size()));
            EXPECT_EQ(buffer, expected);
        } else {
            EXPECT_EQ(n, -1) << size;
            EXPECT_EQ(buffer[0], '\0');
        }
        EXPECT_EQ(buffer[size], '#') << "wrote past size " << size;
    }
    EXPECT_EQ(plat_format(nullptr, 0, "x%d", 1), -1);
}

// A decimal-comma locale built for the test with localedef in a scratch
// LOCPATH, so the test runs where no such locale is installed.
class DecimalCommaLocale {
  public:
    // Any step that fails returns early and leaves ok_ false, which the test asserts on.
    DecimalCommaLocale() {
        char dir[] = "/tmp/rk7153-locale-XXXXXX";
        if (mkdtemp(dir) == nullptr)
            return;
        // Set before localedef runs, so the destructor removes the directory even if the build
        // fails.
        dir_ = dir;
        const std::string output = dir_ + "/de_DE";
        const char *argv[] = {"localedef", "-c",         "-i",           "de_DE",
                              "-f",        "ISO-8859-1", output.c_str(), nullptr};
        pid_t pid = 0;
        int status = 0;
        // The child's exit status is collected but not judged: whether setlocale then finds a
        // de_DE with a decimal comma decides.
        if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char *const *>(argv),
                         environ) != 0 ||
            waitpid(pid, &status, 0) != pid)
            return;
        // Has to precede setlocale, which looks up LOCPATH when it loads the locale.
        setenv("LOCPATH", dir_.c_str(), 1);
        ok_ = std::setlocale(LC_ALL, "de_DE") != nullptr &&
              std::strcmp(std::localeconv()->decimal_point, ",") == 0;
    }
    // Runs also when the test stops at its ASSERT, so later tests in the process see the "C"
    // locale again.
    ~DecimalCommaLocale() {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
        if (!dir_.empty())
            std::filesystem::remove_all(dir_);
    }
    bool ok() const { return ok_; }

  private:
    std::string dir_;
    bool ok_ = false;
};

// Decimal-comma locales must not leak into command text or answer scanning.
TEST(Format, IgnoresProcessLocale) {
    DecimalCommaLocale locale;
    ASSERT_TRUE(locale.ok()) << "localedef could not build de_DE (package locales)";
    EXPECT_EQ(fmt("%fV", 5.0), "5.000000V");
    EXPECT_EQ(fmt("%.2f", -0.5), "-0.50");
    double value = 0.0;
    EXPECT_TRUE(plat_scan_double("1.25V", &value));
    // A scanner that followed the locale would stop at the point and give 1.
    EXPECT_EQ(value, 1.25);
}

struct DoubleCase {
    const char *text;
    bool found;
    double value;
};

TEST(ScanDouble, Table) {
    const double inf = std::numeric_limits<double>::infinity();
    // The longest valid prefix counts and the rest is ignored. Numbers out of range are still
    // found: they become infinity or zero.
    const DoubleCase cases[] = {
        {"1.2345V", true, 1.2345},
        {" \t-5", true, -5.0},
        {"+2.5e3", true, 2500.0},
        {"1.5E-3V", true, 0.0015},
        {"7E", true, 7.0}, // exponent without digits is not part of the number
        {"7e+V", true, 7.0},
        {".5", true, 0.5},
        {"5.", true, 5.0},
        {"-0012.50", true, -12.5},
        {"0x10", true, 0.0}, // no hexadecimal floats
        {"4.9e-324", true, 4.9e-324},
        {"1e999", true, inf},
        {"-1e999", true, -inf},
        {"123456789e99999999999999999999", true, inf},
        {"1e-999", true, 0.0},
        {"0.0e99999", true, 0.0},
        {"", false, 0},
        {"   ", false, 0},
        {"V", false, 0},
        {"-", false, 0},
        {".", false, 0},
        {"-.e5", false, 0},
        {"nan", false, 0},
        {"inf", false, 0},
        {"\n5", false, 0}, // only space and tab are skipped
    };
    for (const DoubleCase &c : cases) {
        double value = -999.0;
        EXPECT_EQ(plat_scan_double(c.text, &value), c.found) << c.text;
        // The comparison is exact, so the scanner must round as the compiler does for the same
        // literal.
        EXPECT_EQ(value, c.found ? c.value : -999.0) << c.text;
    }
}

struct IntCase {
    const char *text;
    int radix;
    bool found;
    int value;
};

TEST(ScanInt, Table) {
    // Values out of range are clamped, never wrapped: FFFFFFFF in radix 16 gives INT_MAX, not -1.
    // Scanning stops at the first character that is no digit of the radix, so "0779" in octal is 7
    // * 8 + 7 = 63.
    const IntCase cases[] = {
        {"42", 10, true, 42},
        {" \t-17abc", 10, true, -17},
        {"+7", 10, true, 7},
        {"08", 10, true, 8},   // a leading 0 is not octal
        {"0x1F", 10, true, 0}, // nor is 0x hexadecimal
        {"2147483647", 10, true, INT_MAX},
        {"2147483648", 10, true, INT_MAX},
        {"-2147483648", 10, true, INT_MIN},
        {"-99999999999999999999", 10, true, INT_MIN},
        {"1F", 16, true, 31},
        {"ffZ", 16, true, 255},
        {"0x1F", 16, true, 0}, // no prefix taken
        {"7FFFFFFF", 16, true, INT_MAX},
        {"FFFFFFFF", 16, true, INT_MAX},
        {"-80000000", 16, true, INT_MIN},
        {"17", 8, true, 15},
        {"0779", 8, true, 63},
        {"8", 8, false, 0},
        {"G", 16, false, 0},
        {"", 10, false, 0},
        {"-", 10, false, 0},
        {" +x", 10, false, 0},
        {"12", 2, false, 0}, // unsupported radix
    };
    for (const IntCase &c : cases) {
        int value = -999;
        EXPECT_EQ(plat_scan_int(c.text, c.radix, &value), c.found) << c.text << " r" << c.radix;
        EXPECT_EQ(value, c.found ? c.value : -999) << c.text << " r" << c.radix;
    }
}

TEST(ScanWord, StopsAtBlankAndCutsToSize) {
    // size includes the NUL: 4 leaves room for "ABC", and 1 still succeeds with an empty word.
    // With size 0, or nothing but blanks, word stays untouched. Unlike the number scanners, this
    // one also skips leading CR and LF.
    struct {
        const char *text;
        std::size_t size;
        bool found;
        const char *word;
    } cases[] = {
        {" \tFIX\r\n", 16, true, "FIX"},
        {"TC K", 16, true, "TC"},
        {"\r\nINT", 16, true, "INT"},
        {"ABCDEFG", 4, true, "ABC"},
        {"AB", 1, true, ""},
        {" \t\r\n", 16, false, "sentinel"},
        {"", 16, false, "sentinel"},
        {"ABC", 0, false, "sentinel"},
    };
    for (const auto &c : cases) {
        char word[16] = "sentinel";
        EXPECT_EQ(plat_scan_word(c.text, word, c.size), c.found) << c.text;
        EXPECT_STREQ(word, c.word) << c.text;
    }
}

TEST(FindPattern, CaseInsensitiveFirstOccurrence) {
    // The index counts from zero, and an empty pattern matches at 0 even in an empty text. "aab"
    // with "ab" needs the search to start again after a partial match.
    struct {
        const char *text, *pattern;
        int index;
    } cases[] = {
        {"1.2345MV", "mv", 6}, {"1.0 uv", "UV", 4}, {"UV", "V", 1},       {"xAbCabc", "aBc", 1},
        {"abc", "", 0},        {"", "", 0},         {"", "a", -1},        {"ab", "abc", -1},
        {"aab", "ab", 1},      {"MA", "UA", -1},    {"\xC4", "\xE4", -1}, // ASCII rules only
    };
    for (const auto &c : cases)
        EXPECT_EQ(plat_find_pattern(c.text, c.pattern), c.index) << c.text << " / " << c.pattern;
}

TEST(CopyString, CopiesCountAndTerminates) {
    struct {
        const char *src;
        int count;
        const char *expected;
    } cases[] = {
        {"1.2345V\r\n", 7, "1.2345V"},
        {"ab", 5, "ab"},
        {"ab", 0, ""},
        {"ab", -1, ""},
    };
    for (const auto &c : cases) {
        char dst[16];
        std::memset(dst, '#', sizeof dst);
        plat_copy_string(dst, c.src, c.count);
        EXPECT_STREQ(dst, c.expected) << c.src << " " << c.count;
        // One NUL and no padding: the byte behind it must still hold the fill. A negative count
        // behaves like 0.
        EXPECT_EQ(dst[std::strlen(c.expected) + 1], '#') << "wrote past the NUL";
    }
    // The source needs no NUL within count characters.
    const char unterminated[3] = {'x', 'y', 'z'};
    char dst[4];
    plat_copy_string(dst, unterminated, 3);
    EXPECT_STREQ(dst, "xyz");
}

TEST(Delay, WaitsAndIgnoresNonsense) {
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    plat_delay(0.05);
    EXPECT_GE(clock::now() - start, std::chrono::milliseconds(50));
    start = clock::now();
    // A negative, NaN or infinite time must return without waiting; the limit of one second covers
    // all three calls together.
    plat_delay(-1.0);
    plat_delay(std::nan(""));
    plat_delay(std::numeric_limits<double>::infinity());
    EXPECT_LT(clock::now() - start, std::chrono::seconds(1));
}

} // namespace
