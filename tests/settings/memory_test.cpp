/*
 * Checks the calls that store and read back memory places and their labels, using scripted
 * answers. Table rows give the arguments, the status and the line expected on the bus, and refused
 * input must send nothing. The status codes carry the detail: they tell which argument failed and,
 * for stored values, which quantity it was. Outputs start with sentinel values, so the tests also
 * show what a failed call has already written.
 */
#include "gpib_fixture.h"

#include <cstring>

namespace {

class SettingsMemory : public ScriptedGpib {};

int store(int h, int memory, int unit1, double value1, int unit2, double value2, int model) {
    return rk7153_SetStoreIdOutputValue(h, memory, unit1, value1, unit2, value2, model);
}

// The lines sent show the unit numbers: 0 to 2 are UV, MV, V; 3 and 4 are UA, MA; 5 to 7 are C, F,
// K. A bad first value gives -5, -6 or -7 for voltage, current or temperature, a bad second one
// -8, -9 or -10. Handle, memory and units are checked before values: 1e9 V with unit2 -1 gives -4.
// Model 1 takes 45 V but not 45000 mV, so the limit belongs to the unit and not just to the
// quantity.
const Call setter_calls[] = {
    {"store: handle", [](int) { return rk7153_SetStoreOutputValue(0, 100); }, -1, {}},
    {"store 0", [](int h) { return rk7153_SetStoreOutputValue(h, 0); }, 0, {"sour:stor 0\n"}},
    {"store 99", [](int h) { return rk7153_SetStoreOutputValue(h, 99); }, 0, {"sour:stor 99\n"}},
    {"store -1", [](int h) { return rk7153_SetStoreOutputValue(h, -1); }, -2, {}},
    {"store 100", [](int h) { return rk7153_SetStoreOutputValue(h, 100); }, -2, {}},

    {"id: handle", [](int) { return store(31, -1, 8, 0, 8, 0, 0); }, -1, {}},
    {"id: memory 100", [](int h) { return store(h, 100, 8, 0, 8, 0, 0); }, -2, {}},
    {"id: unit1 8", [](int h) { return store(h, 0, 8, 0, 8, 0, 0); }, -3, {}},
    {"id: unit2 -1", [](int h) { return store(h, 0, 2, 1e9, -1, 0, 0); }, -4, {}},
    {"V and mV",
     [](int h) { return store(h, 7, 2, 5.0, 1, 12.5, 0); },
     0,
     {"SOUR:STOR:VOLT 7,5.000000V,12.500000MV\n"}},
    {"uV and V",
     [](int h) { return store(h, 0, 0, -30000000.0, 2, -30.0, 0); },
     0,
     {"SOUR:STOR:VOLT 0,-30000000.000000UV,-30.000000V\n"}},
    {"45 V, model 1",
     [](int h) { return store(h, 1, 2, 45.0, 2, 45.0, 1); },
     0,
     {"SOUR:STOR:VOLT 1,45.000000V,45.000000V\n"}},
    {"45 V first, model 0", [](int h) { return store(h, 1, 2, 45.0, 2, 0, 0); }, -5, {}},
    {"45 V second, model 2", [](int h) { return store(h, 1, 2, 0, 2, 45.0, 2); }, -8, {}},
    {"45000 mV, model 1", [](int h) { return store(h, 1, 1, 45000.0, 1, 0, 1); }, -5, {}},
    {"45000 mV second, model 1", [](int h) { return store(h, 1, 1, 0, 1, 45000.0, 1); }, -8, {}},
    {"uA and mA",
     [](int h) { return store(h, 3, 3, 1500.0, 4, -20.0, 1); },
     0,
     {"SOUR:STOR:CURR 3,1500.000000UA,-20.000000MA\n"}},
    {"30 mA, model 1", [](int h) { return store(h, 3, 4, 30.0, 4, 0, 1); }, -6, {}},
    {"30 mA second, model 1", [](int h) { return store(h, 3, 4, 0, 4, 30.0, 1); }, -9, {}},
    {"30 mA, model 0",
     [](int h) { return store(h, 3, 4, 30.0, 4, 30.0, 0); },
     0,
     {"SOUR:STOR:CURR 3,30.000000MA,30.000000MA\n"}},
    {"C and K",
     [](int h) { return store(h, 99, 5, -270.0, 7, 3.15, 0); },
     0,
     {"SOUR:STOR:TCO 99,-270.000000C,3.150000K\n"}},
    {"2314.99 C and F",
     [](int h) { return store(h, 9, 5, 2314.99, 6, -453.99, 0); },
     0,
     {"SOUR:STOR:TCO 9,2314.990000C,-453.990000F\n"}},
    {"-270.01 C", [](int h) { return store(h, 9, 5, -270.01, 5, 0, 0); }, -7, {}},
    {"3.14 K second", [](int h) { return store(h, 9, 5, 0, 7, 3.14, 0); }, -10, {}},
    // Each value is checked against its own unit before the pair is judged.
    {"V and uA, bad volts", [](int h) { return store(h, 4, 2, 40.0, 3, 0, 0); }, -5, {}},
    {"V and uA, bad amps", [](int h) { return store(h, 4, 2, 1.0, 3, 60000.0, 0); }, -9, {}},
    {"mA and C, bad degrees", [](int h) { return store(h, 4, 4, 1.0, 5, -300.0, 0); }, -10, {}},
};

TEST_F(SettingsMemory, SetterChecksAndLines) {
    expect_calls(setter_calls);
}

TEST_F(SettingsMemory, UnitsOfTwoQuantitiesAreRefusedWithoutStoring) {
    // Each pair mixes two quantities, and 10.0 is in range for every unit used, so only the
    // pairing can cause the refusal.
    const int pairs[][2] = {{2, 3}, {4, 1}, {5, 0}, {3, 7}};
    for (const auto &p : pairs) {
        SCOPED_TRACE(std::to_string(p[0]) + "/" + std::to_string(p[1]));
        EXPECT_EQ(store(handle, 4, p[0], 10.0, p[1], 10.0, 0), -11);
        // The return value alone reports this refusal; rk7153_err stays 0.
        EXPECT_EQ(rk7153_err, 0);
    }
    EXPECT_TRUE(lines().empty());
    fail_write_after(0);
    EXPECT_EQ(store(handle, 4, 2, 1.0, 2, 1.0, 0), RK7153_ERR_WRITE);
    EXPECT_EQ(rk7153_err, RK7153_ERR_WRITE);
}

// Outputs of one read, preset to -77. The members are ordered units first, then values, so {2, 1,
// 5.0, 12.5} means 5 V and 12.5 mV, while the driver call takes each unit with its value.
struct Memory {
    int unit1 = -77, unit2 = -77;
    double value1 = -77.0, value2 = -77.0;
    int read(int h, int memory) {
        return rk7153_GetStoreOutputValue(h, memory, &unit1, &value1, &unit2, &value2);
    }
};

TEST_F(SettingsMemory, GetterReadsTwoValuesWithTheirUnits) {
    // The last two rows have an unknown unit. In the first value it leaves all outputs alone (-3);
    // in the second, unit1 has already been stored (-4) but neither value has. Outputs are
    // therefore not to be used unless the status is 0.
    const struct {
        int memory;
        const char *answer;
        int status;
        Memory expected;
    } rows[] = {
        {7, "5.000000V,12.500000MV", 0, {2, 1, 5.0, 12.5}},
        {0, "+1.5 MV,2.0 UV", 0, {1, 0, 1.5, 2.0}},
        {99, "1500.000000UA,-20.000000MA", 0, {3, 4, 1500.0, -20.0}},
        {1, "-270.000000C,3.150000K", 0, {5, 7, -270.0, 3.15}},
        {2, "1.0X,2.0V", -3, {-77, -77, -77.0, -77.0}},
        {3, "1.0V,2.0X", -4, {2, -77, -77.0, -77.0}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.answer);
        gpibsim::clear_calls();
        answer(r.answer);
        Memory m;
        EXPECT_EQ(m.read(handle, r.memory), r.status);
        // An unknown unit in the answer does not set rk7153_err either.
        EXPECT_EQ(rk7153_err, 0);
        EXPECT_EQ(m.unit1, r.expected.unit1);
        EXPECT_EQ(m.unit2, r.expected.unit2);
        EXPECT_DOUBLE_EQ(m.value1, r.expected.value1);
        EXPECT_DOUBLE_EQ(m.value2, r.expected.value2);
        EXPECT_EQ(lines(), Lines{"sour:stor? " + std::to_string(r.memory) + "\n"});
    }
}

TEST_F(SettingsMemory, GetterFailuresLeaveEveryOutput) {
    Memory m;
    EXPECT_EQ(m.read(0, 0), -1);
    EXPECT_EQ(m.read(handle, -1), -2);
    EXPECT_EQ(m.read(handle, 100), -2);
    EXPECT_TRUE(lines().empty());
    fail_read_after(0);
    // Here the read itself fails, so there is no answer to take even a first unit from.
    EXPECT_EQ(m.read(handle, 5), RK7153_ERR_READ);
    EXPECT_EQ(rk7153_err, RK7153_ERR_READ);
    EXPECT_EQ(m.unit1, -77);
    EXPECT_EQ(m.unit2, -77);
    EXPECT_EQ(m.value1, -77.0);
    EXPECT_EQ(m.value2, -77.0);
}

TEST_F(SettingsMemory, LabelsGoOutUnchangedUnlessTheyCouldChangeTheLine) {
    // The longest line accepted has 98 characters without its line feed: 13 + 82 + 1 + 2. With 83
    // characters the label makes 99 with number 33 and 98 with number 5. The table below keeps
    // pointers into both strings, so they must outlive it unchanged.
    const std::string fits_33(98 - 13 - 1 - 2, 'L'); // "mem:stat:def " label "," "33"
    const std::string fits_5 = fits_33 + "L";        // one digit less for the number
    // A null line with status 0 means that the expected line is built from label and number. The
    // byte 0xB0 must pass although it is negative where char is signed, so a plain "below blank"
    // test on char would refuse it.
    const struct {
        const char *what;
        int number;
        const char *label;
        int status;
        const char *line;
    } rows[] = {
        {"blanks", 1, "VOLT 10 V", 0, "mem:stat:def VOLT 10 V,1\n"},
        {"empty", 33, "", 0, "mem:stat:def ,33\n"},
        {"quote and degree sign", 2, "\"T\xB0", 0, "mem:stat:def \"T\xB0,2\n"},
        {"number 0", 0, "A", -2, nullptr},
        {"number 34", 34, "A", -2, nullptr},
        {"number checked before the label", 34, "a;b", -2, nullptr},
        {"NULL", 1, nullptr, RK7153_ERR_LABEL, nullptr},
        {"semicolon", 1, "A;*RST", RK7153_ERR_LABEL, nullptr},
        {"comma", 1, "A,9", RK7153_ERR_LABEL, nullptr},
        {"line feed", 1, "A\nB", RK7153_ERR_LABEL, nullptr},
        {"tab", 1, "A\tB", RK7153_ERR_LABEL, nullptr},
        {"DEL", 1, "A\x7F", RK7153_ERR_LABEL, nullptr},
        {"98 with number 33", 33, fits_33.c_str(), 0, nullptr},
        {"99 with number 33", 33, fits_5.c_str(), RK7153_ERR_LABEL, nullptr},
        {"98 with number 5", 5, fits_5.c_str(), 0, nullptr},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        gpibsim::clear_calls();
        EXPECT_EQ(rk7153_SetMemoryLabel(handle, r.number, r.label), r.status);
        // Unlike a refused pair of units, a refused number or label also sets rk7153_err.
        EXPECT_EQ(rk7153_err, r.status);
        // The status is tested first, so the NULL label never reaches std::string.
        if (r.status != 0)
            EXPECT_TRUE(lines().empty());
        else if (r.line != nullptr)
            EXPECT_EQ(lines(), Lines{r.line});
        else
            EXPECT_EQ(lines(), Lines{"mem:stat:def " + std::string(r.label) + "," +
                                     std::to_string(r.number) + "\n"});
    }
    EXPECT_EQ(rk7153_SetMemoryLabel(31, 1, "A"), -1);
    fail_write_after(0);
    EXPECT_EQ(rk7153_SetMemoryLabel(handle, 1, "A"), RK7153_ERR_WRITE);
}

TEST_F(SettingsMemory, LabelReadsTheFirstWord) {
    // The getter is given no size, so the caller has to provide a buffer of this size.
    char label[RK7153_ANSWER_SIZE];
    // Leading blanks are skipped and reading ends at the next blank. A label stored with blanks
    // does not come back whole: "VOLT 10 V" returns as "VOLT".
    const struct {
        int number;
        const char *answer;
        const char *label;
    } rows[] = {{3, "VOLT 10 V", "VOLT"}, {33, "TC-K", "TC-K"}, {1, "  lead", "lead"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.answer);
        gpibsim::clear_calls();
        answer(r.answer);
        std::strcpy(label, "sentinel");
        EXPECT_EQ(rk7153_GetMemoryLabel(handle, r.number, label), 0);
        EXPECT_STREQ(label, r.label);
        EXPECT_EQ(lines(), Lines{"mem:stat:name? " + std::to_string(r.number) + "\n"});
    }
    // One sentinel serves all four failing calls, as none of them may touch the buffer.
    std::strcpy(label, "sentinel");
    EXPECT_EQ(rk7153_GetMemoryLabel(0, 1, label), -1);
    EXPECT_EQ(rk7153_GetMemoryLabel(handle, 0, label), -2);
    EXPECT_EQ(rk7153_GetMemoryLabel(handle, 34, label), -2);
    fail_read_after(0);
    EXPECT_EQ(rk7153_GetMemoryLabel(handle, 1, label), RK7153_ERR_READ);
    EXPECT_STREQ(label, "sentinel");

    // An answer as long as the buffer allows still ends inside it.
    gpibsim::clear_calls();
    answer(std::string(150, 'W'));
    EXPECT_EQ(rk7153_GetMemoryLabel(handle, 1, label), 0);
    EXPECT_LT(std::strlen(label), sizeof label);
}

} // namespace
