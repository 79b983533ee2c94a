/*
 * Checks the display mode, display contrast and keyboard lock calls against scripted answers. The
 * setters run from a table of calls with the status and lines expected; the getters are fed
 * answers and their outputs compared. Outputs start at -77, a value no answer here contains, so an
 * untouched output can be told from a stored one.
 */
#include "gpib_fixture.h"

#include <cmath>

namespace {

class SettingsDisplay : public ScriptedGpib {};

// A row holds a name, the call, its status and the lines sent; refused calls expect no line. The
// first row passes mode 6 as well as handle 0 and expects -1, so the handle is checked first. The
// NaN row matters because NaN is neither below 0 nor above 1: a check that only looks for those
// two cases would let it through.
const Call setter_calls[] = {
    {"menu: handle 0", [](int) { return rk7153_SetConfigDisplayMode(0, 6); }, -1, {}},
    {"menu 6", [](int h) { return rk7153_SetConfigDisplayMode(h, 6); }, -2, {}},
    {"menu -1", [](int h) { return rk7153_SetConfigDisplayMode(h, -1); }, -2, {}},
    {"menu 0", [](int h) { return rk7153_SetConfigDisplayMode(h, 0); }, 0, {"DISP:MENU DX\n"}},
    {"menu 1", [](int h) { return rk7153_SetConfigDisplayMode(h, 1); }, 0, {"DISP:MENU RJTEMP\n"}},
    {"menu 2", [](int h) { return rk7153_SetConfigDisplayMode(h, 2); }, 0, {"DISP:MENU UT\n"}},
    {"menu 3", [](int h) { return rk7153_SetConfigDisplayMode(h, 3); }, 0, {"DISP:MENU U0\n"}},
    {"menu 4", [](int h) { return rk7153_SetConfigDisplayMode(h, 4); }, 0, {"DISP:MENU SOUR\n"}},
    {"menu 5", [](int h) { return rk7153_SetConfigDisplayMode(h, 5); }, 0, {"DISP:MENU PT100\n"}},
    {"contrast: handle 31", [](int) { return rk7153_SetConfigDisplayContrast(31, 2.0); }, -1, {}},
    {"contrast 0",
     [](int h) { return rk7153_SetConfigDisplayContrast(h, 0.0); },
     0,
     {":DISP:CONT 0.000000\n"}},
    {"contrast 1",
     [](int h) { return rk7153_SetConfigDisplayContrast(h, 1.0); },
     0,
     {":DISP:CONT 1.000000\n"}},
    {"contrast 0.35",
     [](int h) { return rk7153_SetConfigDisplayContrast(h, 0.35); },
     0,
     {":DISP:CONT 0.350000\n"}},
    {"contrast 1.01", [](int h) { return rk7153_SetConfigDisplayContrast(h, 1.01); }, -2, {}},
    {"contrast -0.01", [](int h) { return rk7153_SetConfigDisplayContrast(h, -0.01); }, -2, {}},
    {"contrast NaN",
     [](int h) { return rk7153_SetConfigDisplayContrast(h, std::nan("")); },
     -2,
     {}},
    {"lock: handle 0", [](int) { return rk7153_SetLockSystemKeyboard(0, 2); }, -1, {}},
    {"lock 0", [](int h) { return rk7153_SetLockSystemKeyboard(h, 0); }, 0, {"syst:kloc 0\n"}},
    {"lock 1", [](int h) { return rk7153_SetLockSystemKeyboard(h, 1); }, 0, {"syst:kloc 1\n"}},
    {"lock 2", [](int h) { return rk7153_SetLockSystemKeyboard(h, 2); }, -2, {}},
    {"lock -1", [](int h) { return rk7153_SetLockSystemKeyboard(h, -1); }, -2, {}},
};

TEST_F(SettingsDisplay, SetterChecksAndLines) {
    expect_calls(setter_calls);
    fail_write_after(0);
    EXPECT_EQ(rk7153_SetLockSystemKeyboard(handle, 1), RK7153_ERR_WRITE);
}

TEST_F(SettingsDisplay, GettersStoreWhateverNumberComesBack) {
    const struct {
        const char *answer;
        double contrast;
        int lock;
    } rows[] = {
        {"0.750000", 0.75, 0}, // the lock reads the digits before the point
        {"1", 1.0, 1},
        {"7", 7.0, 7}, // not checked against the settable range
        {"ON", -77.0, -77},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.answer);
        gpibsim::clear_calls();
        // Queued twice, since each of the two getters uses up one answer.
        answer(r.answer);
        answer(r.answer);
        // Set afresh for each row; otherwise the "ON" row would find the 7 of the row before.
        double contrast = -77.0;
        int lock = -77;
        EXPECT_EQ(rk7153_GetConfigDisplayContrast(handle, &contrast), 0);
        EXPECT_EQ(rk7153_GetLockSystemKeyboard(handle, &lock), 0);
        EXPECT_DOUBLE_EQ(contrast, r.contrast);
        EXPECT_EQ(lock, r.lock);
        // The queries follow the order of the calls above.
        EXPECT_EQ(lines(), (Lines{":DISP:CONT?\n", "SYST:KLOC?\n"}));
    }
}

TEST_F(SettingsDisplay, GettersLeaveTheOutputOnFailure) {
    double contrast = -77.0;
    int lock = -77;
    EXPECT_EQ(rk7153_GetConfigDisplayContrast(0, &contrast), -1);
    EXPECT_EQ(rk7153_GetLockSystemKeyboard(31, &lock), -1);
    // Has to stand before the failing reads, because a getter sends its query before it reads.
    EXPECT_TRUE(lines().empty());
    fail_read_after(0);
    EXPECT_EQ(rk7153_GetConfigDisplayContrast(handle, &contrast), RK7153_ERR_READ);
    // Planned anew, so that this getter's own first read fails too.
    fail_read_after(0);
    EXPECT_EQ(rk7153_GetLockSystemKeyboard(handle, &lock), RK7153_ERR_READ);
    EXPECT_EQ(rk7153_err, RK7153_ERR_READ);
    // An exact comparison is right here: -77.0 has an exact binary form and nothing was computed
    // from it.
    EXPECT_EQ(contrast, -77.0);
    EXPECT_EQ(lock, -77);
}

} // namespace
