/*
 * Configures the step by which an output value is changed, triggers a step in a chosen direction,
 * and handles the voltage divider's factor and state. Exported functions pass static workers to
 * rk7153_api_call. For a delta, the unit selects the upper bound, the error code, the command and
 * the keyword, so it is checked before anything else uses it. Reads go through the shared answer
 * buffer, which is emptied into the outputs before the next query.
 */
#include "core/api.h"
#include "core/command.h"
#include "core/format.h"
#include "core/parse.h"
#include "core/state.h"
#include "core/tables.h"

namespace {

// Upper bounds of a delta by unit selector: the 60 V / 22 mA model, then the
// other. Unlike the output bounds, the µV and mV rows follow the model too.
constexpr double delta_high[8][2] = {
    {120000000.0, 60000000.0}, {120000.0, 60000.0}, {120.0, 60.0},
    {44000.0, 104000.0},       {44.0, 104.0},       {3000.0, 3000.0},
    {5400.0, 5400.0},          {3000.0, 3000.0},
};

} // namespace

static int set_config_delta_value(int instrHandle, int unit, double delta, int modelVariant) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle) || rk7153_invalid_integer_range(unit, 0, 7, -2))
        return rk7153_err;
    // The code depends on the unit family: -3 for voltage, -4 for current, -5 for the rest. It is
    // chosen before the check because the check takes it as an argument.
    const int code = rk7153_is_voltage_unit(unit) ? -3 : rk7153_is_current_unit(unit) ? -4 : -5;
    // Column 0 is the 60 V model and column 1 the other. Unit 3 is thus limited to 44000.0 on the
    // first and 104000.0 on the second.
    const double high = delta_high[unit][rk7153_is_model_60v(modelVariant) ? 0 : 1];
    // The lower bound is 0 whatever the unit, so a delta carries no sign; the direction is given
    // separately in set_add_delta_value.
    if (rk7153_invalid_real_range(delta, 0.0, high, code))
        return rk7153_err;

    const char *keyword = rk7153_unit_keywords[unit];
    if (rk7153_is_voltage_unit(unit))
        return rk7153_send_line(instrHandle, "SOUR:VOLT:DELT %f%s", delta, keyword);
    if (rk7153_is_current_unit(unit))
        return rk7153_send_line(instrHandle, "SOUR:CURR:DELT %f%s", delta, keyword);
    // Units that are neither voltage nor current end here. The range check has already limited the
    // unit to 0 to 7, so no unknown selector can fall through.
    return rk7153_send_line(instrHandle, "SOUR:TCO:DELT %f%s", delta, keyword);
}

int RK7153_CALL rk7153_SetConfigDeltaValue(int instrHandle, int unit, double delta,
                                           int modelVariant) {
    return rk7153_api_call(__func__, set_config_delta_value, instrHandle, unit, delta,
                           modelVariant);
}

static int get_config_delta_value(int instrHandle, int quantity, int *unit, double *delta) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle) || rk7153_invalid_integer_range(quantity, 0, 2, -2))
        return rk7153_err;

    // quantity chooses which of three queries is sent; the unit handed back is taken from the
    // answer and not derived from quantity.
    if (int status = rk7153_query(instrHandle, rk7153_delta_queries[quantity]))
        return status;
    rk7153_parse_answer_fields(rk7153_answer_buffer);
    // The unit decides first: without it neither output is written.
    const int found = rk7153_match_unit(rk7153_unit1);
    if (found < 0)
        return -3;
    *unit = found;
    rk7153_scan_double(rk7153_number1, delta);
    return 0;
}

int RK7153_CALL rk7153_GetConfigDeltaValue(int instrHandle, int quantity, int *unit,
                                           double *delta) {
    return rk7153_api_call(__func__, get_config_delta_value, instrHandle, quantity, unit, delta);
}

static int set_add_delta_value(int instrHandle, int direction) {
    // Direction 0 or 1 selects a row of the command table; the bounds travel with the call in
    // place of a check here.
    return rk7153_send_row(instrHandle, direction, 0, 1, rk7153_delta_direction_commands);
}

int RK7153_CALL rk7153_SetAddDeltaValue(int instrHandle, int direction) {
    return rk7153_api_call(__func__, set_add_delta_value, instrHandle, direction);
}

static int set_config_voltage_div(int instrHandle, double factor) {
    rk7153_err = 0;
    // The factor starts at 1.0, so zero and negative factors are refused with -2 before anything
    // is sent.
    if (rk7153_invalid_handle(instrHandle) || rk7153_invalid_real_range(factor, 1.0, 1010.0, -2))
        return rk7153_err;
    return rk7153_send_line(instrHandle, "SOUR:VOLT:DIV %f", factor);
}

int RK7153_CALL rk7153_SetConfigVoltageDiv(int instrHandle, double factor) {
    return rk7153_api_call(__func__, set_config_voltage_div, instrHandle, factor);
}

static int set_config_voltage_div_state(int instrHandle, int state) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle) || rk7153_invalid_integer_range(state, 0, 1, -2))
        return rk7153_err;
    return rk7153_send_line(instrHandle, "SOUR:VOLT:DIV:STAT %d", state);
}

int RK7153_CALL rk7153_SetConfigVoltageDivState(int instrHandle, int state) {
    return rk7153_api_call(__func__, set_config_voltage_div_state, instrHandle, state);
}

// Needs two queries, factor first and state second, although the parameters come in the other
// order. If the second query fails, factor has already been handed over and state is unchanged.
static int get_config_voltage_div_state(int instrHandle, int *state, double *factor) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle))
        return rk7153_err;

    if (int status = rk7153_query(instrHandle, "sour:volt:div?"))
        return status;
    // Has to precede the state query, whose answer replaces this one in the buffer.
    rk7153_scan_double(rk7153_answer_buffer, factor);
    if (int status = rk7153_query(instrHandle, "sour:volt:div:stat?"))
        return status;
    rk7153_scan_int(rk7153_answer_buffer, state);
    return 0;
}

int RK7153_CALL rk7153_GetConfigVoltageDivState(int instrHandle, int *state, double *factor) {
    return rk7153_api_call(__func__, get_config_voltage_div_state, instrHandle, state, factor);
}
