#include "instrument.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

// Numbers are read and written without the C library's locale-dependent
// conversions: the GPIB simulator runs inside the caller's process, whose
// locale may use a decimal comma.

namespace {

const char *const unit_keywords[8] = {"UV", "MV", "V", "UA", "MA", "C", "F", "K"};
enum Family { VOLTAGE = 0, CURRENT = 1, TEMPERATURE = 2 };

int family_of(int unit) {
    return unit <= 2 ? VOLTAGE : unit <= 4 ? CURRENT : TEMPERATURE;
}

// Volts, milliamperes or degrees Celsius.
double to_base(double number, int unit) {
    switch (unit) {
    case 0:
        return number * 1e-6;
    case 1:
        return number * 1e-3;
    case 3:
        return number * 1e-3;
    case 6:
        return (number - 32.0) * 5.0 / 9.0;
    case 7:
        return number - 273.15;
    default:
        return number;
    }
}

double from_celsius(double celsius, int unit) {
    if (unit == 6)
        return celsius * 9.0 / 5.0 + 32.0;
    if (unit == 7)
        return celsius + 273.15;
    return celsius;
}

// A difference (step, delta) in the family's base unit.
double difference_to_base(double number, int unit) {
    if (unit == 6)
        return number * 5.0 / 9.0;
    if (unit == 7)
        return number;
    return to_base(number, unit);
}

double difference_from_base(double base, int unit) {
    if (unit == 6)
        return base * 9.0 / 5.0;
    if (unit == 7 || unit == 5)
        return base;
    return base / to_base(1.0, unit);
}

// Inclusive, with room for the rounding of six printed decimals.
bool within(double v, double lo, double hi) {
    const double eps = 1e-9;
    return v >= lo - eps * (1.0 + std::fabs(lo)) && v <= hi + eps * (1.0 + std::fabs(hi));
}

char up(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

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

// An SCPI keyword in its mixed-case notation ("SOURce") matches its short
// form ("SOUR") and its long form ("SOURCE"), without regard to case.
bool keyword_matches(const char *word, const std::string &text) {
    std::string full = upper(word), shortform;
    for (const char *p = word; *p && !(*p >= 'a' && *p <= 'z'); ++p)
        shortform += *p;
    std::string t = upper(text);
    return t == full || t == shortform;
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

std::vector<std::string> split(const std::string &s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string::npos ? at : at - start));
        if (at == std::string::npos)
            return out;
        start = at + 1;
    }
}

bool path_matches(const std::vector<std::string> &pattern, size_t pi,
                  const std::vector<std::string> &nodes, size_t ni) {
    if (pi == pattern.size())
        return ni == nodes.size();
    const std::string &p = pattern[pi];
    if (p.size() > 2 && p.front() == '[' && p.back() == ']') {
        if (path_matches(pattern, pi + 1, nodes, ni))
            return true;
        return ni < nodes.size() && node_matches(p.substr(1, p.size() - 2), nodes[ni]) &&
               path_matches(pattern, pi + 1, nodes, ni + 1);
    }
    return ni < nodes.size() && node_matches(p, nodes[ni]) &&
           path_matches(pattern, pi + 1, nodes, ni + 1);
}

// Reads [+-]digits[.digits][E[+-]digits] at the start of text; the rest of
// the text goes to suffix. False when no digit is found.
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
        if (significant < 18) {
            mantissa = mantissa * 10 + (c - '0');
            if (mantissa)
                ++significant;
            if (point)
                --exponent;
        } else if (!point) {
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
        if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            int e = 0;
            for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j)
                e = e < 10000 ? e * 10 + (text[j] - '0') : e;
            exponent += eneg ? -e : e;
            i = j;
        }
    }
    value = static_cast<double>(mantissa) * std::pow(10.0, exponent);
    if (negative)
        value = -value;
    suffix = text.substr(i);
    return true;
}

// Fixed point with six decimals, as "%f" writes it in the C locale.
std::string fixed6(double v) {
    if (!std::isfinite(v))
        v = 0.0;
    long double scaled = std::fabs(static_cast<long double>(v)) * 1000000.0L;
    if (scaled > 9.0e17L)
        scaled = 9.0e17L;
    std::int64_t n = static_cast<std::int64_t>(std::llround(scaled));
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%lld.%06lld", v < 0 && n != 0 ? "-" : "",
                  static_cast<long long>(n / 1000000), static_cast<long long>(n % 1000000));
    return buf;
}

// Exponent notation with up to ten significant digits ("-5.775E-07").
std::string scientific(double v) {
    if (!std::isfinite(v) || v == 0.0)
        return "0.0E+00";
    int e = static_cast<int>(std::floor(std::log10(std::fabs(v))));
    double m = std::fabs(v) / std::pow(10.0, e);
    std::int64_t digits = std::llround(m * 1e9);
    if (digits >= 10000000000LL) {
        digits /= 10;
        ++e;
    }
    std::string frac = std::to_string(digits % 1000000000LL);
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
    default:
        return "Error";
    }
}

// Thermocouple reference functions: emf in mV of a temperature in degrees
// Celsius, as polynomial pieces; the ITS-90 ones where a type has them.
struct Piece {
    double upto; // piece serves temperatures up to here
    std::vector<double> c;
};
struct Thermocouple {
    const char *keyword;
    double lo, hi; // range of the type, degrees Celsius
    std::vector<Piece> pieces;
};

