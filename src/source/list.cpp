/*
 * Sets up and reads back list ramps: the list's waveform, repeat count, number of points and
 * selected point, and then the value and dwell time of single points. Exported functions run
 * static workers through rk7153_api_call. Dwell and value lines carry no point number, so the
 * workers select the point first and then address it implicitly. A call here is a series of
 * separate exchanges: an error ends it, but what was sent or stored before the error stays.
 */
#include "core/api.h"
#include "core/command.h"
#include "core/format.h"
#include "core/parse.h"
#include "core/state.h"
#include "core/tables.h"

// Sends four lines once the arguments have passed their checks. If one fails, the lines before it
// stay in effect and the later ones are not sent.
static int set_config_ramp2(int instrHandle, int waveform, int listCount, int numberOfPoints,
                            int pointNumber) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle) || rk7153_invalid_integer_range(waveform, 0, 1, -2) ||
        rk7153_invalid_integer_range(listCount, 0, 99, -3) ||
        rk7153_invalid_integer_range(numberOfPoints, 2, 31, -4) ||
        rk7153_invalid_integer_range(pointNumber, 1, 31, -5))
        return rk7153_err;

    // Each step below assigns status inside an || chain, so the first nonzero result stops the
    // chain and is the one returned. Waveform 0 selects row 2 and waveform 1 row 3.
    int status = 0;
    // Rows 2 and 3 of the waveform table are the list forms.
    if ((status = rk7153_send_scpi_body(instrHandle, rk7153_waveform_commands[2 + waveform])) ||
        (status = rk7153_send_line(instrHandle, "SOUR:LIST:COUN %i", listCount)) ||
        (status = rk7153_send_line(instrHandle, "SOUR:LIST:POIN %i", numberOfPoints)) ||
        (status = rk7153_send_line(instrHandle, "SOUR:LIST:NUMB %i", pointNumber)))
        return status;
    return 0;
}

int RK7153_CALL rk7153_SetConfigRamp2(int instrHandle, int waveform, int listCount,
                                      int numberOfPoints, int pointNumber) {
    return rk7153_api_call(__func__, set_config_ramp2, instrHandle, waveform, listCount,
                           numberOfPoints, pointNumber);
}

// The outputs are filled in query order, waveform, listCount, numberOfPoints, pointNumber, which
// is not the parameter order. A failure at the third query leaves the first two updated and the
// last two untouched.
static int get_config_ramp2(int instrHandle, int *pointNumber, int *waveform, int *listCount,
                            int *numberOfPoints) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle))
        return rk7153_err;

    if (int status = rk7153_query(instrHandle, "SOUR:LIST:WAV?"))
        return status;
    const int wave = rk7153_match_waveform(rk7153_answer_buffer);
    // Tested before the store, so a waveform that is not recognised gives -2 with no output
    // changed and no further query sent.
    if (wave < 0)
        return -2;
    *waveform = wave;

    if (int status = rk7153_query(instrHandle, "SOUR:LIST:COUN?"))
        return status;
    // Each answer is scanned before the next query, since the replies share one buffer.
    rk7153_scan_int(rk7153_answer_buffer, listCount);
    if (int status = rk7153_query(instrHandle, "SOUR:LIST:POIN?"))
        return status;
    rk7153_scan_int(rk7153_answer_buffer, numberOfPoints);
    if (int status = rk7153_query(instrHandle, "SOUR:LIST:NUMB?"))
        return status;
    rk7153_scan_int(rk7153_answer_buffer, pointNumber);
    return 0;
}

int RK7153_CALL rk7153_GetConfigRamp2(int instrHandle, int *pointNumber, int *waveform,
                                      int *listCount, int *numberOfPoints) {
    return rk7153_api_call(__func__, get_config_ramp2, instrHandle, pointNumber, waveform,
                           listCount, numberOfPoints);
}

