/*
 * Stores output values in numbered memories, reads them back, and sets or reads the labels of
 * those memories' label numbers. Exported functions wrap static workers through rk7153_api_call;
 * the workers check arguments, build one line and, for reads, take the answer apart. A stored pair
 * of values must belong to one quantity, which selects the command. Reads go through shared
 * buffers and fields, so an answer has to be used before another query is made.
 */
#include "core/api.h"
#include "core/command.h"
#include "core/format.h"
#include "core/parse.h"
#include "core/state.h"
#include "core/tables.h"

namespace {

// Code of a stored value outside its bounds, by unit family; the second
// value's codes are three below the first's.
int value_code(int unit, bool second) {
    // Voltage gives -5, current -6 and any other unit -7. For a second value in a current unit the
    // result is -6 - 3 = -9, so the six codes run from -5 to -10 without overlap.
    const int code = rk7153_is_voltage_unit(unit) ? -5 : rk7153_is_current_unit(unit) ? -6 : -7;
    return second ? code - 3 : code;
}

// A label goes into the line as it is, so nothing in it may end the line,
// start a second command (';') or shift the label number (',').
bool label_fits(const char *label, int labelNumber) {
    if (label == nullptr)
        return false;
    int length = 0;
    for (; label[length] != '\0'; ++length) {
        // Plain char may be signed, and a byte above 0x7F would then be negative and fail the c <
        // 0x20 test. The cast lets such bytes through.
        const unsigned char c = static_cast<unsigned char>(label[length]);
        // The length test also stops the scan, so an overlong label is not walked to its end and
        // the sum below stays small.
        if (c < 0x20 || c == 0x7F || c == ';' || c == ',' || length >= RK7153_MAX_COMMAND_LENGTH)
            return false;
    }
    // Room for any 32-bit number with sign and NUL. For label "ABC" and number 12 the sum is 13 +
    // 3 + 1 + 2 = 19, the length of "mem:stat:def ABC,12". An empty label passes.
    char number[16];
    const int digits = rk7153_fmt(number, sizeof number, "%d", labelNumber);
    // "mem:stat:def " + label + "," + number
    return 13 + length + 1 + digits <= RK7153_MAX_COMMAND_LENGTH;
}

} // namespace

static int set_store_output_value(int instrHandle, int memory) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle) || rk7153_invalid_integer_range(memory, 0, 99, -2))
        return rk7153_err;
    return rk7153_send_line(instrHandle, "sour:stor %d", memory);
}

int RK7153_CALL rk7153_SetStoreOutputValue(int instrHandle, int memory) {
    return rk7153_api_call(__func__, set_store_output_value, instrHandle, memory);
}

static int set_store_id_output_value(int instrHandle, int memory, int unit1, double value1,
                                     int unit2, double value2, int modelVariant) {
    rk7153_err = 0;
    // The units must be checked before the lines below use them as indexes into the keyword table
    // and to look up bounds.
    if (rk7153_invalid_handle(instrHandle) || rk7153_invalid_integer_range(memory, 0, 99, -2) ||
        rk7153_invalid_integer_range(unit1, 0, 7, -3) ||
        rk7153_invalid_integer_range(unit2, 0, 7, -4))
        return rk7153_err;
    // Each value gets the bounds of its own unit on the given model, so the two limits can differ
    // within one call.
    const rk7153_bounds b1 = rk7153_output_bounds(unit1, modelVariant);
    const rk7153_bounds b2 = rk7153_output_bounds(unit2, modelVariant);
    if (rk7153_invalid_real_range(value1, b1.low, b1.high, value_code(unit1, false)) ||
        rk7153_invalid_real_range(value2, b2.low, b2.high, value_code(unit2, true)))
        return rk7153_err;

    const char *k1 = rk7153_unit_keywords[unit1];
    const char *k2 = rk7153_unit_keywords[unit2];
    // Both units must be of the same family but need not be equal: each value is followed by its
    // own keyword, so two scales of one quantity may be mixed in a line.
    if (rk7153_is_voltage_unit(unit1) && rk7153_is_voltage_unit(unit2))
        return rk7153_send_line(instrHandle, "SOUR:STOR:VOLT %d,%f%s,%f%s", memory, value1, k1,
                                value2, k2);
    if (rk7153_is_current_unit(unit1) && rk7153_is_current_unit(unit2))
        return rk7153_send_line(instrHandle, "SOUR:STOR:CURR %d,%f%s,%f%s", memory, value1, k1,
                                value2, k2);
    if (rk7153_is_temperature_unit(unit1) && rk7153_is_temperature_unit(unit2))
        return rk7153_send_line(instrHandle, "SOUR:STOR:TCO %d,%f%s,%f%s", memory, value1, k1,
                                value2, k2);
    // Reached after both values have passed their bounds, so a range error takes precedence over
    // mixed quantities. The code is returned directly and not stored in rk7153_err here.
    return -11; // units of two quantities
}

