/*
 * Maps selectors to the command texts, keywords and limits of the instrument. The position of an
 * entry is its selector, so moving one changes what the same number sends. The arrays check
 * nothing: an index has to be in range before the lookup, while rk7153_output_bounds tests its
 * unit itself. Unit keywords, thermocouple unit commands and output bounds share one unit
 * numbering, 0 to 7, and must change together.
 */
#include "core/tables.h"

// Entries 0 and 1 set the sweep waveform, 2 and 3 the list waveform, sawtooth before triangle in
// each pair.
const char *const rk7153_waveform_commands[4] = {"SOUR:SWE:WAV SAWT", "SOUR:SWE:WAV TRI",
                                                 "sour:list:wav sawt", "sour:list:wav tri"};
const char *const rk7153_ramp_run_commands[2] = {"ramp:stop", "ramp:start"};
const char *const rk7153_ramp_step_commands[2] = {"ramp:step down", "ramp:step up"};
const char *const rk7153_unit_keywords[8] = {"UV", "MV", "V", "UA", "MA", "C", "F", "K"};
const char *const rk7153_output_mode_commands[3] = {"SOUR:MODE FIX", "SOUR:MODE SWE",
                                                    "SOUR:MODE LIST"};
const char *const rk7153_range_commands[4] = {"SOUR:VOLT:RANG 300MV", "SOUR:VOLT:RANG 3V",
                                              "SOUR:VOLT:RANG 30V", "SOUR:VOLT:RANG 60V"};
const char *const rk7153_sense_commands[2] = {"sour:volt:alc:sour int", "sour:volt:alc:sour ext"};
const char *const rk7153_delta_direction_commands[2] = {"Sour:DELT:SUB", "Sour:DELT:ADD"};
const char *const rk7153_delta_queries[3] = {"SOUR:VOLT:DELT?", "SOUR:CURR:DELT?",
                                             "SOUR:TCO:DELT?"};
const char *const rk7153_tc_type_commands[14] = {
    "CONF:TEMP:TCO R", "CONF:TEMP:TCO S", "CONF:TEMP:TCO B",  "CONF:TEMP:TCO J", "CONF:TEMP:TCO T",
    "CONF:TEMP:TCO E", "CONF:TEMP:TCO K", "CONF:TEMP:TCO U",  "CONF:TEMP:TCO L", "CONF:TEMP:TCO N",
    "CONF:TEMP:TCO C", "CONF:TEMP:TCO D", "CONF:TEMP:TCO G2", "CONF:TEMP:TCO M"};
// Same order as the commands above, so one selector serves both: 12 is G2 in each.
const char *const rk7153_tc_type_keywords[14] = {"R", "S", "B", "J", "T", "E",  "K",
                                                 "U", "L", "N", "C", "D", "G2", "M"};
const char *const rk7153_tc_scale_commands[2] = {"CONF:TEMP:SCAL IPTS68", "CONF:TEMP:SCAL ITS90"};
// Indexed by the common unit selector, so only the temperature units 5 to 7 have a command; 0 to 4
// are voltage and current units and give a null pointer that must not be used as a string.
const char *const rk7153_tc_unit_commands[8] = {
    nullptr, nullptr,           nullptr,           nullptr,
    nullptr, "UNIT:TEMP:TCO C", "UNIT:TEMP:TCO F", "UNIT:TEMP:TCO K"};
const char *const rk7153_rj_commands[2] = {"SENS:TCO:REFJ RJ-MAN", "SENS:TCO:REFJ RJ-EXT"};
const char *const rk7153_display_menu_commands[6] = {"DISP:MENU DX",   "DISP:MENU RJTEMP",
                                                     "DISP:MENU UT",   "DISP:MENU U0",
                                                     "DISP:MENU SOUR", "DISP:MENU PT100"};

namespace {

// Rows by unit selector: bounds of the 60 V / 22 mA model, then of the other.
// The µV and mV rows stay at 30 V on both, so above 30 V only V will do.
constexpr rk7153_bounds output_bounds[8][2] = {
    {{-30000000.0, 30000000.0}, {-30000000.0, 30000000.0}},
    {{-30000.0, 30000.0}, {-30000.0, 30000.0}},
    {{-60.0, 60.0}, {-30.0, 30.0}},
    {{-22000.0, 22000.0}, {-52000.0, 52000.0}},
    {{-22.0, 22.0}, {-52.0, 52.0}},
    {{-270.0, 2314.99}, {-270.0, 2314.99}},
    {{-453.99, 4198.98}, {-453.99, 4198.98}},
    {{3.15, 2588.14}, {3.15, 2588.14}},
};

} // namespace

rk7153_bounds rk7153_output_bounds(int unit, int model_variant) {
    // Tested before the table is indexed. With low above high no value, not even a NaN, can pass
    // rk7153_invalid_real_range.
    if (unit < 0 || unit > 7)
        return {1.0, 0.0}; // empty: every value fails
    // Column 0 is the 60 V model: unit 2 (V) gives -60 to 60 there and -30 to 30 otherwise.
    return output_bounds[unit][rk7153_is_model_60v(model_variant) ? 0 : 1];
}
