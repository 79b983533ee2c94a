/*
 * Sets and reads twenty access rights, with one command or query line per right, all driven by one
 * table. The exported functions pass a static worker, their own name and their arguments to
 * rk7153_api_call. The worker lays the arguments out in an array in table order, so a single index
 * links argument, keyword and error code. The setter checks the whole set before it sends the
 * first line, while the getter stores each answer as it arrives. Errors from the argument checks
 * come back through the shared rk7153_err, and answers are read from the shared
 * rk7153_answer_buffer.
 */
#include "core/api.h"
#include "core/command.h"
#include "core/format.h"
#include "core/state.h"

namespace {

// Sizes the table and the argument array of both workers. A new right needs an entry at the same
// position in all three; an array left short would be filled with zeros or null pointers without a
// compile error.
constexpr int ITEM_COUNT = 20;

// One right: its keyword serves both directions, and its code is what the setter reports when that
// argument is out of range.
struct access_item {
    const char *keyword; // the command is "<keyword> <right>", the query "<keyword>?"
    // The handle is argument 1, so language, argument 2, has -2 and status, argument 21, has -21.
    int code;            // minus the right's argument position
};

// The one table both functions run through, in argument order.
constexpr access_item access_items[ITEM_COUNT] = {
    {"acc:lang", -2},      {"acc:sour", -3},  {"acc:ramp", -4},  {"acc:swe:conf", -5},
    {"acc:list:conf", -6}, {"acc:delt", -7},  {"acc:stor", -8},  {"acc:rec", -9},
    {"acc:sens", -10},     {"acc:prot", -11}, {"acc:rang", -12}, {"acc:div", -13},
    {"acc:tco", -14},      {"acc:refj", -15}, {"acc:scal", -16}, {"acc:conf:stor", -17},
    {"acc:conf:rec", -18}, {"acc:comm", -19}, {"acc:cont", -20}, {"acc:stat", -21},
};

} // namespace

// Works in two passes, check and then send. A send that fails midway is not rolled back: if the
// fourth line fails, the first three rights have already gone out.
static int set_config_device_access(int instrHandle, int language, int source, int ramp,
                                    int sweepConfig, int listConfig, int delta, int store,
                                    int recall, int sense, int protection, int range, int divider,
                                    int thermocouple, int referenceJunction, int scaling,
                                    int configStore, int configRecall, int communication,
                                    int contrast, int status) {
    rk7153_err = 0;
    // The order must match access_items, since the loops pair the two by index alone: rights[3] is
    // sweepConfig and goes with "acc:swe:conf" and -5. Swapping two entries would still compile
    // but would set the wrong right.
    const int rights[ITEM_COUNT] = {language,     source,
                                    ramp,         sweepConfig,
                                    listConfig,   delta,
                                    store,        recall,
                                    sense,        protection,
                                    range,        divider,
                                    thermocouple, referenceJunction,
                                    scaling,      configStore,
                                    configRecall, communication,
                                    contrast,     status};
    if (rk7153_invalid_handle(instrHandle))
        return rk7153_err;
    // Kept apart from the send loop so that a bad argument stops the call before anything is sent.
    // The first bad one in table order decides the code: with ramp = 2 and status = 5, the result
    // is the -4 of ramp.
    for (int i = 0; i < ITEM_COUNT; ++i)
        if (rk7153_invalid_integer_range(rights[i], 0, 1, access_items[i].code))
            return rk7153_err;

    for (int i = 0; i < ITEM_COUNT; ++i) {
        // Index 0 with language = 1 gives the line "acc:lang 1". The first nonzero result ends the
        // loop and is returned as it is.
        if (int sent = rk7153_send_line(instrHandle, "%s %d", access_items[i].keyword, rights[i]))
            return sent;
    }
    return 0;
}

int RK7153_CALL rk7153_SetConfigDeviceAccess(int instrHandle, int language, int source, int ramp,
                                             int sweepConfig, int listConfig, int delta, int store,
                                             int recall, int sense, int protection, int range,
                                             int divider, int thermocouple, int referenceJunction,
                                             int scaling, int configStore, int configRecall,
                                             int communication, int contrast, int status) {
    // __func__ is expanded here and not in the worker, so the name passed on is that of the
    // exported function.
    return rk7153_api_call(__func__, set_config_device_access, instrHandle, language, source, ramp,
                           sweepConfig, listConfig, delta, store, recall, sense, protection, range,
                           divider, thermocouple, referenceJunction, scaling, configStore,
                           configRecall, communication, contrast, status);
}

// Fills the outputs one by one, so an error partway leaves the earlier ones updated and the later
// ones as the caller had them.
static int get_config_device_access(int instrHandle, int *language, int *source, int *ramp,
                                    int *sweepConfig, int *listConfig, int *delta, int *store,
                                    int *recall, int *sense, int *protection, int *range,
                                    int *divider, int *thermocouple, int *referenceJunction,
                                    int *scaling, int *configStore, int *configRecall,
                                    int *communication, int *contrast, int *status) {
    rk7153_err = 0;
    // Same order as access_items, as in the setter; here a mismatch would store an answer in the
    // wrong caller variable.
    int *const outputs[ITEM_COUNT] = {language,     source,
                                      ramp,         sweepConfig,
                                      listConfig,   delta,
                                      store,        recall,
                                      sense,        protection,
                                      range,        divider,
                                      thermocouple, referenceJunction,
                                      scaling,      configStore,
                                      configRecall, communication,
                                      contrast,     status};
    if (rk7153_invalid_handle(instrHandle))
        return rk7153_err;

    for (int i = 0; i < ITEM_COUNT; ++i) {
        if (int received = rk7153_query_line(instrHandle, "%s?", access_items[i].keyword))
            return received;
        // Must run before the next pass, because the next query reuses the same answer buffer.
        rk7153_scan_int(rk7153_answer_buffer, outputs[i]);
    }
    return 0;
}

int RK7153_CALL rk7153_GetConfigDeviceAccess(int instrHandle, int *language, int *source, int *ramp,
                                             int *sweepConfig, int *listConfig, int *delta,
                                             int *store, int *recall, int *sense, int *protection,
                                             int *range, int *divider, int *thermocouple,
                                             int *referenceJunction, int *scaling, int *configStore,
                                             int *configRecall, int *communication, int *contrast,
                                             int *status) {
    return rk7153_api_call(__func__, get_config_device_access, instrHandle, language, source, ramp,
                           sweepConfig, listConfig, delta, store, recall, sense, protection, range,
                           divider, thermocouple, referenceJunction, scaling, configStore,
                           configRecall, communication, contrast, status);
}
