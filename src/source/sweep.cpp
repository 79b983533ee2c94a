/*
 * Programs a ramp, reads its settings back, and starts or steps it. The setter sends waveform,
 * count and dwell time first, then start, stop and step in the command family of the unit,
 * stopping at the first failure. The getter asks for the same settings one by one and stores what
 * it has as it goes, so a failure midway leaves the earlier outputs filled. Its value queries go
 * through read_value, which relies on the number and unit fields that parsing leaves in shared
 * variables.
 */
#include "core/api.h"
#include "core/command.h"
#include "core/format.h"
#include "core/parse.h"
#include "core/state.h"
#include "core/tables.h"

namespace {

// One value query: the value is written before its unit is matched; the
// unit comes from the first unit field. Returns 0, a link status, or
// no_unit (not stored) when no keyword matches.
int read_value(int instrHandle, const char *query, double *value, int *unit, int no_unit) {
    if (int status = rk7153_query(instrHandle, query))
        return status;
    // Parsing splits the answer into the shared number and unit fields. Both are used up here,
    // before a further query can bring new ones.
    rk7153_parse_answer_fields(rk7153_answer_buffer);
    rk7153_scan_double(rk7153_number1, value);
    const int found = rk7153_match_unit(rk7153_unit1);
    if (found < 0)
        return no_unit;
    *unit = found;
    return 0;
}

} // namespace

static int set_config_ramp1(int instrHandle, int waveform, int sweepCount, int dwellHours,
                            int dwellMinutes, double dwellSeconds, int unit, double stepWidth,
                            double startValue, double stopValue, int modelVariant) {
    rk7153_err = 0;
    // The tests run left to right and stop at the first failure, so with several bad arguments the
    // earliest in this chain decides the code. For example, unit 8 together with sweepCount 100
    // gives -3, not -4. Nothing has been sent at this point.
    if (rk7153_invalid_handle(instrHandle) || rk7153_invalid_integer_range(waveform, 0, 1, -2) ||
        rk7153_invalid_integer_range(unit, 0, 7, -3) ||
        rk7153_invalid_integer_range(sweepCount, 0, 99, -4) ||
        rk7153_invalid_real_range(stepWidth, 0.2, 99999.9, -5) ||
        rk7153_invalid_integer_range(dwellHours, 0, 99, -6) ||
        rk7153_invalid_integer_range(dwellMinutes, 0, 59, -7) ||
        rk7153_invalid_real_range(dwellSeconds, 0.0, 59.9, -8))
        return rk7153_err;

    // The check above keeps waveform at 0 or 1, which makes it a valid row of the command table.
    if (int status = rk7153_send_scpi_body(instrHandle, rk7153_waveform_commands[waveform]))
        return status;
    if (int status = rk7153_send_line(instrHandle, "SOUR:SWE:COUN %i", sweepCount))
        return status;
    if (int status = rk7153_send_line(instrHandle, "SOUR:SWE:DWEL %d,%d,%f", dwellHours,
                                      dwellMinutes, dwellSeconds))
        return status;

    // The values are checked only now: the lines above stay in effect.
    const rk7153_bounds b = rk7153_output_bounds(unit, modelVariant);
    // The step width is tested a second time: -5 above stands for the fixed span of 0.2 to
    // 99999.9, -11 here for the bounds of the chosen unit and model. Both have to hold, so a step
    // of 0.1 fails with -5 whatever the unit.
    if (rk7153_invalid_real_range(startValue, b.low, b.high, -9) ||
        rk7153_invalid_real_range(stopValue, b.low, b.high, -10) ||
        rk7153_invalid_real_range(stepWidth, b.low, b.high, -11))
        return rk7153_err;

    const char *keyword = rk7153_unit_keywords[unit];
    // Shared by the three chains below. In a chain, a status other than 0 ends the || at once, so
    // the later lines are not sent and the variable still holds the status of the line that
    // failed.
    int status = 0;
    if (rk7153_is_voltage_unit(unit)) {
        if ((status = rk7153_send_line(instrHandle, "SOUR:VOLT:STAR %f%s", startValue, keyword)) ||
            (status = rk7153_send_line(instrHandle, "SOUR:VOLT:STOP %f%s", stopValue, keyword)) ||
            (status = rk7153_send_line(instrHandle, "SOUR:VOLT:STEP %f%s", stepWidth, keyword)))
            return status;
    } else if (rk7153_is_current_unit(unit)) {
        // Same order as for voltage: start, stop, step. A failure here leaves the lines before it
        // in effect on the instrument.
        if ((status = rk7153_send_line(instrHandle, "SOUR:CURR:STAR %f%s", startValue, keyword)) ||
            (status = rk7153_send_line(instrHandle, "SOUR:CURR:STOP %f%s", stopValue, keyword)) ||
            (status = rk7153_send_line(instrHandle, "SOUR:CURR:STEP %f%s", stepWidth, keyword)))
            return status;
    } else {
        // The temperature lines take the unit as one letter.
        if ((status =
                 rk7153_send_line(instrHandle, "SOUR:TCO:STAR %f%c", startValue, keyword[0])) ||
            (status = rk7153_send_line(instrHandle, "SOUR:TCO:STOP %f%c", stopValue, keyword[0])) ||
            (status = rk7153_send_line(instrHandle, "SOUR:TCO:STEP %f%c", stepWidth, keyword[0])))
            return status;
    }
    return 0;
}