static int set_config_list_ramp2(int instrHandle, int unit, int pointNumber, double value,
                                 int dwellHours, int dwellMinutes, double dwellSeconds,
                                 int modelVariant) {
    rk7153_err = 0;
    // unit is checked here although it is first used after the dwell line, so a bad selector stops
    // the call before the instrument is touched.
    if (rk7153_invalid_handle(instrHandle) || rk7153_invalid_integer_range(unit, 0, 7, -2) ||
        rk7153_invalid_integer_range(pointNumber, 1, 30, -3) ||
        rk7153_invalid_integer_range(dwellHours, 0, 99, -4) ||
        rk7153_invalid_integer_range(dwellMinutes, 0, 59, -5) ||
        rk7153_invalid_real_range(dwellSeconds, 0.0, 59.9, -6))
        return rk7153_err;

    int status = 0;
    // The selection must come first, as the dwell and value lines apply to the selected point.
    // Point 5 with 1 h, 30 min and 2.5 s gives "SOUR:LIST:NUMB 5" and then "SOUR:LIST:DWEL
    // 1,30,2.500000".
    if ((status = rk7153_send_line(instrHandle, "SOUR:LIST:NUMB %d", pointNumber)) ||
        (status = rk7153_send_line(instrHandle, "SOUR:LIST:DWEL %d,%d,%f", dwellHours, dwellMinutes,
                                   dwellSeconds)))
        return status;

    // Checked only now: the point stays selected and its dwell time changed.
    const rk7153_bounds b = rk7153_output_bounds(unit, modelVariant);
    // The limits follow the unit and the model; a value outside them gives -7 and no value line is
    // sent.
    if (rk7153_invalid_real_range(value, b.low, b.high, -7))
        return rk7153_err;

    const char *keyword = rk7153_unit_keywords[unit];
    if (rk7153_is_voltage_unit(unit))
        return rk7153_send_line(instrHandle, "SOUR:LIST:VOLT %f%s", value, keyword);
    if (rk7153_is_current_unit(unit))
        return rk7153_send_line(instrHandle, "SOUR:LIST:CURR %f%s", value, keyword);
    // Takes the units that are neither voltage nor current, all within 0 to 7 by the check at the
    // top.
    return rk7153_send_line(instrHandle, "SOUR:LIST:TCO %f%s", value, keyword);
}

int RK7153_CALL rk7153_SetConfigListRamp2(int instrHandle, int unit, int pointNumber, double value,
                                          int dwellHours, int dwellMinutes, double dwellSeconds,
                                          int modelVariant) {
    return rk7153_api_call(__func__, set_config_list_ramp2, instrHandle, unit, pointNumber, value,
                           dwellHours, dwellMinutes, dwellSeconds, modelVariant);
}

// Reading has a side effect: it selects pointNumber on the instrument and does not restore the
// earlier selection, so later calls that rely on the selected point are affected.
static int get_config_list_ramp2(int instrHandle, int pointNumber, int *unit, double *value,
                                 int *dwellHours, int *dwellMinutes, double *dwellSeconds) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle))
        return rk7153_err;

    // Any point number goes out; the instrument judges it.
    if (int status = rk7153_send_line(instrHandle, "SOUR:LIST:NUMB %d", pointNumber))
        return status;

    if (int status = rk7153_query(instrHandle, "sour:list:dwel?"))
        return status;
    // One answer yields the three dwell parts. They must be scanned out before the value answer is
    // parsed below, because that parse uses the same fields.
    rk7153_parse_answer_fields(rk7153_answer_buffer);
    rk7153_scan_int(rk7153_number1, dwellHours);
    rk7153_scan_int(rk7153_number2, dwellMinutes);
    rk7153_scan_double(rk7153_number3, dwellSeconds);

    if (int status = rk7153_query(instrHandle, "SOUR:LIST:VAL?"))
        return status;
    rk7153_parse_answer_fields(rk7153_answer_buffer);
    rk7153_scan_double(rk7153_number1, value);
    const int found = rk7153_match_unit(rk7153_answer_buffer);
    // At this point the dwell time and the value have been handed over, so -2 means that unit
    // alone was not updated.
    if (found < 0)
        return -2;
    *unit = found;
    return 0;
}

int RK7153_CALL rk7153_GetConfigListRamp2(int instrHandle, int pointNumber, int *unit,
                                          double *value, int *dwellHours, int *dwellMinutes,
                                          double *dwellSeconds) {
    return rk7153_api_call(__func__, get_config_list_ramp2, instrHandle, pointNumber, unit, value,
                           dwellHours, dwellMinutes, dwellSeconds);
}
