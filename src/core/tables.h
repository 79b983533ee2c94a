// Constant command and keyword tables, and the output value bounds.
#pragma once

extern const char *const rk7153_waveform_commands[4];
extern const char *const rk7153_ramp_run_commands[2];
extern const char *const rk7153_ramp_step_commands[2];
extern const char *const rk7153_unit_keywords[8];
extern const char *const rk7153_output_mode_commands[3];
extern const char *const rk7153_range_commands[4];
extern const char *const rk7153_sense_commands[2];
extern const char *const rk7153_delta_direction_commands[2];
extern const char *const rk7153_delta_queries[3];
extern const char *const rk7153_tc_type_commands[14];
extern const char *const rk7153_tc_type_keywords[14];
extern const char *const rk7153_tc_scale_commands[2];
extern const char *const rk7153_tc_unit_commands[8]; // rows 5..7 only; others null
extern const char *const rk7153_rj_commands[2];
extern const char *const rk7153_display_menu_commands[6];

// The one place of the model-variant rule: only 1 is the 60 V / 22 mA model.
constexpr bool rk7153_is_model_60v(int model_variant) {
    return model_variant == 1;
}

struct rk7153_bounds {
    double low;
    double high;
};

// Output value bounds of a set-point, sweep value, list point or memory
// value, by unit selector (0..7, checked by the caller) and model variant.
rk7153_bounds rk7153_output_bounds(int unit, int model_variant);

// Unit families of the unit selector.
constexpr bool rk7153_is_voltage_unit(int unit) {
    return unit >= 0 && unit <= 2;
}
constexpr bool rk7153_is_current_unit(int unit) {
    return unit == 3 || unit == 4;
}
constexpr bool rk7153_is_temperature_unit(int unit) {
    return unit >= 5 && unit <= 7;
}
