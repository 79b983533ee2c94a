// Status texts, the last-error store and their buffer rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "diag/call_frame.h"
#include "diag/status_text.h"
#include "diag/trace_line.h"
#include "rk7153.h"

namespace {

std::string message(int status) {
    char text[256];
    // The buffer is filled with a byte other than zero, so the terminator found below must have
    // been written by the call.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(rk7153_error_message(status, text, sizeof text), 0);
    EXPECT_NE(std::memchr(text, '\0', sizeof text), nullptr);
    return text;
}

std::string last_error() {
    // Left without a start value on purpose of the check: the call has to write a string even when
    // no error is stored, and then it is the empty one.
    char text[512];
    EXPECT_EQ(rk7153_last_error(text, sizeof text), 0);
    return text;
}

// A number in a trace line reads as "%f" writes it: ties, tiny and huge
// values, signed zeros, and a spread of values of every magnitude.
TEST(TraceLine, NumbersAreWrittenAsPrintfWritesThem) {
    // Six decimals are written, so a value with exactly seven, ending in 5, is a true tie and goes
    // to the even digit: 0.0078125 becomes 0.007812, while 0.0234375 becomes 0.023438. Values such
    // as 0.0000005 have no exact binary form and round by the double nearest to them. 5e-324 is
    // the smallest double above zero, and 4503599627370495 is 2^52 - 1.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.5,
                                  -60.0,
                                  2314.99,
                                  0.0000005,
                                  0.0000015,
                                  0.0000025,
                                  -0.0000005,
                                  1e-7,
                                  -1e-300,
                                  5e-324,
                                  999999.9999995,
                                  1e12 - 0.5,
                                  1e12,
                                  -1e15,
                                  1e300,
                                  std::numeric_limits<double>::infinity(),
                                  std::nan(""),
                                  30000000.0,
                                  0.1,
                                  0.2 + 0.1,
                                  4198.98,
                                  0.0078125,
                                  0.0234375,
                                  -0.0078125,
                                  0.015625,
                                  -0.046875,
                                  999999999999.984375,
                                  4503599627370495.0};
    // The seed is fixed, so each run tests the same values and a failure can be repeated.
    std::mt19937_64 random(7153);
    for (int i = 0; i < 20000; ++i) {
        double v;
        const unsigned long long bits = random();
        // Any 64 bits make some double, so infinities and NaNs can turn up here too. A NaN is
        // passed over in the loop below.
        std::memcpy(&v, &bits, sizeof v);
        int exponent = 0;
        const double fraction = std::frexp(v, &exponent); // any sign, any digits
        // The exponent is replaced by one from -60 to 29. The fraction lies between 0.5 and 1, so
        // finite results other than zero have sizes from 2^-61 to just under 2^29, where the
        // written digits vary most.
        values.push_back(std::ldexp(fraction, static_cast<int>(random() % 90) - 60));
        // Multiples of 1/16 from -625000 to 624999.9375. They have at most four decimals and are
        // written without rounding.
        values.push_back(static_cast<double>(random() % 20000000) / 16.0 - 625000.0);
    }
    for (double v : values) {
        if (std::isnan(v))
            continue; // the text of NaN is the formatter's, tested with it
        // The longest finite double needs 309 digits, a sign, a point and six decimals, 317
        // characters in all.
        char expected[400];
        std::snprintf(expected, sizeof expected, "%f", v);
        rk7153_line line;
        rk7153_line_start(line);
        rk7153_line_double(line, v);
        ASSERT_STREQ(line.text, expected) << v;
    }
}

} // namespace

