/*
 * Turns the words, numbers, quantities and dwell times a user writes into the driver's codes and
 * values, and back into text. One table per kind of choice serves both directions: lookup goes
 * from word to code, while name_of and choices go back, with the first entry for a code as its
 * main name. Numbers go through from_chars, so the locale plays no part, and bad input is thrown
 * as UsageError with the text made printable. Two further helpers deal with the six decimals a
 * command carries: unsendable refuses a value that would change, and holds_sent compares a reading
 * with what was sent.
 */
#include "words.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <istream>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "rk7153.h"

namespace tool {

namespace {

// Order matters: the first entry for a code is the name printed, and later ones are only accepted.
// The escapes are the UTF-8 micro and degree signs. Some literals are split because A, C and F are
// hex digits and would be read as part of the escape before them.
const Word unit_words[] = {{"uV", RK7153_UNIT_UV},
                           {"mV", RK7153_UNIT_MV},
                           {"V", RK7153_UNIT_V},
                           {"uA", RK7153_UNIT_UA},
                           {"mA", RK7153_UNIT_MA},
                           {"degC", RK7153_UNIT_DEGC},
                           {"degF", RK7153_UNIT_DEGF},
                           {"K", RK7153_UNIT_K},
                           {"\xC2\xB5V", RK7153_UNIT_UV},
                           {"\xC2\xB5"
                            "A",
                            RK7153_UNIT_UA},
                           {"C", RK7153_UNIT_DEGC},
                           {"F", RK7153_UNIT_DEGF},
                           {"\xC2\xB0"
                            "C",
                            RK7153_UNIT_DEGC},
                           {"\xC2\xB0"
                            "F",
                            RK7153_UNIT_DEGF}};
const Word voltage_words[] = {{"uV", RK7153_UNIT_UV}, {"mV", RK7153_UNIT_MV}, {"V", RK7153_UNIT_V}};
const Word current_words[] = {{"uA", RK7153_UNIT_UA}, {"mA", RK7153_UNIT_MA}};
const Word temperature_words[] = {{"degC", RK7153_UNIT_DEGC},
                                  {"degF", RK7153_UNIT_DEGF},
                                  {"K", RK7153_UNIT_K},
                                  {"C", RK7153_UNIT_DEGC},
                                  {"F", RK7153_UNIT_DEGF}};
const Word format_words[] = {{"8N1", RK7153_FORMAT_8N1}, {"8E1", RK7153_FORMAT_8E1},
                             {"8O1", RK7153_FORMAT_8O1}, {"8N2", RK7153_FORMAT_8N2},
                             {"7E1", RK7153_FORMAT_7E1}, {"7O1", RK7153_FORMAT_7O1},
                             {"7N2", RK7153_FORMAT_7N2}, {"7N1", RK7153_FORMAT_7N1}};
const Word mode_words[] = {
    {"fixed", RK7153_MODE_FIXED}, {"sweep", RK7153_MODE_SWEEP}, {"list", RK7153_MODE_LIST}};
const Word range_words[] = {{"auto", RK7153_RANGE_AUTO},
                            {"300mV", RK7153_RANGE_300MV},
                            {"3V", RK7153_RANGE_3V},
                            {"top", RK7153_RANGE_TOP}};
const Word sense_words[] = {{"internal", RK7153_SENSE_INTERNAL},
                            {"external", RK7153_SENSE_EXTERNAL},
                            {"int", RK7153_SENSE_INTERNAL},
                            {"ext", RK7153_SENSE_EXTERNAL}};
const Word wave_words[] = {{"sawtooth", RK7153_WAVE_SAWTOOTH},
                           {"triangle", RK7153_WAVE_TRIANGLE},
                           {"saw", RK7153_WAVE_SAWTOOTH},
                           {"tri", RK7153_WAVE_TRIANGLE}};
const Word tc_words[] = {{"R", RK7153_TC_R},   {"S", RK7153_TC_S}, {"B", RK7153_TC_B},
                         {"J", RK7153_TC_J},   {"T", RK7153_TC_T}, {"E", RK7153_TC_E},
                         {"K", RK7153_TC_K},   {"U", RK7153_TC_U}, {"L", RK7153_TC_L},
                         {"N", RK7153_TC_N},   {"C", RK7153_TC_C}, {"D", RK7153_TC_D},
                         {"G2", RK7153_TC_G2}, {"M", RK7153_TC_M}};
const Word scale_words[] = {{"ITS90", RK7153_SCALE_ITS90}, {"IPTS68", RK7153_SCALE_IPTS68}};
const Word rj_words[] = {{"manual", RK7153_RJ_MANUAL},
                         {"external", RK7153_RJ_EXTERNAL},
                         {"man", RK7153_RJ_MANUAL},
                         {"ext", RK7153_RJ_EXTERNAL}};
const Word menu_words[] = {{"dx", RK7153_DISPLAY_DX},         {"rjtemp", RK7153_DISPLAY_RJTEMP},
                           {"ut", RK7153_DISPLAY_UT},         {"u0", RK7153_DISPLAY_U0},
                           {"source", RK7153_DISPLAY_SOURCE}, {"pt100", RK7153_DISPLAY_PT100}};
// The words come before the digits so that name_of gives "off" and "on".
const Word switch_words[] = {{"off", 0}, {"on", 1}, {"0", 0}, {"1", 1}};
const Word delta_words[] = {{"voltage", RK7153_DELTA_VOLTAGE},
                            {"current", RK7153_DELTA_CURRENT},
                            {"temperature", RK7153_DELTA_TEMPERATURE}};

// An entry is an alias when an earlier one has the same code, so "C" after "degC" is one. Moving
// an entry in a table can therefore change which name is shown.
bool is_alias(Words words, size_t i) {
    for (size_t j = 0; j < i; ++j)
        if (words[j].value == words[i].value)
            return true;
    return false;
}

std::string trimmed(std::string_view text) {
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string_view::npos)
        return {};
    size_t e = text.find_last_not_of(" \t");
    return std::string(text.substr(b, e - b + 1));
}

// Text for a message: a NUL or other control byte shows as an escape.
std::string printable(std::string_view text) {
    std::string out;
    for (char ch : text) {
        // Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable. Without the cast
        // they could be negative and be escaped as control bytes.
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out;
}

} // namespace

const Words units{unit_words}, voltage_units{voltage_words}, current_units{current_words},
    temperature_units{temperature_words}, formats{format_words}, modes{mode_words},
    ranges{range_words}, senses{sense_words}, waves{wave_words}, tc_types{tc_words},
    scales{scale_words}, rj_modes{rj_words}, menus{menu_words}, switches{switch_words},
    delta_quantities{delta_words};

std::string choices(Words words) {
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (is_alias(words, i))
            continue;
        out += out.empty() ? "" : ", ";
        out += words[i].name;
    }
    return out;
}

