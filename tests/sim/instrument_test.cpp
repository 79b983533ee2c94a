// The instrument model: commands as the driver writes them, then a query and
// its expected answer; errors, the error queue and the status registers.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "instrument.h"

namespace {

// Sends one query and hands back its answer. gtest's ASSERT macros need a function that returns
// void, so a missing answer is only recorded as a failure here and the caller goes on to its own
// comparison.
std::string ask(Instrument &inst, const std::string &query) {
    inst.handle_line(query);
    std::string answer;
    EXPECT_TRUE(inst.take_answer(answer)) << query;
    return answer;
}

// Every error code in the queue, oldest first; empties it.
std::vector<int> drain(Instrument &inst) {
    std::vector<int> codes;
    // The bound keeps a queue that never runs dry from hanging the test. The queue holds ten
    // entries, so twenty reads are more than enough to reach the closing 0; if none comes, the
    // surplus codes make the caller's comparison fail.
    for (int i = 0; i < 20; ++i) {
        std::string e = ask(inst, "SYST:ERR?");
        // stoi stops at the comma, so -113,"Undefined header" gives -113. An answer that does not
        // begin with a number throws, which gtest reports as a failure of the running test.
        int code = std::stoi(e);
        if (code == 0) {
            EXPECT_EQ(e, "0,\"No error\"");
            break;
        }
        codes.push_back(code);
    }
    return codes;
}

// One row of model_cases: a new instrument of the given variant gets the commands in order, then
// the query. The *IDN? rows tell the variants apart: 1 answers as RK7153-60 and 0 as RK7153-30,
// and their limits differ too.
struct Case {
    int variant;
    // May be empty, which asks for the state of a new instrument. Later lines build on earlier
    // ones: SOUR:LIST:NUMB picks the entry that the next LIST commands write, so the row that
    // fills entries 3 and 4 and returns to 3 must read 5.000000UV, not 1500.000000UA.
    std::vector<std::string> commands;
    // The query need not name the quantity that was set: after SOUR:CURR -52.000000MA, sour:volt?
    // answers -52.000000MA, because there is one set-point and its unit tells what it is.
    std::string query;
    // Compared as text, so the unit and the number of decimals count: "source:voltage 2" must read
    // back as 2.000000V. Some registers answer in decimal and some in hexadecimal; the same two
    // bits are 257 from S:O:C? and 101 from S:O:E?, since 0x101 is 257.
    std::string expected;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Case. It
// prints just the last command and the query, which keeps rows with many commands short in a
// failure report.
void PrintTo(const Case &c, std::ostream *os) {
    *os << (c.commands.empty() ? std::string() : c.commands.back() + " / ") << c.query;
}

// Carries no state of its own. Each row becomes a separate test with its own Instrument, so no row
// can depend on the one before it.
class Model : public ::testing::TestWithParam<Case> {};

TEST_P(Model, AnswersWhatWasSet) {
    const Case &c = GetParam();
    Instrument inst(c.variant);
    for (const std::string &line : c.commands) {
        inst.handle_line(line);
        std::string stray;
        // These lines are pure commands and must leave nothing to read. Checking after each line
        // names the one that answered.
        EXPECT_FALSE(inst.take_answer(stray)) << line;
    }
    EXPECT_EQ(ask(inst, c.query), c.expected);
    // Drained after the query, so an error from the commands or from the query itself fails the
    // row. This also holds for the rows that exceed a protection limit: they set a status bit but
    // queue no error.
    EXPECT_EQ(drain(inst), std::vector<int>{});
}

// Two rows need arithmetic. The ramp runs from 1.0 V to 2.0 V in steps of 0.4 V: two steps up give
// 1.8 V, the third would pass the stop at 2.2 V and leaves 1.8 V, and one step down gives 1.4 V.
// The delta of 9 F is a difference, so it converts without the offset of 32: 9 / 1.8 is 5 C, and
// 20 C less 5 C is 15 C.
const Case model_cases[] = {
    // Set-point and mode.
    {1, {"SOUR:VOLT 5.000000V"}, "sour:volt?", "5.000000V"},
    {1, {"SOUR:VOLT -1.500000MV"}, "sour:volt?", "-1.500000MV"},
    {1, {"SOUR:VOLT 45.000000V"}, "sour:volt?", "45.000000V"},
    {0, {"SOUR:CURR -52.000000MA"}, "sour:volt?", "-52.000000MA"},
    {1, {"SOUR:CURR 1500.000000UA"}, "SOUR:CURR?", "1500.000000UA"},
    {1, {"SOUR:TCO 100.000000C"}, "sour:volt?", "100.000000C"},
    {1, {"source:voltage 2"}, ":SOUR:VOLT?", "2.000000V"},
    {1, {"VOLT 3V"}, "sour:volt?", "3.000000V"},
    {1, {}, "sour:mode?", "FIX"},
    {1, {"SOUR:MODE SWE"}, "sour:mode?", "SWE"},
    {1, {"SOUR:MODE LIST"}, "sour:mode?", "LIST"},
    {1, {"SOUR:MODE LIST", "*RST"}, "sour:mode?", "FIX"},
    // Sweep.
    {1, {"SOUR:SWE:WAV TRI"}, "sour:swe:wav?", "TRI"},
    {1, {"SOUR:SWE:WAV SAWT"}, "sour:swe:wav?", "SAWT"},
    {1, {"SOUR:SWE:COUN 99"}, "sour:swe:coun?", "99"},
    {1, {"SOUR:SWE:DWEL 99,59,59.900000"}, "sour:swe:dwel?", "99,59,59.900000"},
    {1, {"SOUR:SWE:DWEL 0,1,2.500000"}, "sour:swe:dwel?", "0,1,2.500000"},
    {1, {"SOUR:VOLT:STAR 5.000000UV"}, "sour:volt:start?", "5.000000UV"},
    {1, {"SOUR:CURR:STOP 20.000000MA"}, "sour:volt:stop?", "20.000000MA"},
    {1,
     {"SOUR:TCO:STAR 10.000000C", "SOUR:TCO:STOP 100.000000C", "SOUR:TCO:STEP 5.000000C"},
     "sour:volt:step?",
     "5.000000C"},
    {1, {"SOUR:TCO:STOP 2588.140000K"}, "sour:volt:stop?", "2588.140000K"},
    {1, {"SOUR:VOLT:STEP 0.200000V"}, "sour:volt:step?", "0.200000V"},
    {1,
     {"SOUR:MODE SWE", "SOUR:VOLT:STAR 1.000000V", "SOUR:VOLT:STOP 2.000000V",
      "SOUR:VOLT:STEP 0.400000V", "ramp:start", "ramp:step up", "ramp:step up", "ramp:step up",
      "ramp:step down"},
     "sour:volt?",
     "1.400000V"},
    // List.
    {1, {"sour:list:wav tri"}, "SOUR:LIST:WAV?", "TRI"},
    {1, {"SOUR:LIST:COUN 7"}, "SOUR:LIST:COUN?", "7"},
    {1, {"SOUR:LIST:POIN 31"}, "SOUR:LIST:POIN?", "31"},
    {1, {"SOUR:LIST:NUMB 31"}, "SOUR:LIST:NUMB?", "31"},
    {1,
     {"SOUR:LIST:NUMB 3", "SOUR:LIST:DWEL 1,2,3.500000", "SOUR:LIST:VOLT 5.000000UV",
      "SOUR:LIST:NUMB 4", "SOUR:LIST:CURR 1500.000000UA", "SOUR:LIST:NUMB 3"},
     "SOUR:LIST:VAL?",
     "5.000000UV"},
    {1, {"SOUR:LIST:NUMB 3", "SOUR:LIST:DWEL 1,2,3.500000"}, "sour:list:dwel?", "1,2,3.500000"},
    {0, {"SOUR:LIST:NUMB 30", "SOUR:LIST:TCO 4198.980000F"}, "SOUR:LIST:VAL?", "4198.980000F"},
    // Range, sense, limits.
    {1, {}, "SOUR:VOLT:RANG:AUTO?", "1"},
    {1, {"SOUR:VOLT:RANG:AUTO 0", "SOUR:VOLT:RANG 300MV"}, "SOUR:VOLT:RANG?", "300MV"},
    {1, {"SOUR:VOLT:RANG:AUTO 0", "SOUR:VOLT:RANG 3V"}, "SOUR:VOLT:RANG?", "3V"},
    {0, {"SOUR:VOLT:RANG 30V"}, "SOUR:VOLT:RANG?", "30V"},
    {1, {"SOUR:VOLT:RANG 60V"}, "SOUR:VOLT:RANG?", "60V"},
    {1, {"SOUR:VOLT:RANG 3V"}, "SOUR:VOLT:RANG:AUTO?", "0"},
    {1, {"sour:volt:alc:sour ext"}, "sour:volt:alc:sour?", "EXT"},
    {1, {"sour:volt:alc:sour ext", "sour:volt:alc:sour int"}, "sour:volt:alc:sour?", "INT"},
    {1, {"SOUR:VOLT:PROT:LEV 62V"}, "sour:volt:prot:lev?", "62V"},
    {0, {"SOUR:VOLT:PROT:LEV 25V"}, "sour:volt:prot:lev?", "25V"},
    {1, {"sour:curr:prot:lev 24MA"}, "sour:curr:prot:lev?", "24MA"},
    {0, {"sour:curr:prot:lev 55MA"}, "sour:curr:prot:lev?", "55MA"},
    // Delta and divider.
    {1, {"SOUR:VOLT:DELT 120.000000V"}, "SOUR:VOLT:DELT?", "120.000000V"},
    {0, {"SOUR:CURR:DELT 104.000000MA"}, "SOUR:CURR:DELT?", "104.000000MA"},
    {1, {"SOUR:TCO:DELT 5400.000000F"}, "SOUR:TCO:DELT?", "5400.000000F"},
    {1, {"SOUR:VOLT:DELT 0.000000UV"}, "SOUR:VOLT:DELT?", "0.000000UV"},
    {1,
     {"SOUR:VOLT 1.000000V", "SOUR:VOLT:DELT 250.000000MV", "Sour:DELT:ADD", "Sour:DELT:ADD"},
     "sour:volt?",
     "1.500000V"},
    {1,
     {"SOUR:TCO 20.000000C", "SOUR:TCO:DELT 9.000000F", "Sour:DELT:SUB"},
     "sour:volt?",
     "15.000000C"},
    {1, {"SOUR:VOLT:DIV 10.000000"}, "sour:volt:div?", "10.000000"},
    {1, {"SOUR:VOLT:DIV 1010.000000"}, "sour:volt:div?", "1010.000000"},
    {1, {"SOUR:VOLT:DIV:STAT 1"}, "sour:volt:div:stat?", "1"},
    // Thermocouple, reference junction, Pt100.
    {1, {"CONF:TEMP:TCO G2"}, "conf:temp:tco?", "G2"},
    {1, {"conf:temp:tco k"}, "conf:temp:tco?", "K"},
    {1, {"CONF:TEMP:SCAL IPTS68"}, "conf:temp:scal?", "IPTS68"},
    {1, {"CONF:TEMP:SCAL ITS90"}, "conf:temp:scal?", "ITS90"},
    {1, {"UNIT:TEMP:TCO F"}, "unit:temp:tco?", "F"},
    {1, {"UNIT:TEMP:TCO K"}, "unit:temp:tco?", "K"},
    {1, {"SENS:TCO:REFJ RJ-EXT"}, "sens:tco:refj?", "RJ-EXT"},
    {1, {"SENS:TCO:REFJ RJ-EXT", "SENS:TCO:REFJ RJ-MAN"}, "sens:tco:refj?", "RJ-MAN"},
    {1, {"SENS:TCO:REFJ:TMAN 75.500000F"}, "sens:tco:refj:tman?", "75.500000F"},
    {1, {"SENS:TCO:REFJ:TMAN 223.150000K"}, "sens:tco:refj:tman?", "223.150000K"},
    {1, {"SENS:TCO:REFJ:TMAN 23.000000C", "UNIT:TEMP:TCO K"}, "sens:tco:refj:temp?", "296.150000K"},
    // Published values: K 4.096 mV and J 5.269 mV at 100 C, T -1.819 mV at -50 C.
    {1, {"CONF:TEMP:TCO K", "SOUR:TCO 100.000000C"}, "CALC:TCO:UT?", "4.096230MV"},
    {1, {"CONF:TEMP:TCO J", "SOUR:TCO 212.000000F"}, "CALC:TCO:UT?", "5.268916MV"},
    {1, {"CONF:TEMP:TCO K", "SENS:TCO:REFJ:TMAN 0.000000C"}, "CALC:TCO:U0?", "0.000000MV"},
    {1, {"CONF:TEMP:TCO T", "SENS:TCO:REFJ:TMAN -50.000000C"}, "CALC:TCO:U0?", "-1.819036MV"},
    {1, {}, "scal:pt100:din?", "3.9083E-03,-5.775E-07,-4.183E-12,1.0E+02,3.85055E-03"},
    {1,
     {"scal:pt100 0.0039083,-0.0000005775,0.000000000004183,100.000000,-0.5"},
     "scal:pt100?",
     "3.9083E-03,-5.775E-07,4.183E-12,1.0E+02,-5.0E-01"},
    {1, {}, "INST:CAT?", "1,TCO"},
    // Display, keyboard, access rights.
    {1, {"DISP:MENU PT100"}, "DISP:MENU?", "PT100"},
    {1, {"DISP:MENU SOUR"}, "DISP:MENU?", "SOUR"},
    {1, {":DISP:CONT 0.250000"}, ":DISP:CONT?", "0.250000"},
    {1, {"syst:kloc 1"}, "SYST:KLOC?", "1"},
    {1, {}, "acc:lang?", "1"},
    {1, {"acc:swe:conf 0"}, "acc:swe:conf?", "0"},
    {1, {"acc:conf:rec 0"}, "acc:conf:rec?", "0"},
    {1, {"acc:stat 0", "acc:stat 1"}, "acc:stat?", "1"},
    // Memories and labels.
    {1, {"SOUR:STOR:VOLT 5,1.000000V,2.000000MV"}, "sour:stor? 5", "1.000000V,2.000000MV"},
    {0, {"SOUR:STOR:CURR 99,-52.000000MA,1.000000UA"}, "sour:stor? 99", "-52.000000MA,1.000000UA"},
    {1, {"SOUR:STOR:TCO 0,-270.000000C,3.150000K"}, "sour:stor? 0", "-270.000000C,3.150000K"},
    {1,
     {"SOUR:VOLT 2.000000V", "SOUR:VOLT:DELT 1.000000MV", "sour:stor 7"},
     "sour:stor? 7",
     "2.000000V,1.000000MV"},
    {1, {"SOUR:STOR:VOLT 5,1.000000V,2.000000MV", "*RST"}, "sour:stor? 5", "1.000000V,2.000000MV"},
    {1, {"mem:stat:def LABEL,3"}, "mem:stat:name? 3", "LABEL"},
    {1, {"mem:stat:def two words,33"}, "mem:stat:name? 33", "two words"},
    {1, {}, "mem:stat:name? 1", "LABEL1"},
    // Status and identification.
    {1, {}, "*IDN?", "SIMCAL,RK7153-60,SIM0001,1.0"},
    {0, {}, "*IDN?", "SIMCAL,RK7153-30,SIM0001,1.0"},
    {1, {"*OPC"}, "*ESR?", "1"},
    {1, {"SOUR:VOLT:PROT:LEV 10V", "SOUR:VOLT 20.000000V"}, "S:Q:C?", "1"},
    {1, {"sour:curr:prot:lev 5MA", "SOUR:CURR 20.000000MA"}, "S:Q:E?", "2"},
    {1, {"CONF:TEMP:TCO T", "SOUR:TCO 500.000000C"}, "S:Q:T?", "1"},
    {1, {"CONF:TEMP:TCO B", "SOUR:TCO -10.000000C"}, "S:Q:T?", "2"},
    {1, {"CONF:TEMP:TCO T", "SOUR:TCO 500.000000C"}, "S:Q:C?", "10"}, // hexadecimal
    {1, {}, "S:Q:S?", "0"},
    {1, {"ramp:start", "SOUR:VOLT:DIV:STAT 1"}, "S:O:C?", "257"},
    {1, {"ramp:start", "SOUR:VOLT:DIV:STAT 1", "ramp:stop"}, "S:O:E?", "101"},
    {1, {"ramp:start", "ramp:stop"}, "S:O:C?", "0"},
    {1, {"STAT:QUES:ENAB 3", "STAT:PRES"}, "STAT:QUES:ENAB?", "0"},
};

// Each row is known by its index in the array, so a row put in the middle renumbers the tests
// after it, which matters to a filter that names one by number.
INSTANTIATE_TEST_SUITE_P(Table, Model, ::testing::ValuesIn(model_cases));

// One line that must be refused, and the single error it queues. The variant matters because the
// limits depend on it: SOUR:VOLT:STAR 45.000000V is out of range for 0, while 1 takes 45 V as a
// set-point.
struct ErrorCase {
    int variant;
    std::string line;
    // The code tells how far the line got: SOUR:VOLTS is an unknown header (-113), SOUR:VOLT alone
    // lacks its value (-109), "five" is no number (-104), 5.000000MA has the wrong unit (-131) and
    // 60.000001V is too large (-222).
    int code;
};

void PrintTo(const ErrorCase &c, std::ostream *os) {
    *os << c.line;
}

class Refused : public ::testing::TestWithParam<ErrorCase> {};

// A refused line queues its error and changes nothing.
TEST_P(Refused, QueuesItsErrorAndKeepsTheState) {
    const ErrorCase &c = GetParam();
    Instrument inst(c.variant);
    // A setting is compared only if its query stands here. Each probe has to be answerable by a
    // new instrument of either variant, because ask() fails the test when no answer comes.
    const char *const probes[] = {"sour:volt?",          "sour:volt:start?", "sour:volt:step?",
                                  "SOUR:LIST:NUMB?",     "SOUR:VOLT:RANG?",  "sour:volt:prot:lev?",
                                  "SOUR:VOLT:DELT?",     "sour:volt:div?",   "conf:temp:tco?",
                                  "sens:tco:refj:tman?", ":DISP:CONT?",      "acc:lang?",
                                  "sour:stor? 5",        "mem:stat:name? 3", "SYST:KLOC?"};
    // Taken before the refused line is sent, so the comparison holds whatever the defaults are and
    // the table need not repeat them.
    std::vector<std::string> before;
    for (const char *q : probes)
        before.push_back(ask(inst, q));
    inst.handle_line(c.line);
    std::string stray;
    // Holds for refused queries as well: FOO? and sour:stor? 100 queue an error and give no
    // answer, not even an empty one.
    EXPECT_FALSE(inst.take_answer(stray));
    // Counted before drain() empties the queue. Exactly one entry also shows that none of the
    // probes queued an error.
    EXPECT_EQ(inst.error_count(), 1);
    EXPECT_EQ(drain(inst), std::vector<int>{c.code});
    // Finds partial effects too. In SOUR:VOLT 5V;;*RST the first unit is valid by itself, yet the
    // set-point must not be 5 V afterwards. SOUR:STOR:VOLT 5,1.000000V,61.000000V must leave
    // memory 5 as it was, although its first value is in range.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(ask(inst, probes[i]), before[i]) << probes[i];
}

// Many values lie just beyond a limit, so that a shifted comparison shows. The dwell time accepts
// 99,59,59.900000 in model_cases, and here 60 is refused in the second and in the third field.
// 3.140000K is -270.01 C, just below -270 C. As a difference, 5400.000000F is 3000 C and accepted,
// while 5400.000000C is refused.
const ErrorCase error_cases[] = {
    {1, "SOUR:VOLTS 5V", -113},
    {1, "FOO?", -113},
    {1, "ramp:start?", -113},
    {1, "SOUR:VOLT 5V;;*RST", -102},
    {1, "SOUR::VOLT 5V", -113},
    {1, "SOUR:VOLT 60.000001V", -222},
    {0, "SOUR:VOLT 30.5V", -222},
    {0, "SOUR:VOLT:STAR 45.000000V", -222},
    {1, "SOUR:CURR 22.100000MA", -222},
    {1, "SOUR:TCO 2315.000000C", -222},
    {1, "SOUR:TCO 3.140000K", -222},
    {1, "SOUR:VOLT:STEP 0.000000V", -222},
    {1, "SOUR:SWE:COUN 100", -222},
    {1, "SOUR:SWE:DWEL 0,60,0.000000", -222},
    {1, "SOUR:SWE:DWEL 0,0,60.000000", -222},
    {1, "SOUR:LIST:NUMB 0", -222},
    {1, "SOUR:LIST:POIN 1", -222},
    {0, "SOUR:VOLT:RANG 60V", -222},
    {1, "SOUR:VOLT:PROT:LEV 63V", -222},
    {0, "sour:curr:prot:lev 56MA", -222},
    {0, "SOUR:VOLT:DELT 100.000000V", -222},
    {1, "SOUR:TCO:DELT 5400.000000C", -222},
    {1, "SOUR:VOLT:DELT -1.000000V", -222},
    {1, "SOUR:VOLT:DIV 0.990000", -222},
    {1, "SENS:TCO:REFJ:TMAN 150.010000C", -222},
    {1, ":DISP:CONT 1.010000", -222},
    {1, "syst:kloc 2", -222},
    {1, "acc:lang 2", -222},
    {1, "sour:stor? 100", -222},
    {1, "SOUR:STOR:VOLT 5,1.000000V,61.000000V", -222},
    {1, "mem:stat:name? 34", -222},
    {1, "mem:stat:def LABEL,0", -222},
    {1, "SOUR:VOLT 5.000000MA", -131},
    {1, "SOUR:STOR:VOLT 5,1.000000V,2.000000UA", -131},
    {1, "SOUR:VOLT:DIV 10.000000V", -131},
    {1, "SOUR:VOLT five", -104},
    {1, "SOUR:MODE 1", -104},
    {1, "SOUR:MODE FIXX", -224},
    {1, "CONF:TEMP:TCO G", -224},
    {1, "SOUR:VOLT", -109},
    {1, "SOUR:SWE:DWEL 1,2", -109},
    {1, "mem:stat:def LABEL", -109},
    {1, "*RST 1", -108},
    {1, "sour:volt? 1", -108},
    {1, "scal:pt100 1,2,3,4,5,6", -108},
};

// The prefix Table can be used again because the full name of a test also holds its fixture, here
// Refused.
INSTANTIATE_TEST_SUITE_P(Table, Refused, ::testing::ValuesIn(error_cases));

// Lines of several message units: header paths, joined answers and the
// codes of malformed lines. An empty answer means none may be waiting.
struct MessageCase {
    std::string before; // a line sent first, its answer left unread
    std::string line;
    std::string answer;
    // Oldest first, the order in which drain() returns them; empty when the line must run without
    // error.
    std::vector<int> errors;
};

void PrintTo(const MessageCase &c, std::ostream *os) {
    *os << c.line;
}

class Message : public ::testing::TestWithParam<MessageCase> {};

TEST_P(Message, RunsEveryUnitOnItsPath) {
    const MessageCase &c = GetParam();
    Instrument inst(1);
    if (!c.before.empty())
        inst.handle_line(c.before);
    inst.handle_line(c.line);
    std::string answer;
    // Taken before drain(), whose first query would otherwise drop the waiting answer and add a
    // -410 to the list. The flag is kept apart from the text so that an empty answer is not
    // mistaken for none.
    bool answered = inst.take_answer(answer);
    EXPECT_EQ(answered, !c.answer.empty());
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(drain(inst), c.errors);
}

// A unit without a leading colon starts where the header before it stood, less its last word:
// after SOUR:VOLT:STAR 1V, STOP 2V means SOUR:VOLT:STOP. A leading colon goes back to the root.
// *OPC?;NOPE keeps its answer because the first unit had run before the bad header was met,
// whereas the trailing semicolon of *OPC?; is a syntax error that stops the whole line before any
// unit runs.
const MessageCase message_cases[] = {
    {"", "SOUR:VOLT 2.0V;:SOUR:VOLT?", "2.000000V", {}},
    {"", "SOUR:VOLT:STAR 1V;STOP 2V;:SOUR:VOLT:STOP?", "2.000000V", {}},
    {"", "sour:volt:star 1.5V;star?", "1.500000V", {}},
    // A common command leaves the path where it was.
    {"", "SOUR:VOLT 3V;*OPC;VOLT?", "3.000000V", {}},
    {"", "STAT:QUES:ENAB 3;ENAB?", "3", {}},
    {"", "*IDN?;*OPC?", "SIMCAL,RK7153-60,SIM0001,1.0;1", {}},
    {"", "MEM:STAT:DEF \"a;b\",3;:MEM:STAT:NAME? 3", "a;b", {}},
    // Relative to SOURce, "SOUR:VOLT?" names SOURce:SOURce:VOLTage.
    {"", "SOUR:VOLT 1V;SOUR:VOLT?", "", {-113}},
    // An execution error ends its unit, a command error the line.
    {"", "SOUR:VOLT 99V;:SOUR:VOLT?", "0.000000V", {-222}},
    {"", "NOPE;*OPC?", "", {-113}},
    {"", "SOUR:VOLT 1V,2V;*OPC?", "", {-108}},
    {"", "*OPC?;NOPE", "1", {-113}},
    {"", "SOUR:VOLT 1V;;*OPC?", "", {-102}},
    {"", ";*OPC?", "", {-102}},
    {"", "*OPC?;", "", {-102}},
    {"", "MEM:STAT:DEF \"open,3", "", {-102}},
    {"", "SOUR:VOLT# 1V", "", {-102}},
    // The unread answer of the line before is lost.
    {"*IDN?", "*OPC?;SOUR:VOLT?", "1;0.000000V", {-410}},
};

INSTANTIATE_TEST_SUITE_P(Table, Message, ::testing::ValuesIn(message_cases));

TEST(ErrorQueue, KeepsTheOldestTenAndMarksTheOverflow) {
    Instrument inst(1);
    inst.handle_line("SOUR:VOLT 99V");
    // With the -222 before them these make twelve errors for ten places, so the queue overflows
    // twice and must still hold one mark only.
    for (int i = 0; i < 11; ++i)
        inst.handle_line("NOPE");
    EXPECT_EQ(inst.error_count(), 10);
    // Ten entries: the first error, -222, stays in front, eight -113 follow, and the last place
    // holds -350 for whatever did not fit. The newest errors are lost, not the oldest.
    std::vector<int> expected(10, -113);
    expected.front() = -222;
    expected.back() = -350;
    EXPECT_EQ(drain(inst), expected);
    EXPECT_EQ(inst.error_count(), 0);
}

TEST(ErrorQueue, AnswersCodeAndQuotedText) {
    Instrument inst(1);
    inst.handle_line("NOPE");
    inst.handle_line("SOUR:VOLT 99V");
    // Each query removes the entry it answers, oldest first. The long form, the short form and the
    // optional NEXT all read the same queue, so the third query finds it empty.
    EXPECT_EQ(ask(inst, "SYSTEM:ERROR?"), "-113,\"Undefined header\"");
    EXPECT_EQ(ask(inst, "syst:err?"), "-222,\"Data out of range\"");
    EXPECT_EQ(ask(inst, "SYST:ERR:NEXT?"), "0,\"No error\"");
}

// The answer is octal: 0x20 reads as 40 and 0x10 as 20. In the last row operation complete (1),
// the command error and the execution error add up to 0x31, which is 61 in octal.
TEST(StatusRegisters, EventStatusIsOctalAndClearsOnRead) {
    struct {
        std::vector<std::string> lines;
        std::string esr;
    } rows[] = {
        {{"NOPE"}, "40"},          // command error 0x20
        {{"SOUR:VOLT 99V"}, "20"}, // execution error 0x10
        {{"*IDN?", "*IDN?"}, "4"}, // query interrupted 0x04
        {{"*OPC", "NOPE", "SOUR:VOLT 99V"}, "61"},
    };
    for (const auto &row : rows) {
        Instrument inst(1);
        for (const std::string &line : row.lines)
            inst.handle_line(line);
        // In the *IDN? row this query interrupts an unread answer once more. That sets the same
        // bit again, so the answer is still 4.
        EXPECT_EQ(ask(inst, "*ESR?"), row.esr);
        EXPECT_EQ(ask(inst, "*ESR?"), "0");
    }
}

// Follows both registers through one change. 10 V over the 5 V limit sets bit 1; switching to
// current clears it in the condition, and lowering the current limit to 5 mA below the 10 mA
// already set raises bit 2. The condition is then 2, while the event has collected 1 and 2, which
// makes 3.
TEST(StatusRegisters, QuestionableEventLatchesUntilRead) {
    Instrument inst(0);
    inst.handle_line("SOUR:VOLT:PROT:LEV 5V");
    inst.handle_line("SOUR:VOLT 10.000000V");
    inst.handle_line("SOUR:CURR 10.000000MA");
    inst.handle_line("sour:curr:prot:lev 5MA");
    EXPECT_EQ(ask(inst, "S:Q:C?"), "2");
    EXPECT_EQ(ask(inst, "S:Q:E?"), "3");
    EXPECT_EQ(ask(inst, "S:Q:E?"), "0");
    inst.handle_line("*CLS");
    // *CLS does not touch the condition, which follows the present set-point and limit; the
    // current is still above its limit.
    EXPECT_EQ(ask(inst, "S:Q:C?"), "2");
}

TEST(Answers, UnreadAnswerIsDroppedByTheNextLine) {
    Instrument inst(1);
    inst.handle_line("*IDN?");
    inst.handle_line("SOUR:VOLT 1V");
    std::string answer;
    EXPECT_FALSE(inst.take_answer(answer));
    // The -410 comes although the second line is a plain command: any new line drops the waiting
    // answer, not just another query.
    EXPECT_EQ(drain(inst), std::vector<int>{-410});
    // drain() has read its last answer, so nothing is left to interrupt, and an empty line is no
    // syntax error, unlike an empty unit between semicolons.
    inst.handle_line("");
    EXPECT_EQ(inst.error_count(), 0);
}

TEST(Reset, RestoresSettingsButKeepsTheErrorQueue) {
    Instrument inst(1);
    inst.handle_line("NOPE");
    // Every setting here differs from its default, or the checks below could not tell a reset from
    // a command that did nothing. *RST has to stay last.
    for (const char *line : {"SOUR:VOLT 5V", "SOUR:SWE:COUN 5", "CONF:TEMP:TCO J",
                             "SOUR:VOLT:PROT:LEV 5V", ":DISP:CONT 0.9", "*RST"})
        inst.handle_line(line);
    EXPECT_EQ(ask(inst, "sour:volt?"), "0.000000V");
    EXPECT_EQ(ask(inst, "sour:swe:coun?"), "1");
    EXPECT_EQ(ask(inst, "conf:temp:tco?"), "K");
    EXPECT_EQ(ask(inst, "sour:volt:prot:lev?"), "62V");
    EXPECT_EQ(ask(inst, ":DISP:CONT?"), "0.500000");
    // The one error from before *RST is still there. That it is alone also proves that all the
    // lines of the loop were accepted.
    EXPECT_EQ(drain(inst), std::vector<int>{-113});
}

} // namespace