TEST(ErrorMessage, EveryCodeHasItsText) {
    struct Row {
        int status;
        // Only a part is compared, so the wording around it may change without touching this
        // table. The test against the header compares whole texts.
        const char *text; // a part of the expected text
    };
    // The rows include the edges between known and unknown codes: -99 is still an argument code
    // and -100 is not, and 319 lies in a gap between 318 and 320. The smallest int is written as a
    // subtraction because 2147483648 does not fit an int.
    const Row rows[] = {
        {0, "success"},
        {-1, "argument 1 out of range"},
        {-2, "argument 2 out of range or not a number"},
        {-6, "argument 6 out of range or not a number"},
        {-99, "argument 99 out of range"},
        {RK7153_SERIAL_NOT_OPEN, "not open"},
        {RK7153_SERIAL_CANNOT_OPEN, "cannot be opened"},
        {RK7153_SERIAL_BUSY, "in use"},
        {RK7153_SERIAL_NOT_TERMINAL, "not a serial port"},
        {RK7153_SERIAL_BAD_BAUD, "baud rate"},
        {RK7153_SERIAL_BAD_FORMAT, "parity"},
        {RK7153_SERIAL_TIMEOUT, "timed out"},
        {RK7153_SERIAL_IO, "system call"},
        {RK7153_SERIAL_HANGUP, "hung up"},
        {220, "no free slot"},
        {221, "holds no device"},
        {230, "writing"},
        {231, "reading"},
        {232, "no open device"},
        {233, "primary address"},
        {237, "end-of-string"},
        {300, "NAK"},
        {301, "EOT"},
        {310, "bit 0 of S:Q:C?"},
        {312, "bit 3 of S:Q:C?"},
        {315, "bit 9 of S:Q:C?"},
        {316, "bit 0 of S:Q:S?"},
        {318, "bit 4 of S:Q:S?"},
        {320, "bit 0 of S:Q:T?"},
        {323, "bit 3 of S:Q:T?"},
        {-100, "unknown status -100"},
        {-110, "unknown status -110"},
        {1, "unknown status 1"},
        {319, "unknown status 319"},
        {2147483647, "unknown status 2147483647"},
        {-2147483647 - 1, "unknown status -2147483648"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.status);
        EXPECT_NE(message(r.status).find(r.text), std::string::npos) << message(r.status);
    }
}

// The first "..." of a comment, its line breaks and leading " * " folded to blanks.
static std::string quoted_text(const std::string &comment) {
    // A line break goes together with the blanks before it and the blanks and star after it, so a
    // text running over two comment lines reads as one. "timed\n * out" becomes "timed out".
    const std::string folded =
        std::regex_replace(comment, std::regex(R"([ \t]*\n[ \t]*\*?[ \t]*)"), " ");
    const std::size_t open = folded.find('"');
    // Without an opening quote, npos is passed on. Searching from npos + 1 would wrap round to
    // index 0.
    const std::size_t close = open == std::string::npos ? open : folded.find('"', open + 1);
    // The length leaves out both quotes. An empty result stands for no quoted text, which the
    // caller reports as a failure.
    return close == std::string::npos ? std::string() : folded.substr(open + 1, close - open - 1);
}

// The header gives each status code the text rk7153_error_message writes for
// it: the reference a caller reads and the library must not drift apart.
TEST(ErrorMessage, HeaderDocumentsEachCodesText) {
    std::ifstream file(RK7153_TEST_SOURCE_DIR "/include/rk7153.h");
    ASSERT_TRUE(file.is_open());
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);

    // Group 1 is the name, group 2 the number with or without parentheses, and group 3 the text of
    // a trailing comment. A define of another shape or name does not match and is passed over.
    const std::regex define(
        R"(^#define (RK7153_(?:SUCCESS|ERR_\w+|SERIAL_\w+)) \(?(-?\d+)\)?\s*(?:/\*\*<(.*)\*/)?\s*$)");
    std::set<std::string> documented;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        if (!std::regex_match(lines[i], m, define))
            continue;
        std::string comment = m[3]; // the trailing comment, else the block just above
        // Runs only when there is no trailing comment and the line above ends a comment. A line
        // starting with # is refused, since the comment on it belongs to the define before. The
        // inner loop then collects lines upwards until the one that opens the block, and a comment
        // found that way ends the outer loop.
        for (std::size_t j = i; comment.empty() && j > 0 && lines[j - 1].rfind("#", 0) != 0 &&
                                lines[j - 1].find("*/") != std::string::npos;) {
            std::string block;
            do
                block = lines[--j] + "\n" + block;
            while (j > 0 && block.find("/**") == std::string::npos);
            comment = block;
        }
        const std::string name = m[1];
        SCOPED_TRACE(name);
        const std::string text = quoted_text(comment);
        EXPECT_FALSE(text.empty()) << "no text in the comment of " << name;
        // The comparison is of the whole text, so a changed word in the header or the library
        // fails here under the name of the code.
        EXPECT_EQ(text, message(std::stoi(m[2])));
        documented.insert(name);
    }
    // If the pattern stopped matching the header's lines, the loop above would check nothing and
    // still pass. These names, written in different places and groups, must have been reached.
    for (const char *name : {"RK7153_SUCCESS", "RK7153_ERR_FIRST_ARGUMENT", "RK7153_ERR_EOT",
                             "RK7153_ERR_TEMP_BIT3", "RK7153_SERIAL_HANGUP", "RK7153_ERR_LABEL"})
        EXPECT_EQ(documented.count(name), 1u) << name << " not found with its text";

    // The shared texts of the argument codes and of unknown values, N standing for the number.
    std::string all;
    for (const std::string &line : lines)
        all += line + "\n";
    // These texts belong to a range of values and have no define of their own, so they are
    // searched for in the joined header. Each start begins with the opening quote.
    const struct {
        const char *start;
        int status;
        const char *number;
    } shared[] = {{"\"argument N ", -42, "42"}, {"\"unknown status N", 4242, "4242"}};
    for (const auto &s : shared) {
        const std::size_t at = all.find(s.start);
        ASSERT_NE(at, std::string::npos) << s.start;
        // The rest of the header from that quote on is passed, so the first quoted text in it is
        // the wanted one.
        std::string text = quoted_text(all.substr(at));
        // Only the letter N after the blank is replaced: "argument N out" becomes "argument 42
        // out".
        text.replace(text.find(" N") + 1, 1, s.number);
        EXPECT_EQ(text, message(s.status));
    }
}

