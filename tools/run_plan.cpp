/*
 * Turns a plan file into a list of checked points. read_plan takes in the whole file, hashes its
 * bytes and picks the CSV or the JSON reader by the path's ending. Both readers fill one PlanPoint
 * per row or list entry and pass it through check_point before keeping it, so one bad point
 * refuses the whole plan. A UsageError gains its place on the way up: the inner check says what is
 * wrong, the reader adds the line or point number, and read_plan adds the path.
 */
#include "run_plan.h"

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "changes.h"
#include "cli.h"
#include "sha256.h"
#include "words.h"

namespace tool {

namespace {

// The position here is the column number that read_csv keeps in its order list and switches on, so
// a new or moved name needs the switch and the loop bound of 5 changed with it.
const char *const columns[] = {"value", "unit", "settle", "tolerance", "label"};
// Only for the message: lookup goes by the units table, so the two have to be kept in step by
// hand.
const char unit_choices[] = "uV, mV, V, uA, mA, degC, degF or K";

// Carriage return counts as blank because the text is read untranslated, and getline leaves one at
// the end of each CRLF line.
std::string trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

} // namespace

// Walks the line once with two flags: quoted means inside quotes now, was_quoted that the current
// field had quotes, which exempts it from trimming.
std::vector<std::string> split_csv_line(const std::string &line) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false, was_quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            // A doubled quote stands for one; skipping the second keeps it from closing the field.
            // So "say ""hi""" gives say "hi".
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && trim(field).empty()) {
            // A quote opens a field only when nothing but blanks came before it, and those blanks
            // are dropped. In 5" the quote is an ordinary character.
            quoted = was_quoted = true;
            field.clear();
        } else if (c == ',') {
            fields.push_back(was_quoted ? field : trim(field));
            field.clear();
            was_quoted = false;
        } else {
            field += c;
        }
    }
    if (quoted)
        throw UsageError("a quoted field is not closed");
    // The last field has no comma to end it. So "1,V," gives three fields, the last one empty, and
    // an empty line gives one empty field, never none.
    fields.push_back(was_quoted ? field : trim(field));
    return fields;
}

