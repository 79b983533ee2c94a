// Output set-point and mode, sweep and list runs, range, sense, limits,
// delta stepping and the voltage divider.
#include <algorithm>
#include <cmath>

#include "commands.h"
#include "scpi.h"

namespace {

using scpi::fixed6;

// Handles the commands that set the output and its mode, describe a sweep or a list, move the
// output along them, and set ranges, limits, deltas and the divider. The setters fill fields of
// the shared State, and ramp_step later turns the sweep or list fields into a new set-point.
// Values are stored in the unit they were given in and converted to a base unit for checks and
// arithmetic. The list commands for dwell and value act on the point chosen earlier with
// LIST:NUMBer. The number beside a handler in the table picks the quantity, the field or the
// direction.
std::string dwell_text(const Dwell &d) {
    return std::to_string(d.hours) + "," + std::to_string(d.minutes) + "," + fixed6(d.seconds);
}

// The index is stored, 0 for the sawtooth and 1 for the triangle, and the queries test it as a
// flag. Sweep and list share these choices.
const std::vector<const char *> waves = {"SAWTooth", "TRIangle"};

// Set-point and mode.

void set_output(State &s, Args &a, int family) {
    Value v;
    if (!take_value(s, a, family, v) || !done(s, a) || !s.in_capability(v))
        return;
    // The old set-point is replaced only after the syntax and the capability check have passed.
    s.setpoint = v;
    // The last temperature is remembered in Celsius, so that the emf query still has one to work
    // from after the output changes to a voltage or a current. After 100 C and then 5 V,
    // tc_celsius is still 100.
    if (family == TEMPERATURE)
        s.tc_celsius = to_base(v.number, v.unit);
}

void get_output(State &s, Args &a, int) {
    // The voltage, current and temperature queries all come here without a family and answer the
    // present set-point in its own unit, whichever quantity that is.
    if (done(s, a))
        s.answer(value_text(s.setpoint.number, s.setpoint.unit));
}

void set_mode(State &s, Args &a, int) {
    int m;
    // The order of the choices fixes the stored numbers: 0 fixed, 1 sweep, 2 list. ramp_step
    // compares against 1 and 2, and get_mode indexes its names with the same number.
    if (take_choice(s, a, {"FIXed", "SWEep", "LIST"}, m) && done(s, a))
        s.mode = m;
}

void get_mode(State &s, Args &a, int) {
    static const char *const names[3] = {"FIX", "SWE", "LIST"};
    if (done(s, a))
        s.answer(names[s.mode]);
}

// Sweep.

void set_sweep_wave(State &s, Args &a, int) {
    int w;
    if (take_choice(s, a, waves, w) && done(s, a))
        s.sweep_wave = w;
}

void get_sweep_wave(State &s, Args &a, int) {
    if (done(s, a))
        s.answer(s.sweep_wave ? "TRI" : "SAWT");
}

void set_sweep_count(State &s, Args &a, int) {
    int n;
    if (take_int(s, a, 0, 99, n) && done(s, a))
        s.sweep_count = n;
}

void get_sweep_count(State &s, Args &a, int) {
    if (done(s, a))
        s.answer(std::to_string(s.sweep_count));
}

void set_sweep_dwell(State &s, Args &a, int) {
    take_dwell(s, a, s.sweep_dwell);
}

void get_sweep_dwell(State &s, Args &a, int) {
    if (done(s, a))
        s.answer(dwell_text(s.sweep_dwell));
}

// These values are the remainder of the packed parameter of set_sweep_value, so they must stay
// within 0 to 2.
enum Which { START = 0, STOP = 1, STEP = 2 };

// Returns a reference so that the setter and the query reach the same field. A value other than
// START or STOP selects the step.
Value &sweep_value(State &s, int which) {
    return which == START ? s.sweep_start : which == STOP ? s.sweep_stop : s.sweep_step;
}

// Param: family * 3 + which.
void set_sweep_value(State &s, Args &a, int p) {
    // Undoes the packing made in the table: CURRENT * 3 + STEP gives CURRENT and 2. The query
    // needs only the field, because the stored value carries its own unit.
    int family = p / 3, which = p % 3;
    Value v;
    if (!take_value(s, a, family, v) || !done(s, a))
        return;
    if (which == STEP) {
        // A step is a distance, so for voltage and current it may be as large as twice the
        // maximum: if volts_max() is 30, up to 60 V.
        double span = family == VOLTAGE   ? 2 * s.volts_max()
                      : family == CURRENT ? 2 * s.milliamps_max()
                                          : 2584.99;
        // Zero is refused separately because ramp_step divides by the step. The conversion is the
        // one for differences, since a temperature step must be scaled between units without
        // shifting the zero point.
        if (v.number <= 0 || !within(difference_to_base(v.number, v.unit), 0, span)) {
            s.push_error(-222);
            return;
        }
    } else if (!s.in_capability(v)) {
        return;
    }
    // The three quantities share one start, one stop and one step. Setting the start as a current
    // replaces a start set as a voltage, so the fields can hold mixed quantities until all three
    // have been set again.
    sweep_value(s, which) = v;
}

void get_sweep_value(State &s, Args &a, int which) {
    const Value &v = sweep_value(s, which);
    if (done(s, a))
        s.answer(value_text(v.number, v.unit));
}

void ramp_start(State &s, Args &a, int) {
    if (!done(s, a))
        return;
    // Starting rewinds the position to the first point but leaves the set-point alone; the output
    // changes with the next ramp_step, which does not look at running.
    s.running = true;
    s.ramp_position = 0;
}

void ramp_stop(State &s, Args &a, int) {
    // The position is kept, so a later ramp_step goes on from where the ramp stood.
    if (done(s, a))
        s.running = false;
}

// Moves the output one step along the ramp of the current mode; the fixed
// mode has no ramp to move along.
void ramp_step(State &s, Args &a, int) {
    // DOWN comes first so that the index serves as a flag: 0 moves back, 1 moves forward.
    int up;
    if (!take_choice(s, a, {"DOWN", "UP"}, up) || !done(s, a))
        return;
    if (s.mode == 1) {
        const Value &st = s.sweep_start;
        double span = to_base(s.sweep_stop.number, s.sweep_stop.unit) - to_base(st.number, st.unit);
        double step = difference_to_base(s.sweep_step.number, s.sweep_step.unit);
        // Start, stop and step of different quantities cannot be combined, so the command then
        // does nothing and pushes no error here. The test on the step also protects the division
        // that follows.
        if (family_of(s.sweep_stop.unit) != family_of(st.unit) ||
            family_of(s.sweep_step.unit) != family_of(st.unit) || step <= 0)
            return;
        // Counts the whole steps that fit in the span. The small addition makes up for rounding:
        // 0.3 / 0.1 comes out just below 3 in floating point, and floor alone would lose the last
        // step.
        int last = static_cast<int>(std::floor(std::fabs(span) / step + 1e-9));
        // The position is held between 0 and last, so stepping beyond an end repeats that end.
        // From 1 V to 2 V in steps of 0.3 V, last is 3 and the highest output is 1.9 V. Clamping
        // also pulls in a position left over from a longer sweep.
        s.ramp_position = std::max(0, std::min(last, s.ramp_position + (up ? 1 : -1)));
        // The offset is computed from the start each time, so rounding errors do not add up over
        // many steps. Its sign follows the span: in a sweep from 5 V to 1 V, UP lowers the voltage
        // towards the stop.
        double offset = (span < 0 ? -step : step) * s.ramp_position;
        // Temperatures are added in Celsius and converted back because Fahrenheit and Kelvin have
        // other zero points. For voltage and current it is enough to scale the offset to the unit
        // of the start.
        double number = family_of(st.unit) == TEMPERATURE
                            ? from_celsius(to_base(st.number, st.unit) + offset, st.unit)
                            : st.number + difference_from_base(offset, st.unit);
        s.setpoint = Value{number, st.unit};
    } else if (s.mode == 2) {
        // The position counts from 0 but the list points count from 1, hence the + 1 below. With 5
        // points the position runs from 0 to 4 and reads the entries 1 to 5.
        s.ramp_position = std::max(0, std::min(s.list_points - 1, s.ramp_position + (up ? 1 : -1)));
        s.setpoint = s.list[static_cast<size_t>(s.ramp_position + 1)].value;
    }
}

// List.

ListPoint &list_point(State &s) {
    // The number indexes the list directly. As set_list_int accepts 1 to 31, the list needs at
    // least 32 entries.
    return s.list[static_cast<size_t>(s.list_number)];
}

void set_list_wave(State &s, Args &a, int) {
    int w;
    if (take_choice(s, a, waves, w) && done(s, a))
        s.list_wave = w;
}

void get_list_wave(State &s, Args &a, int) {
    if (done(s, a))
        s.answer(s.list_wave ? "TRI" : "SAWT");
}

// Param: which list setting (count, points, number).
enum ListInt { COUNT = 0, POINTS = 1, NUMBER = 2 };

// Gives the setter and the query the same field; a value other than COUNT or POINTS selects the
// list number.
int &list_int(State &s, int which) {
    return which == COUNT ? s.list_count : which == POINTS ? s.list_points : s.list_number;
}

void set_list_int(State &s, Args &a, int which) {
    // Both arrays are indexed by ListInt: count 0 to 99, points 2 to 31, number 1 to 31. The
    // number is not limited by the points, so entries beyond the current end can be filled in
    // advance.
    static const int lows[3] = {0, 2, 1}, highs[3] = {99, 31, 31};
    int n;
    if (take_int(s, a, lows[which], highs[which], n) && done(s, a))
        list_int(s, which) = n;
}

void get_list_int(State &s, Args &a, int which) {
    if (done(s, a))
        s.answer(std::to_string(list_int(s, which)));
}

void set_list_dwell(State &s, Args &a, int) {
    // The selected point's own dwell is handed over, so the number has to be set before this
    // command.
    take_dwell(s, a, list_point(s).dwell);
}

void get_list_dwell(State &s, Args &a, int) {
    if (done(s, a))
        s.answer(dwell_text(list_point(s).dwell));
}

void set_list_value(State &s, Args &a, int family) {
    Value v;
    // The quantity is not compared with that of the other points. A list may therefore mix
    // voltages, currents and temperatures, and ramp_step copies the entry together with its unit.
    if (take_value(s, a, family, v) && done(s, a) && s.in_capability(v))
        list_point(s).value = v;
}

void get_list_value(State &s, Args &a, int) {
    const Value &v = list_point(s).value;
    if (done(s, a))
        s.answer(value_text(v.number, v.unit));
}

// Range, sense, limits.

void set_range_auto(State &s, Args &a, int) {
    int on;
    if (take_bool(s, a, on) && done(s, a))
        s.range_auto = on;
}

void get_range_auto(State &s, Args &a, int) {
    if (done(s, a))
        s.answer(std::to_string(s.range_auto));
}

// Upper ends in volts, in ascending order. The index is the value kept in s.range and must match
// the names in get_range.
const double range_tops[4] = {0.3, 3.0, 30.0, 60.0};

// The smallest range that holds the value.
void set_range(State &s, Args &a, int) {
    Value v;
    if (!take_value(s, a, VOLTAGE, v) || !done(s, a))
        return;
    // The sign plays no part in choosing a range, so -2 V is handled like 2 V.
    double volts = std::fabs(to_base(v.number, v.unit));
    // Because the tops ascend, the first match is the smallest range: 2 V passes over 0.3 and
    // stops at index 1. The 60 V range exists only for variant 1, so elsewhere 45 V leaves the
    // loop and ends in -222.
    for (int r = 0; r < (s.variant == 1 ? 4 : 3); ++r)
        if (within(volts, 0, range_tops[r])) {
            s.range = r;
            // A range chosen by hand turns the automatic choice off; otherwise get_range would
            // ignore it while the output is a voltage.
            s.range_auto = 0;
            return;
        }
    s.push_error(-222);
}

void get_range(State &s, Args &a, int) {
    static const char *const names[4] = {"300MV", "3V", "30V", "60V"};
    if (!done(s, a))
        return;
    int r = s.range;
    // With automatic ranging and a voltage output, the range is worked out from the set-point at
    // each query and s.range is not changed: -10 V answers 30V. In other cases the stored range is
    // answered. The bounds below repeat range_tops.
    if (s.range_auto && family_of(s.setpoint.unit) == VOLTAGE) {
        double volts = std::fabs(to_base(s.setpoint.number, s.setpoint.unit));
        r = volts <= 0.3 ? 0 : volts <= 3.0 ? 1 : volts <= 30.0 ? 2 : 3;
    }
    s.answer(names[r]);
}

void set_sense(State &s, Args &a, int) {
    int v;
    if (take_choice(s, a, {"INTernal", "EXTernal"}, v) && done(s, a))
        s.sense = v;
}

void get_sense(State &s, Args &a, int) {
    if (done(s, a))
        s.answer(s.sense ? "EXT" : "INT");
}

// Param: the family of the limit, voltage or current.
void set_limit(State &s, Args &a, int family) {
    Value v;
    if (!take_value(s, a, family, v) || !done(s, a))
        return;
    double base = to_base(v.number, v.unit);
    // Tops in volts and milliamps: 62 V and 24 mA for variant 1, 32 V and 55 mA otherwise.
    double top = family == VOLTAGE ? (s.variant == 1 ? 62 : 32) : (s.variant == 1 ? 24 : 55);
    // The unrounded value is checked, and the limit is then stored as the nearest whole volt or
    // milliamp: 10.6 V is kept as 11 and answered as 11V.
    if (!within(base, 1, top)) {
        s.push_error(-222);
        return;
    }
    (family == VOLTAGE ? s.volt_limit : s.curr_limit) = static_cast<int>(std::lround(base));
}

void get_limit(State &s, Args &a, int family) {
    if (done(s, a))
        s.answer(family == VOLTAGE ? std::to_string(s.volt_limit) + "V"
                                   : std::to_string(s.curr_limit) + "MA");
}

// Delta and divider.

void set_delta(State &s, Args &a, int family) {
    Value v;
    if (!take_value(s, a, family, v) || !done(s, a))
        return;
    // Compared as a difference, like the sweep step. Zero needs no test of its own because
    // step_delta adds the delta and does not divide by it.
    double top = family == VOLTAGE   ? 2 * s.volts_max()
                 : family == CURRENT ? 2 * s.milliamps_max()
                                     : 3000.0;
    if (!within(difference_to_base(v.number, v.unit), 0, top)) {
        s.push_error(-222);
        return;
    }
    // Each quantity has its own delta, so setting one leaves the others unchanged.
    s.delta[static_cast<size_t>(family)] = v;
}

void get_delta(State &s, Args &a, int family) {
    const Value &v = s.delta[static_cast<size_t>(family)];
    if (done(s, a))
        s.answer(value_text(v.number, v.unit));
}

// Param: +1 adds the delta of the set-point's quantity, -1 subtracts it.
void step_delta(State &s, Args &a, int sign) {
    if (!done(s, a))
        return;
    // The present output decides which delta applies. At 5 V with a voltage delta of 100 mV,
    // subtracting gives 4.9 V, whatever the current and temperature deltas are.
    int family = family_of(s.setpoint.unit);
    const Value &d = s.delta[static_cast<size_t>(family)];
    double step = sign * difference_to_base(d.number, d.unit);
    // The sum is formed in a copy, so a result outside the capability leaves the output where it
    // was.
    Value next = s.setpoint;
    // As in ramp_step, temperatures are added in Celsius: 50 F plus a delta of 1 C is 10 + 1 = 11
    // C, which goes back as 51.8 F.
    next.number = family == TEMPERATURE
                      ? from_celsius(to_base(next.number, next.unit) + step, next.unit)
                      : next.number + difference_from_base(step, next.unit);
    if (!s.in_capability(next))
        return;
    s.setpoint = next;
    // Keeps the remembered temperature in step with the output, as set_output does.
    if (family == TEMPERATURE)
        s.tc_celsius = to_base(next.number, next.unit);
}

void set_divider(State &s, Args &a, int) {
    double f;
    if (!take_number(s, a, f) || !done(s, a))
        return;
    // The factor is stored apart from the on/off state, so it can be changed while the divider is
    // off.
    if (!within(f, 1.0, 1010.0)) {
        s.push_error(-222);
        return;
    }
    s.divider = f;
}

void get_divider(State &s, Args &a, int) {
    if (done(s, a))
        s.answer(fixed6(s.divider));
}

void set_divider_state(State &s, Args &a, int) {
    int on;
    if (take_bool(s, a, on) && done(s, a))
        s.divider_on = on;
}

void get_divider_state(State &s, Args &a, int) {
    if (done(s, a))
        s.answer(std::to_string(s.divider_on));
}

} // namespace