int RK7153_CALL rk7153_SetConfigRamp1(int instrHandle, int waveform, int sweepCount, int dwellHours,
                                      int dwellMinutes, double dwellSeconds, int unit,
                                      double stepWidth, double startValue, double stopValue,
                                      int modelVariant) {
    return rk7153_api_call(__func__, set_config_ramp1, instrHandle, waveform, sweepCount,
                           dwellHours, dwellMinutes, dwellSeconds, unit, stepWidth, startValue,
                           stopValue, modelVariant);
}

// The codes tell which answer could not be understood: -2 the waveform, -3 the start unit, -4 the
// stop unit, -5 the step unit. Other failures come from the handle check or the link.
static int get_config_ramp1(int instrHandle, int *waveform, int *sweepCount, int *dwellHours,
                            int *dwellMinutes, double *dwellSeconds, int *stepUnit,
                            double *stepWidth, int *startUnit, double *startValue, int *stopUnit,
                            double *stopValue) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle))
        return rk7153_err;

    if (int status = rk7153_query(instrHandle, "sour:swe:wav?"))
        return status;
    // Matched into a local first, so that *waveform is written only with a known waveform.
    const int wave = rk7153_match_waveform(rk7153_answer_buffer);
    if (wave < 0)
        return -2;
    *waveform = wave;

    if (int status = rk7153_query(instrHandle, "sour:swe:coun?"))
        return status;
    rk7153_scan_int(rk7153_answer_buffer, sweepCount);

    if (int status = rk7153_query(instrHandle, "sour:swe:dwel?"))
        return status;
    // The dwell time comes as three numbers in the order in which the setter sends them. An answer
    // of "1,30,5.5" gives 1 hour, 30 minutes and 5.5 seconds. The fields have to be copied now,
    // since read_value parses new answers into the same variables.
    rk7153_parse_answer_fields(rk7153_answer_buffer);
    rk7153_scan_int(rk7153_number1, dwellHours);
    rk7153_scan_int(rk7153_number2, dwellMinutes);
    rk7153_scan_double(rk7153_number3, dwellSeconds);

    // The voltage forms serve every kind of sweep; the unit letters tell the family.
    if (int status = read_value(instrHandle, "sour:volt:start?", startValue, startUnit, -3))
        return status;
    if (int status = read_value(instrHandle, "sour:volt:stop?", stopValue, stopUnit, -4))
        return status;
    // The step is read last although its outputs come first in the parameter list. If it fails,
    // start and stop have already been delivered.
    return read_value(instrHandle, "sour:volt:step?", stepWidth, stepUnit, -5);
}

int RK7153_CALL rk7153_GetConfigRamp1(int instrHandle, int *waveform, int *sweepCount,
                                      int *dwellHours, int *dwellMinutes, double *dwellSeconds,
                                      int *stepUnit, double *stepWidth, int *startUnit,
                                      double *startValue, int *stopUnit, double *stopValue) {
    return rk7153_api_call(__func__, get_config_ramp1, instrHandle, waveform, sweepCount,
                           dwellHours, dwellMinutes, dwellSeconds, stepUnit, stepWidth, startUnit,
                           startValue, stopUnit, stopValue);
}

// The bounds 0 and 1 go to rk7153_send_row along with the table, so a table change that adds a row
// needs the upper bound changed too.
static int set_ramp_start(int instrHandle, int run) {
    return rk7153_send_row(instrHandle, run, 0, 1, rk7153_ramp_run_commands);
}

int RK7153_CALL rk7153_SetRampStart(int instrHandle, int run) {
    return rk7153_api_call(__func__, set_ramp_start, instrHandle, run);
}

// Works as set_ramp_start does, with a table of its own for the two directions.
static int set_ramp_step(int instrHandle, int direction) {
    return rk7153_send_row(instrHandle, direction, 0, 1, rk7153_ramp_step_commands);
}

int RK7153_CALL rk7153_SetRampStep(int instrHandle, int direction) {
    return rk7153_api_call(__func__, set_ramp_step, instrHandle, direction);
}