const std::vector<Thermocouple> &thermocouples() {
    static const std::vector<Thermocouple> table = {
        {"R",
         -50,
         1768,
         {{1064.18,
           {0, 0.528961729765E-02, 0.139166589782E-04, -0.238855693017E-07, 0.356916001063E-10,
            -0.462347666298E-13, 0.500777441034E-16, -0.373105886191E-19, 0.157716482367E-22,
            -0.281038625251E-26}}}},
        {"S",
         -50,
         1768,
         {{1064.18,
           {0, 0.540313308631E-02, 0.125934289740E-04, -0.232477968689E-07, 0.322028823036E-10,
            -0.331465196389E-13, 0.255744251786E-16, -0.125068871393E-19, 0.271443176145E-23}}}},
        {"B",
         0,
         1820,
         {{630.615,
           {0, -0.246508183460E-03, 0.590404211710E-05, -0.132579316360E-08, 0.156682919010E-11,
            -0.169445292400E-14, 0.629903470940E-18}}}},
        {"J",
         -210,
         1200,
         {{760,
           {0, 0.503811878150E-01, 0.304758369300E-04, -0.856810657200E-07, 0.132281952950E-09,
            -0.170529583370E-12, 0.209480906970E-15, -0.125383953360E-18, 0.156317256970E-22}},
          {1200,
           {0.296456256810E+03, -0.149761277860E+01, 0.317871039240E-02, -0.318476867010E-05,
            0.157208190040E-08, -0.306913690560E-12}}}},
        {"T",
         -270,
         400,
         {{0,
           {0, 0.387481063640E-01, 0.441944343470E-04, 0.118443231050E-06, 0.200329735540E-07,
            0.901380195590E-09, 0.226511565930E-10, 0.360711542050E-12, 0.384939398830E-14,
            0.282135219250E-16, 0.142515947790E-18, 0.487686622860E-21, 0.107955392700E-23,
            0.139450270620E-26, 0.797951539270E-30}},
          {400,
           {0, 0.387481063640E-01, 0.332922278800E-04, 0.206182434040E-06, -0.218822568460E-08,
            0.109968809280E-10, -0.308157587720E-13, 0.454791352900E-16, -0.275129016730E-19}}}},
        {"E",
         -270,
         1000,
         {{0,
           {0, 0.586655087080E-01, 0.454109771240E-04, -0.779980486860E-06, -0.258001608430E-07,
            -0.594525830570E-09, -0.932140586670E-11, -0.102876055340E-12, -0.803701236210E-15,
            -0.439794973910E-17, -0.164147763550E-19, -0.396736195160E-22, -0.558273287210E-25,
            -0.346578420130E-28}},
          {1000,
           {0, 0.586655087100E-01, 0.450322755820E-04, 0.289084072120E-07, -0.330568966520E-09,
            0.650244032700E-12, -0.191974955040E-15, -0.125366004970E-17, 0.214892175690E-20,
            -0.143880417820E-23, 0.359608994810E-27}}}},
        {"K",
         -270,
         1372,
         {{0,
           {0, 0.394501280250E-01, 0.236223735980E-04, -0.328589067840E-06, -0.499048287770E-08,
            -0.675090591730E-10, -0.574103274280E-12, -0.310888728940E-14, -0.104516093650E-16,
            -0.198892668780E-19, -0.163226974860E-22}},
          {1372,
           {-0.176004136860E-01, 0.389212049750E-01, 0.185587700320E-04, -0.994575928740E-07,
            0.318409457190E-09, -0.560728448890E-12, 0.560750590590E-15, -0.320207200030E-18,
            0.971511471520E-22, -0.121047212750E-25}}}},
        // The older and the tungsten-rhenium types: straight-line approximations.
        {"U", -200, 600, {{600, {0, 0.0427}}}},
        {"L", -200, 900, {{900, {0, 0.0537}}}},
        {"N",
         -270,
         1300,
         {{0,
           {0, 0.261591059620E-01, 0.109574842280E-04, -0.938411115540E-07, -0.464120397590E-10,
            -0.263033577160E-11, -0.226534380030E-13, -0.760893007910E-16, -0.934196678350E-19}},
          {1300,
           {0, 0.259293946010E-01, 0.157101418800E-04, 0.438256272370E-07, -0.252611697940E-09,
            0.643118193390E-12, -0.100634715190E-14, 0.997453389920E-18, -0.608632456070E-21,
            0.208492293390E-24, -0.306821961510E-28}}}},
        {"C", 0, 2315, {{2315, {0, 0.0162}}}},
        {"D", 0, 2315, {{2315, {0, 0.0170}}}},
        {"G2", 0, 2315, {{2315, {0, 0.0147}}}},
        {"M", -50, 1410, {{1410, {0, 0.0431}}}},
    };
    return table;
}

double polynomial(const std::vector<double> &c, double t) {
    double sum = 0.0;
    for (size_t i = c.size(); i-- > 0;)
        sum = sum * t + c[i];
    return sum;
}

double emf(const Thermocouple &tc, const Piece &piece, double t) {
    double e = polynomial(piece.c, t);
    // Type K above 0 C adds an exponential term to its polynomial.
    if (tc.keyword[0] == 'K' && &piece == &tc.pieces.back())
        e += 0.118597600000 * std::exp(-0.118343200000E-03 * (t - 126.9686) * (t - 126.9686));
    return e;
}

const char *const tc_keywords[14] = {"R", "S", "B", "J", "T", "E",  "K",
                                     "U", "L", "N", "C", "D", "G2", "M"};

} // namespace

struct Instrument::Args {
    std::string raw;
    std::vector<std::string> tokens;
    size_t next = 0;
};

struct Instrument::Entry {
    std::vector<std::string> pattern;
    bool query;
    void (*handler)(Instrument &, Args &, int);
    int param;
};

Instrument::Instrument(int model_variant) : variant_(model_variant == 1 ? 1 : 0) {
    for (int &a : access_)
        a = 1;
    for (int i = 1; i < static_cast<int>(labels_.size()); ++i)
        labels_[static_cast<size_t>(i)] = "LABEL" + std::to_string(i);
    reset_settings();
    pt100_ = {3.9083e-3, -5.775e-7, -4.183e-12, 100.0, 3.85055e-3};
}

