// The SCPI side of the simulated calibrator, apart from any instrument state:
// splitting a line into message units, header paths and their keywords,
// numbers with units, the formats of numbers in answers and the error texts.
//
// Numbers are read and written without the C library's locale-dependent
// conversions: the GPIB simulator runs inside the caller's process, whose
// locale may use a decimal comma.
#pragma once

#include <string>
#include <vector>

namespace scpi {

std::string upper(const std::string &s);
std::string trim(const std::string &s);
bool blank(char c);
std::vector<std::string> split(const std::string &s, char sep);

// An SCPI keyword in its mixed-case notation ("SOURce") matches its short
// form ("SOUR") and its long form ("SOURCE"), without regard to case.
bool keyword_matches(const char *word, const std::string &text);

// A command's header pattern as nodes: "[SOURce]:VOLTage" gives the optional
// node "[SOURce]" and "VOLTage"; a node may list alternatives ("STATus|S").
struct Pattern {
    std::vector<std::string> nodes;
    bool query = false;
};
Pattern compile(const std::string &path);
// Whether the typed nodes name the pattern. On a match, *parent gets the
// pattern's nodes before the last one, in their long form, optional ones
// included: the header path that a following relative header starts from.
bool matches(const Pattern &pattern, const std::vector<std::string> &nodes,
             std::vector<std::string> *parent);

// One message unit of a line: its header split at ':' and its data.
struct Unit {
    bool absolute = false; // the header began with ':'
    bool common = false;   // a common command ("*RST")
    bool query = false;
    std::vector<std::string> nodes;
    std::string data; // trimmed; may be empty
};

// Splits a line at the ';' outside quoted strings. Returns the SCPI error
// code of a malformed line (-102), or 0.
int split_units(const std::string &line, std::vector<std::string> &units);
// Splits one unit into header and data: 0, -102 for characters that cannot
// stand in a header, or -113 for a header with an empty node.
int parse_unit(const std::string &text, Unit &unit);
// The data's comma-separated fields, trimmed; quoted strings keep their commas.
std::vector<std::string> fields(const std::string &data);

// Reads [+-]digits[.digits][E[+-]digits] at the start of text; the rest of
// the text goes to suffix. False when no digit is found.
bool parse_number(const std::string &text, double &value, std::string &suffix);

// Fixed point with six decimals, as "%f" writes it in the C locale.
std::string fixed6(double v);
// Exponent notation with up to ten significant digits ("-5.775E-07").
std::string scientific(double v);

const char *error_text(int code);

} // namespace scpi
