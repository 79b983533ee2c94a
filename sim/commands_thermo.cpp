// Thermocouple configuration, the reference junction and the Pt100 scaling.
#include <array>

#include "commands.h"
#include "scpi.h"
#include "thermocouples.h"

namespace {

// Configures the thermocouple and its reference junction, answers temperatures and emfs derived
// from them, and keeps the five numbers of the Pt100 scaling. Setters store into the shared State.
// The emf queries compute their result when asked, from the stored type and a temperature in
// Celsius, so a change of type shows in the next answer. The constant here is the standard Pt100
// set and has the same order as the set in use.
const std::array<double, 5> din_pt100 = {3.9083e-3, -5.775e-7, -4.183e-12, 100.0, 3.85055e-3};

void set_tc_type(State &s, Args &a, int) {
    // The type is looked up by hand rather than with take_choice, so a missing or empty argument
    // has to be reported here with -109.
    if (a.next >= a.tokens.size() || a.tokens[a.next].empty()) {
        s.push_error(-109);
        return;
    }
    // The token is consumed before the search so that done sees only what follows it. Upper-casing
    // lets lower-case input match, but the whole keyword is required.
    std::string t = scpi::upper(a.tokens[a.next++]);
    for (int i = 0; i < TC_TYPES; ++i)
        if (t == tc_keywords[i]) {
            // The return below is taken even if done refuses the command, so a known type with
            // faulty arguments does not also get -224.
            if (done(s, a))
                s.tc_type = i;
            return;
        }
    s.push_error(-224);
}

void get_tc_type(State &s, Args &a, int) {
    if (done(s, a))
        s.answer(tc_keywords[s.tc_type]);
}

void set_tc_scale(State &s, Args &a, int) {
    int v;
    if (take_choice(s, a, {"IPTS68", "ITS90"}, v) && done(s, a))
        s.tc_scale = v;
}

void get_tc_scale(State &s, Args &a, int) {
    if (done(s, a))
        s.answer(s.tc_scale ? "ITS90" : "IPTS68");
}

void set_tc_unit(State &s, Args &a, int) {
    int v;
    // The index is added to DEG_C, so C, F and K must stand in the same order as the unit
    // constants: F is stored as DEG_C + 1.
    if (take_choice(s, a, {"C", "F", "K"}, v) && done(s, a))
        s.tc_unit = DEG_C + v;
}

void get_tc_unit(State &s, Args &a, int) {
    if (done(s, a))
        s.answer(unit_keywords[s.tc_unit]);
}

void set_rj_mode(State &s, Args &a, int) {
    int v;
    if (take_choice(s, a, {"RJ-MAN", "RJ-EXT"}, v) && done(s, a))
        s.rj_mode = v;
}

void get_rj_mode(State &s, Args &a, int) {
    if (done(s, a))
        s.answer(s.rj_mode ? "RJ-EXT" : "RJ-MAN");
}

void set_rj_manual(State &s, Args &a, int) {
    Value v;
    if (!take_value(s, a, TEMPERATURE, v) || !done(s, a))
        return;
    // The limits are in Celsius whatever unit was sent: 300 K is 26.85 C and passes. The value is
    // then stored in the unit it came in.
    if (!within(to_base(v.number, v.unit), -50.0, 150.0)) {
        s.push_error(-222);
        return;
    }
    s.rj_manual = v;
}

void get_rj_manual(State &s, Args &a, int) {
    if (done(s, a))
        s.answer(value_text(s.rj_manual.number, s.rj_manual.unit));
}

void get_rj_temperature(State &s, Args &a, int) {
    // The junction temperature is converted to the selected thermocouple unit, whereas the manual
    // value is answered in the unit it was entered in.
    if (done(s, a))
        s.answer(value_text(from_celsius(s.rj_celsius(), s.tc_unit), s.tc_unit));
}

// The emf of the temperature set-point, or of the last one while the output is no temperature.
void get_tc_emf(State &s, Args &a, int) {
    if (!done(s, a))
        return;
    double t = family_of(s.setpoint.unit) == TEMPERATURE
                   ? to_base(s.setpoint.number, s.setpoint.unit)
                   : s.tc_celsius;
    // This is the emf for the temperature alone; the share of the reference junction is not
    // subtracted but has its own query, get_rj_emf.
    s.answer(value_text(tc_millivolts(s.tc_type, t), MV));
}

void get_rj_emf(State &s, Args &a, int) {
    // Uses the same thermocouple type as get_tc_emf, taken at the junction temperature.
    if (done(s, a))
        s.answer(value_text(tc_millivolts(s.tc_type, s.rj_celsius()), MV));
}

void set_pt100(State &s, Args &a, int) {
    // All five numbers are collected in a local array. If the fourth is missing, the set in use
    // keeps its old values rather than a mixture.
    std::array<double, 5> c{};
    for (double &v : c)
        if (!take_number(s, a, v))
            return;
    if (done(s, a))
        s.pt100 = c;
}

// Param: 1 the standard (DIN) set, 0 the set in use.
void get_pt100(State &s, Args &a, int din) {
    if (!done(s, a))
        return;
    const std::array<double, 5> &c = din ? din_pt100 : s.pt100;
    std::string text;
    for (double v : c) {
        // The comma goes before a number, and the empty text marks the first one, so there is none
        // at either end.
        if (!text.empty())
            text += ',';
        text += scpi::scientific(v);
    }
    s.answer(text);
}

void get_catalog(State &s, Args &a, int) {
    if (done(s, a))
        s.answer("1,TCO");
}

} // namespace

const std::vector<Command> &thermo_commands() {
    // SCALe:PT100? and its DIN form share a handler; the last number selects the set in use or the
    // standard one.
    static const std::vector<Command> table = {
        {"CONFigure:TEMPerature:TCOuple", set_tc_type},
        {"CONFigure:TEMPerature:TCOuple?", get_tc_type},
        {"CONFigure:TEMPerature:SCALe", set_tc_scale},
        {"CONFigure:TEMPerature:SCALe?", get_tc_scale},
        {"UNIT:TEMPerature:TCOuple", set_tc_unit},
        {"UNIT:TEMPerature:TCOuple?", get_tc_unit},
        {"SENSe:TCOuple:REFJunction", set_rj_mode},
        {"SENSe:TCOuple:REFJunction?", get_rj_mode},
        {"SENSe:TCOuple:REFJunction:TMANual", set_rj_manual},
        {"SENSe:TCOuple:REFJunction:TMANual?", get_rj_manual},
        {"SENSe:TCOuple:REFJunction:TEMPerature?", get_rj_temperature},
        {"CALCulate:TCOuple:UT?", get_tc_emf},
        {"CALCulate:TCOuple:U0?", get_rj_emf},
        {"SCALe:PT100", set_pt100},
        {"SCALe:PT100?", get_pt100, 0},
        {"SCALe:PT100:DIN?", get_pt100, 1},
        {"INSTrument:CATalog?", get_catalog},
    };
    return table;
}