void Instrument::reset_settings() {
    setpoint_ = Value{0.0, 2};
    mode_ = 0;
    sweep_wave_ = 0;
    sweep_count_ = 1;
    sweep_dwell_ = Dwell{};
    sweep_start_ = Value{0.0, 2};
    sweep_stop_ = Value{10.0, 2};
    sweep_step_ = Value{1.0, 2};
    running_ = false;
    ramp_position_ = 0;
    list_wave_ = 0;
    list_count_ = 1;
    list_points_ = 2;
    list_number_ = 1;
    list_.fill(ListPoint{});
    range_auto_ = 1;
    range_ = variant_ == 1 ? 3 : 2;
    sense_ = 0;
    volt_limit_ = variant_ == 1 ? 62 : 32;
    curr_limit_ = variant_ == 1 ? 24 : 55;
    delta_ = {Value{1.0, 1}, Value{1.0, 3}, Value{1.0, 5}};
    divider_ = 1.0;
    divider_on_ = 0;
    tc_type_ = 6;
    tc_scale_ = 1;
    tc_unit_ = 5;
    tc_celsius_ = 0.0;
    rj_mode_ = 0;
    rj_manual_ = Value{0.0, 5};
    menu_ = 4;
    contrast_ = 0.5;
    kloc_ = 0;
}

void Instrument::push_error(int code) {
    if (code <= -100 && code > -200)
        esr_ |= 0x20;
    else if (code <= -200 && code > -300)
        esr_ |= 0x10;
    else if (code <= -300 && code > -400)
        esr_ |= 0x08;
    else if (code <= -400 && code > -500)
        esr_ |= 0x04;
    // A full queue keeps its oldest entries; the newest says it overflowed.
    const size_t bound = 10;
    if (errors_.size() < bound)
        errors_.emplace_back(code, error_text(code));
    else
        errors_.back() = {-350, error_text(-350)};
}

void Instrument::answer(const std::string &text) {
    answer_ = text;
    has_answer_ = true;
}

bool Instrument::take_answer(std::string &answer) {
    if (!has_answer_)
        return false;
    answer = answer_;
    has_answer_ = false;
    return true;
}

// Bit 0: the temperature set-point lies above the type's range, bit 1 below it.
int Instrument::temperature_condition() const {
    if (family_of(setpoint_.unit) != TEMPERATURE)
        return 0;
    const Thermocouple &tc = thermocouples()[static_cast<size_t>(tc_type_)];
    double t = to_base(setpoint_.number, setpoint_.unit);
    return t > tc.hi + 1e-9 ? 0x1 : t < tc.lo - 1e-9 ? 0x2 : 0;
}

void Instrument::update_registers() {
    int ques = 0;
    if (family_of(setpoint_.unit) == VOLTAGE &&
        std::fabs(to_base(setpoint_.number, setpoint_.unit)) > volt_limit_)
        ques |= 0x001;
    if (family_of(setpoint_.unit) == CURRENT &&
        std::fabs(to_base(setpoint_.number, setpoint_.unit)) > curr_limit_)
        ques |= 0x002;
    if (temperature_condition())
        ques |= 0x010; // summary of the temperature register
    ques_event_ |= ques & ~ques_last_;
    ques_last_ = ques;
    int oper = (running_ ? 0x001 : 0) | (divider_on_ ? 0x100 : 0);
    oper_event_ |= oper & ~oper_last_;
    oper_last_ = oper;
}

bool Instrument::done(Args &args) {
    if (args.next < args.tokens.size()) {
        push_error(-108);
        return false;
    }
    return true;
}

bool Instrument::take_number(Args &args, double &out) {
    if (args.next >= args.tokens.size() || args.tokens[args.next].empty()) {
        push_error(-109);
        return false;
    }
    std::string suffix;
    if (!parse_number(args.tokens[args.next++], out, suffix)) {
        push_error(-104);
        return false;
    }
    if (!trim(suffix).empty()) {
        push_error(-131);
        return false;
    }
    return true;
}

bool Instrument::take_value(Args &args, int family, Value &out) {
    if (args.next >= args.tokens.size() || args.tokens[args.next].empty()) {
        push_error(-109);
        return false;
    }
    double number = 0.0;
    std::string suffix;
    if (!parse_number(args.tokens[args.next++], number, suffix)) {
        push_error(-104);
        return false;
    }
    suffix = upper(trim(suffix));
    int unit = family == VOLTAGE ? 2 : family == CURRENT ? 4 : tc_unit_;
    if (!suffix.empty()) {
        unit = -1;
        for (int i = 0; i < 8; ++i)
            if (suffix == unit_keywords[i])
                unit = i;
        if (unit < 0 || family_of(unit) != family) {
            push_error(-131);
            return false;
        }
    }
    out = Value{number, unit};
    return true;
}

bool Instrument::take_int(Args &args, int lo, int hi, int &out) {
    double v = 0.0;
    if (!take_number(args, v))
        return false;
    if (!within(v, lo, hi)) {
        push_error(-222);
        return false;
    }
    out = static_cast<int>(std::lround(v));
    return true;
}

bool Instrument::take_bool(Args &args, int &out) {
    if (args.next < args.tokens.size()) {
        std::string t = upper(args.tokens[args.next]);
        if (t == "ON" || t == "OFF") {
            ++args.next;
            out = t == "ON";
            return true;
        }
    }
    return take_int(args, 0, 1, out);
}

bool Instrument::take_choice(Args &args, const std::vector<const char *> &choices, int &out) {
    if (args.next >= args.tokens.size() || args.tokens[args.next].empty()) {
        push_error(-109);
        return false;
    }
    const std::string &t = args.tokens[args.next++];
    for (size_t i = 0; i < choices.size(); ++i)
        if (keyword_matches(choices[i], t)) {
            out = static_cast<int>(i);
            return true;
        }
    double ignored;
    std::string suffix;
    push_error(parse_number(t, ignored, suffix) ? -104 : -224);
    return false;
}

bool Instrument::take_dwell(Args &args, Dwell &out) {
    Dwell d;
    if (!take_int(args, 0, 99, d.hours) || !take_int(args, 0, 59, d.minutes) ||
        !take_number(args, d.seconds))
        return false;
    if (!within(d.seconds, 0.0, 59.9)) {
        push_error(-222);
        return false;
    }
    if (!done(args))
        return false;
    out = d;
    return true;
}

