/*
 * Sets the type, scale and unit for TC temperature work on the instrument, reads them back, and
 * asks for an option number. The exported functions hand a static worker and its arguments to
 * rk7153_api_call, and the workers do the checks and the traffic. Setting sends rows of the
 * command tables, while reading searches the text that a query left in rk7153_answer_buffer.
 * Failures come back as a status other than 0.
 */
#include "core/api.h"
#include "core/command.h"
#include "core/format.h"
#include "core/state.h"
#include "core/tables.h"

static int set_config_tc(int instrHandle, int unit, int type, int scale) {
    // A passing check leaves rk7153_err as it was, so an earlier status has to be cleared first.
    rk7153_err = 0;
    // The unit, although the second argument, is checked last.
    if (rk7153_invalid_handle(instrHandle) || rk7153_invalid_integer_range(type, 0, 13, -2) ||
        rk7153_invalid_integer_range(scale, 0, 1, -3) ||
        rk7153_invalid_integer_range(unit, 5, 7, -4))
        return rk7153_err;

    int status = 0;
    // The checked values index the tables directly: type 12 sends "CONF:TEMP:TCO G2" and unit 6
    // sends "UNIT:TEMP:TCO F". The first status other than 0 stops the chain, with the settings
    // before it already sent.
    if ((status = rk7153_send_scpi_body(instrHandle, rk7153_tc_type_commands[type])) ||
        (status = rk7153_send_scpi_body(instrHandle, rk7153_tc_scale_commands[scale])) ||
        (status = rk7153_send_scpi_body(instrHandle, rk7153_tc_unit_commands[unit])))
        return status;
    return 0;
}

int RK7153_CALL rk7153_SetConfigTc(int instrHandle, int unit, int type, int scale) {
    return rk7153_api_call(__func__, set_config_tc, instrHandle, unit, type, scale);
}

static int set_config_tc_unit(int instrHandle, int unit) {
    return rk7153_send_row(instrHandle, unit, 5, 7, rk7153_tc_unit_commands);
}

int RK7153_CALL rk7153_SetConfigTcUnit(int instrHandle, int unit) {
    return rk7153_api_call(__func__, set_config_tc_unit, instrHandle, unit);
}

static int get_config_tc(int instrHandle, int *unit, int *type, int *scale) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle))
        return rk7153_err;

    if (int status = rk7153_query(instrHandle, "conf:temp:tco?"))
        return status;
    // The type must open the answer; no two keywords share a first letter.
    int found = -1;
    for (int t = 0; t < 14 && found < 0; ++t)
        if (rk7153_find(rk7153_answer_buffer, rk7153_tc_type_keywords[t]) == 0)
            found = t;
    if (found < 0)
        return -2;
    *type = found;

    // This query refills the shared answer buffer, so the type had to be taken from it first. A
    // return of -3 leaves *type written but *scale and *unit unchanged.
    if (int status = rk7153_query(instrHandle, "conf:temp:scal?"))
        return status;
    if (rk7153_find(rk7153_answer_buffer, "IPTS68") >= 0)
        *scale = 0;
    else if (rk7153_find(rk7153_answer_buffer, "ITS90") >= 0)
        *scale = 1;
    else
        return -3;

    if (int status = rk7153_query(instrHandle, "unit:temp:tco?"))
        return status;
    // "C", then "F", then "K".
    const int found_unit = rk7153_match_unit_range(rk7153_answer_buffer, 5, 7);
    if (found_unit < 0)
        return -4;
    *unit = found_unit;
    return 0;
}

int RK7153_CALL rk7153_GetConfigTc(int instrHandle, int *unit, int *type, int *scale) {
    return rk7153_api_call(__func__, get_config_tc, instrHandle, unit, type, scale);
}

static int check_tc_option(int instrHandle, int *option) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle))
        return rk7153_err;
    if (int status = rk7153_query(instrHandle, "INST:CAT?"))
        return status;
    rk7153_scan_int(rk7153_answer_buffer, option);
    return 0;
}

int RK7153_CALL rk7153_CheckTcOption(int instrHandle, int *option) {
    return rk7153_api_call(__func__, check_tc_option, instrHandle, option);
}
