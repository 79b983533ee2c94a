// tc and rj: the thermocouple and its reference junction.
#include "rk7153.h"
#include "rows.h"
#include "shows.h"

namespace tool {

// Reads and sets the thermocouple and its reference junction. The show functions make their driver
// calls and test every value before printing, so a failed read leaves no half-printed section. The
// set functions accept two forms each, tell them apart by the number of words or by a mode word,
// and return a setter that reads back through the matching show function, whichever form was used.
void show_tc(Session &s) {
    int unit = no_int, type = no_int, scale = no_int;
    check(rk7153_GetConfigTc(s.handle, &unit, &type, &scale), "rk7153_GetConfigTc");
    need_value(s, written(type), "rk7153_GetConfigTc", "conf:temp:tco?");
    need_value(s, written(scale), "rk7153_GetConfigTc", "conf:temp:scal?");
    need_value(s, written(unit), "rk7153_GetConfigTc", "unit:temp:tco?");
    s.out.word("type", name_of(tc_types, type));
    s.out.word("scale", name_of(scales, scale));
    s.out.word("unit", unit_name(unit));
}

// Three driver calls supply one section: the mode, the manual temperature and the temperature in
// use. The two temperatures have separate unit variables, because each call reports its own unit.
void show_rj(Session &s) {
    int mode = no_int, munit = no_int, unit = no_int;
    double mtemp = no_double(), temp = no_double();
    check(rk7153_GetConfigRjType(s.handle, &mode), "rk7153_GetConfigRjType");
    need_value(s, written(mode), "rk7153_GetConfigRjType", "sens:tco:refj?");
    check(rk7153_GetRjTempValueMan(s.handle, &munit, &mtemp), "rk7153_GetRjTempValueMan");
    need_value(s, written(munit) && written(mtemp), "rk7153_GetRjTempValueMan",
               "sens:tco:refj:tman?");
    check(rk7153_GetRjTempValue(s.handle, &unit, &temp), "rk7153_GetRjTempValue");
    need_value(s, written(unit) && written(temp), "rk7153_GetRjTempValue", "sens:tco:refj:temp?");
    s.out.word("mode", name_of(rj_modes, mode));
    s.out.value("manual", mtemp, unit_name(munit));
    s.out.value("temperature", temp, unit_name(unit));
}

namespace {

// TYPE SCALE UNIT, or a temperature unit alone.
Run set_tc(const Given &g) {
    const std::vector<std::string> &w = g.words;
    // -1 marks what was not given. The lambdas below test only type, which is enough because type
    // and scale are always set together.
    int type = -1, scale = -1, unit = -1;
    // One word is always taken as a unit, so "K" alone means a temperature unit here and the type
    // only when a scale and unit follow. Two words fit neither form and are refused.
    if (w.size() == 1) {
        unit = lookup(temperature_units, w[0], "temperature unit");
    } else if (w.size() == 3) {
        type = lookup(tc_types, w[0], "thermocouple type");
        scale = lookup(scales, w[1], "temperature scale");
        unit = lookup(temperature_units, w[2], "temperature unit");
    } else {
        throw UsageError("give TYPE SCALE UNIT, or a temperature unit alone");
    }
    return setter(
        type < 0 ? "rk7153_SetConfigTcUnit" : "rk7153_SetConfigTc",
        [=](Session &s) {
            // A unit alone has its own driver call, so type and scale need not be known or sent
            // again.
            if (type < 0)
                CHECKED(rk7153_SetConfigTcUnit, s.handle, unit);
            else
                CHECKED(rk7153_SetConfigTc, s.handle, unit, type, scale);
        },
        [=](Output &o) {
            // Prints only what was asked for: a unit alone leaves out type and scale, which were
            // not changed.
            if (type >= 0) {
                o.word("type", name_of(tc_types, type));
                o.word("scale", name_of(scales, scale));
            }
            o.word("unit", unit_name(unit));
        },
        show_tc);
}

// A mode word, or the manual temperature.
Run set_rj(const Given &g) {
    const std::vector<std::string> &w = g.words;
    // The mode words are tried first; anything else has to be a temperature with its unit.
    if (w.size() == 1 && is_word(rj_modes, w[0])) {
        int mode = lookup(rj_modes, w[0], "");
        return setter(
            "rk7153_SetConfigRjType",
            [=](Session &s) { CHECKED(rk7153_SetConfigRjType, s.handle, mode); },
            [=](Output &o) { o.word("mode", name_of(rj_modes, mode)); }, show_rj);
    }
    // Only temperature units are offered to the parser, unlike the output command, which passes
    // the table of all units.
    Quantity q = whole_quantity(w, 0, temperature_units);
    need_sendable(q.value, q.unit);
    // This sends the manual temperature and nothing else: the mode is not switched to manual here,
    // though the read-back shows it beside the new value.
    return setter(
        "rk7153_SetRjTempValueMan",
        [=](Session &s) { CHECKED(rk7153_SetRjTempValueMan, s.handle, q.unit, q.value); },
        [=](Output &o) { o.value("manual", q.value, unit_name(q.unit)); }, show_rj);
}

const Row rows[] = {
    {"tc",
     "Configure the thermocouple (type, scale, unit), or read it.",
     {"tc", "TYPE SCALE UNIT|UNIT",
      "TYPE SCALE UNIT (e.g. K ITS90 degC), or a temperature unit alone", 0, 3},
     show_tc,
     false,
     set_tc},
    {"rj",
     "Set the reference junction's mode or manual temperature, or read them.",
     {"rj", "MODE|TEMPERATURE UNIT", "manual or external; or TEMPERATURE UNIT (manual)", 0, 2},
     show_rj,
     false,
     set_rj},
};

} // namespace

void thermo_commands(Cli &cli) {
    add_rows(cli, &cli.app, rows);
}

} // namespace tool
