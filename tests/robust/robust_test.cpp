// Every reading function against answers no sane instrument gives: each
// call must come back, with a status it is allowed to give, after a bounded
// number of exchanges, leaving every driver text buffer terminated.
#include "gpib_fixture.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "core/parse.h"

namespace {

constexpr char FILL = 'X'; // no NUL: a buffer left unterminated shows

// Each output lives alone on the heap, exactly as large as the driver may
// assume, so that a write past any of them is caught by the address sanitizer.
struct Outputs {
    // Twenty ints is what GetConfigDeviceAccess takes and five doubles what the coefficient
    // getters take. A table row that needs more outputs must raise these sizes first.
    std::unique_ptr<int> ints[20];
    std::unique_ptr<double> doubles[5];
    std::unique_ptr<char[]> text{new char[RK7153_ANSWER_SIZE]};

    // The numbers start at a recognisable value, and the text starts without any NUL, so a reader
    // that reports success without writing a string cannot pass the termination check by luck.
    Outputs() {
        for (auto &i : ints)
            i.reset(new int(-12345));
        for (auto &d : doubles)
            d.reset(new double(-12345.0));
        std::memset(text.get(), FILL, RK7153_ANSWER_SIZE);
    }
    // Lends the pointer, while ownership stays with the struct. The index is not checked, so n
    // must stay below 20 here and below 5 in d().
    int *i(int n) { return ints[n].get(); }
    double *d(int n) { return doubles[n].get(); }
};

// One row per reading function. The lambda hides the differing argument lists behind one
// signature, and the remaining fields tell run_and_check which of its rules apply to that
// function.
struct Reader {
    const char *name;
    // Also sets how many answers are queued for a call and how many failure points
    // ReadFailureAfterHostileAnswers tries.
    int most_exchanges; // lines one call may write at most
    int (*call)(int handle, Outputs &o);
    // An inclusive range. The default of 0 and 0 means no such codes, because run_and_check
    // honours the range only when low_code is positive.
    int low_code = 0, high_code = 0; // positive codes the function itself returns, if any
    // Switches off the status check in run_and_check, since the instrument's number could take any
    // value.
    bool any_result = false;         // returns the instrument's number
    bool text_output = false;        // writes a string into o.text on success
    bool answer_to_caller = false;   // reads into o.text, not into the driver's answer buffer
};

// GoogleTest finds this by argument type and uses it to show the parameter in its messages, in
// place of a dump of the struct's bytes.
void PrintTo(const Reader &r, std::ostream *os) {
    *os << r.name;
}

// clang-format off
const Reader readers[] = {
    {"GetConfigOutputStatus", 1, [](int h, Outputs &o) { return rk7153_GetConfigOutputStatus(h, o.i(0), o.d(0)); }},
    {"GetConfigOutputMode", 1, [](int h, Outputs &o) { return rk7153_GetConfigOutputMode(h, o.i(0)); }},
    {"GetConfigRamp1", 6, [](int h, Outputs &o) { return rk7153_GetConfigRamp1(h, o.i(0), o.i(1), o.i(2), o.i(3), o.d(0), o.i(4), o.d(1), o.i(5), o.d(2), o.i(6), o.d(3)); }},
    {"GetConfigRamp2", 4, [](int h, Outputs &o) { return rk7153_GetConfigRamp2(h, o.i(0), o.i(1), o.i(2), o.i(3)); }},
    {"GetConfigListRamp2", 3, [](int h, Outputs &o) { return rk7153_GetConfigListRamp2(h, 31, o.i(0), o.d(0), o.i(1), o.i(2), o.d(1)); }},
    {"GetConfigRangeMode", 2, [](int h, Outputs &o) { return rk7153_GetConfigRangeMode(h, o.i(0)); }},
    {"GetConfigOutputLimit", 2, [](int h, Outputs &o) { return rk7153_GetConfigOutputLimit(h, o.i(0), o.i(1)); }},
    {"GetConfigSense", 1, [](int h, Outputs &o) { return rk7153_GetConfigSense(h, o.i(0)); }},
    {"GetConfigDeltaValue", 1, [](int h, Outputs &o) { return rk7153_GetConfigDeltaValue(h, RK7153_DELTA_TEMPERATURE, o.i(0), o.d(0)); }},
    {"GetConfigVoltageDivState", 2, [](int h, Outputs &o) { return rk7153_GetConfigVoltageDivState(h, o.i(0), o.d(0)); }},
    {"GetConfigTc", 3, [](int h, Outputs &o) { return rk7153_GetConfigTc(h, o.i(0), o.i(1), o.i(2)); }},
    {"CheckTcOption", 1, [](int h, Outputs &o) { return rk7153_CheckTcOption(h, o.i(0)); }},
    {"GetConfigRjType", 1, [](int h, Outputs &o) { return rk7153_GetConfigRjType(h, o.i(0)); }},
    {"GetRjTempValueMan", 1, [](int h, Outputs &o) { return rk7153_GetRjTempValueMan(h, o.i(0), o.d(0)); }},
    {"GetRjTempValue", 1, [](int h, Outputs &o) { return rk7153_GetRjTempValue(h, o.i(0), o.d(0)); }},
    {"GetTcVoltageExtern", 2, [](int h, Outputs &o) { return rk7153_GetTcVoltageExtern(h, o.d(0), o.i(0), o.d(1), o.i(1)); }},
    {"GetConfigCoefficient", 1, [](int h, Outputs &o) { return rk7153_GetConfigCoefficient(h, o.d(0), o.d(1), o.d(2), o.d(3), o.d(4)); }},
    {"GetConfigDinCoefficient", 1, [](int h, Outputs &o) { return rk7153_GetConfigDinCoefficient(h, o.d(0), o.d(1), o.d(2), o.d(3), o.d(4)); }},
    {"GetConfigDisplayContrast", 1, [](int h, Outputs &o) { return rk7153_GetConfigDisplayContrast(h, o.d(0)); }},
    {"GetLockSystemKeyboard", 1, [](int h, Outputs &o) { return rk7153_GetLockSystemKeyboard(h, o.i(0)); }},
    {"GetConfigDeviceAccess", 20, [](int h, Outputs &o) { return rk7153_GetConfigDeviceAccess(h, o.i(0), o.i(1), o.i(2), o.i(3), o.i(4), o.i(5), o.i(6), o.i(7), o.i(8), o.i(9), o.i(10), o.i(11), o.i(12), o.i(13), o.i(14), o.i(15), o.i(16), o.i(17), o.i(18), o.i(19)); }},
    {"GetStoreOutputValue", 1, [](int h, Outputs &o) { return rk7153_GetStoreOutputValue(h, 99, o.i(0), o.d(0), o.i(1), o.d(1)); }},
    {"GetMemoryLabel", 1, [](int h, Outputs &o) { return rk7153_GetMemoryLabel(h, 33, o.text.get()); }, 0, 0, false, true},
    {"GetSystemError", RK7153_SYSTEM_ERROR_MAX_QUERIES, [](int h, Outputs &) { return rk7153_GetSystemError(h); }, 0, 0, true},
    {"CheckErrorStatusOutput", 1, [](int h, Outputs &) { return rk7153_CheckErrorStatusOutput(h); }, RK7153_ERR_OUTPUT_BIT0, RK7153_ERR_OUTPUT_BIT9},
    {"CheckErrorStatusSource", 1, [](int h, Outputs &) { return rk7153_CheckErrorStatusSource(h); }, RK7153_ERR_SOURCE_BIT0, RK7153_ERR_SOURCE_BIT4},
    {"CheckErrorStatusTemp", 1, [](int h, Outputs &) { return rk7153_CheckErrorStatusTemp(h); }, RK7153_ERR_TEMP_BIT0, RK7153_ERR_TEMP_BIT3},
    {"ReadStdEventStatusReg", 1, [](int h, Outputs &o) { return rk7153_ReadStdEventStatusReg(h, o.i(0), o.i(1), o.i(2), o.i(3), o.i(4), o.i(5)); }},
    {"ReadQuestStatusEventReg", 1, [](int h, Outputs &o) { return rk7153_ReadQuestStatusEventReg(h, o.i(0), o.i(1), o.i(2), o.i(3), o.i(4), o.i(5), o.i(6)); }},
    {"ReadQuestStatusTempReg", 1, [](int h, Outputs &o) { return rk7153_ReadQuestStatusTempReg(h, o.i(0), o.i(1), o.i(2), o.i(3), o.i(4)); }},
    {"ReadQuestStatusOutputReg", 1, [](int h, Outputs &o) { return rk7153_ReadQuestStatusOutputReg(h, o.i(0), o.i(1), o.i(2), o.i(3)); }},
    {"ReadOperStatusCondReg", 1, [](int h, Outputs &o) { return rk7153_ReadOperStatusCondReg(h, o.i(0), o.i(1), o.i(2)); }},
    {"ReadOperStatusEventReg", 1, [](int h, Outputs &o) { return rk7153_ReadOperStatusEventReg(h, o.i(0), o.i(1), o.i(2)); }},
    {"receive_scpi", 1, [](int h, Outputs &o) { return rk7153_receive_scpi(h, "*IDN?", o.text.get()); }, 0, 0, false, true, true},
};
// clang-format on

std::string repeat(const std::string &piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

std::string all_bytes() {
    // Starts at 1 because NUL has its own rows. The result is 255 bytes holding LF before CR, so
    // it never contains a CR LF pair and has none at its end.
    std::string out;
    for (int c = 1; c < 256; ++c)
        out += static_cast<char>(c);
    return out;
}

// The answer is a std::string and not a char pointer because its length must survive embedded NUL
// bytes.
struct Hostile {
    const char *name;
    std::string bytes; // exactly what the instrument sends
};

std::string crlf(const std::string &text) {
    return text + "\r\n";
}

// The rows are built once, on first use, and shared by the tests. Several sit around 100 bytes: 98
// nines plus CR LF make exactly 100, 99 nines make 101. The row with a NUL inside passes its
// length of 12 explicitly, since the constructor would otherwise stop at the first NUL.
const std::vector<Hostile> &hostile_answers() {
    static const std::vector<Hostile> rows = {
        {"nothing", ""},
        {"lone CR LF", "\r\n"},
        {"one byte", "5"},
        {"lone CR", "\r"},
        {"lone LF", "\n"},
        {"100 digits, no CR LF", std::string(100, '7')},
        {"100 letters, no CR LF", std::string(100, 'V')},
        {"150 digits", crlf(std::string(150, '1'))},
        {"150 bytes of value pairs", crlf(repeat("1.5V,", 30))},
        {"NUL inside", std::string("1.5\0V,2\0MV\r\n", 12)},
        {"only NULs", std::string(10, '\0')},
        {"all 0xFF, 100 bytes", std::string(100, '\xff')},
        {"all 0xFF, short", crlf(std::string(20, '\xff'))},
        {"every byte value", all_bytes()},
        {"only separators", crlf(",,,,  ,+,+")},
        {"30 commas", crlf(std::string(30, ','))},
        {"98 blanks", crlf(std::string(98, ' '))},
        {"99 nines", crlf(std::string(99, '9'))},
        {"98 nines, exactly 100 bytes", crlf(std::string(98, '9'))},
        {"minus and 97 nines", crlf(std::string("-").append(97, '9'))},
        {"huge exponent", crlf("1e999999")},
        {"huge negative exponent", crlf("-1e-999999")},
        {"exponent past any int", crlf("1e99999999999999999999")},
        {"int just past the range", crlf("2147483648")},
        {"int just below the range", crlf("-2147483649")},
        {"hex past the range", crlf("FFFFFFFFFFFF")},
        {"minus", crlf("-")},
        {"plus", crlf("+")},
        {"point", crlf(".")},
        {"signs only", crlf("+-+-.-.")},
        {"exponent only", crlf("E5")},
        {"nan", crlf("nan")},
        {"inf", crlf("inf")},
        {"-INF", crlf("-INF")},
        {"lower-case units", crlf("5.0v,1.5mv,2ua")},
        {"lower-case keywords", crlf("sawt fix int rj-man its90 c 3v")},
        {"every keyword at once",
         crlf("SAWTRI FIXSWELIST INTEXT RJ-MANRJ-EXT IPTS68ITS90 CFK 300MV3V30V60V UVMVUAMA")},
        {"unit of 30 letters", crlf("1.5" + std::string(30, 'V'))},
        {"three units of 30 letters", crlf(repeat("1.5," + std::string(30, 'M') + ",", 3))},
        {"numbers too long for their fields",
         crlf(std::string(40, '1') + "V," + std::string(40, '2') + "MV")},
        {"twelve fields", crlf("1,2,3,4,5,6,7,8,9,10,11,12")},
        {"tokens of 90 characters", crlf(std::string(90, '3'))},
        {"CR LF inside", "1\r\n2\r\n"},
        {"tabs", crlf("\t\t5\t")},
        {"control characters", crlf("\x01\x02\x03\x7f\x1b[2J")},
        {"exponent letters split", crlf("1.0E+00,2.0E-05V,3E+")},
    };
    return rows;
}

// Searches only the given size. A strlen would run past the very buffer that has lost its
// terminator.
bool terminated(const char *buffer, std::size_t size) {
    return std::memchr(buffer, '\0', size) != nullptr;
}

class Robust : public ScriptedGpib, public ::testing::WithParamInterface<Reader> {
  protected:
    // Reads until the queue is empty, so the next case starts clean.
    void drain() {
        // Comes before the loop because any failed read ends it: a failure still armed by
        // fail_read_after would stop the draining with answers left in the queue.
        gpibsim::fail_after("ibrd", 0, 0);
        char buffer[RK7153_ANSWER_SIZE];
        int reads = 0;
        // Any nonzero status counts as an empty queue. The limit turns an endless loop into a
        // failure, but ASSERT_LT returns only from drain(), so the calling test carries on.
        while (rk7153_receive_scpi(handle, "*IDN?", buffer) == 0)
            ASSERT_LT(++reads, 1000) << "queue never empties";
    }

    // Runs the reader once with the answers queued and checks what every call
    // must keep, whatever it was answered.
    void run_and_check(const Reader &r) {
        // A reader that fills the caller's text never touches the driver's answer buffer, so the
        // fill would stay there and fail the check below. For the others the fill proves that the
        // call itself wrote the terminator.
        if (r.answer_to_caller)
            rk7153_answer_buffer[0] = '\0';
        else
            std::memset(rk7153_answer_buffer, FILL, sizeof rk7153_answer_buffer);
        // Must come just before the call. The exchange limit and the count of ibrd calls in
        // ReadFailureAfterHostileAnswers are meant for this one call, not for the drain() of the
        // previous case.
        gpibsim::clear_calls();
        // Fresh for each run, so no value or string from an earlier answer can satisfy a check.
        Outputs o;
        const int status = r.call(handle, o);

        EXPECT_LE(static_cast<int>(lines().size()), r.most_exchanges);
        // These checks hold after failed calls too. The sizeof form works because the driver's
        // buffers are arrays; for a pointer it would give the pointer's size.
        EXPECT_TRUE(terminated(rk7153_answer_buffer, sizeof rk7153_answer_buffer));
        EXPECT_TRUE(terminated(rk7153_command_buffer, sizeof rk7153_command_buffer));
        EXPECT_TRUE(terminated(rk7153_number1, sizeof rk7153_number1));
        EXPECT_TRUE(terminated(rk7153_unit1, sizeof rk7153_unit1));
        EXPECT_TRUE(terminated(rk7153_number2, sizeof rk7153_number2));
        EXPECT_TRUE(terminated(rk7153_unit2, sizeof rk7153_unit2));
        EXPECT_TRUE(terminated(rk7153_number3, sizeof rk7153_number3));
        EXPECT_TRUE(terminated(rk7153_unit3, sizeof rk7153_unit3));
        // Only success promises a string. After a failure the text may still hold nothing but the
        // fill.
        if (r.text_output && status == 0) {
            EXPECT_TRUE(terminated(o.text.get(), RK7153_ANSWER_SIZE))
                << "success, but the caller's text holds no string";
        }
        if (!r.any_result) {
            // For CheckErrorStatusTemp this accepts RK7153_ERR_TEMP_BIT0 up to
            // RK7153_ERR_TEMP_BIT3, both ends included. It takes the codes between the two to be
            // valid as well.
            const bool own_code = status >= r.low_code && status <= r.high_code && r.low_code > 0;
            const bool link = status == RK7153_ERR_WRITE || status == RK7153_ERR_READ ||
                              status == RK7153_ERR_GPIB_NOT_OPEN;
            // Zero and all negative values pass without distinction. A positive status must be one
            // of the function's own codes or one of the three link errors.
            EXPECT_TRUE(status <= 0 || own_code || link) << "status " << status;
        }
        // Kept for the tests, which judge RK7153_ERR_READ differently depending on whether a read
        // failure was armed.
        last_status = status;
    }

    // One answer more than the reader may ask for, so a reader that asks once too often still gets
    // an answer and is caught by the exchange count. With 6 or 20 exchanges the result is 25; from
    // 25 exchanges on it is the limit plus one.
    int queued_copies(const Reader &r) const { return std::max(25, r.most_exchanges + 1); }

    int last_status = 0;
};

// Each row is answered with identical copies and no failure armed. The reader normally leaves some
// unread, and drain() removes them so that the next row is not answered with this row's bytes.
TEST_P(Robust, HostileAnswersRepeated) {
    const Reader &r = GetParam();
    for (const Hostile &h : hostile_answers()) {
        SCOPED_TRACE(h.name);
        for (int i = 0; i < queued_copies(r); ++i)
            answer_raw(h.bytes);
        run_and_check(r);
        // Enough answers were queued, so no read may have failed: a 231 is an
        // answer without the number the function reads, and its detail says so.
        if (last_status == RK7153_ERR_READ) {
            // Starts empty so the search below works on a valid string in any case. The detail is
            // fetched before drain(), whose last read fails and could replace it.
            char detail[512] = "";
            rk7153_last_error(detail, sizeof detail);
            EXPECT_NE(std::string(detail).find(" number (231)"), std::string::npos) << detail;
        }
        drain();
    }
}

// A read failure at any point of a multi-query getter ends it with the link
// status, whatever the answers before it were.
TEST_P(Robust, ReadFailureAfterHostileAnswers) {
    const Reader &r = GetParam();
    // Bounds the failure points, as each one costs a full run for every hostile answer.
    // GetConfigRamp1, with 6 exchanges, gets n from 0 to 5.
    const int most = std::min(r.most_exchanges, 25);
    for (const Hostile &h : hostile_answers()) {
        SCOPED_TRACE(h.name);
        for (int n = 0; n < most; ++n) {
            SCOPED_TRACE("read " + std::to_string(n) + " fails");
            for (int i = 0; i < queued_copies(r); ++i)
                answer_raw(h.bytes);
            // The first n reads succeed and the next one fails, so n = 0 fails the very first
            // read.
            fail_read_after(n);
            run_and_check(r);
            // Counts the reads actually made. The opening parenthesis in the prefix keeps out
            // other calls whose names merely begin with ibrd, such as ibrda.
            int reads = 0;
            for (const std::string &call : gpibsim::calls())
                reads += call.rfind("ibrd(", 0) == 0;
            // A reader may give up on a bad answer before the failing read. With n = 2 the failure
            // is met only at the third read, so two reads or fewer prove nothing and are not
            // judged.
            if (reads > n) {
                EXPECT_EQ(last_status, RK7153_ERR_READ);
                EXPECT_EQ(rk7153_err, RK7153_ERR_READ);
            }
            drain();
        }
    }
}

// Answers built from the characters parsers care about, and some they do not.
class AnswerGenerator {
  public:
    explicit AnswerGenerator(unsigned seed) : rng_(seed) {}

    std::string next() {
        // Repeated characters act as weights: digits appear four times over, so many answers look
        // almost like numbers. CR and LF are absent and come only from the ending or from the
        // random bytes.
        static const std::string alphabet = "0123456789012345678901234567890123456789"
                                            "..--++eEeE,,,,    "
                                            "VMUACFKvmuacfkxX"
                                            "SAWTRIFIXSWELISTNEXRJ-IPTS68ITS90";
        // One answer in four has 0 to 159 characters, the rest 0 to 39. Empty answers are
        // therefore possible, and some run past 100 bytes.
        const int length = pick(4) == 0 ? static_cast<int>(pick(160)) : static_cast<int>(pick(40));
        std::string out;
        for (int i = 0; i < length; ++i) {
            if (pick(25) == 0)
                out += static_cast<char>(pick(256)); // any byte, NUL and 0xFF included
            else
                out += alphabet[pick(alphabet.size())];
        }
        // Four answers in five get the proper ending; the fifth leaves the reader without CR LF.
        if (pick(5) != 0)
            out += "\r\n";
        return out;
    }

  private:
    // Plain modulo over the engine's output, so the sequence is the same everywhere.
    std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng_()) % n; }
    // Every pick advances this state, so adding, removing or reordering a pick changes all later
    // answers for the same seed.
    std::mt19937 rng_;
};

