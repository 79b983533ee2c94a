// output, mode, range, limit, sense, delta, divider.
#include <cmath>

#include "rk7153.h"
#include "rows.h"
#include "shows.h"

namespace tool {

namespace {

// Reads and sets what the instrument puts out: the set-point, mode, range, limits, sense input,
// delta step and divider. Each row pairs a show function, which snapshot uses too, with a set
// function. A set function parses its words first, so a usage error comes before anything is sent,
// and then returns a Run built from a sending step, a step that prints the requested values and a
// show function for the read-back. The lambdas capture by value because they run after the set
// function has returned.
const Word limit_unit_words[] = {{"V", RK7153_UNIT_V}, {"mA", RK7153_UNIT_MA}};
// "sub" is a second spelling with the same code; set_delta prints "subtract" for either.
const Word delta_action_words[] = {
    {"add", RK7153_DELTA_ADD}, {"subtract", RK7153_DELTA_SUBTRACT}, {"sub", RK7153_DELTA_SUBTRACT}};
// These numbers are only compared with the model in set_range. They are not range codes and never
// reach the driver.
const Word top_range_words[] = {{"30V", 0}, {"60V", 1}};
// Indexed by the delta quantity in show_delta, so the order must stay voltage, current,
// temperature.
const char *const delta_queries[] = {"SOUR:VOLT:DELT?", "SOUR:CURR:DELT?", "SOUR:TCO:DELT?"};

// Every model other than the 60 V one is named 30V, a negative model included.
const char *top_name(int model) {
    return model == RK7153_MODEL_60V_22MA ? "60V" : "30V";
}

// The top range has one code whatever the model, so its name needs the model as well; the other
// ranges are named from the table.
std::string range_name(int model, int r) {
    return r == RK7153_RANGE_TOP ? top_name(model) : name_of(ranges, r);
}

} // namespace

void show_output(Session &s) {
    int unit = no_int;
    double value = no_double();
    check(rk7153_GetConfigOutputStatus(s.handle, &unit, &value), "rk7153_GetConfigOutputStatus");
    need_value(s, written(value) && written(unit), "rk7153_GetConfigOutputStatus", "sour:volt?");
    s.out.value("output", value, unit_name(unit));
}

void show_mode(Session &s) {
    int v = no_int;
    check(rk7153_GetConfigOutputMode(s.handle, &v), "rk7153_GetConfigOutputMode");
    need_value(s, written(v), "rk7153_GetConfigOutputMode", "sour:mode?");
    s.out.word("mode", name_of(modes, v));
}

void show_range(Session &s) {
    int r = no_int;
    check(rk7153_GetConfigRangeMode(s.handle, &r), "rk7153_GetConfigRangeMode");
    need_value(s, written(r), "rk7153_GetConfigRangeMode", "SOUR:VOLT:RANG?");
    s.out.word("range", range_name(s.model, r));
}

void show_limit(Session &s) {
    int v = no_int, c = no_int;
    check(rk7153_GetConfigOutputLimit(s.handle, &v, &c), "rk7153_GetConfigOutputLimit");
    // One driver call fills both limits, but each has its own query, so they are tested apart and
    // a failure names the query that gave nothing.
    need_value(s, written(v), "rk7153_GetConfigOutputLimit", "sour:volt:prot:lev?");
    need_value(s, written(c), "rk7153_GetConfigOutputLimit", "sour:curr:prot:lev?");
    s.out.value("voltage", v, "V");
    s.out.value("current", c, "mA");
}

void show_sense(Session &s) {
    int v = no_int;
    check(rk7153_GetConfigSense(s.handle, &v), "rk7153_GetConfigSense");
    need_value(s, written(v), "rk7153_GetConfigSense", "sour:volt:alc:sour?");
    s.out.word("sense", name_of(senses, v));
}

// A negative quantity shows all three; 0 to 2 shows that one alone. With 1, the loop skips 0 and 2
// and reads only the current delta.
void show_delta(Session &s, int quantity) {
    for (int q = 0; q < 3; ++q) {
        if (quantity >= 0 && q != quantity)
            continue;
        // Declared inside the loop so that each quantity starts unwritten; otherwise the value of
        // the one before could pass for an answer.
        int unit = no_int;
        double v = no_double();
        check(rk7153_GetConfigDeltaValue(s.handle, q, &unit, &v), "rk7153_GetConfigDeltaValue");
        need_value(s, written(v) && written(unit), "rk7153_GetConfigDeltaValue", delta_queries[q]);
        s.out.value(name_of(delta_quantities, q), v, unit_name(unit));
    }
}

void show_divider(Session &s) {
    int state = no_int;
    double factor = no_double();
    check(rk7153_GetConfigVoltageDivState(s.handle, &state, &factor),
          "rk7153_GetConfigVoltageDivState");
    need_value(s, written(factor), "rk7153_GetConfigVoltageDivState", "sour:volt:div?");
    need_value(s, written(state), "rk7153_GetConfigVoltageDivState", "sour:volt:div:stat?");
    s.out.number("factor", factor);
    s.out.word("state", name_of(switches, state));
}

namespace {

Run set_output(const Given &g) {
    Quantity q = whole_quantity(g.words, 0, units);
    // Tested before the setter is built, so a value that cannot be sent is refused without using
    // the session.
    need_sendable(q.value, q.unit);
    return setter(
        "rk7153_SetConfigOutputStatus",
        [=](Session &s) {
            CHECKED_MODEL(s, rk7153_SetConfigOutputStatus, s.handle, q.unit, q.value, s.model);
        },
        [=](Output &o) { o.value("output", q.value, unit_name(q.unit)); }, show_output);
}

Run set_mode(const Given &g) {
    return set_selector(g, "mode", modes, rk7153_SetConfigOutputMode, "rk7153_SetConfigOutputMode",
                        show_mode);
}

Run set_range(const Given &g) {
    int r = 0, model = g.model;
    if (is_word(Words(top_range_words), g.words[0])) {
        // Naming the top range in volts also states which model is meant, so the two must agree.
        // With model 1, "60V" looks up as 1 and passes, while "30V" gives 0 and is refused; any
        // other model accepts only "30V".
        if (lookup(Words(top_range_words), g.words[0], "range") != (model == 1 ? 1 : 0))
            throw UsageError(std::string("the top range of the ") + top_name(model) + " model is " +
                             top_name(model) + " (--model or RK7153_MODEL chooses the model)");
        // The volts have done their work as a check; from here the code is the same for either
        // model.
        r = RK7153_RANGE_TOP;
    } else {
        r = lookup(ranges, g.words[0], "range");
    }
    return setter(
        "rk7153_SetConfigRangeMode",
        [=](Session &s) { CHECKED_MODEL(s, rk7153_SetConfigRangeMode, s.handle, r, s.model); },
        [=](Output &o) { o.word("range", range_name(model, r)); }, show_range);
}

Run set_limit(const Given &g) {
    // Set apart from the values: a negative limit goes to the driver, which refuses it.
    bool has_volts = false, has_milliamps = false;
    int volts = 0, milliamps = 0;
    std::span<const std::string> words(g.words);
    // parse_quantity reports through used how many words it took, and at moves on by that many: if
    // "10 V" takes two, the next turn starts at the third word. When a unit is given twice the
    // later value replaces the earlier, so "10 V 20 V" leaves 20.
    for (size_t at = 0, used = 0; at < words.size(); at += used) {
        Quantity q = parse_quantity(words.subspan(at), used, Words(limit_unit_words));
        // Guards the cast to int below, which is undefined for a double out of int's range. 2.5
        // fails the first test, because its floor is 2, and so does a NaN, which is unequal to
        // itself; an infinity fails the second.
        if (q.value != std::floor(q.value) || std::fabs(q.value) > 1e6)
            throw UsageError("limits are whole numbers from -1000000 to 1000000: " +
                             number_text(q.value));
        bool is_volts = q.unit == RK7153_UNIT_V;
        (is_volts ? volts : milliamps) = static_cast<int>(q.value);
        (is_volts ? has_volts : has_milliamps) = true;
    }
    return setter(
        has_volts ? "rk7153_SetConfigOutputLimitV" : "rk7153_SetConfigOutputLimitC",
        [=](Session &s) {
            // Volts are sent before milliamperes, whichever was typed first, and a limit that was
            // not given is not sent at all.
            if (has_volts)
                CHECKED_MODEL(s, rk7153_SetConfigOutputLimitV, s.handle, volts, s.model);
            if (has_milliamps)
                CHECKED_MODEL(s, rk7153_SetConfigOutputLimitC, s.handle, milliamps, s.model);
        },
        [=](Output &o) {
            if (has_volts)
                o.value("voltage", volts, "V");
            if (has_milliamps)
                o.value("current", milliamps, "mA");
        },
        show_limit);
}

Run set_sense(const Given &g) {
    return set_selector(g, "sense", senses, rk7153_SetConfigSense, "rk7153_SetConfigSense",
                        show_sense);
}

// A quantity's name reads one delta; add or subtract applies it; a value sets it.
Run set_delta(const Given &g) {
    const std::vector<std::string> &w = g.words;
    // The words are tried before the number: "voltage" reads a delta, "add" applies one, and only
    // what matches neither is parsed as a value with a unit.
    if (w.size() == 1 && is_word(delta_quantities, w[0])) {
        int q = lookup(delta_quantities, w[0], "");
        return getter([q](Session &s) { show_delta(s, q); });
    }
    if (w.size() == 1 && is_word(Words(delta_action_words), w[0])) {
        int dir = lookup(Words(delta_action_words), w[0], "");
        // Applying a delta moves the output and leaves the step as it was, so the read-back is
        // show_output and not show_delta.
        return setter(
            "rk7153_SetAddDeltaValue",
            [=](Session &s) { CHECKED(rk7153_SetAddDeltaValue, s.handle, dir); },
            [=](Output &o) { o.word("applied", dir == RK7153_DELTA_ADD ? "add" : "subtract"); },
            show_output);
    }
    // The choice of quantity below depends on the order of the unit codes: voltage units up to
    // RK7153_UNIT_V, then current units up to RK7153_UNIT_MA, then temperatures. A unit code added
    // out of that order would read back the wrong delta.
    Quantity q = whole_quantity(w, 0, units);
    need_sendable(q.value, q.unit);
    // The quantity the unit belongs to, for the read-back.
    int quantity = q.unit <= RK7153_UNIT_V    ? RK7153_DELTA_VOLTAGE
                   : q.unit <= RK7153_UNIT_MA ? RK7153_DELTA_CURRENT
                                              : RK7153_DELTA_TEMPERATURE;
    return setter(
        "rk7153_SetConfigDeltaValue",
        [=](Session &s) {
            CHECKED_MODEL(s, rk7153_SetConfigDeltaValue, s.handle, q.unit, q.value, s.model);
        },
        [=](Output &o) {
            o.value(name_of(delta_quantities, quantity), q.value, unit_name(q.unit));
        },
        [=](Session &s) { show_delta(s, quantity); });
}

// Gives the row a function that takes the session alone; -1 asks for all three quantities.
void show_deltas(Session &s) {
    show_delta(s, -1);
}

Run set_divider(const Given &g) {
    bool has_factor = false;
    double factor = 0;
    int state = -1;
    for (const std::string &w : g.words) {
        // Factor and switch word may come in either order. The state == -1 test lets only one
        // switch word through, so in "on off" the second word goes on to be parsed as the factor,
        // while in "2 3" the second number is refused as unexpected.
        if (is_word(switches, w) && state == -1) {
            state = lookup(switches, w, "");
        } else if (!has_factor) {
            factor = parse_number(w, "the divider factor"), has_factor = true;
            // The -1 stands where a unit code would go, as the factor has no unit.
            need_sendable(factor, -1);
        } else {
            throw UsageError("unexpected '" + w + "'");
        }
    }
    return setter(
        has_factor ? "rk7153_SetConfigVoltageDiv" : "rk7153_SetConfigVoltageDivState",
        [=](Session &s) {
            // The factor goes first; the other way round, "on" would switch the divider in with
            // its old factor.
            if (has_factor)
                CHECKED(rk7153_SetConfigVoltageDiv, s.handle, factor);
            if (state != -1)
                CHECKED(rk7153_SetConfigVoltageDivState, s.handle, state);
        },
        [=](Output &o) {
            if (has_factor)
                o.number("factor", factor);
            if (state != -1)
                o.word("state", name_of(switches, state));
        },
        show_divider);
}

// The two numbers closing each argument entry are the fewest and the most words. The fewest is 0
// throughout, since a command without words reads; limit allows 4 for two values with their units.
const Row rows[] = {
    {"output",
     "Set the output set-point, or read it.",
     {"value", "VALUE UNIT", "VALUE UNIT, e.g. 5 V, -2.5 mA, 100 degC", 0, 2},
     show_output,
     true,
     set_output},
    {"mode",
     "Set the operating mode, or read it.",
     {"mode", "MODE", "fixed, sweep or list", 0, 1},
     show_mode,
     true,
     set_mode},
    {"range",
     "Set the voltage range, or read it.",
     {"range", "RANGE", "auto, 300mV, 3V, or the top range: 30V (--model 30V), 60V (--model 60V)",
      0, 1},
     show_range,
     true,
     set_range},
    {"limit",
     "Set the voltage or current limit, or read both.",
     {"limit", "VALUE UNIT...", "VALUE V (whole volts) and/or VALUE mA (whole milliamperes)", 0, 4},
     show_limit,
     true,
     set_limit},
    {"sense",
     "Choose the sense input, or read it.",
     {"sense", "SENSE", "internal or external", 0, 1},
     show_sense,
     true,
     set_sense},
    {"delta",
     "Set the delta step, apply it (add, subtract), or read it.",
     {"delta", "VALUE UNIT|add|subtract|QUANTITY",
      "VALUE UNIT to set; add or subtract to apply; voltage, current or temperature to read one "
      "(all three without a word)",
      0, 2},
     show_deltas,
     false,
     set_delta},
    {"divider",
     "Set the voltage divider's factor and/or switch it, or read it.",
     {"divider", "FACTOR|on|off...", "FACTOR (1-1010) and/or on|off", 0, 2},
     show_divider,
     true,
     set_divider},
};

} // namespace

void source_commands(Cli &cli) {
    add_rows(cli, &cli.app, rows);
}

} // namespace tool
