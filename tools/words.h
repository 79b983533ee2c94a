// Words the tool takes and prints in place of the header's selector numbers,
// and the parsers for numbers, values with units and dwell times.
#pragma once

#include <iosfwd>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tool {

// A word the user typed that does not fit; the tool exits with 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Word {
    const char *name;
    int value;
};
using Words = std::span<const Word>;

// The first entry of each value is the name the tool prints; the others are aliases.
extern const Words units, voltage_units, current_units, temperature_units, formats, modes, ranges,
    senses, waves, tc_types, scales, rj_modes, menus, switches, delta_quantities;

// Case-insensitive lookup; throws UsageError naming `what` and the choices.
int lookup(Words words, std::string_view text, const char *what);
// The printed name of a value, or its number when the table has none.
std::string name_of(Words words, int value);
// A name-to-value map for CLI11's CheckedTransformer (choices in its help).
std::map<std::string, int> choice_map(Words words);
std::string choices(Words words);

// Decimal numbers only: no hexadecimal, infinity or NaN, nothing after the number.
double parse_number(std::string_view text, const char *what);
int parse_int(std::string_view text, const char *what);

// A number for a message, as short as reads back the same: 0.0000004, 1e+308.
std::string number_text(double v);
// The driver writes a value with six decimals (%f): the refusal text for a value
// that is not what its six-decimal form reads back as ("0.0000004 V cannot be
// sent: ..."), or "" when it can be sent. unit: its name, or "" for a bare number.
std::string unsendable(double value, const char *unit);
// A value read back holds what was sent: held, converted to the unit sent,
// within half a unit of the sixth decimal of the six-decimal form sent.
// Units of different quantities never match; "" matches only "".
bool holds_sent(double sent, std::string_view sent_unit, double held, std::string_view held_unit);

struct Quantity {
    double value;
    int unit;
};
// "5 V" given as two words, or "5V" as one; `used` tells how many words it took.
Quantity parse_quantity(std::span<const std::string> words, size_t &used, Words allowed);

struct Dwell {
    int hours;
    int minutes;
    double seconds;
};
// "H:M:S" (seconds may have decimals) or plain seconds, rounded to a tenth.
Dwell parse_dwell(std::string_view text);
std::string dwell_text(const Dwell &d);
double dwell_seconds(const Dwell &d);

// A line read with a bound: a longer one is refused, not grown without end.
enum class LineRead { line, end, too_long };
LineRead read_line(std::istream &in, std::string &line, size_t max);

} // namespace tool
