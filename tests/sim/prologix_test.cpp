// The simulator's GPIB adapter without I/O: the command set, ESC escaping,
// auto read, reads nobody answers, and its faults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prologix.h"
#include "rk7153.h"

namespace {

// Step times are in nanoseconds while ++read_tmo_ms takes milliseconds: a time-out of 250 is
// compared as 250 * MS, 250000000.
constexpr std::int64_t MS = 1000000;

// One adapter with instruments at addresses 5 and 7. At power-up it addresses 10, where nobody
// answers, so a test sends "++addr 5" before any data.
struct Bench {
    PrologixAdapter adapter{RK7153_MODEL_30V_52MA, {5, 7}};
    std::vector<std::string> trace;
    Bench() {
        // The callback holds a pointer to this Bench, so a copied or moved one would go on tracing
        // into the first.
        adapter.set_trace([this](const std::string &line) { trace.push_back(line); });
    }
    // Feeds the bytes; what every byte made the adapter do, summed up.
    PrologixAdapter::Step feed(const std::string &bytes) {
        // Replies are joined in order, but the times are the largest of any byte and not a sum:
        // two reads in one feed show only the longer wait.
        PrologixAdapter::Step all;
        for (char c : bytes) {
            PrologixAdapter::Step s = adapter.take(static_cast<unsigned char>(c));
            all.reply += s.reply;
            all.reply_ns = std::max(all.reply_ns, s.reply_ns);
            all.busy_ns = std::max(all.busy_ns, s.busy_ns);
        }
        return all;
    }
    std::string ask(const std::string &bytes) { return feed(bytes).reply; }
    // A trace line that ends with text.
    bool traced(const std::string &text) const {
        // Only the end is compared, so a missing or extra terminator makes the match fail while
        // any prefix is ignored. The size check comes first because the subtraction would wrap for
        // a shorter line.
        for (const std::string &t : trace)
            if (t.size() >= text.size() &&
                t.compare(t.size() - text.size(), text.size(), text) == 0)
                return true;
        return false;
    }
};

TEST(PrologixAdapter, SettingsAnswerTheirValueAndTakeOnlyTheirRange) {
    const struct {
        const char *set;
        const char *query;
        const char *answer;
    } cases[] = {
        {"++addr 7\n", "++addr\n", "7\r\n"},
        {"++addr 31\n", "++addr\n", "10\r\n"}, // refused: the power-up address stays
        {"++auto 1\r\n", "++auto\n", "1\r\n"},
        {"++eoi 0\n", "++eoi\n", "0\r\n"},
        {"++eos 3\n", "++eos\n", "3\r\n"},
        {"++eos 4\n", "++eos\n", "0\r\n"},
        {"++eot_enable 1\n", "++eot_enable\n", "1\r\n"},
        {"++eot_char 42\n", "++eot_char\n", "42\r\n"},
        {"++read_tmo_ms 3000\n", "++read_tmo_ms\n", "3000\r\n"},
        {"++read_tmo_ms 3001\n", "++read_tmo_ms\n", "500\r\n"},
        {"++mode 1\n", "++mode\n", "1\r\n"},
        {"++savecfg 0\n", "++savecfg\n", "0\r\n"},
    };
    // A new Bench for each row, so that a refused value uncovers the power-up setting and not what
    // an earlier row left: after "++read_tmo_ms 3001" the query gives 500.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set);
        Bench b;
        EXPECT_EQ(b.ask(c.set), "");
        EXPECT_EQ(b.ask(c.query), c.answer);
    }
    Bench b;
    EXPECT_EQ(b.ask("++ver\n"), "rk7153-sim GPIB adapter version 1.0\r\n");
}

TEST(PrologixAdapter, DataGoesToTheAddressedInstrumentWithTheChosenTerminator) {
    // The bus column is written as the trace prints it: a backslash and a letter, not the control
    // byte itself.
    const struct {
        const char *eos;
        const char *bus;
    } cases[] = {{"0", "\\r\\n"}, {"1", "\\r"}, {"2", "\\n"}, {"3", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.eos);
        Bench b;
        // The LF that ends the host's line is not passed on as data; the adapter puts the
        // terminator chosen by ++eos in its place, and with 3 nothing at all.
        b.feed(std::string("++addr 5\n++eos ") + c.eos + "\n*IDN?\n");
        EXPECT_TRUE(b.traced(std::string("GPIB 5 <- *IDN?") + c.bus))
            << ::testing::PrintToString(b.trace);
        EXPECT_EQ(b.ask("++read eoi\n").rfind("SIMCAL,RK7153-30,", 0), 0u);
        EXPECT_EQ(b.adapter.error_count(5), 0);
    }
}

TEST(PrologixAdapter, EscapedBytesAreDataAndAnUnescapedPlusPairACommand) {
    // With eos 3 no terminator is added, so the CR and LF in the trace can only be the escaped
    // ones.
    Bench b;
    // ESC before CR, LF, ESC and '+' makes them data; the line ends at the bare LF.
    b.feed("++addr 5\n++eos 3\n\x1b+\x1b+ver\x1b\r\x1b\n\x1b\x1b\n");
    EXPECT_TRUE(b.traced("GPIB 5 <- ++ver\\r\\n\\x1B")) << ::testing::PrintToString(b.trace);
    EXPECT_FALSE(b.traced("version"));
    EXPECT_NE(b.ask("++ver\n").find("version"), std::string::npos);
    // "+" inside data needs no ESC to stay data.
    b.trace.clear();
    // Still eos 3, so the trace line must end right after the B.
    b.feed("A++B\n");
    EXPECT_TRUE(b.traced("GPIB 5 <- A++B")) << ::testing::PrintToString(b.trace);
}