namespace {

// Replaces lookup's own message with one that lists the units a plan may name.
int plan_unit(const std::string &text) {
    try {
        return lookup(units, text, "unit");
    } catch (const UsageError &) {
        throw UsageError("unknown unit '" + text + "' (" + unit_choices + ")");
    }
}

double plan_number(const std::string &text, const char *what) {
    try {
        return parse_number(text, what);
    } catch (const UsageError &) {
        throw UsageError(std::string("the ") + what + " '" + text + "' is not a decimal number");
    }
}

void check_tolerance(double t) {
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused; isfinite then catches infinity.
    if (!(t >= 0) || !std::isfinite(t))
        throw UsageError("the tolerance " + number_text(t) + " is not a number of zero or more");
}

// Both readers end here, so CSV and JSON plans meet the same limits. Call it once the point is
// complete: the value's check needs the unit, and a CSV file may put the unit column after the
// value.
void check_point(PlanPoint &p, int model) {
    check_output_value("the value", p.value, p.unit, model);
    if (p.settle)
        check_settle(*p.settle);
    if (p.tolerance)
        check_tolerance(*p.tolerance);
}

std::vector<PlanPoint> read_csv(const std::string &text, int model) {
    std::istringstream in(text);
    std::string line;
    std::vector<int> order; // column index of each field
    std::vector<PlanPoint> points;
    // Blank and comment lines are counted too, so the number in a message is the one an editor
    // shows.
    for (int number = 1; std::getline(in, line); ++number) {
        std::string t = trim(line);
        if (t.empty() || t[0] == '#')
            continue;
        std::string where = "line " + std::to_string(number) + ": ";
        try {
            // Split inside the try block, so that an unclosed quote is reported with its line
            // number as well.
            std::vector<std::string> fields = split_csv_line(line);
            // The first line that is neither blank nor a comment is the header. A header of
            // unit,value,label makes order 1, 0, 4, and a later row V,5,zero then fills unit,
            // value and label. A split line has at least one field, so order is not empty after
            // this and the branch is not taken again.
            if (order.empty()) {
                for (const std::string &f : fields) {
                    int found = -1;
                    for (int c = 0; c < 5; ++c)
                        if (f == columns[c])
                            found = c;
                    if (found < 0)
                        throw UsageError("unknown column '" + f +
                                         "' (value, unit, settle, tolerance, label)");
                    // With a column named twice, the later field would silently overwrite the
                    // earlier one in every row.
                    for (int o : order)
                        if (o == found)
                            throw UsageError("the column '" + f + "' is named twice");
                    order.push_back(found);
                }
                bool value = false, unit = false;
                for (int o : order) {
                    value = value || o == 0;
                    unit = unit || o == 1;
                }
                if (!value || !unit)
                    throw UsageError("the header line names no value and unit columns");
                continue;
            }
            // An empty optional field must keep its comma: under value,unit,settle the row "5,V"
            // has 2 fields against 3 and is refused, while "5,V," passes this test.
            if (fields.size() != order.size())
                throw UsageError("has " + std::to_string(fields.size()) + " fields, the header " +
                                 std::to_string(order.size()));
            PlanPoint p;
            p.line = number;
            for (size_t i = 0; i < fields.size(); ++i) {
                const std::string &f = fields[i];
                switch (order[i]) {
                case 0:
                    p.value = plan_number(f, "value");
                    break;
                case 1:
                    p.unit = plan_unit(f);
                    break;
                case 2:
                    // An empty field leaves the optional unset, which differs from a 0 that was
                    // written out.
                    if (!f.empty())
                        p.settle = plan_number(f, "settle time");
                    break;
                case 3:
                    if (!f.empty())
                        p.tolerance = plan_number(f, "tolerance");
                    break;
                // Only 4, the label, can arrive here, since order holds nothing but 0 to 4.
                default:
                    p.label = f;
                }
            }
            check_point(p, model);
            points.push_back(p);
        } catch (const UsageError &e) {
            throw UsageError(where + e.what());
        }
    }
    // Reached when the file has only blank or comment lines. A header without rows returns an
    // empty list instead, which read_plan refuses.
    if (order.empty())
        throw UsageError("holds no header line (value,unit,settle,tolerance,label)");
    return points;
}

// The key must be present, as at() would throw the JSON library's exception and not a UsageError;
// callers test with contains first. A number in quotes, such as "5", is refused.
double json_number_member(const nlohmann::json &j, const char *key, const char *what) {
    const nlohmann::json &v = j.at(key);
    if (!v.is_number())
        throw UsageError(std::string("the ") + what + " is not a number");
    return v.get<double>();
}

std::vector<PlanPoint> read_json(const std::string &text, int model) {
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception &) {
        // The library's exception is turned into a UsageError, the one type read_plan catches to
        // add the path.
        throw UsageError("is not valid JSON");
    }
    if (!j.is_array())
        throw UsageError("is not a JSON list of points");
    std::vector<PlanPoint> points;
    int number = 0;
    for (const nlohmann::json &e : j) {
        ++number;
        try {
            if (!e.is_object())
                throw UsageError("is not an object");
            // Unknown members are refused so that a misspelt "tolerance" stops the plan rather
            // than leaving the point without one.
            for (const auto &[key, v] : e.items()) {
                bool known = false;
                for (const char *c : columns)
                    known = known || key == c;
                if (!known)
                    throw UsageError("unknown member '" + key +
                                     "' (value, unit, settle, tolerance, label)");
            }
            if (!e.contains("value") || !e.contains("unit"))
                throw UsageError("needs a value and a unit");
            PlanPoint p;
            p.line = number;
            p.value = json_number_member(e, "value", "value");
            if (!e.at("unit").is_string())
                throw UsageError("the unit is not a text");
            p.unit = plan_unit(e.at("unit").get<std::string>());
            // A member that is there must be a number: null is an error, not a way to leave it
            // out.
            if (e.contains("settle"))
                p.settle = json_number_member(e, "settle", "settle time");
            if (e.contains("tolerance"))
                p.tolerance = json_number_member(e, "tolerance", "tolerance");
            if (e.contains("label")) {
                if (!e.at("label").is_string())
                    throw UsageError("the label is not a text");
                p.label = e.at("label").get<std::string>();
            }
            check_point(p, model);
            points.push_back(p);
        } catch (const UsageError &ex) {
            throw UsageError("point " + std::to_string(number) + ": " + ex.what());
        }
    }
    return points;
}

} // namespace

void check_settle(double seconds) {
    // Both ends are allowed, and the negated form refuses NaN too. The message spells out 86400,
    // so it has to follow max_settle.
    if (!(seconds >= 0 && seconds <= max_settle))
        throw UsageError("the settle time " + number_text(seconds) + " s is outside 0 to 86400 s");
}

Plan read_plan(const std::string &path, int model) {
    Plan plan;
    plan.path = path;
    // Binary mode, so that the hash is that of the file's own bytes on Windows as well.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw UsageError(path + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    std::string bytes = text.str();
    // Hash and points come from the same bytes in memory, so they agree even if the file is
    // changed meanwhile.
    plan.sha256 = sha256_hex(bytes);
    // The match is case-sensitive: plan.JSON is read as CSV. The size test keeps the subtraction
    // from wrapping on a short path.
    plan.json = path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0;
    try {
        plan.points = plan.json ? read_json(bytes, model) : read_csv(bytes, model);
    } catch (const UsageError &e) {
        throw UsageError(path + " " + e.what());
    }
    if (plan.points.empty())
        throw UsageError(path + " holds no points");
    return plan;
}

} // namespace tool
