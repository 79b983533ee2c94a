/*
 * Runs the thermocouple calls of the driver against a scripted GPIB instrument and checks status,
 * outputs and the exact lines sent. A test queues answers or arms a failure first, makes the call,
 * then compares what the fixture recorded. Recorded lines build up between calls, so the loops
 * clear them before a new row. Outputs start at -77, which shows whether a failed call left them
 * alone.
 */
#include "gpib_fixture.h"

namespace {

class ThermoTc : public ScriptedGpib {};

// Each row holds a name, the call, the expected status and the lines expected on the bus. The
// first row has every argument wrong and still gives -1, so the handle is checked first, then
// type, scale and unit. A refused call sends nothing.
const Call setter_calls[] = {
    {"handle 0", [](int) { return rk7153_SetConfigTc(0, 9, 14, 2); }, -1, {}},
    {"handle 31", [](int) { return rk7153_SetConfigTc(31, 5, 0, 0); }, -1, {}},
    // The unit is the second argument but is checked last.
    {"type 14 before unit 4", [](int h) { return rk7153_SetConfigTc(h, 4, 14, 0); }, -2, {}},
    {"type -1", [](int h) { return rk7153_SetConfigTc(h, 5, -1, 0); }, -2, {}},
    {"scale 2 before unit 4", [](int h) { return rk7153_SetConfigTc(h, 4, 0, 2); }, -3, {}},
    {"unit 4", [](int h) { return rk7153_SetConfigTc(h, 4, 0, 0); }, -4, {}},
    {"unit 8", [](int h) { return rk7153_SetConfigTc(h, 8, 13, 1); }, -4, {}},
    {"F, G2, ITS90",
     [](int h) { return rk7153_SetConfigTc(h, 6, 12, 1); },
     0,
     {"CONF:TEMP:TCO G2\n", "CONF:TEMP:SCAL ITS90\n", "UNIT:TEMP:TCO F\n"}},
    {"C, R, IPTS68",
     [](int h) { return rk7153_SetConfigTc(h, 5, 0, 0); },
     0,
     {"CONF:TEMP:TCO R\n", "CONF:TEMP:SCAL IPTS68\n", "UNIT:TEMP:TCO C\n"}},
    {"K, M, ITS90",
     [](int h) { return rk7153_SetConfigTc(h, 7, 13, 1); },
     0,
     {"CONF:TEMP:TCO M\n", "CONF:TEMP:SCAL ITS90\n", "UNIT:TEMP:TCO K\n"}},
    {"unit alone: handle", [](int) { return rk7153_SetConfigTcUnit(31, 9); }, -1, {}},
    {"unit alone: 4", [](int h) { return rk7153_SetConfigTcUnit(h, 4); }, -2, {}},
    {"unit alone: 8", [](int h) { return rk7153_SetConfigTcUnit(h, 8); }, -2, {}},
    {"unit alone: C", [](int h) { return rk7153_SetConfigTcUnit(h, 5); }, 0, {"UNIT:TEMP:TCO C\n"}},
    {"unit alone: K", [](int h) { return rk7153_SetConfigTcUnit(h, 7); }, 0, {"UNIT:TEMP:TCO K\n"}},
};

TEST_F(ThermoTc, SetterChecksAndLines) {
    expect_calls(setter_calls);
}

// ok is the number of writes that succeed before one fails. With ok = 1 the type line goes out,
// the scale line fails, and one recorded line proves that the unit line was not tried.
TEST_F(ThermoTc, SetterStopsAtTheFailedSend) {
    for (int ok = 0; ok < 3; ++ok) {
        SCOPED_TRACE(ok);
        gpibsim::clear_calls();
        fail_write_after(ok);
        EXPECT_EQ(rk7153_SetConfigTc(handle, 5, 3, 1), RK7153_ERR_WRITE);
        EXPECT_EQ(rk7153_err, RK7153_ERR_WRITE);
        EXPECT_EQ(lines().size(), static_cast<size_t>(ok));
    }
}

struct Outputs {
    int unit = -77, type = -77, scale = -77;
    // The outputs are ordered unit, type, scale, but the instrument is asked for type, scale,
    // unit.
    int read(int h) { return rk7153_GetConfigTc(h, &unit, &type, &scale); }
};

// The full query order. A getter that stops early must have sent a leading part of this list.
const Lines all_queries = {"conf:temp:tco?\n", "conf:temp:scal?\n", "unit:temp:tco?\n"};

TEST_F(ThermoTc, GetterReadsTypeAtTheStartAndScaleAndUnitAnywhere) {
    const struct {
        const char *type, *scale, *unit;
        int status, out_type, out_scale, out_unit;
        // How many queries go out before the getter returns; a type it cannot read ends it after
        // 1.
        size_t queries;
    } rows[] = {
        {"K", "ITS90", "C", 0, 6, 1, 5, 3},
        {"k", "ipts68", "f", 0, 6, 0, 6, 3},
        {"G2", "TEMP ITS90", "K", 0, 12, 1, 7, 3},
        {"R", "IPTS68", "CK", 0, 0, 0, 5, 3}, // "C" is tried before "K"
        {"M", "IPTS68", "DEG F", 0, 13, 0, 6, 3},
        {"G", "", "", -2, -77, -77, -77, 1},     // G alone is no type
        {" K", "", "", -2, -77, -77, -77, 1},    // the type must open the answer
        {"\"K\"", "", "", -2, -77, -77, -77, 1}, // quoted
        {"X", "", "", -2, -77, -77, -77, 1},
        {"J", "ITS", "C", -3, 3, -77, -77, 2},
        {"T", "ITS90", "X", -4, 4, 1, -77, 3},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.type) + "/" + r.scale + "/" + r.unit);
        gpibsim::clear_calls();
        // Only the answers that will be read, so none is left for the next row.
        const char *answers[] = {r.type, r.scale, r.unit};
        for (size_t i = 0; i < r.queries; ++i)
            answer(answers[i]);
        Outputs o;
        EXPECT_EQ(o.read(handle), r.status);
        // An answer that cannot be parsed gives a negative status but leaves rk7153_err at 0,
        // unlike a failed send or read.
        EXPECT_EQ(rk7153_err, 0);
        EXPECT_EQ(o.type, r.out_type);
        EXPECT_EQ(o.scale, r.out_scale);
        EXPECT_EQ(o.unit, r.out_unit);
        EXPECT_EQ(lines(), Lines(all_queries.begin(), all_queries.begin() + r.queries));
    }
}

