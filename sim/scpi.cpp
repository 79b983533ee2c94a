/*
 * Takes SCPI program text apart and writes numbers in the form an instrument answers them.
 * split_units cuts a line at ';', parse_unit turns one piece into header nodes and data, fields
 * cuts the data at commas and parse_number reads a value with its suffix. matches compares the
 * header nodes with a pattern made by compile. The functions share no state; split_units and
 * parse_unit return 0 or a negative SCPI error code, for which error_text has the words.
 */
#include "scpi.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace scpi {

namespace {

char up(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool header_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == ':' || c == '*' || c == '?';
}

// Alternatives separated by '|'.
bool node_matches(const std::string &alternatives, const std::string &text) {
    size_t start = 0;
    while (true) {
        size_t bar = alternatives.find('|', start);
        std::string alt = alternatives.substr(start, bar == std::string::npos ? bar : bar - start);
        if (keyword_matches(alt.c_str(), text))
            return true;
        if (bar == std::string::npos)
            return false;
        start = bar + 1;
    }
}

bool optional(const std::string &node) {
    // "[]" is too short to count, so an optional node has at least one character between its
    // brackets.
    return node.size() > 2 && node.front() == '[' && node.back() == ']';
}

// The first alternative without brackets: "[EVENt|E]" gives "EVENt".
std::string long_form(const std::string &node) {
    std::string n = optional(node) ? node.substr(1, node.size() - 2) : node;
    return n.substr(0, n.find('|'));
}

bool path_matches(const std::vector<std::string> &pattern, size_t pi,
                  const std::vector<std::string> &nodes, size_t ni) {
    if (pi == pattern.size())
        return ni == nodes.size();
    const std::string &p = pattern[pi];
    // Tries the pattern without the optional node first, then with it. For "[SOURce]:VOLTage",
    // VOLT matches by the first way; SOUR:VOLT fails there, as VOLTage is not SOUR, and matches by
    // the second.
    if (optional(p)) {
        if (path_matches(pattern, pi + 1, nodes, ni))
            return true;
        return ni < nodes.size() && node_matches(p.substr(1, p.size() - 2), nodes[ni]) &&
               path_matches(pattern, pi + 1, nodes, ni + 1);
    }
    return ni < nodes.size() && node_matches(p, nodes[ni]) &&
           path_matches(pattern, pi + 1, nodes, ni + 1);
}

// Splits at sep outside quoted strings ('...' or "..."; a doubled quote
// stays inside). False when a string is left open.
bool split_outside_quotes(const std::string &s, char sep, std::vector<std::string> &out) {
    out.clear();
    std::string part;
    char quote = 0;
    for (char c : s) {
        if (quote) {
            // A doubled quote closes the string and opens it again at once, so no separator can
            // fall between. The quotes themselves stay in the part.
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == sep) {
            out.push_back(part);
            part.clear();
            continue;
        }
        part += c;
    }
    // The last part is added even when empty, so out holds one entry more than the separators
    // found, and one for empty text.
    out.push_back(part);
    return quote == 0;
}

} // namespace

std::string upper(const std::string &s) {
    std::string out = s;
    for (char &c : out)
        c = up(c);
    return out;
}

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string trim(const std::string &s) {
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::vector<std::string> split(const std::string &s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t at = s.find(sep, start);
        // Empty parts are kept, "A::B" giving "A", "" and "B"; parse_unit finds misplaced colons
        // by them.
        out.push_back(s.substr(start, at == std::string::npos ? at : at - start));
        if (at == std::string::npos)
            return out;
        start = at + 1;
    }
}

bool keyword_matches(const char *word, const std::string &text) {
    std::string full = upper(word), shortform;
    // The short form is what stands before the first lower-case letter. "VOLTage" gives VOLT, so
    // "volt" and "Voltage" match in any case, but "VOLTA" does not.
    for (const char *p = word; *p && !(*p >= 'a' && *p <= 'z'); ++p)
        shortform += *p;
    std::string t = upper(text);
    return t == full || t == shortform;
}

Pattern compile(const std::string &path) {
    Pattern p;
    // The '?' moves into the query flag and is not part of a node. matches looks at the nodes
    // alone, so a caller has to compare the flag itself.
    p.query = !path.empty() && path.back() == '?';
    p.nodes = split(p.query ? path.substr(0, path.size() - 1) : path, ':');
    return p;
}

bool matches(const Pattern &pattern, const std::vector<std::string> &nodes,
             std::vector<std::string> *parent) {
    if (!path_matches(pattern.nodes, 0, nodes, 0))
        return false;
    if (parent) {
        parent->clear();
        // The path comes from the pattern, not from the text, so optional nodes left out by the
        // sender are in it: VOLT:RANG against "[SOURce]:VOLTage:RANGe" gives SOURce, VOLTage.
        // Without a match parent is left as it was.
        for (size_t i = 0; i + 1 < pattern.nodes.size(); ++i)
            parent->push_back(long_form(pattern.nodes[i]));
    }
    return true;
}

int split_units(const std::string &line, std::vector<std::string> &units) {
    if (!split_outside_quotes(line, ';', units))
        return -102;
    // A blank line is no error and has no units, but an empty unit among others is one: "A;"
    // splits into "A" and "" and gives -102.
    if (units.size() == 1 && trim(units[0]).empty()) {
        units.clear();
        return 0;
    }
    for (const std::string &u : units)
        if (trim(u).empty())
            return -102;
    return 0;
}