bool Instrument::in_capability(const Value &v) {
    double base = to_base(v.number, v.unit);
    bool ok = family_of(v.unit) == VOLTAGE   ? within(base, -volts_max(), volts_max())
              : family_of(v.unit) == CURRENT ? within(base, -milliamps_max(), milliamps_max())
                                             : within(base, -270.0, 2314.99);
    if (!ok)
        push_error(-222);
    return ok;
}

double Instrument::tc_millivolts(double t) const {
    const Thermocouple &tc = thermocouples()[static_cast<size_t>(tc_type_)];
    const Piece &first = tc.pieces.front(), &last = tc.pieces.back();
    double lo = tc.lo;
    for (const Piece &p : tc.pieces) {
        if (t <= p.upto && t >= lo)
            return emf(tc, p, t);
        lo = p.upto;
    }
    // Outside the pieces: continue along the slope at the nearest end.
    const Piece &edge_piece = t < tc.lo ? first : last;
    double edge = t < tc.lo ? tc.lo : last.upto;
    double h = 0.01;
    double slope = (emf(tc, edge_piece, edge + h) - emf(tc, edge_piece, edge - h)) / (2 * h);
    return emf(tc, edge_piece, edge) + slope * (t - edge);
}

double Instrument::rj_celsius() const {
    return rj_mode_ == 0 ? to_base(rj_manual_.number, rj_manual_.unit) : 23.0;
}

namespace {

std::string value_text(double number, int unit) {
    return fixed6(number) + unit_keywords[unit];
}

std::string dwell_text(int h, int m, double s) {
    return std::to_string(h) + "," + std::to_string(m) + "," + fixed6(s);
}

} // namespace