TEST_F(ThermoTc, GetterKeepsWhatItReadBeforeAFailedQuery) {
    Outputs bad_handle;
    EXPECT_EQ(bad_handle.read(0), -1);
    EXPECT_TRUE(lines().empty());
    for (int ok = 0; ok < 3; ++ok) {
        SCOPED_TRACE(ok);
        // Two answers are enough, because the last round (ok = 2) fails on the third read, the
        // unit. That round must still deliver type 5 and scale 1.
        const char *answers[] = {"E", "ITS90"};
        for (int i = 0; i < ok; ++i)
            answer(answers[i]);
        fail_read_after(ok);
        Outputs o;
        EXPECT_EQ(o.read(handle), RK7153_ERR_READ);
        EXPECT_EQ(rk7153_err, RK7153_ERR_READ);
        EXPECT_EQ(o.type, ok > 0 ? 5 : -77);
        EXPECT_EQ(o.scale, ok > 1 ? 1 : -77);
        EXPECT_EQ(o.unit, -77);
    }
}

// Digits at the start are taken and the rest ignored, so "42 PT100" gives 42. An answer without a
// leading number still returns 0 and leaves the output at -77.
TEST_F(ThermoTc, OptionCatalogueGivesItsLeadingNumber) {
    const struct {
        const char *answer;
        int option;
    } rows[] = {{"1,TCO", 1}, {"0", 0}, {"42 PT100", 42}, {"TCO", -77}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.answer);
        gpibsim::clear_calls();
        answer(r.answer);
        int option = -77;
        EXPECT_EQ(rk7153_CheckTcOption(handle, &option), 0);
        EXPECT_EQ(option, r.option);
        EXPECT_EQ(lines(), Lines{"INST:CAT?\n"});
    }
    // Neither a refused handle nor a failed read may touch the output.
    int option = -77;
    EXPECT_EQ(rk7153_CheckTcOption(31, &option), -1);
    fail_read_after(0);
    EXPECT_EQ(rk7153_CheckTcOption(handle, &option), RK7153_ERR_READ);
    EXPECT_EQ(option, -77);
}

} // namespace
