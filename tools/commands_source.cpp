// output, mode, range, limit, sense, delta, divider.
#include <cmath>

#include "cli.h"
#include "rk7153.h"
#include "shows.h"

namespace tool {

namespace {

const Word limit_unit_words[] = {{"V", RK7153_UNIT_V}, {"mA", RK7153_UNIT_MA}};
const Word delta_action_words[] = {
    {"add", RK7153_DELTA_ADD}, {"subtract", RK7153_DELTA_SUBTRACT}, {"sub", RK7153_DELTA_SUBTRACT}};
const Word top_range_words[] = {{"30V", 0}, {"60V", 1}};
const char *const delta_queries[] = {"SOUR:VOLT:DELT?", "SOUR:CURR:DELT?", "SOUR:TCO:DELT?"};

const char *top_name(int model) {
    return model == RK7153_MODEL_60V_22MA ? "60V" : "30V";
}

std::string range_name(int model, int r) {
    return r == RK7153_RANGE_TOP ? top_name(model) : name_of(ranges, r);
}

// A setting that is one selector word: set with the word, read without one.
void selector_command(Cli &cli, const char *name, const char *description, const char *help,
                      Words words, Show show, int(RK7153_CALL *set)(int, int),
                      const char *set_name) {
    CLI::App *sub = command(cli, name, description);
    std::string shape;
    for (const char *c = name; *c; ++c)
        shape += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    auto &w = positional(cli, sub, name, shape.c_str(), help, 0, 1);
    sub->callback([&cli, &w, name, words, show, set, set_name] {
        if (w.empty()) {
            cli.action = getter(show);
            return;
        }
        int v = 0;
        parsing(name, [&] { v = lookup(words, w[0], name); });
        cli.action = setter(
            set_name, [=](Session &s) { check(set(s.handle, v), set_name); },
            [=](Output &o) { o.word(name, name_of(words, v)); }, show);
    });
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

void show_delta(Session &s, int quantity) {
    for (int q = 0; q < 3; ++q) {
        if (quantity >= 0 && q != quantity)
            continue;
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

void source_commands(Cli &cli) {
    CLI::App *output = command(cli, "output", "Set the output set-point, or read it.");
    auto &ow = positional(cli, output, "value", "VALUE UNIT",
                          "VALUE UNIT, e.g. 5 V, -2.5 mA, 100 degC", 0, 2);
    output->callback([&cli, &ow] {
        if (ow.empty()) {
            cli.action = getter(show_output);
            return;
        }
        Quantity q{};
        parsing("output", [&] {
            q = whole_quantity(ow, 0, units);
            need_sendable(q.value, q.unit);
        });
        const char *call = "rk7153_SetConfigOutputStatus";
        cli.action = setter(
            call,
            [=](Session &s) {
                check_model(rk7153_SetConfigOutputStatus(s.handle, q.unit, q.value, s.model), call,
                            s);
            },
            [=](Output &o) { o.value("output", q.value, unit_name(q.unit)); }, show_output);
    });

    selector_command(cli, "mode", "Set the operating mode, or read it.", "fixed, sweep or list",
                     modes, show_mode, rk7153_SetConfigOutputMode, "rk7153_SetConfigOutputMode");

    CLI::App *range = command(cli, "range", "Set the voltage range, or read it.");
    auto &rw =
        positional(cli, range, "range", "RANGE",
                   "auto, 300mV, 3V, or the top range: 30V (--model 30V), 60V (--model 60V)", 0, 1);
    range->callback([&cli, &rw] {
        if (rw.empty()) {
            cli.action = getter(show_range);
            return;
        }
        int r = 0;
        int model = cli.link.model;
        parsing("range", [&] {
            if (is_word(Words(top_range_words), rw[0])) {
                if (lookup(Words(top_range_words), rw[0], "range") != (model == 1 ? 1 : 0))
                    throw UsageError(std::string("the top range of the ") + top_name(model) +
                                     " model is " + top_name(model) +
                                     " (--model or RK7153_MODEL chooses the model)");
                r = RK7153_RANGE_TOP;
            } else {
                r = lookup(ranges, rw[0], "range");
            }
        });
        const char *call = "rk7153_SetConfigRangeMode";
        cli.action = setter(
            call,
            [=](Session &s) {
                check_model(rk7153_SetConfigRangeMode(s.handle, r, s.model), call, s);
            },
            [=](Output &o) { o.word("range", range_name(model, r)); }, show_range);
    });

    CLI::App *limit = command(cli, "limit", "Set the voltage or current limit, or read both.");
    auto &lw = positional(cli, limit, "limit", "VALUE UNIT...",
                          "VALUE V (whole volts) and/or VALUE mA (whole milliamperes)", 0, 4);
    limit->callback([&cli, &lw] {
        if (lw.empty()) {
            cli.action = getter(show_limit);
            return;
        }
        // Set apart from the values: a negative limit goes to the driver, which refuses it.
        bool has_volts = false, has_milliamps = false;
        int volts = 0, milliamps = 0;
        parsing("limit", [&] {
            size_t at = 0;
            while (at < lw.size()) {
                size_t used = 0;
                Quantity q =
                    parse_quantity(std::span(lw).subspan(at), used, Words(limit_unit_words));
                at += used;
                if (q.value != std::floor(q.value) || std::fabs(q.value) > 1e6)
                    throw UsageError("limits are whole numbers from -1000000 to 1000000: " +
                                     number_text(q.value));
                bool is_volts = q.unit == RK7153_UNIT_V;
                (is_volts ? volts : milliamps) = static_cast<int>(q.value);
                (is_volts ? has_volts : has_milliamps) = true;
            }
        });
        cli.action = setter(
            has_volts ? "rk7153_SetConfigOutputLimitV" : "rk7153_SetConfigOutputLimitC",
            [=](Session &s) {
                if (has_volts)
                    check_model(rk7153_SetConfigOutputLimitV(s.handle, volts, s.model),
                                "rk7153_SetConfigOutputLimitV", s);
                if (has_milliamps)
                    check_model(rk7153_SetConfigOutputLimitC(s.handle, milliamps, s.model),
                                "rk7153_SetConfigOutputLimitC", s);
            },
            [=](Output &o) {
                if (has_volts)
                    o.value("voltage", volts, "V");
                if (has_milliamps)
                    o.value("current", milliamps, "mA");
            },
            show_limit);
    });

    selector_command(cli, "sense", "Choose the sense input, or read it.", "internal or external",
                     senses, show_sense, rk7153_SetConfigSense, "rk7153_SetConfigSense");

    CLI::App *delta =
        command(cli, "delta", "Set the delta step, apply it (add, subtract), or read it.");
    auto &dw = positional(cli, delta, "delta", "VALUE UNIT|add|subtract|QUANTITY",
                          "VALUE UNIT to set; add or subtract to apply; voltage, current or "
                          "temperature to read one (all three without a word)",
                          0, 2);
    delta->callback([&cli, &dw] {
        if (dw.empty() || (dw.size() == 1 && is_word(delta_quantities, dw[0]))) {
            int q = dw.empty() ? -1 : lookup(delta_quantities, dw[0], "");
            cli.action = getter([q](Session &s) { show_delta(s, q); }, q >= 0);
            return;
        }
        if (dw.size() == 1 && is_word(Words(delta_action_words), dw[0])) {
            int dir = lookup(Words(delta_action_words), dw[0], "");
            const char *call = "rk7153_SetAddDeltaValue";
            cli.action = setter(
                call, [=](Session &s) { check(rk7153_SetAddDeltaValue(s.handle, dir), call); },
                [=](Output &o) { o.word("applied", dir == RK7153_DELTA_ADD ? "add" : "subtract"); },
                show_output);
            return;
        }
        Quantity q{};
        parsing("delta", [&] {
            q = whole_quantity(dw, 0, units);
            need_sendable(q.value, q.unit);
        });
        // The quantity the unit belongs to, for the read-back.
        int quantity = q.unit <= RK7153_UNIT_V    ? RK7153_DELTA_VOLTAGE
                       : q.unit <= RK7153_UNIT_MA ? RK7153_DELTA_CURRENT
                                                  : RK7153_DELTA_TEMPERATURE;
        const char *call = "rk7153_SetConfigDeltaValue";
        cli.action = setter(
            call,
            [=](Session &s) {
                check_model(rk7153_SetConfigDeltaValue(s.handle, q.unit, q.value, s.model), call,
                            s);
            },
            [=](Output &o) {
                o.value(name_of(delta_quantities, quantity), q.value, unit_name(q.unit));
            },
            [=](Session &s) { show_delta(s, quantity); });
    });

    CLI::App *divider =
        command(cli, "divider", "Set the voltage divider's factor and/or switch it, or read it.");
    auto &vw = positional(cli, divider, "divider", "FACTOR|on|off...",
                          "FACTOR (1-1010) and/or on|off", 0, 2);
    divider->callback([&cli, &vw] {
        if (vw.empty()) {
            cli.action = getter(show_divider);
            return;
        }
        bool has_factor = false;
        double factor = 0;
        int state = -1;
        parsing("divider", [&] {
            for (const std::string &w : vw) {
                if (is_word(switches, w) && state == -1)
                    state = lookup(switches, w, "");
                else if (!has_factor) {
                    factor = parse_number(w, "the divider factor"), has_factor = true;
                    need_sendable(factor, -1);
                } else
                    throw UsageError("unexpected '" + w + "'");
            }
        });
        cli.action = setter(
            has_factor ? "rk7153_SetConfigVoltageDiv" : "rk7153_SetConfigVoltageDivState",
            [=](Session &s) {
                if (has_factor)
                    check(rk7153_SetConfigVoltageDiv(s.handle, factor),
                          "rk7153_SetConfigVoltageDiv");
                if (state != -1)
                    check(rk7153_SetConfigVoltageDivState(s.handle, state),
                          "rk7153_SetConfigVoltageDivState");
            },
            [=](Output &o) {
                if (has_factor)
                    o.number("factor", factor);
                if (state != -1)
                    o.word("state", name_of(switches, state));
            },
            show_divider);
    });
}

} // namespace tool