const std::vector<Instrument::Entry> &Instrument::commands() {
    using I = Instrument;
    static const char *const families[3] = {"VOLTage", "CURRent", "TCOuple"};
    static const char *const access_items[20] = {
        "LANGuage",     "SOURce",        "RAMP",        "SWEep:CONFig", "LIST:CONFig",
        "DELTa",        "STORe",         "RECall",      "SENSe",        "PROTection",
        "RANGe",        "DIVider",       "TCOuple",     "REFJunction",  "SCALe",
        "CONFig:STORe", "CONFig:RECall", "COMMunicate", "CONTrast",     "STATus"};
    static const std::vector<Entry> table = [] {
        std::vector<Entry> t;
        auto add = [&t](const std::string &path, void (*h)(I &, Args &, int), int param = 0) {
            bool query = !path.empty() && path.back() == '?';
            t.push_back(
                Entry{split(query ? path.substr(0, path.size() - 1) : path, ':'), query, h, param});
        };

        // Common commands.
        add("*RST", [](I &s, Args &a, int) {
            if (s.done(a))
                s.reset_settings();
        });
        add("*CLS", [](I &s, Args &a, int) {
            if (!s.done(a))
                return;
            s.errors_.clear();
            s.esr_ = s.ques_event_ = s.oper_event_ = 0;
        });
        add("*IDN?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(s.variant_ == 1 ? "SIMCAL,RK7153-60,SIM0001,1.0"
                                         : "SIMCAL,RK7153-30,SIM0001,1.0");
        });
        add("*ESR?", [](I &s, Args &a, int) {
            if (!s.done(a))
                return;
            char buf[16];
            std::snprintf(buf, sizeof buf, "%o", static_cast<unsigned>(s.esr_));
            s.esr_ = 0;
            s.answer(buf);
        });
        add("*ESE", [](I &s, Args &a, int) {
            int v;
            if (s.take_int(a, 0, 255, v) && s.done(a))
                s.ese_ = v;
        });
        add("*ESE?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(std::to_string(s.ese_));
        });
        add("*STB?", [](I &s, Args &a, int) {
            if (!s.done(a))
                return;
            int stb = (s.errors_.empty() ? 0 : 0x04) | (s.ques_event_ & s.ques_enable_ ? 0x08 : 0) |
                      (s.esr_ & s.ese_ ? 0x20 : 0) | (s.oper_event_ & s.oper_enable_ ? 0x80 : 0);
            s.answer(std::to_string(stb));
        });
        add("*OPC", [](I &s, Args &a, int) {
            if (s.done(a))
                s.esr_ |= 0x01;
        });
        add("*OPC?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer("1");
        });

        // Set-point and mode.
        for (int f = 0; f < 3; ++f) {
            std::string fam = std::string("[SOURce]:") + families[f];
            add(
                fam,
                [](I &s, Args &a, int family) {
                    Value v;
                    if (!s.take_value(a, family, v) || !s.done(a) || !s.in_capability(v))
                        return;
                    s.setpoint_ = v;
                    if (family == TEMPERATURE)
                        s.tc_celsius_ = to_base(v.number, v.unit);
                },
                f);
            add(fam + "?", [](I &s, Args &a, int) {
                if (s.done(a))
                    s.answer(value_text(s.setpoint_.number, s.setpoint_.unit));
            });
        }
        add("[SOURce]:MODE", [](I &s, Args &a, int) {
            int m;
            if (s.take_choice(a, {"FIXed", "SWEep", "LIST"}, m) && s.done(a))
                s.mode_ = m;
        });
        add("[SOURce]:MODE?", [](I &s, Args &a, int) {
            static const char *const names[3] = {"FIX", "SWE", "LIST"};
            if (s.done(a))
                s.answer(names[s.mode_]);
        });

        // Sweep and list runs.
        static const std::vector<const char *> waves = {"SAWTooth", "TRIangle"};
        add("[SOURce]:SWEep:WAVeform", [](I &s, Args &a, int) {
            int w;
            if (s.take_choice(a, waves, w) && s.done(a))
                s.sweep_wave_ = w;
        });
        add("[SOURce]:SWEep:WAVeform?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(s.sweep_wave_ ? "TRI" : "SAWT");
        });
        add("[SOURce]:SWEep:COUNt", [](I &s, Args &a, int) {
            int n;
            if (s.take_int(a, 0, 99, n) && s.done(a))
                s.sweep_count_ = n;
        });
        add("[SOURce]:SWEep:COUNt?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(std::to_string(s.sweep_count_));
        });
        add("[SOURce]:SWEep:DWELl", [](I &s, Args &a, int) { s.take_dwell(a, s.sweep_dwell_); });
        add("[SOURce]:SWEep:DWELl?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(dwell_text(s.sweep_dwell_.hours, s.sweep_dwell_.minutes,
                                    s.sweep_dwell_.seconds));
        });
        // Param: family * 3 + which (start, stop, step).
        for (int f = 0; f < 3; ++f) {
            static const char *const which[3] = {"STARt", "STOP", "STEP"};
            for (int w = 0; w < 3; ++w) {
                std::string path = std::string("[SOURce]:") + families[f] + ":" + which[w];
                add(
                    path,
                    [](I &s, Args &a, int p) {
                        Value v;
                        if (!s.take_value(a, p / 3, v) || !s.done(a))
                            return;
                        if (p % 3 == 2) {
                            double span = p / 3 == VOLTAGE   ? 2 * s.volts_max()
                                          : p / 3 == CURRENT ? 2 * s.milliamps_max()
                                                             : 2584.99;
                            if (v.number <= 0 ||
                                !within(difference_to_base(v.number, v.unit), 0, span)) {
                                s.push_error(-222);
                                return;
                            }
                        } else if (!s.in_capability(v)) {
                            return;
                        }
                        (p % 3 == 0   ? s.sweep_start_
                         : p % 3 == 1 ? s.sweep_stop_
                                      : s.sweep_step_) = v;
                    },
                    f * 3 + w);
                add(
                    path + "?",
                    [](I &s, Args &a, int p) {
                        const Value &v = p % 3 == 0   ? s.sweep_start_
                                         : p % 3 == 1 ? s.sweep_stop_
                                                      : s.sweep_step_;
                        if (s.done(a))
                            s.answer(value_text(v.number, v.unit));
                    },
                    w);
            }
        }
        add("RAMP:STARt", [](I &s, Args &a, int) {
            if (!s.done(a))
                return;
            s.running_ = true;
            s.ramp_position_ = 0;
        });
        add("RAMP:STOP", [](I &s, Args &a, int) {
            if (s.done(a))
                s.running_ = false;
        });
        add("RAMP:STEP", [](I &s, Args &a, int) {
            int up;
            if (!s.take_choice(a, {"DOWN", "UP"}, up) || !s.done(a))
                return;
            // Moves the output one step along the ramp of the current mode;
            // the fixed mode has no ramp to move along.
            if (s.mode_ == 1) {
                const Value &st = s.sweep_start_;
                double span =
                    to_base(s.sweep_stop_.number, s.sweep_stop_.unit) - to_base(st.number, st.unit);
                double step = difference_to_base(s.sweep_step_.number, s.sweep_step_.unit);
                if (family_of(s.sweep_stop_.unit) != family_of(st.unit) ||
                    family_of(s.sweep_step_.unit) != family_of(st.unit) || step <= 0)
                    return;
                int last = static_cast<int>(std::floor(std::fabs(span) / step + 1e-9));
                s.ramp_position_ = std::max(0, std::min(last, s.ramp_position_ + (up ? 1 : -1)));
                double offset = (span < 0 ? -step : step) * s.ramp_position_;
                double number = family_of(st.unit) == TEMPERATURE
                                    ? from_celsius(to_base(st.number, st.unit) + offset, st.unit)
                                    : st.number + difference_from_base(offset, st.unit);
                s.setpoint_ = Value{number, st.unit};
            } else if (s.mode_ == 2) {
                s.ramp_position_ =
                    std::max(0, std::min(s.list_points_ - 1, s.ramp_position_ + (up ? 1 : -1)));
                s.setpoint_ = s.list_[static_cast<size_t>(s.ramp_position_ + 1)].value;
            }
        });
        add("[SOURce]:LIST:WAVeform", [](I &s, Args &a, int) {
            int w;
            if (s.take_choice(a, waves, w) && s.done(a))
                s.list_wave_ = w;
        });
        add("[SOURce]:LIST:WAVeform?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(s.list_wave_ ? "TRI" : "SAWT");
        });
        add("[SOURce]:LIST:COUNt", [](I &s, Args &a, int) {
            int n;
            if (s.take_int(a, 0, 99, n) && s.done(a))
                s.list_count_ = n;
        });
        add("[SOURce]:LIST:COUNt?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(std::to_string(s.list_count_));
        });
        add("[SOURce]:LIST:POINts", [](I &s, Args &a, int) {
            int n;
            if (s.take_int(a, 2, 31, n) && s.done(a))
                s.list_points_ = n;
        });
        add("[SOURce]:LIST:POINts?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(std::to_string(s.list_points_));
        });
        add("[SOURce]:LIST:NUMBer", [](I &s, Args &a, int) {
            int n;
            if (s.take_int(a, 1, 31, n) && s.done(a))
                s.list_number_ = n;
        });
        add("[SOURce]:LIST:NUMBer?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(std::to_string(s.list_number_));
        });
        add("[SOURce]:LIST:DWELl", [](I &s, Args &a, int) {
            s.take_dwell(a, s.list_[static_cast<size_t>(s.list_number_)].dwell);
        });
        add("[SOURce]:LIST:DWELl?", [](I &s, Args &a, int) {
            const Dwell &d = s.list_[static_cast<size_t>(s.list_number_)].dwell;
            if (s.done(a))
                s.answer(dwell_text(d.hours, d.minutes, d.seconds));
        });
        for (int f = 0; f < 3; ++f)
            add(
                std::string("[SOURce]:LIST:") + families[f],
                [](I &s, Args &a, int family) {
                    Value v;
                    if (s.take_value(a, family, v) && s.done(a) && s.in_capability(v))
                        s.list_[static_cast<size_t>(s.list_number_)].value = v;
                },
                f);
        add("[SOURce]:LIST:VALue?", [](I &s, Args &a, int) {
            const Value &v = s.list_[static_cast<size_t>(s.list_number_)].value;
            if (s.done(a))
                s.answer(value_text(v.number, v.unit));
        });

        // Range, sense, limits.
        add("[SOURce]:VOLTage:RANGe:AUTO", [](I &s, Args &a, int) {
            int on;
            if (s.take_bool(a, on) && s.done(a))
                s.range_auto_ = on;
        });
        add("[SOURce]:VOLTage:RANGe:AUTO?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(std::to_string(s.range_auto_));
        });
        add("[SOURce]:VOLTage:RANGe", [](I &s, Args &a, int) {
            Value v;
            if (!s.take_value(a, VOLTAGE, v) || !s.done(a))
                return;
            // The smallest range that holds the value.
            static const double tops[4] = {0.3, 3.0, 30.0, 60.0};
            double volts = std::fabs(to_base(v.number, v.unit));
            for (int r = 0; r < (s.variant_ == 1 ? 4 : 3); ++r)
                if (within(volts, 0, tops[r])) {
                    s.range_ = r;
                    s.range_auto_ = 0;
                    return;
                }
            s.push_error(-222);
        });
        add("[SOURce]:VOLTage:RANGe?", [](I &s, Args &a, int) {
            static const char *const names[4] = {"300MV", "3V", "30V", "60V"};
            if (!s.done(a))
                return;
            int r = s.range_;
            if (s.range_auto_ && family_of(s.setpoint_.unit) == VOLTAGE) {
                double volts = std::fabs(to_base(s.setpoint_.number, s.setpoint_.unit));
                r = volts <= 0.3 ? 0 : volts <= 3.0 ? 1 : volts <= 30.0 ? 2 : 3;
            }
            s.answer(names[r]);
        });
        add("[SOURce]:VOLTage:ALC:SOURce", [](I &s, Args &a, int) {
            int v;
            if (s.take_choice(a, {"INTernal", "EXTernal"}, v) && s.done(a))
                s.sense_ = v;
        });
        add("[SOURce]:VOLTage:ALC:SOURce?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(s.sense_ ? "EXT" : "INT");
        });
        add("[SOURce]:VOLTage:PROTection:LEVel", [](I &s, Args &a, int) {
            Value v;
            if (!s.take_value(a, VOLTAGE, v) || !s.done(a))
                return;
            double volts = to_base(v.number, v.unit);
            if (!within(volts, 1, s.variant_ == 1 ? 62 : 32)) {
                s.push_error(-222);
                return;
            }
            s.volt_limit_ = static_cast<int>(std::lround(volts));
        });
        add("[SOURce]:VOLTage:PROTection:LEVel?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(std::to_string(s.volt_limit_) + "V");
        });
        add("[SOURce]:CURRent:PROTection:LEVel", [](I &s, Args &a, int) {
            Value v;
            if (!s.take_value(a, CURRENT, v) || !s.done(a))
                return;
            double ma = to_base(v.number, v.unit);
            if (!within(ma, 1, s.variant_ == 1 ? 24 : 55)) {
                s.push_error(-222);
                return;
            }
            s.curr_limit_ = static_cast<int>(std::lround(ma));
        });
        add("[SOURce]:CURRent:PROTection:LEVel?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(std::to_string(s.curr_limit_) + "MA");
        });

        // Delta and divider.
        for (int f = 0; f < 3; ++f) {
            std::string path = std::string("[SOURce]:") + families[f] + ":DELTa";
            add(
                path,
                [](I &s, Args &a, int family) {
                    Value v;
                    if (!s.take_value(a, family, v) || !s.done(a))
                        return;
                    double top = family == VOLTAGE   ? 2 * s.volts_max()
                                 : family == CURRENT ? 2 * s.milliamps_max()
                                                     : 3000.0;
                    if (!within(difference_to_base(v.number, v.unit), 0, top)) {
                        s.push_error(-222);
                        return;
                    }
                    s.delta_[static_cast<size_t>(family)] = v;
                },
                f);
            add(
                path + "?",
                [](I &s, Args &a, int family) {
                    const Value &v = s.delta_[static_cast<size_t>(family)];
                    if (s.done(a))
                        s.answer(value_text(v.number, v.unit));
                },
                f);
        }
        for (int sign = -1; sign <= 1; sign += 2)
            add(
                sign > 0 ? "[SOURce]:DELTa:ADD" : "[SOURce]:DELTa:SUBtract",
                [](I &s, Args &a, int sign) {
                    if (!s.done(a))
                        return;
                    int family = family_of(s.setpoint_.unit);
                    const Value &d = s.delta_[static_cast<size_t>(family)];
                    double step = sign * difference_to_base(d.number, d.unit);
                    Value next = s.setpoint_;
                    next.number =
                        family == TEMPERATURE
                            ? from_celsius(to_base(next.number, next.unit) + step, next.unit)
                            : next.number + difference_from_base(step, next.unit);
                    if (!s.in_capability(next))
                        return;
                    s.setpoint_ = next;
                    if (family == TEMPERATURE)
                        s.tc_celsius_ = to_base(next.number, next.unit);
                },
                sign);
        add("[SOURce]:VOLTage:DIVider", [](I &s, Args &a, int) {
            double f;
            if (!s.take_number(a, f) || !s.done(a))
                return;
            if (!within(f, 1.0, 1010.0)) {
                s.push_error(-222);
                return;
            }
            s.divider_ = f;
        });
        add("[SOURce]:VOLTage:DIVider?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(fixed6(s.divider_));
        });
        add("[SOURce]:VOLTage:DIVider:STATe", [](I &s, Args &a, int) {
            int on;
            if (s.take_bool(a, on) && s.done(a))
                s.divider_on_ = on;
        });
        add("[SOURce]:VOLTage:DIVider:STATe?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(std::to_string(s.divider_on_));
        });

        // Thermocouple, reference junction, Pt100.
        add("CONFigure:TEMPerature:TCOuple", [](I &s, Args &a, int) {
            if (a.next >= a.tokens.size() || a.tokens[a.next].empty()) {
                s.push_error(-109);
                return;
            }
            std::string t = upper(a.tokens[a.next++]);
            for (int i = 0; i < 14; ++i)
                if (t == tc_keywords[i]) {
                    if (s.done(a))
                        s.tc_type_ = i;
                    return;
                }
            s.push_error(-224);
        });
        add("CONFigure:TEMPerature:TCOuple?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(tc_keywords[s.tc_type_]);
        });
        add("CONFigure:TEMPerature:SCALe", [](I &s, Args &a, int) {
            int v;
            if (s.take_choice(a, {"IPTS68", "ITS90"}, v) && s.done(a))
                s.tc_scale_ = v;
        });
        add("CONFigure:TEMPerature:SCALe?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(s.tc_scale_ ? "ITS90" : "IPTS68");
        });
        add("UNIT:TEMPerature:TCOuple", [](I &s, Args &a, int) {
            int v;
            if (s.take_choice(a, {"C", "F", "K"}, v) && s.done(a))
                s.tc_unit_ = 5 + v;
        });
        add("UNIT:TEMPerature:TCOuple?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(unit_keywords[s.tc_unit_]);
        });
        add("SENSe:TCOuple:REFJunction", [](I &s, Args &a, int) {
            int v;
            if (s.take_choice(a, {"RJ-MAN", "RJ-EXT"}, v) && s.done(a))
                s.rj_mode_ = v;
        });
        add("SENSe:TCOuple:REFJunction?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(s.rj_mode_ ? "RJ-EXT" : "RJ-MAN");
        });
        add("SENSe:TCOuple:REFJunction:TMANual", [](I &s, Args &a, int) {
            Value v;
            if (!s.take_value(a, TEMPERATURE, v) || !s.done(a))
                return;
            if (!within(to_base(v.number, v.unit), -50.0, 150.0)) {
                s.push_error(-222);
                return;
            }
            s.rj_manual_ = v;
        });
        add("SENSe:TCOuple:REFJunction:TMANual?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(value_text(s.rj_manual_.number, s.rj_manual_.unit));
        });
        add("SENSe:TCOuple:REFJunction:TEMPerature?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(value_text(from_celsius(s.rj_celsius(), s.tc_unit_), s.tc_unit_));
        });
        add("CALCulate:TCOuple:UT?", [](I &s, Args &a, int) {
            if (!s.done(a))
                return;
            double t = family_of(s.setpoint_.unit) == TEMPERATURE
                           ? to_base(s.setpoint_.number, s.setpoint_.unit)
                           : s.tc_celsius_;
            s.answer(value_text(s.tc_millivolts(t), 1));
        });
        add("CALCulate:TCOuple:U0?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(value_text(s.tc_millivolts(s.rj_celsius()), 1));
        });
        add("SCALe:PT100", [](I &s, Args &a, int) {
            std::array<double, 5> c{};
            for (double &v : c)
                if (!s.take_number(a, v))
                    return;
            if (s.done(a))
                s.pt100_ = c;
        });
        for (int din = 0; din < 2; ++din)
            add(
                din ? "SCALe:PT100:DIN?" : "SCALe:PT100?",
                [](I &s, Args &a, int din) {
                    static const std::array<double, 5> standard = {3.9083e-3, -5.775e-7, -4.183e-12,
                                                                   100.0, 3.85055e-3};
                    if (!s.done(a))
                        return;
                    const std::array<double, 5> &c = din ? standard : s.pt100_;
                    std::string text;
                    for (double v : c) {
                        if (!text.empty())
                            text += ',';
                        text += scientific(v);
                    }
                    s.answer(text);
                },
                din);
        add("INSTrument:CATalog?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer("1,TCO");
        });

        // Display, keyboard, access rights.
        static const std::vector<const char *> menus = {"DX", "RJTEMP", "UT",
                                                        "U0", "SOURce", "PT100"};
        add("DISPlay:MENU", [](I &s, Args &a, int) {
            int m;
            if (s.take_choice(a, menus, m) && s.done(a))
                s.menu_ = m;
        });
        add("DISPlay:MENU?", [](I &s, Args &a, int) {
            static const char *const names[6] = {"DX", "RJTEMP", "UT", "U0", "SOUR", "PT100"};
            if (s.done(a))
                s.answer(names[s.menu_]);
        });
        add("DISPlay:CONTrast", [](I &s, Args &a, int) {
            double c;
            if (!s.take_number(a, c) || !s.done(a))
                return;
            if (!within(c, 0.0, 1.0)) {
                s.push_error(-222);
                return;
            }
            s.contrast_ = c;
        });
        add("DISPlay:CONTrast?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(fixed6(s.contrast_));
        });
        add("SYSTem:KLOCk", [](I &s, Args &a, int) {
            int on;
            if (s.take_bool(a, on) && s.done(a))
                s.kloc_ = on;
        });
        add("SYSTem:KLOCk?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(std::to_string(s.kloc_));
        });
        add("SYSTem:ERRor:[NEXT]?", [](I &s, Args &a, int) {
            if (!s.done(a))
                return;
            if (s.errors_.empty()) {
                s.answer("0,\"No error\"");
                return;
            }
            auto e = s.errors_.front();
            s.errors_.pop_front();
            s.answer(std::to_string(e.first) + ",\"" + e.second + "\"");
        });
        for (int i = 0; i < 20; ++i) {
            std::string path = std::string("ACCess:") + access_items[i];
            add(
                path,
                [](I &s, Args &a, int item) {
                    int v;
                    if (s.take_bool(a, v) && s.done(a))
                        s.access_[static_cast<size_t>(item)] = v;
                },
                i);
            add(
                path + "?",
                [](I &s, Args &a, int item) {
                    if (s.done(a))
                        s.answer(std::to_string(s.access_[static_cast<size_t>(item)]));
                },
                i);
        }

        // Memories and labels.
        add("[SOURce]:STORe", [](I &s, Args &a, int) {
            int n;
            if (!s.take_int(a, 0, 99, n) || !s.done(a))
                return;
            // The output value, with the delta of its quantity as the second value.
            s.memories_[static_cast<size_t>(n)] =
                Memory{s.setpoint_, s.delta_[static_cast<size_t>(family_of(s.setpoint_.unit))]};
        });
        add("[SOURce]:STORe?", [](I &s, Args &a, int) {
            int n;
            if (!s.take_int(a, 0, 99, n) || !s.done(a))
                return;
            const Memory &m = s.memories_[static_cast<size_t>(n)];
            s.answer(value_text(m.first.number, m.first.unit) + "," +
                     value_text(m.second.number, m.second.unit));
        });
        for (int f = 0; f < 3; ++f)
            add(
                std::string("[SOURce]:STORe:") + families[f],
                [](I &s, Args &a, int family) {
                    int n;
                    Memory m;
                    if (!s.take_int(a, 0, 99, n) || !s.take_value(a, family, m.first) ||
                        !s.take_value(a, family, m.second) || !s.done(a) ||
                        !s.in_capability(m.first) || !s.in_capability(m.second))
                        return;
                    s.memories_[static_cast<size_t>(n)] = m;
                },
                f);
        add("MEMory:STATe:DEFine", [](I &s, Args &a, int) {
            // The label comes first and may hold blanks: the number follows the last comma.
            size_t comma = a.raw.rfind(',');
            if (comma == std::string::npos) {
                s.push_error(-109);
                return;
            }
            std::string label = trim(a.raw.substr(0, comma));
            if (label.size() >= 2 && (label.front() == '"' || label.front() == '\'') &&
                label.back() == label.front())
                label = label.substr(1, label.size() - 2);
            Args number{a.raw.substr(comma + 1), {trim(a.raw.substr(comma + 1))}, 0};
            int n;
            if (!s.take_int(number, 1, 33, n))
                return;
            if (label.empty()) {
                s.push_error(-109);
                return;
            }
            if (label.size() > 32) {
                s.push_error(-223);
                return;
            }
            s.labels_[static_cast<size_t>(n)] = label;
        });
        add("MEMory:STATe:NAME?", [](I &s, Args &a, int) {
            int n;
            if (s.take_int(a, 1, 33, n) && s.done(a))
                s.answer(s.labels_[static_cast<size_t>(n)]);
        });

        // Status registers.
        add("STATus|S:QUEStionable|Q:CONDition|C?", [](I &s, Args &a, int) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(s.ques_last_));
            if (s.done(a))
                s.answer(buf);
        });
        add("STATus|S:QUEStionable|Q:[EVENt|E]?", [](I &s, Args &a, int) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(s.ques_event_));
            if (!s.done(a))
                return;
            s.ques_event_ = 0;
            s.answer(buf);
        });
        add("STATus|S:QUEStionable|Q:SOURce|S?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer("0");
        });
        add("STATus|S:QUEStionable|Q:TEMPerature|T?", [](I &s, Args &a, int) {
            if (!s.done(a))
                return;
            s.answer(std::to_string(s.temperature_condition()));
        });
        add("STATus|S:QUEStionable|Q:ENABle", [](I &s, Args &a, int) {
            int v;
            if (s.take_int(a, 0, 65535, v) && s.done(a))
                s.ques_enable_ = v;
        });
        add("STATus|S:QUEStionable|Q:ENABle?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(std::to_string(s.ques_enable_));
        });
        add("STATus|S:OPERation|O:CONDition|C?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(std::to_string(s.oper_last_));
        });
        add("STATus|S:OPERation|O:[EVENt|E]?", [](I &s, Args &a, int) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(s.oper_event_));
            if (!s.done(a))
                return;
            s.oper_event_ = 0;
            s.answer(buf);
        });
        add("STATus|S:OPERation|O:ENABle", [](I &s, Args &a, int) {
            int v;
            if (s.take_int(a, 0, 65535, v) && s.done(a))
                s.oper_enable_ = v;
        });
        add("STATus|S:OPERation|O:ENABle?", [](I &s, Args &a, int) {
            if (s.done(a))
                s.answer(std::to_string(s.oper_enable_));
        });
        add("STATus:PRESet", [](I &s, Args &a, int) {
            if (s.done(a))
                s.ques_enable_ = s.oper_enable_ = 0;
        });
        return t;
    }();
    return table;
}