TEST(ErrorMessage, SmallBuffersAreCutAndTerminated) {
    char text[8];
    std::memset(text, 'x', sizeof text);
    // Size 4 counts the terminator, so three characters of "success" fit.
    EXPECT_EQ(rk7153_error_message(0, text, 4), 0);
    EXPECT_STREQ(text, "suc");
    EXPECT_EQ(text[4], 'x'); // nothing written past size
    // With room for one byte, only the terminator is written, and the call still succeeds.
    EXPECT_EQ(rk7153_error_message(231, text, 1), 0);
    EXPECT_STREQ(text, "");
    // A size of zero or below and a null buffer are all reported as argument 2, in both functions.
    EXPECT_EQ(rk7153_error_message(0, text, 0), -2);
    EXPECT_EQ(rk7153_error_message(0, text, -5), -2);
    EXPECT_EQ(rk7153_error_message(0, nullptr, 10), -2);
    EXPECT_EQ(rk7153_last_error(text, 0), -2);
    EXPECT_EQ(rk7153_last_error(nullptr, 10), -2);
}

TEST(LastError, TraceFileThatCannotBeOpened) {
    // The store outlives a test, so an error from an earlier one is cleared before the empty text
    // is expected.
    rk7153_diag_reset_for_tests();
    EXPECT_EQ(last_error(), "");
    EXPECT_NE(rk7153_trace("/nonexistent/dir/trace.log"), 0);
    EXPECT_EQ(
        last_error(),
        "rk7153_trace: cannot open /nonexistent/dir/trace.log: No such file or directory (-1)");
    // A successful call keeps it; another thread has its own.
    EXPECT_EQ(rk7153_trace(nullptr), 0);
    EXPECT_NE(last_error().find("/nonexistent/dir"), std::string::npos);
    // The start value differs from the expected one, so the check below also proves that the
    // thread ran and wrote its answer.
    std::string other = "unset";
    std::thread([&] { other = last_error(); }).join();
    EXPECT_EQ(other, "");
    char small[10];
    // Ten bytes hold nine characters and the terminator, which cuts the text inside the function's
    // name.
    EXPECT_EQ(rk7153_last_error(small, sizeof small), 0);
    EXPECT_STREQ(small, "rk7153_tr");
    // A path too long to quote whole is cut, not lost with the reason.
    const std::string long_path = "/nonexistent/" + std::string(2000, 'a');
    EXPECT_NE(rk7153_trace(long_path.c_str()), 0);
    const std::string detail = last_error();
    EXPECT_EQ(detail.rfind("rk7153_trace: cannot open /nonexistent/aaa", 0), 0u) << detail;
    // The three dots stand where the path was cut, before the colon, so the system's reason and
    // the status after it survive.
    EXPECT_NE(detail.find("...: "), std::string::npos) << detail;
    EXPECT_EQ(detail.substr(detail.size() - 5), " (-1)") << detail;
}

TEST(TraceLine, BytesAreEscapedByName) {
    struct Row {
        std::string bytes;
        bool quoted;
        const char *shown;
    };
    // The row with the zero byte gives its length, since a plain literal would end at that byte.
    // The two rows with the same text differ only in quoted: a quote is escaped inside quotes and
    // left as it is outside them.
    const Row rows[] = {
        {"\x02\x03\x04\x06\x15", false, "<STX><ETX><EOT><ACK><NAK>"},
        {"a\r\n\\b", false, "a\\r\\n\\\\b"},
        {std::string("\x00\x01\x1f\x7f\x80\xff", 6), false, "\\x00\\x01\\x1F\\x7F\\x80\\xFF"},
        {"say \"hi\"", false, "say \"hi\""},
        {"say \"hi\"", true, "\"say \\\"hi\\\"\""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.shown);
        rk7153_line line;
        rk7153_line_start(line);
        if (r.quoted)
            rk7153_line_quoted(line, r.bytes.c_str(), r.bytes.size());
        else
            rk7153_line_bytes(line, r.bytes.data(), r.bytes.size());
        EXPECT_STREQ(line.text, r.shown);
    }
}

