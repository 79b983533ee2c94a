/*
 * Handles the reference junction of the thermocouple input: its type, its manual and measured
 * temperature, and two thermocouple voltages. Temperatures use units 5 to 7 and voltages units 0
 * to 2, and the matching is limited to those rows. read_temperature does the whole job for its two
 * callers, including the handle check, whereas read_voltage leaves that check to its one caller.
 * Both read the answer through the shared parse fields, so a query and the use of its fields
 * belong together.
 */
#include "core/api.h"
#include "core/command.h"
#include "core/format.h"
#include "core/parse.h"
#include "core/state.h"
#include "core/tables.h"

namespace {

// Manual reference-junction bounds by temperature unit (rows 5..7): the
// same interval, -50 to 150 degrees Celsius, in each unit.
constexpr rk7153_bounds manual_bounds[8] = {
    {}, {}, {}, {}, {}, {-50.0, 150.0}, {-58.0, 302.0}, {223.15, 423.15}};

// Reads a reference-junction temperature; a missing unit is fatal only
// when unit_required.
int read_temperature(int instrHandle, const char *query, bool unit_required, int *unit,
                     double *temperature) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle))
        return rk7153_err;
    if (int status = rk7153_query(instrHandle, query))
        return status;

    // The whole answer is searched, before it is parsed. When a required unit is missing the
    // function returns here, with neither output written; when it is optional, the temperature is
    // still read and *unit keeps what the caller had in it.
    const int found = rk7153_match_unit_range(rk7153_answer_buffer, 5, 7);
    if (found >= 0)
        *unit = found;
    else if (unit_required)
        return -2;
    rk7153_parse_answer_fields(rk7153_answer_buffer);
    rk7153_scan_double(rk7153_number1, temperature);
    return 0;
}

// One thermocouple voltage: the value is written before its unit is known.
int read_voltage(int instrHandle, const char *query, double *value, int *unit, int no_unit_code) {
    // rk7153_err and the handle are not touched here; the caller sees to both before the first of
    // its two queries.
    if (int status = rk7153_query(instrHandle, query))
        return status;
    rk7153_parse_answer_fields(rk7153_answer_buffer);
    rk7153_scan_double(rk7153_number1, value);
    // Looks only at the first unit field and only for voltage units, so a temperature or current
    // unit counts as no unit.
    const int found = rk7153_match_unit_range(rk7153_unit1, 0, 2);
    if (found < 0)
        return no_unit_code;
    *unit = found;
    return 0;
}

} // namespace

static int set_config_rj_type(int instrHandle, int mode) {
    return rk7153_send_row(instrHandle, mode, 0, 1, rk7153_rj_commands);
}

int RK7153_CALL rk7153_SetConfigRjType(int instrHandle, int mode) {
    return rk7153_api_call(__func__, set_config_rj_type, instrHandle, mode);
}

static int get_config_rj_type(int instrHandle, int *mode) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle))
        return rk7153_err;
    if (int status = rk7153_query(instrHandle, "sens:tco:refj?"))
        return status;

    // RJ-MAN reads as 0 and RJ-EXT as 1; another answer gives -2 and leaves *mode alone.
    if (rk7153_find(rk7153_answer_buffer, "RJ-MAN") >= 0)
        *mode = 0;
    else if (rk7153_find(rk7153_answer_buffer, "RJ-EXT") >= 0)
        *mode = 1;
    else
        return -2;
    return 0;
}

int RK7153_CALL rk7153_GetConfigRjType(int instrHandle, int *mode) {
    return rk7153_api_call(__func__, get_config_rj_type, instrHandle, mode);
}

static int set_rj_temp_value_man(int instrHandle, int unit, double temperature) {
    rk7153_err = 0;
    // The unit test has to come first: the || stops there for a bad unit, so manual_bounds is
    // indexed only with 5 to 7. Rows 0 to 4 are empty fillers that let the unit serve as index. A
    // temperature of 200 passes with unit 6, whose bounds are -58 to 302, but gives -3 with unit 5
    // or 7.
    if (rk7153_invalid_handle(instrHandle) || rk7153_invalid_integer_range(unit, 5, 7, -2) ||
        rk7153_invalid_real_range(temperature, manual_bounds[unit].low, manual_bounds[unit].high,
                                  -3))
        return rk7153_err;
    // The value goes out in the caller's unit, named by the keyword; nothing is converted.
    return rk7153_send_line(instrHandle, "SENS:TCO:REFJ:TMAN %f%s", temperature,
                            rk7153_unit_keywords[unit]);
}

int RK7153_CALL rk7153_SetRjTempValueMan(int instrHandle, int unit, double temperature) {
    return rk7153_api_call(__func__, set_rj_temp_value_man, instrHandle, unit, temperature);
}

static int get_rj_temp_value_man(int instrHandle, int *unit, double *temperature) {
    // The unit is optional here, so the call can return 0 without writing *unit. A caller that
    // needs to notice this should set *unit to an impossible value beforehand.
    return read_temperature(instrHandle, "sens:tco:refj:tman?", false, unit, temperature);
}

int RK7153_CALL rk7153_GetRjTempValueMan(int instrHandle, int *unit, double *temperature) {
    return rk7153_api_call(__func__, get_rj_temp_value_man, instrHandle, unit, temperature);
}

static int get_rj_temp_value(int instrHandle, int *unit, double *temperature) {
    // Here a missing unit ends the call with -2, so success means that *unit was written.
    return read_temperature(instrHandle, "sens:tco:refj:temp?", true, unit, temperature);
}

int RK7153_CALL rk7153_GetRjTempValue(int instrHandle, int *unit, double *temperature) {
    return rk7153_api_call(__func__, get_rj_temp_value, instrHandle, unit, temperature);
}

static int get_tc_voltage_extern(int instrHandle, double *ut, int *utUnit, double *u0,
                                 int *u0Unit) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle))
        return rk7153_err;
    // A failure here skips the second query and leaves u0 and u0Unit untouched. The codes keep the
    // two apart: -2 for a missing unit in the first answer, -3 in the second.
    if (int status = read_voltage(instrHandle, "CALC:TCO:UT?", ut, utUnit, -2))
        return status;
    return read_voltage(instrHandle, "CALC:TCO:U0?", u0, u0Unit, -3);
}

int RK7153_CALL rk7153_GetTcVoltageExtern(int instrHandle, double *ut, int *utUnit, double *u0,
                                          int *u0Unit) {
    return rk7153_api_call(__func__, get_tc_voltage_extern, instrHandle, ut, utUnit, u0, u0Unit);
}