void Instrument::handle_line(const std::string &raw_line) {
    // A new message while an answer waits unread interrupts that answer.
    if (has_answer_) {
        has_answer_ = false;
        push_error(-410);
    }
    std::string line = trim(raw_line);
    if (line.empty())
        return;
    // Compound messages are not supported.
    if (line.find(';') != std::string::npos) {
        push_error(-113);
        return;
    }
    size_t gap = 0;
    while (gap < line.size() && !blank(line[gap]))
        ++gap;
    std::string header = line.substr(0, gap);
    Args args;
    args.raw = trim(line.substr(gap));
    if (!args.raw.empty())
        for (const std::string &token : split(args.raw, ','))
            args.tokens.push_back(trim(token));

    bool query = !header.empty() && header.back() == '?';
    if (query)
        header.pop_back();
    if (!header.empty() && header.front() == ':')
        header.erase(0, 1);
    std::vector<std::string> nodes = split(header, ':');
    bool well_formed = header.find('?') == std::string::npos;
    for (const std::string &n : nodes)
        well_formed = well_formed && !n.empty();
    if (well_formed)
        for (const Entry &e : commands())
            if (e.query == query && path_matches(e.pattern, 0, nodes, 0)) {
                e.handler(*this, args, e.param);
                update_registers();
                return;
            }
    push_error(-113);
}