int parse_unit(const std::string &text, Unit &unit) {
    std::string t = trim(text);
    size_t gap = 0;
    while (gap < t.size() && !blank(t[gap]))
        ++gap;
    std::string header = t.substr(0, gap);
    unit = Unit{};
    unit.data = trim(t.substr(gap));
    // Bad characters are looked for before the structure, so they give -102 even where the nodes
    // would also give -113.
    for (char c : header)
        if (!header_char(c))
            return -102;
    unit.query = !header.empty() && header.back() == '?';
    if (unit.query)
        header.pop_back();
    unit.absolute = !header.empty() && header.front() == ':';
    // The leading colon has to go before the split, or it would make an empty first node and the
    // header would be refused. The '*' of a common command stays in its node, "*IDN?" giving
    // "*IDN".
    if (unit.absolute)
        header.erase(0, 1);
    unit.common = !header.empty() && header.front() == '*';
    unit.nodes = split(header, ':');
    if (header.find('?') != std::string::npos)
        return -113;
    for (const std::string &n : unit.nodes)
        if (n.empty())
            return -113;
    return 0;
}

std::vector<std::string> fields(const std::string &data) {
    std::vector<std::string> out;
    // No data means no fields, where the split would give one empty field. An empty field between
    // commas is kept.
    if (data.empty())
        return out;
    split_outside_quotes(data, ',', out);
    for (std::string &f : out)
        f = trim(f);
    return out;
}

bool parse_number(const std::string &text, double &value, std::string &suffix) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t mantissa = 0;
    int exponent = 0, digits = 0, significant = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        ++digits;
        // Eighteen digits stay below 10^18 and so fit the 64-bit mantissa. Leading zeros do not
        // use up the count, since it starts with the first digit that makes the mantissa nonzero.
        if (significant < 18) {
            mantissa = mantissa * 10 + (c - '0');
            if (mantissa)
                ++significant;
            // Each digit taken after the point lowers the exponent: "12.5" becomes 125 with -1,
            // "0.001" becomes 1 with -3.
            if (point)
                --exponent;
        } else if (!point) {
            // A digit dropped before the point still counts as a power of ten; one dropped after
            // it changes nothing.
            ++exponent;
        }
    }
    if (!digits)
        return false;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        size_t j = i + 1;
        bool eneg = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            eneg = text[j++] == '-';
        // The 'E' belongs to the number only when a digit follows, if need be after a sign.
        // Otherwise i stays on it and it goes into the suffix: "5E" gives 5 and "E".
        if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            int e = 0;
            // Stops growing once it has five digits, so a long row of digits cannot overflow the
            // int.
            for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j)
                e = e < 10000 ? e * 10 + (text[j] - '0') : e;
            exponent += eneg ? -e : e;
            i = j;
        }
    }
    value = static_cast<double>(mantissa) * std::pow(10.0, exponent);
    if (negative)
        value = -value;
    // Whatever follows the number, blanks included: "5 mV" gives " mV".
    suffix = text.substr(i);
    return true;
}

std::string fixed6(double v) {
    if (!std::isfinite(v))
        v = 0.0;
    long double scaled = std::fabs(static_cast<long double>(v)) * 1000000.0L;
    // Keeps the value within what a 64-bit integer holds; larger ones print as
    // 900000000000.000000.
    if (scaled > 9.0e17L)
        scaled = 9.0e17L;
    std::int64_t n = static_cast<std::int64_t>(std::llround(scaled));
    char buf[48];
    // The sign depends on the rounded n, so -0.0000001 prints as 0.000000 without a minus. 1.5
    // becomes 1500000, split into 1 and 500000.
    std::snprintf(buf, sizeof buf, "%s%lld.%06lld", v < 0 && n != 0 ? "-" : "",
                  static_cast<long long>(n / 1000000), static_cast<long long>(n % 1000000));
    return buf;
}

std::string scientific(double v) {
    if (!std::isfinite(v) || v == 0.0)
        return "0.0E+00";
    int e = static_cast<int>(std::floor(std::log10(std::fabs(v))));
    double m = std::fabs(v) / std::pow(10.0, e);
    // One digit before the point and nine after it, as one integer: 1.05 gives 1050000000.
    std::int64_t digits = std::llround(m * 1e9);
    // Rounding can carry into an eleventh digit: 9.99999999996 gives 10000000000, which is set
    // back to 1000000000 with the exponent one higher, so it prints as 1.0E+01.
    if (digits >= 10000000000LL) {
        digits /= 10;
        ++e;
    }
    std::string frac = std::to_string(digits % 1000000000LL);
    // to_string drops leading zeros, so they are put back: for 1.05 the remainder 50000000 becomes
    // "050000000" and, stripped at the end, "05". One digit is kept even when it is zero.
    frac = std::string(9 - frac.size(), '0') + frac;
    while (frac.size() > 1 && frac.back() == '0')
        frac.pop_back();
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%lld.%sE%c%02d", v < 0 ? "-" : "",
                  static_cast<long long>(digits / 1000000000LL), frac.c_str(), e < 0 ? '-' : '+',
                  e < 0 ? -e : e);
    return buf;
}

const char *error_text(int code) {
    // Codes not listed get the general text, so the result is not null; the strings are literals
    // and need no freeing.
    switch (code) {
    case -102:
        return "Syntax error";
    case -104:
        return "Data type error";
    case -108:
        return "Parameter not allowed";
    case -109:
        return "Missing parameter";
    case -113:
        return "Undefined header";
    case -131:
        return "Invalid suffix";
    case -222:
        return "Data out of range";
    case -223:
        return "Too much data";
    case -224:
        return "Illegal parameter value";
    case -350:
        return "Queue overflow";
    case -410:
        return "Query INTERRUPTED";
    case -420:
        return "Query UNTERMINATED";
    default:
        return "Error";
    }
}

} // namespace scpi