// Every byte value at every place of a text longer than a word, against a
// byte-by-byte reading of the escaping rules.
TEST(TraceLine, EveryByteIsEscapedWhereverItStands) {
    // A second, plain statement of the rules to compare with. The bytes with a name or short
    // escape come first, then the quote, which depends on the mode, then printable characters, and
    // the rest as hex.
    auto shown = [](unsigned char c, bool quoted) -> std::string {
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
        default:
            break;
        }
        if (c == '"' && quoted)
            return "\\\"";
        // 0x7F is a control character although it follows the printable ones, so it goes to the
        // hex form.
        if (c >= 0x20 && c < 0x7F)
            return std::string(1, static_cast<char>(c));
        // Backslash, x, two digits and the terminator.
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        return hex;
    };
    for (bool quoted : {false, true}) {
        // Zero is left out here; the table in the test before has it, for the unquoted form.
        for (int c = 1; c < 256; ++c) {
            // The places are 0, 3, 6 and so on to 18. They take in the first and the last byte,
            // and, as the step of 3 does not divide 8, seven different offsets within an
            // eight-byte word.
            for (std::size_t at = 0; at < 19; at += 3) {
                std::string text(19, 'a');
                text[at] = static_cast<char>(c);
                std::string expected = quoted ? "\"" : "";
                for (char b : text)
                    expected += shown(static_cast<unsigned char>(b), quoted);
                expected += quoted ? "\"" : "";
                rk7153_line line;
                rk7153_line_start(line);
                if (quoted)
                    rk7153_line_quoted(line, text.c_str(), text.size());
                else
                    rk7153_line_bytes(line, text.data(), text.size());
                ASSERT_EQ(line.text, expected) << "byte " << c << " at " << at;
            }
        }
    }
}

// Whole numbers read as "%lld" writes them, also where the line is nearly full.
TEST(TraceLine, WholeNumbersAreWrittenAsPrintfWritesThem) {
    // The values sit on both sides of each change in the number of digits, where a wrong count
    // would show. The smallest long long is there because its positive counterpart does not exist,
    // so writing it cannot start with a plain negation.
    const long long values[] = {0,
                                1,
                                9,
                                10,
                                99,
                                100,
                                -1,
                                -9,
                                -10,
                                -99,
                                -100,
                                7153,
                                -7153,
                                std::numeric_limits<long long>::max(),
                                std::numeric_limits<long long>::min()};
    for (long long v : values) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%lld", v);
        rk7153_line line;
        rk7153_line_start(line);
        rk7153_line_int(line, v);
        EXPECT_STREQ(line.text, expected);
        // The line is filled up to 0 to 3 characters short of ROOM before the number is added, so
        // that a longer number cannot go in as usual.
        for (std::size_t room = 0; room < 4; ++room) {
            rk7153_line_start(line);
            const std::string fill(rk7153_line::ROOM - room, 'f');
            rk7153_line_append(line, fill.data(), fill.size());
            rk7153_line_int(line, v);
            EXPECT_EQ(std::strlen(line.text), line.length);
            // One place more than the terminator stays unused, for the line feed that ends a trace
            // line.
            EXPECT_LT(line.length, rk7153_line::SIZE - 1) << v << " with room " << room;
            const std::string tail(line.text + fill.size());
            // Near the end, either digits from the start of the number or the cut mark is
            // accepted, but not wrong digits. For -7153 a tail of "-71" passes and one of "153"
            // does not.
            EXPECT_TRUE(tail == std::string(expected).substr(0, tail.size()) ||
                        tail.ends_with("..."))
                << v << " with room " << room << ": " << tail;
        }
    }
}

TEST(TraceLine, QuotedTextStopsAtItsBoundAndLongLinesAreCut) {
    rk7153_line line;
    rk7153_line_start(line);
    // The array has no terminator and the length given is 3, so a writer that looked for the end
    // of the string would show the d or run past the array.
    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    rk7153_line_quoted(line, unterminated, 3);
    EXPECT_STREQ(line.text, "\"abc\"");

    rk7153_line_start(line);
    // Each of these bytes is written as four characters, so the line overflows many times over.
    const std::string many(3 * rk7153_line::SIZE, '\x01');
    rk7153_line_bytes(line, many.data(), many.size());
    // Text put after the cut must be dropped; otherwise the line would no longer end in the three
    // dots checked below.
    rk7153_line_put(line, "more");
    EXPECT_TRUE(line.cut);
    EXPECT_LT(line.length, rk7153_line::SIZE - 1); // room for the line feed
    EXPECT_EQ(std::strlen(line.text), line.length);
    EXPECT_EQ(std::string(line.text).substr(line.length - 3), "...");
}
