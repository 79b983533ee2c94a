/*
 * Sets and reads the output value with its unit, and the output mode. A unit is a number from 0 to
 * 7 that selects the bounds, the keyword appended to the value and the command family: voltage,
 * current or temperature. Reading goes the other way: one query serves the three families, and the
 * text of the answer is matched back to a unit number. The parsed fields and the answer buffer are
 * shared state, valid only until the next exchange.
 */
#include "core/api.h"
#include "core/command.h"
#include "core/format.h"
#include "core/parse.h"
#include "core/state.h"
#include "core/tables.h"

static int set_config_output_status(int instrHandle, int unit, double value, int modelVariant) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle) || rk7153_invalid_integer_range(unit, 0, 7, -2))
        return rk7153_err;
    // The refusal code names the family whose bounds were broken: -3 for voltage, -4 for current,
    // -5 for the remaining units. The unit itself was checked first, because it selects the bounds
    // here and indexes the keyword table below.
    const int code = rk7153_is_voltage_unit(unit) ? -3 : rk7153_is_current_unit(unit) ? -4 : -5;
    const rk7153_bounds b = rk7153_output_bounds(unit, modelVariant);
    if (rk7153_invalid_real_range(value, b.low, b.high, code))
        return rk7153_err;

    const char *keyword = rk7153_unit_keywords[unit];
    if (rk7153_is_voltage_unit(unit))
        return rk7153_send_line(instrHandle, "SOUR:VOLT %f%s", value, keyword);
    if (rk7153_is_current_unit(unit))
        return rk7153_send_line(instrHandle, "SOUR:CURR %f%s", value, keyword);
    // Reached only by units that are neither voltage nor current, which leaves the temperature
    // ones.
    return rk7153_send_line(instrHandle, "SOUR:TCO %f%s", value, keyword);
}

int RK7153_CALL rk7153_SetConfigOutputStatus(int instrHandle, int unit, double value,
                                             int modelVariant) {
    return rk7153_api_call(__func__, set_config_output_status, instrHandle, unit, value,
                           modelVariant);
}

static int get_config_output_status(int instrHandle, int *unit, double *value) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle))
        return rk7153_err;
    // The voltage query is used whatever the output is set to; the unit in the answer tells what
    // was really read.
    if (int status = rk7153_query(instrHandle, "sour:volt?"))
        return status;

    // The value goes out before the unit is known.
    rk7153_parse_answer_fields(rk7153_answer_buffer);
    rk7153_scan_double(rk7153_number1, value);
    // The whole answer tells voltage, current and temperature apart.
    const int found = rk7153_match_unit(rk7153_answer_buffer);
    // With no known unit the call fails with -2 and *unit is untouched, though *value may already
    // have been written.
    if (found < 0)
        return -2;
    *unit = found;
    return 0;
}

int RK7153_CALL rk7153_GetConfigOutputStatus(int instrHandle, int *unit, double *value) {
    return rk7153_api_call(__func__, get_config_output_status, instrHandle, unit, value);
}

static int set_config_output_mode(int instrHandle, int mode) {
    return rk7153_send_row(instrHandle, mode, 0, 2, rk7153_output_mode_commands);
}

int RK7153_CALL rk7153_SetConfigOutputMode(int instrHandle, int mode) {
    return rk7153_api_call(__func__, set_config_output_mode, instrHandle, mode);
}

static int get_config_output_mode(int instrHandle, int *mode) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle))
        return rk7153_err;
    if (int status = rk7153_query(instrHandle, "sour:mode?"))
        return status;

    // FIX, SWE and LIST read as 0, 1 and 2; another answer gives -2 without touching *mode.
    if (rk7153_find(rk7153_answer_buffer, "FIX") >= 0)
        *mode = 0;
    else if (rk7153_find(rk7153_answer_buffer, "SWE") >= 0)
        *mode = 1;
    else if (rk7153_find(rk7153_answer_buffer, "LIST") >= 0)
        *mode = 2;
    else
        return -2;
    return 0;
}

int RK7153_CALL rk7153_GetConfigOutputMode(int instrHandle, int *mode) {
    return rk7153_api_call(__func__, get_config_output_mode, instrHandle, mode);
}