// Case is ignored, so "MV" means mV, and two entries of one table must not differ by case alone.
// The first match wins.
int lookup(Words words, std::string_view text, const char *what) {
    std::string t = trimmed(text);
    for (const Word &w : words)
        if (strcasecmp(w.name, t.c_str()) == 0)
            return w.value;
    throw UsageError(std::string("unknown ") + what + " '" + printable(text) + "' (one of " +
                     choices(words) + ")");
}

// A code without an entry comes back as its number in digits, so this never fails.
std::string name_of(Words words, int value) {
    for (const Word &w : words)
        if (w.value == value)
            return w.name;
    return std::to_string(value);
}

// Aliases are included, unlike in choices.
std::map<std::string, int> choice_map(Words words) {
    std::map<std::string, int> map;
    for (const Word &w : words)
        map.emplace(w.name, w.value);
    return map;
}

namespace {

// The longest decimal number at the start of text; 0 when there is none.
size_t number_length(std::string_view text, double &v) {
    // from_chars accepts a minus but no plus, so a plus is stepped over by hand. The returned
    // length still counts it, since it is measured from the start of text.
    size_t skip = !text.empty() && text[0] == '+' ? 1 : 0;
    if (text.size() > skip && text[skip] == '-' && skip)
        return 0; // "+-1"
    const char *first = text.data() + skip, *last = text.data() + text.size();
    // from_chars takes no "0x", but would read its 0 as a number of its own.
    if (last - first > 1 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X'))
        return 0;
    auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    if (ptr == first || (ec != std::errc() && ec != std::errc::result_out_of_range))
        return 0;
    // Overflow, underflow and the words inf and nan all become infinity here, which parse_number
    // then refuses. 1e-400 is thus an error and not a silent zero.
    if (ec == std::errc::result_out_of_range || !std::isfinite(v))
        v = std::numeric_limits<double>::infinity();
    return static_cast<size_t>(ptr - text.data());
}

} // namespace

// The number has to fill the whole trimmed text, so "5x" is refused although its prefix is valid.
double parse_number(std::string_view text, const char *what) {
    std::string t = trimmed(text);
    double v = 0;
    size_t n = number_length(t, v);
    if (n == 0 || n != t.size() || !std::isfinite(v))
        throw UsageError(std::string("not a number for ") + what + ": '" + printable(text) + "'");
    return v;
}

int parse_int(std::string_view text, const char *what) {
    std::string t = trimmed(text);
    size_t skip = !t.empty() && t[0] == '+' ? 1 : 0;
    int v = 0;
    // from_chars stops at the first character that is no digit, so "1.5" ends at the point and
    // fails the pointer test below. A number too large for int fails through ec.
    auto [ptr, ec] = std::from_chars(t.data() + skip, t.data() + t.size(), v, 10);
    if (t.size() == skip || ec != std::errc() || ptr != t.data() + t.size() ||
        (skip && t.size() > 1 && t[1] == '-'))
        throw UsageError(std::string("not a whole number for ") + what + ": '" + printable(text) +
                         "'");
    return v;
}

// Writes the shortest digits that read back as the same double. Fixed form is kept up to 20
// characters; 1e22 would take 23, so it comes out as 1e+22.
std::string number_text(double v) {
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (ec == std::errc() && end - buf <= 20)
        return std::string(buf, end);
    auto [last, ec2] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    return ec2 == std::errc() ? std::string(buf, last) : std::string("?");
}

namespace {

// What the driver's %f makes of v, read back as a number.
double six_decimals(double v) {
    // The largest double has 309 digits before the point, so the sign, the point and six decimals
    // still fit.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    double back = 0;
    std::from_chars(buf, buf + std::strlen(buf), back);
    return back;
}

} // namespace

// Returns the reason as text, or an empty string when the value can be sent as it is. A null or
// empty unit is left out of the message.
std::string unsendable(double value, const char *unit) {
    std::string what = number_text(value);
    if (unit && *unit)
        what += std::string(" ") + unit;
    // Far beyond any bound: its six-decimal form would not fit a command.
    if (!(std::fabs(value) < 1e15))
        return what + " cannot be sent: the command carries at most 15 digits before the point";
    // The exact comparison is meant: 0.1 becomes "0.100000" and reads back as the same double,
    // while 0.1234567 comes back as 0.123457 and is refused.
    if (six_decimals(value) != value)
        return what + " cannot be sent: the command carries six decimals";
    return {};
}

namespace {

// A unit as an affine map to its quantity's base unit (V, A, degC).
struct UnitScale {
    const char *name;
    // Used only to see whether two units can be converted into each other; 3 stands for time.
    int quantity;
    double factor, offset; // base = value * factor + offset
};
// For degF, 212 * 5/9 - 32 * 5/9 gives 100 degC. The 5.0 matters, since 5 / 9 in integers would be
// 0.
const UnitScale unit_scales[] = {{"uV", 0, 1e-6, 0},
                                 {"mV", 0, 1e-3, 0},
                                 {"V", 0, 1, 0},
                                 {"uA", 1, 1e-6, 0},
                                 {"mA", 1, 1e-3, 0},
                                 {"degC", 2, 1, 0},
                                 {"degF", 2, 5.0 / 9, -32 * 5.0 / 9},
                                 {"K", 2, 1, -273.15},
                                 {"s", 3, 1, 0}};

// The match is exact and knows only the main spellings, so "C" gives a null pointer where lookup
// would accept it. The pointer is into a static table and stays valid.
const UnitScale *scale_of(std::string_view unit) {
    for (const UnitScale &u : unit_scales)
        if (unit == u.name)
            return &u;
    return nullptr;
}

} // namespace

bool holds_sent(double sent, std::string_view sent_unit, double held, std::string_view held_unit) {
    if (!std::isfinite(held))
        return false;
    double converted = held;
    // Equal unit texts skip the table, so a unit that is not in it can still be compared with
    // itself.
    if (sent_unit != held_unit) {
        const UnitScale *from = scale_of(held_unit), *to = scale_of(sent_unit);
        if (!from || !to || from->quantity != to->quantity)
            return false;
        // The held value goes to the base unit and then back through the inverse map of the sent
        // unit. For 373.15 K held against degF sent, the base value is 100, and (100 + 32 * 5/9) /
        // (5/9) gives 212.
        converted = (held * from->factor + from->offset - to->offset) / to->factor;
    }
    // The comparison is with the rounded text the driver sent, not with the caller's full value.
    double expected = six_decimals(sent);
    // Half a unit of the sixth decimal, and what the conversion itself rounds.
    return std::fabs(converted - expected) <= 5e-7 + 1e-12 * std::fabs(expected);
}

// `used` tells the caller how many words were taken, 1 for "5V" and 2 for "5 V", so it can go on
// with the rest.
Quantity parse_quantity(std::span<const std::string> words, size_t &used, Words allowed) {
    if (words.empty())
        throw UsageError("a value and a unit are needed, e.g. 5 V");
    const std::string &first = words[0];
    // "5V" in one word: the number is the longest decimal prefix.
    double v = 0;
    size_t n = number_length(first, v);
    // A number that fills the word leaves n equal to its size, so the unit must be the next word.
    // With no number at all, n is 0 and parse_number refuses the word below, provided a second
    // word is there.
    if (n > 0 && n < first.size()) {
        used = 1;
        return {parse_number(std::string_view(first).substr(0, n), "the value"),
                lookup(allowed, std::string_view(first).substr(n), "unit")};
    }
    if (words.size() < 2)
        throw UsageError("a unit is needed after '" + printable(first) + "' (one of " +
                         choices(allowed) + ")");
    used = 2;
    return {parse_number(first, "the value"), lookup(allowed, words[1], "unit")};
}

// Reads byte by byte, so a line without an end cannot grow past max. On too_long, one byte beyond
// max has been taken and the rest of the line is still in the stream, so the caller cannot simply
// go on with the next line.
LineRead read_line(std::istream &in, std::string &line, size_t max) {
    line.clear();
    std::streambuf *buf = in.rdbuf();
    for (;;) {
        int c = buf->sbumpc();
        // Reading from the buffer directly does not update the stream's state, so the end is
        // recorded by hand. A last line without a newline is still returned as a line, and the
        // next call gives end.
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            return line.empty() ? LineRead::end : LineRead::line;
        }
        if (c == '\n')
            return LineRead::line;
        // Tested after the newline, so a line of exactly max bytes is accepted.
        if (line.size() >= max)
            return LineRead::too_long;
        line += static_cast<char>(c);
    }
}