const std::vector<Command> &source_commands() {
    // Sweep setters carry quantity and field in one number, while sweep queries carry only the
    // field. Delta rows need the quantity for the query too, because a separate delta is kept for
    // each.
    static const std::vector<Command> table = {
        {"[SOURce]:VOLTage", set_output, VOLTAGE},
        {"[SOURce]:VOLTage?", get_output},
        {"[SOURce]:CURRent", set_output, CURRENT},
        {"[SOURce]:CURRent?", get_output},
        {"[SOURce]:TCOuple", set_output, TEMPERATURE},
        {"[SOURce]:TCOuple?", get_output},
        {"[SOURce]:MODE", set_mode},
        {"[SOURce]:MODE?", get_mode},

        {"[SOURce]:SWEep:WAVeform", set_sweep_wave},
        {"[SOURce]:SWEep:WAVeform?", get_sweep_wave},
        {"[SOURce]:SWEep:COUNt", set_sweep_count},
        {"[SOURce]:SWEep:COUNt?", get_sweep_count},
        {"[SOURce]:SWEep:DWELl", set_sweep_dwell},
        {"[SOURce]:SWEep:DWELl?", get_sweep_dwell},
        {"[SOURce]:VOLTage:STARt", set_sweep_value, VOLTAGE * 3 + START},
        {"[SOURce]:VOLTage:STARt?", get_sweep_value, START},
        {"[SOURce]:VOLTage:STOP", set_sweep_value, VOLTAGE * 3 + STOP},
        {"[SOURce]:VOLTage:STOP?", get_sweep_value, STOP},
        {"[SOURce]:VOLTage:STEP", set_sweep_value, VOLTAGE * 3 + STEP},
        {"[SOURce]:VOLTage:STEP?", get_sweep_value, STEP},
        {"[SOURce]:CURRent:STARt", set_sweep_value, CURRENT * 3 + START},
        {"[SOURce]:CURRent:STARt?", get_sweep_value, START},
        {"[SOURce]:CURRent:STOP", set_sweep_value, CURRENT * 3 + STOP},
        {"[SOURce]:CURRent:STOP?", get_sweep_value, STOP},
        {"[SOURce]:CURRent:STEP", set_sweep_value, CURRENT * 3 + STEP},
        {"[SOURce]:CURRent:STEP?", get_sweep_value, STEP},
        {"[SOURce]:TCOuple:STARt", set_sweep_value, TEMPERATURE * 3 + START},
        {"[SOURce]:TCOuple:STARt?", get_sweep_value, START},
        {"[SOURce]:TCOuple:STOP", set_sweep_value, TEMPERATURE * 3 + STOP},
        {"[SOURce]:TCOuple:STOP?", get_sweep_value, STOP},
        {"[SOURce]:TCOuple:STEP", set_sweep_value, TEMPERATURE * 3 + STEP},
        {"[SOURce]:TCOuple:STEP?", get_sweep_value, STEP},
        {"RAMP:STARt", ramp_start},
        {"RAMP:STOP", ramp_stop},
        {"RAMP:STEP", ramp_step},

        {"[SOURce]:LIST:WAVeform", set_list_wave},
        {"[SOURce]:LIST:WAVeform?", get_list_wave},
        {"[SOURce]:LIST:COUNt", set_list_int, COUNT},
        {"[SOURce]:LIST:COUNt?", get_list_int, COUNT},
        {"[SOURce]:LIST:POINts", set_list_int, POINTS},
        {"[SOURce]:LIST:POINts?", get_list_int, POINTS},
        {"[SOURce]:LIST:NUMBer", set_list_int, NUMBER},
        {"[SOURce]:LIST:NUMBer?", get_list_int, NUMBER},
        {"[SOURce]:LIST:DWELl", set_list_dwell},
        {"[SOURce]:LIST:DWELl?", get_list_dwell},
        {"[SOURce]:LIST:VOLTage", set_list_value, VOLTAGE},
        {"[SOURce]:LIST:CURRent", set_list_value, CURRENT},
        {"[SOURce]:LIST:TCOuple", set_list_value, TEMPERATURE},
        {"[SOURce]:LIST:VALue?", get_list_value},

        {"[SOURce]:VOLTage:RANGe:AUTO", set_range_auto},
        {"[SOURce]:VOLTage:RANGe:AUTO?", get_range_auto},
        {"[SOURce]:VOLTage:RANGe", set_range},
        {"[SOURce]:VOLTage:RANGe?", get_range},
        {"[SOURce]:VOLTage:ALC:SOURce", set_sense},
        {"[SOURce]:VOLTage:ALC:SOURce?", get_sense},
        {"[SOURce]:VOLTage:PROTection:LEVel", set_limit, VOLTAGE},
        {"[SOURce]:VOLTage:PROTection:LEVel?", get_limit, VOLTAGE},
        {"[SOURce]:CURRent:PROTection:LEVel", set_limit, CURRENT},
        {"[SOURce]:CURRent:PROTection:LEVel?", get_limit, CURRENT},

        {"[SOURce]:VOLTage:DELTa", set_delta, VOLTAGE},
        {"[SOURce]:VOLTage:DELTa?", get_delta, VOLTAGE},
        {"[SOURce]:CURRent:DELTa", set_delta, CURRENT},
        {"[SOURce]:CURRent:DELTa?", get_delta, CURRENT},
        {"[SOURce]:TCOuple:DELTa", set_delta, TEMPERATURE},
        {"[SOURce]:TCOuple:DELTa?", get_delta, TEMPERATURE},
        {"[SOURce]:DELTa:ADD", step_delta, +1},
        {"[SOURce]:DELTa:SUBtract", step_delta, -1},
        {"[SOURce]:VOLTage:DIVider", set_divider},
        {"[SOURce]:VOLTage:DIVider?", get_divider},
        {"[SOURce]:VOLTage:DIVider:STATe", set_divider_state},
        {"[SOURce]:VOLTage:DIVider:STATe?", get_divider_state},
    };
    return table;
}