TEST_P(Robust, SeededRandomAnswers) {
    const Reader &r = GetParam();
    // Created inside the test with a fixed seed, so a reader meets the same answers whether it
    // runs alone or with the whole suite.
    AnswerGenerator generator(7153);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> queued;
        // Unlike the hostile rows, each queued answer differs, so a getter with several queries
        // sees a mix. All of them are generated whether read or not, which keeps later rounds
        // independent of how many the reader used.
        for (int i = 0; i < queued_copies(r); ++i) {
            queued.push_back(generator.next());
            answer_raw(queued.back());
        }
        std::ostringstream trace;
        // Gives the size and not the bytes, which may be unprintable. The round number is enough
        // to find the answers again, since the seed is fixed.
        trace << "round " << round << ", first answer of " << queued.front().size() << " bytes";
        SCOPED_TRACE(trace.str());
        run_and_check(r);
        drain();
    }
}

// GoogleTest accepts only letters, digits and underscores here and wants each name once, so the
// names in the table must keep to that.
std::string reader_name(const ::testing::TestParamInfo<Reader> &info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(EveryReader, Robust, ::testing::ValuesIn(readers), reader_name);

// A reading function added to the header must join the table above.
TEST(RobustTable, NamesEveryReadingFunctionOfTheHeader) {
    // The macro is joined to the path at compile time, so it must expand to a string literal.
    std::ifstream header(RK7153_TEST_SOURCE_DIR "/include/rk7153.h");
    ASSERT_TRUE(header.good());
    std::stringstream text;
    text << header.rdbuf();
    const std::string content = text.str();
    std::set<std::string> listed;
    for (const Reader &r : readers)
        listed.insert(r.name);
    // Relies on the header writing each declaration with exactly one space between these two
    // words. A declaration laid out differently would not be found.
    const std::string marker = "RK7153_CALL rk7153_";
    int found = 0;
    for (std::size_t at = content.find(marker); at != std::string::npos;
         at = content.find(marker, at + 1)) {
        // The name runs to the first character that cannot be part of an identifier: "RK7153_CALL
        // rk7153_GetConfigSense(" yields GetConfigSense, the form used in the table.
        std::size_t begin = at + marker.size(), stop = begin;
        while (stop < content.size() &&
               (std::isalnum(static_cast<unsigned char>(content[stop])) || content[stop] == '_'))
            ++stop;
        const std::string name = content.substr(begin, stop - begin);
        // A reading function is recognised by its prefix alone, with receive_scpi as the one
        // exception. A new one named otherwise has to be added to this condition, or its absence
        // from the table goes unnoticed.
        if (name.rfind("Get", 0) != 0 && name.rfind("Check", 0) != 0 &&
            name.rfind("Read", 0) != 0 && name != "receive_scpi")
            continue;
        ++found;
        EXPECT_EQ(listed.count(name), 1u) << name << " is not exercised";
    }
    // Without this the test would pass on a header where the marker matches nothing.
    EXPECT_GT(found, 0);
}

} // namespace