int RK7153_CALL rk7153_SetStoreIdOutputValue(int instrHandle, int memory, int unit1, double value1,
                                             int unit2, double value2, int modelVariant) {
    return rk7153_api_call(__func__, set_store_id_output_value, instrHandle, memory, unit1, value1,
                           unit2, value2, modelVariant);
}

static int get_store_output_value(int instrHandle, int memory, int *unit1, double *value1,
                                  int *unit2, double *value2) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle) || rk7153_invalid_integer_range(memory, 0, 99, -2))
        return rk7153_err;
    if (int status = rk7153_query_line(instrHandle, "sour:stor? %d", memory))
        return status;

    // Splits the answer into the shared number and unit fields that the rest of this function
    // reads.
    rk7153_parse_answer_fields(rk7153_answer_buffer);
    const int first = rk7153_match_unit(rk7153_unit1);
    // An unknown first unit ends the call with no output written.
    if (first < 0)
        return -3;
    *unit1 = first;
    const int second = rk7153_match_unit(rk7153_unit2);
    // By now unit1 has been stored, so on -4 the caller sees a new unit1 while unit2 and both
    // values are unchanged.
    if (second < 0)
        return -4;
    *unit2 = second;
    // The numbers are scanned after both units are known, so a value is not handed back without
    // its unit.
    rk7153_scan_double(rk7153_number1, value1);
    rk7153_scan_double(rk7153_number2, value2);
    return 0;
}

int RK7153_CALL rk7153_GetStoreOutputValue(int instrHandle, int memory, int *unit1, double *value1,
                                           int *unit2, double *value2) {
    return rk7153_api_call(__func__, get_store_output_value, instrHandle, memory, unit1, value1,
                           unit2, value2);
}

static int set_memory_label(int instrHandle, int labelNumber, const char *label) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle) || rk7153_invalid_integer_range(labelNumber, 1, 33, -2))
        return rk7153_err;
    if (!label_fits(label, labelNumber)) {
        // label_fits only answers yes or no, so the code is stored here to keep rk7153_err and the
        // return value in agreement, as the argument checks do.
        rk7153_err = RK7153_ERR_LABEL;
        return rk7153_err;
    }
    return rk7153_send_line(instrHandle, "mem:stat:def %s,%d", label, labelNumber);
}

int RK7153_CALL rk7153_SetMemoryLabel(int instrHandle, int labelNumber, const char *label) {
    return rk7153_api_call(__func__, set_memory_label, instrHandle, labelNumber, label);
}

// The caller's label must have room for RK7153_ANSWER_SIZE characters, because that is the limit
// given to the word scan.
static int get_memory_label(int instrHandle, int labelNumber, char *label) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle) || rk7153_invalid_integer_range(labelNumber, 1, 33, -2))
        return rk7153_err;
    if (int status = rk7153_query_line(instrHandle, "mem:stat:name? %d", labelNumber))
        return status;
    // The first word of the answer; the answer buffer bounds its length.
    // A blank answer is an empty label, so a success always hands back a string.
    if (!rk7153_scan_word(rk7153_answer_buffer, label, RK7153_ANSWER_SIZE))
        label[0] = '\0';
    return 0;
}

int RK7153_CALL rk7153_GetMemoryLabel(int instrHandle, int labelNumber, char *label) {
    return rk7153_api_call(__func__, get_memory_label, instrHandle, labelNumber, label);
}
