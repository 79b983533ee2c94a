/*
 * Keeps the simulated instrument's settings, error queue, status registers and pending answer, and
 * reads the arguments of commands. The take_ functions work through the fields of Args in order,
 * moving args.next on, and report trouble through push_error, which also marks the event register.
 * A command reads its fields, calls done to refuse left-over data and can then check a set-point
 * with in_capability. update_registers derives the condition bits from the settings, so it has to
 * run after they change for the event registers to follow.
 */
#include "state.h"

#include <cmath>

#include "scpi.h"
#include "thermocouples.h"

// variant is settled before the body runs because reset_settings chooses ranges and limits by it.
// What is set here outside reset_settings survives a reset.
State::State(int model_variant) : variant(model_variant == 1 ? 1 : 0) {
    for (int &a : access)
        a = 1;
    // Starts at 1: entry 0 is unused padding, so that label numbers index the array directly.
    for (int i = 1; i < static_cast<int>(labels.size()); ++i)
        labels[static_cast<size_t>(i)] = std::string("LABEL") + std::to_string(i);
    reset_settings();
    pt100 = {3.9083e-3, -5.775e-7, -4.183e-12, 100.0, 3.85055e-3};
}

void State::reset_settings() {
    setpoint = Value{0.0, V};
    mode = 0;
    sweep_wave = 0;
    sweep_count = 1;
    sweep_dwell = Dwell{};
    sweep_start = Value{0.0, V};
    sweep_stop = Value{10.0, V};
    sweep_step = Value{1.0, V};
    running = false;
    ramp_position = 0;
    list_wave = 0;
    list_count = 1;
    list_points = 2;
    list_number = 1;
    list.fill(ListPoint{});
    range_auto = 1;
    range = variant == 1 ? 3 : 2;
    sense = 0;
    // The default limits lie above what the model can put out (62 over 60 V, 24 over 22 mA; 32
    // over 30 V, 55 over 52 mA), so a set-point within capability does not trip them until a limit
    // is lowered.
    volt_limit = variant == 1 ? 62 : 32;
    curr_limit = variant == 1 ? 24 : 55;
    delta = {Value{1.0, MV}, Value{1.0, UA}, Value{1.0, DEG_C}};
    divider = 1.0;
    divider_on = 0;
    tc_type = 6;
    tc_scale = 1;
    tc_unit = DEG_C;
    tc_celsius = 0.0;
    rj_mode = 0;
    rj_manual = Value{0.0, DEG_C};
    menu = 4;
    contrast = 0.5;
    kloc = 0;
}

// The hundreds of the code choose the event bit: -109 sets 0x20, -222 sets 0x10, -350 sets 0x08.
// Codes outside -100 to -499 set no bit but are still queued.
void State::push_error(int code) {
    last_error = code;
    if (code <= -100 && code > -200)
        esr |= 0x20;
    else if (code <= -200 && code > -300)
        esr |= 0x10;
    else if (code <= -300 && code > -400)
        esr |= 0x08;
    else if (code <= -400 && code > -500)
        esr |= 0x04;
    // A full queue keeps its oldest entries; the newest says it overflowed.
    const size_t bound = 10;
    if (errors.size() < bound)
        errors.emplace_back(code, scpi::error_text(code));
    else
        errors.back() = {-350, scpi::error_text(-350)};
}

// has_pending, not the text, tells whether an answer came before, so an empty first answer still
// gets its separator. "1" and then "2" give "1;2".
void State::answer(const std::string &text) {
    pending = has_pending ? pending + ";" + text : text;
    has_pending = true;
}

// The margin of 1e-9 keeps rounding in the unit conversion from flagging a set-point that lies
// exactly on a limit.
int State::temperature_condition() const {
    if (family_of(setpoint.unit) != TEMPERATURE)
        return 0;
    double t = to_base(setpoint.number, setpoint.unit);
    return t > tc_high(tc_type) + 1e-9 ? 0x1 : t < tc_low(tc_type) - 1e-9 ? 0x2 : 0;
}

void State::update_registers() {
    int ques = 0;
    if (family_of(setpoint.unit) == VOLTAGE &&
        std::fabs(to_base(setpoint.number, setpoint.unit)) > volt_limit)
        ques |= 0x001;
    if (family_of(setpoint.unit) == CURRENT &&
        std::fabs(to_base(setpoint.number, setpoint.unit)) > curr_limit)
        ques |= 0x002;
    if (temperature_condition())
        ques |= 0x010; // summary of the temperature register
    // Only bits that turn on since the last call are latched: with 0x001 before and 0x011 now,
    // 0x010 is added. A condition that stays on does not set its event bit again.
    ques_event |= ques & ~ques_last;
    ques_last = ques;
    int oper = (running ? 0x001 : 0) | (divider_on ? 0x100 : 0);
    oper_event |= oper & ~oper_last;
    oper_last = oper;
}

