/*
 * Controls the display mode, the display contrast and the keyboard lock, each through an exported
 * function that runs a static worker under rk7153_api_call. Setters check their arguments and send
 * one line; getters send one query and scan the number out of the shared answer buffer.
 */
#include "core/api.h"
#include "core/command.h"
#include "core/format.h"
#include "core/state.h"
#include "core/tables.h"

static int set_config_display_mode(int instrHandle, int mode) {
    // The mode picks a row of the command table. Its bounds 0 and 5 go along with the table, so
    // this worker has no check of its own; a longer table needs the upper bound raised here.
    return rk7153_send_row(instrHandle, mode, 0, 5, rk7153_display_menu_commands);
}

int RK7153_CALL rk7153_SetConfigDisplayMode(int instrHandle, int mode) {
    return rk7153_api_call(__func__, set_config_display_mode, instrHandle, mode);
}

static int set_config_display_contrast(int instrHandle, double contrast) {
    rk7153_err = 0;
    // The handle is tested first, and || skips the range test when it fails, so a bad handle takes
    // precedence over a bad contrast.
    if (rk7153_invalid_handle(instrHandle) || rk7153_invalid_real_range(contrast, 0.0, 1.0, -2))
        return rk7153_err;
    // %f writes six decimals, so 0.5 goes out as ":DISP:CONT 0.500000".
    return rk7153_send_line(instrHandle, ":DISP:CONT %f", contrast);
}

int RK7153_CALL rk7153_SetConfigDisplayContrast(int instrHandle, double contrast) {
    return rk7153_api_call(__func__, set_config_display_contrast, instrHandle, contrast);
}

static int get_config_display_contrast(int instrHandle, double *contrast) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle))
        return rk7153_err;
    // A failed query returns before the scan, so the caller's contrast keeps its old value.
    if (int status = rk7153_query(instrHandle, ":DISP:CONT?"))
        return status;
    rk7153_scan_double(rk7153_answer_buffer, contrast);
    return 0;
}

int RK7153_CALL rk7153_GetConfigDisplayContrast(int instrHandle, double *contrast) {
    return rk7153_api_call(__func__, get_config_display_contrast, instrHandle, contrast);
}

static int set_lock_system_keyboard(int instrHandle, int lock) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle) || rk7153_invalid_integer_range(lock, 0, 1, -2))
        return rk7153_err;
    return rk7153_send_line(instrHandle, "syst:kloc %d", lock);
}

int RK7153_CALL rk7153_SetLockSystemKeyboard(int instrHandle, int lock) {
    return rk7153_api_call(__func__, set_lock_system_keyboard, instrHandle, lock);
}

static int get_lock_system_keyboard(int instrHandle, int *lock) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle))
        return rk7153_err;
    // As with the contrast, the lock output is written after a successful query and not before.
    if (int status = rk7153_query(instrHandle, "SYST:KLOC?"))
        return status;
    rk7153_scan_int(rk7153_answer_buffer, lock);
    return 0;
}

int RK7153_CALL rk7153_GetLockSystemKeyboard(int instrHandle, int *lock) {
    return rk7153_api_call(__func__, get_lock_system_keyboard, instrHandle, lock);
}
