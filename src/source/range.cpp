/*
 * Sets and reads back the voltage range, the output limits and the sense source of the instrument
 * behind a handle, using text commands and queries. An exported function passes its name, its
 * static worker and its arguments to rk7153_api_call; the worker does the checking and the
 * exchange. Setters check their arguments before they send, and 0 means success. Getters take
 * their result from rk7153_answer_buffer, which the next query reuses, so an answer must be taken
 * apart before another is requested.
 */
#include "core/api.h"
#include "core/command.h"
#include "core/format.h"
#include "core/state.h"
#include "core/tables.h"

// Range 0 asks for automatic ranging and 1 to 3 for a fixed range; another value is refused with
// -2 before anything is sent.
static int set_config_range_mode(int instrHandle, int range, int modelVariant) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle) || rk7153_invalid_integer_range(range, 0, 3, -2))
        return rk7153_err;

    if (range == 0)
        return rk7153_send_scpi_body(instrHandle, "SOUR:VOLT:RANG:AUTO 1");
    // Automatic ranging goes off before the fixed range is sent. If this command fails the range
    // is not sent; if the next one fails, automatic ranging has already been switched off.
    if (int status = rk7153_send_scpi_body(instrHandle, "SOUR:VOLT:RANG:AUTO 0"))
        return status;
    // The top range is 60 V on the 60 V model, 30 V on the other.
    const int row = (range == 3 && rk7153_is_model_60v(modelVariant)) ? 3 : range - 1;
    // Ranges 1 and 2 take rows 0 and 1; range 3 takes row 3 on the 60 V model and row 2 on the
    // other.
    return rk7153_send_scpi_body(instrHandle, rk7153_range_commands[row]);
}

int RK7153_CALL rk7153_SetConfigRangeMode(int instrHandle, int range, int modelVariant) {
    return rk7153_api_call(__func__, set_config_range_mode, instrHandle, range, modelVariant);
}

static int get_config_range_mode(int instrHandle, int *range) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle))
        return rk7153_err;

    if (int status = rk7153_query(instrHandle, "SOUR:VOLT:RANG:AUTO?"))
        return status;
    // Without a number the ranging is unknown: decide nothing, ask nothing more.
    int automatic = 0;
    if (!rk7153_scan_int(rk7153_answer_buffer, &automatic))
        return -2;
    if (automatic != 0) {
        *range = 0;
        return 0;
    }

    if (int status = rk7153_query(instrHandle, "SOUR:VOLT:RANG?"))
        return status;
    // No text here contains another, since "300MV" and "30V" have zeros between the 3 and the V,
    // so the order of the tests is free. 30 V and 60 V both read back as 3, the number the setter
    // takes for either. An unknown text gives -2 and leaves *range alone.
    if (rk7153_find(rk7153_answer_buffer, "300MV") >= 0)
        *range = 1;
    else if (rk7153_find(rk7153_answer_buffer, "3V") >= 0)
        *range = 2;
    else if (rk7153_find(rk7153_answer_buffer, "30V") >= 0 ||
             rk7153_find(rk7153_answer_buffer, "60V") >= 0)
        *range = 3;
    else
        return -2;
    return 0;
}

int RK7153_CALL rk7153_GetConfigRangeMode(int instrHandle, int *range) {
    return rk7153_api_call(__func__, get_config_range_mode, instrHandle, range);
}

static int set_config_output_limit_v(int instrHandle, int voltageLimit, int modelVariant) {
    // The limit may go 2 V above the model's top range: 62 for 60 V, 32 for 30 V.
    const int high = rk7153_is_model_60v(modelVariant) ? 62 : 32;
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle) ||
        rk7153_invalid_integer_range(voltageLimit, 1, high, -2))
        return rk7153_err;
    return rk7153_send_line(instrHandle, "SOUR:VOLT:PROT:LEV %iV", voltageLimit);
}

int RK7153_CALL rk7153_SetConfigOutputLimitV(int instrHandle, int voltageLimit, int modelVariant) {
    return rk7153_api_call(__func__, set_config_output_limit_v, instrHandle, voltageLimit,
                           modelVariant);
}

static int set_config_output_limit_c(int instrHandle, int currentLimit, int modelVariant) {
    // The ceiling moves opposite to the voltage one: the 60 V model gets the lower current limit,
    // 24 against 55, sent in MA.
    const int high = rk7153_is_model_60v(modelVariant) ? 24 : 55;
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle) ||
        rk7153_invalid_integer_range(currentLimit, 1, high, -2))
        return rk7153_err;
    return rk7153_send_line(instrHandle, "sour:curr:prot:lev %iMA", currentLimit);
}

int RK7153_CALL rk7153_SetConfigOutputLimitC(int instrHandle, int currentLimit, int modelVariant) {
    return rk7153_api_call(__func__, set_config_output_limit_c, instrHandle, currentLimit,
                           modelVariant);
}

static int get_config_output_limit(int instrHandle, int *voltageLimit, int *currentLimit) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle))
        return rk7153_err;

    if (int status = rk7153_query(instrHandle, "sour:volt:prot:lev?"))
        return status;
    // Must run before the current query replaces the answer. The scan's result is not looked at,
    // so 0 from this function means that both queries went through, not that both numbers were
    // found.
    rk7153_scan_int(rk7153_answer_buffer, voltageLimit);
    if (int status = rk7153_query(instrHandle, "sour:curr:prot:lev?"))
        return status;
    rk7153_scan_int(rk7153_answer_buffer, currentLimit);
    return 0;
}

int RK7153_CALL rk7153_GetConfigOutputLimit(int instrHandle, int *voltageLimit, int *currentLimit) {
    return rk7153_api_call(__func__, get_config_output_limit, instrHandle, voltageLimit,
                           currentLimit);
}

static int set_config_sense(int instrHandle, int sense) {
    return rk7153_send_row(instrHandle, sense, 0, 1, rk7153_sense_commands);
}

int RK7153_CALL rk7153_SetConfigSense(int instrHandle, int sense) {
    return rk7153_api_call(__func__, set_config_sense, instrHandle, sense);
}

static int get_config_sense(int instrHandle, int *sense) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle))
        return rk7153_err;

    if (int status = rk7153_query(instrHandle, "sour:volt:alc:sour?"))
        return status;
    // INT reads as 0 and EXT as 1; with neither, the call returns -2 and *sense keeps its old
    // content.
    if (rk7153_find(rk7153_answer_buffer, "INT") >= 0)
        *sense = 0;
    else if (rk7153_find(rk7153_answer_buffer, "EXT") >= 0)
        *sense = 1;
    else
        return -2;
    return 0;
}

int RK7153_CALL rk7153_GetConfigSense(int instrHandle, int *sense) {
    return rk7153_api_call(__func__, get_config_sense, instrHandle, sense);
}