TEST(PrologixAdapter, AutoReadAnswersEveryWrite) {
    Bench b;
    b.feed("++addr 5\n++eos 2\n++read_tmo_ms 200\n++auto 1\n");
    EXPECT_EQ(b.ask("SOUR:VOLT?\n"), "0.000000V\r\n");
    // A command with nothing to say: the read after it times out.
    const PrologixAdapter::Step step = b.feed("SOUR:VOLT 1V\n");
    EXPECT_EQ(step.reply, "");
    EXPECT_EQ(step.busy_ns, 200 * MS);
    EXPECT_EQ(b.adapter.error_count(5), 1) << "talking with nothing to say: -420";
    // With auto off a query only leaves its answer waiting, and ++read eoi fetches it. The 1 V
    // shows that the command took effect although the read after it timed out.
    b.feed("++auto 0\n");
    EXPECT_EQ(b.ask("SOUR:VOLT?\n"), "");
    EXPECT_EQ(b.ask("++read eoi\n"), "1.000000V\r\n");
}

TEST(PrologixAdapter, AReadNobodyAnswersTimesOut) {
    Bench b;
    b.feed("++read_tmo_ms 250\n");
    for (const char *address : {"9", "5"}) { // nobody there; nothing to say
        SCOPED_TRACE(address);
        const PrologixAdapter::Step step =
            b.feed(std::string("++addr ") + address + "\n++read eoi\n");
        EXPECT_EQ(step.reply, "");
        EXPECT_EQ(step.busy_ns, 250 * MS);
    }
    // ++read without eoi reads on until the time-out even after the answer.
    b.feed("++eos 2\n*IDN?\n");
    const PrologixAdapter::Step step = b.feed("++read\n");
    EXPECT_EQ(step.reply.rfind("SIMCAL,", 0), 0u);
    EXPECT_EQ(step.busy_ns, 250 * MS);
}

TEST(PrologixAdapter, ClearPollResetAndInterfaceClear) {
    Bench b;
    // The query leaves an answer waiting, and the clear in the same feed drops it before any read.
    b.feed("++addr 5\n++eos 2\n*IDN?\n++clr\n");
    EXPECT_EQ(b.ask("++spoll\n"), "0\r\n");
    EXPECT_EQ(b.feed("++read eoi\n").reply, "") << "the device clear dropped the answer";
    // The error comes from the read just above, which found nothing to say, so the order of these
    // lines matters. The instrument at 7 has its own status and stays at 0.
    EXPECT_EQ(b.ask("++spoll 5\n"), "4\r\n") << "an error queued";
    EXPECT_EQ(b.ask("++spoll 7\n"), "0\r\n");
    EXPECT_EQ(b.feed("++spoll 9\n").reply, "");
    b.feed("++ifc\n");
    EXPECT_TRUE(b.traced("interface clear"));
    // ++rst goes back to what the configuration kept: none saved after savecfg 0.
    b.feed("++savecfg 1\n++addr 7\n++savecfg 0\n++addr 5\n++auto 1\n");
    EXPECT_GT(b.feed("++rst\n").busy_ns, 0);
    EXPECT_EQ(b.ask("++addr\n"), "7\r\n");
    EXPECT_EQ(b.ask("++auto\n"), "0\r\n");
}

TEST(PrologixAdapter, FaultsOfTheInstrumentsAnswers) {
    const struct {
        const char *fault;
        const char *reply; // nullptr: none
        // For "late" this is the 300 ms time-out set below plus 1000 ms, 1300000000 ns, so the
        // answer comes well after the read has given up.
        std::int64_t reply_ns;
    } cases[] = {
        {"silence", nullptr, 0},
        {"garbage", "#########\r\n", 0},
        {"short", "0", 0},
        {"late", "0.000000V\r\n", 300 * MS + 1000 * MS},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        Bench b;
        PrologixFault fault = PrologixFault::none;
        ASSERT_TRUE(parse_prologix_fault(c.fault, fault));
        // Added before the query is sent, yet it is the read that meets the fault and uses up its
        // count of 1.
        b.adapter.add_fault(fault, 1);
        b.feed("++addr 5\n++eos 2\n++read_tmo_ms 300\nSOUR:VOLT?\n");
        const PrologixAdapter::Step step = b.feed("++read eoi\n");
        EXPECT_EQ(step.reply, c.reply ? c.reply : "");
        EXPECT_EQ(step.reply_ns, c.reply_ns);
        if (c.reply_ns > 0) {
            EXPECT_EQ(step.busy_ns, c.reply_ns) << "busy until the late answer is out";
        }
        b.feed("SOUR:VOLT?\n");
        EXPECT_EQ(b.ask("++read eoi\n"), "0.000000V\r\n") << "one read only";
    }
    PrologixFault fault;
    // A fault name of the serial line, which the adapter does not take.
    EXPECT_FALSE(parse_prologix_fault("nak", fault));
}

} // namespace