Dwell parse_dwell(std::string_view text) {
    std::string t = trimmed(text);
    if (t.find(':') == std::string::npos) {
        double total = parse_number(t, "the dwell time");
        // 99:59:59.9 is the longest dwell the instrument takes.
        if (total < 0 || total > 99 * 3600.0 + 59 * 60 + 59.9)
            throw UsageError("dwell time out of range (0 to 359999.9 s): '" + t + "'");
        // Rounding to tenths comes before the split, so the seconds can never round up to 60.0.
        // 59.96 gives 600 tenths, which is 1 minute and 0.0 seconds.
        long long tenths = std::llround(total * 10);
        return {static_cast<int>(tenths / 36000), static_cast<int>(tenths % 36000 / 600),
                static_cast<double>(tenths % 600) / 10.0};
    }
    size_t a = t.find(':');
    size_t b = t.find(':', a + 1);
    // Exactly two colons are required, so "1:30" is refused and not guessed to be minutes or
    // hours.
    if (b == std::string::npos || t.find(':', b + 1) != std::string::npos)
        throw UsageError("dwell time is H:M:S or seconds: '" + t + "'");
    // The parts are kept as typed, without carrying: 0:90:0 stays 90 minutes, which dwell_seconds
    // counts as 5400.
    Dwell d{parse_int(t.substr(0, a), "the dwell hours"),
            parse_int(t.substr(a + 1, b - a - 1), "the dwell minutes"),
            parse_number(t.substr(b + 1), "the dwell seconds")};
    return d;
}

std::string dwell_text(const Dwell &d) {
    char buf[64];
    // The width of 4 includes the point and the decimal, so 5 seconds is written 05.0, and 1 h 1
    // min 1.5 s gives 1:01:01.5.
    std::snprintf(buf, sizeof buf, "%d:%02d:%04.1f", d.hours, d.minutes, d.seconds);
    return buf;
}

double dwell_seconds(const Dwell &d) {
    return d.hours * 3600.0 + d.minutes * 60.0 + d.seconds;
}

} // namespace tool