// Temperatures are held to one span for all thermocouple types; leaving the selected type's own
// range is not refused here but shown by temperature_condition.
bool State::in_capability(const Value &v) {
    double base = to_base(v.number, v.unit);
    bool ok = family_of(v.unit) == VOLTAGE   ? within(base, -volts_max(), volts_max())
              : family_of(v.unit) == CURRENT ? within(base, -milliamps_max(), milliamps_max())
                                             : within(base, -270.0, 2314.99);
    if (!ok)
        push_error(-222);
    return ok;
}

// Any mode but manual gives a fixed junction temperature of 23 degrees.
double State::rj_celsius() const {
    return rj_mode == 0 ? to_base(rj_manual.number, rj_manual.unit) : 23.0;
}

bool done(State &s, Args &args) {
    if (args.next < args.tokens.size()) {
        s.push_error(-108);
        return false;
    }
    return true;
}

// A missing or empty field is -109, an unreadable one -104, and a number with a unit -131. The
// field counts as used once parsing is tried.
bool take_number(State &s, Args &args, double &out) {
    if (args.next >= args.tokens.size() || args.tokens[args.next].empty()) {
        s.push_error(-109);
        return false;
    }
    std::string suffix;
    if (!scpi::parse_number(args.tokens[args.next++], out, suffix)) {
        s.push_error(-104);
        return false;
    }
    if (!scpi::trim(suffix).empty()) {
        s.push_error(-131);
        return false;
    }
    return true;
}

bool take_value(State &s, Args &args, int family, Value &out) {
    if (args.next >= args.tokens.size() || args.tokens[args.next].empty()) {
        s.push_error(-109);
        return false;
    }
    double number = 0.0;
    std::string suffix;
    if (!scpi::parse_number(args.tokens[args.next++], number, suffix)) {
        s.push_error(-104);
        return false;
    }
    suffix = scpi::upper(scpi::trim(suffix));
    // A number without a suffix is taken in volts, milliamps or the current thermocouple unit, by
    // family.
    int unit = family == VOLTAGE ? V : family == CURRENT ? MA : s.tc_unit;
    if (!suffix.empty()) {
        unit = -1;
        for (int i = 0; i < 8; ++i)
            if (suffix == unit_keywords[i])
                unit = i;
        // A known unit of the wrong family is refused like an unknown one, so a current unit
        // cannot slip into a voltage.
        if (unit < 0 || family_of(unit) != family) {
            s.push_error(-131);
            return false;
        }
    }
    out = Value{number, unit};
    return true;
}

bool take_int(State &s, Args &args, int lo, int hi, int &out) {
    double v = 0.0;
    if (!take_number(s, args, v))
        return false;
    // The range is tested before rounding, which goes to the nearest whole number: 0.6 within 0 to
    // 1 gives 1.
    if (!within(v, lo, hi)) {
        s.push_error(-222);
        return false;
    }
    out = static_cast<int>(std::lround(v));
    return true;
}

bool take_bool(State &s, Args &args, int &out) {
    if (args.next < args.tokens.size()) {
        std::string t = scpi::upper(args.tokens[args.next]);
        if (t == "ON" || t == "OFF") {
            ++args.next;
            out = t == "ON";
            return true;
        }
    }
    return take_int(s, args, 0, 1, out);
}

// out receives the index of the first match, so the order of choices fixes the stored number and
// must agree with the code that uses it.
bool take_choice(State &s, Args &args, const std::vector<const char *> &choices, int &out) {
    if (args.next >= args.tokens.size() || args.tokens[args.next].empty()) {
        s.push_error(-109);
        return false;
    }
    const std::string &t = args.tokens[args.next++];
    for (size_t i = 0; i < choices.size(); ++i)
        if (scpi::keyword_matches(choices[i], t)) {
            out = static_cast<int>(i);
            return true;
        }
    double ignored;
    std::string suffix;
    // A number where a keyword belongs is a wrong type (-104); an unknown word is a wrong value
    // (-224).
    s.push_error(scpi::parse_number(t, ignored, suffix) ? -104 : -224);
    return false;
}

bool take_dwell(State &s, Args &args, Dwell &out) {
    Dwell d;
    if (!take_int(s, args, 0, 99, d.hours) || !take_int(s, args, 0, 59, d.minutes) ||
        !take_number(s, args, d.seconds))
        return false;
    if (!within(d.seconds, 0.0, 59.9)) {
        s.push_error(-222);
        return false;
    }
    // Checked before out is written, so a dwell must be the last data of its command and a failed
    // one leaves the old setting whole.
    if (!done(s, args))
        return false;
    out = d;
    return true;
}
