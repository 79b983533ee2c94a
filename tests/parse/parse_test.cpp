#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/parse.h"

namespace {

// A field the text never reaches keeps its sentinel.
constexpr const char *kept = nullptr;

struct Fields {
    char number1[RK7153_NUMBER_FIELD_SIZE] = "n1";
    char unit1[RK7153_UNIT1_FIELD_SIZE] = "MV"; // as an earlier answer left it
    char number2[RK7153_NUMBER_FIELD_SIZE] = "n2";
    char unit2[RK7153_UNIT2_FIELD_SIZE] = "u2";
    char number3[RK7153_NUMBER_FIELD_SIZE] = "n3";
    char unit3[RK7153_UNIT3_FIELD_SIZE] = "u3";
};

struct SplitCase {
    std::string text;
    const char *expected[6]; // number1, unit1, number2, unit2, number3, unit3
};

const SplitCase split_cases[] = {
    {"5.000000V", {"5.000000", "V", kept, kept, kept, kept}},
    {"0,1,2.5", {"0", "", "1", "", "2.5", kept}},
    // One separator at most between fields: the blank after the comma ends
    // the second number field at once.
    {"+1.5 MV, 2.0 MV", {"1.5", "MV", "", "", "2.0", "MV"}},
    {"12.5C", {"12.5", "C", kept, kept, kept, kept}},
    {"", {"", kept, kept, kept, kept, kept}},
    {"1.0E+00", {"1.0", "E", "00", kept, kept, kept}},
    {" ,+ +7V", {"7", "V", kept, kept, kept, kept}},
    // Only the first number field refuses '+' as its separator.
    {"1+2", {"1", "", "2", kept, kept, kept}},
    {"1V+2MV+3K", {"1", "V", "2", "MV", "3", "K"}},
    // A lower-case letter belongs to no class.
    {"5Vm1", {"5", "V", "", "", "", ""}},
    {"1A2B3C4D", {"1", "A", "2", "B", "3", "C"}},
    // A separator at the very end still moves on to the next field.
    {"1V,", {"1", "V", "", kept, kept, kept}},
    {"1V2", {"1", "V", "2", kept, kept, kept}},
    // Runs too long for their field are cut; the rest of the run is read past.
    {"1234567890123456789012345V", {"1234567890123456789", "V", kept, kept, kept, kept}},
    {"1A2ABCDEF3X", {"1", "A", "2", "ABC", "3", "X"}},
    {"1" + std::string(40, 'Q') + ",2", {"1", "QQQQQQQQQQQQQQQQQQQ", "2", kept, kept, kept}},
    {"1V2V3" + std::string(30, 'Z'), {"1", "V", "2", "V", "3", "ZZZZZZZZZZZZZZZZZZZ"}},
};

TEST(ParseValueUnits, SplitsAsTheTable) {
    const char *sentinels[6] = {"n1", "MV", "n2", "u2", "n3", "u3"};
    for (const SplitCase &c : split_cases) {
        SCOPED_TRACE(c.text);
        Fields f;
        rk7153_parse_value_units(c.text.c_str(), f.number1, f.unit1, f.number2, f.unit2, f.number3,
                                 f.unit3);
        const char *got[6] = {f.number1, f.unit1, f.number2, f.unit2, f.number3, f.unit3};
        for (int i = 0; i < 6; ++i)
            EXPECT_STREQ(got[i], c.expected[i] ? c.expected[i] : sentinels[i]) << "field " << i;
    }
}

TEST(ParseValueUnits, AnswerFieldsFillTheSharedBuffersFromEmpty) {
    rk7153_parse_answer_fields("9V,8MV 7K");
    rk7153_parse_answer_fields("1.5MV,2");
    EXPECT_STREQ(rk7153_number1, "1.5");
    EXPECT_STREQ(rk7153_unit1, "MV");
    EXPECT_STREQ(rk7153_number2, "2");
    EXPECT_STREQ(rk7153_unit2, "");
    EXPECT_STREQ(rk7153_number3, "");
    EXPECT_STREQ(rk7153_unit3, "");
}

constexpr double untouched = -77.0;

struct FiveCase {
    std::string text;
    double expected[5];
};

const FiveCase five_cases[] = {
    {"3.9083E-03,1.1,-5.775E-07,4.4,5.5", {3.9083e-3, 1.1, -5.775e-7, 4.4, 5.5}},
    {" 1, 2, 3, 4, 5, 6", {1, 2, 3, 4, 5}},
    {",,1,, 2,", {1, 2, untouched, untouched, untouched}},
    {"", {untouched, untouched, untouched, untouched, untouched}},
    {"abc,2", {untouched, 2, untouched, untouched, untouched}},
    // Cut at 79 characters: 1 and 78 zeros.
    {"1" + std::string(90, '0') + ",7", {1e78, 7, untouched, untouched, untouched}},
};

TEST(ParseFiveValues, ConvertsAsTheTable) {
    for (const FiveCase &c : five_cases) {
        SCOPED_TRACE(c.text);
        double v[5] = {untouched, untouched, untouched, untouched, untouched};
        rk7153_parse_five_values(c.text.c_str(), &v[0], &v[1], &v[2], &v[3], &v[4]);
        for (int i = 0; i < 5; ++i)
            EXPECT_DOUBLE_EQ(v[i], c.expected[i]) << "value " << i;
    }
}

TEST(ParseFiveValues, NoTokenOfAnEarlierAnswerSurvives) {
    double v[5];
    rk7153_parse_five_values("1,1.2345,3,4,5", &v[0], &v[1], &v[2], &v[3], &v[4]);
    for (double &x : v)
        x = untouched;
    rk7153_parse_five_values("9,2.5", &v[0], &v[1], &v[2], &v[3], &v[4]);
    EXPECT_DOUBLE_EQ(v[0], 9);
    EXPECT_DOUBLE_EQ(v[1], 2.5);
    EXPECT_DOUBLE_EQ(v[2], untouched);
    EXPECT_DOUBLE_EQ(v[3], untouched);
    EXPECT_DOUBLE_EQ(v[4], untouched);
}

} // namespace
