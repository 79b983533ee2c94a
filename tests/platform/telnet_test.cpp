// The telnet codec and the COM-PORT requests, from tables: bytes in, data,
// replies and settings out, no sockets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/telnet.h"
#include "rk7153.h"

namespace {

using namespace std::string_literals;

// Commands as bytes: IAC ff, WILL fb, WONT fc, DO fd, DONT fe, SB fa, SE f0;
// options: BINARY 00, ECHO 01, SGA 03, TERMINAL-TYPE 18, COM-PORT 2c.
const std::string IAC = "\xff";

// Wraps body as one COM-PORT subnegotiation. Nothing is escaped here, so a value byte of 255 would
// have to be written doubled by the caller.
std::string sub(const std::string &body) {
    return IAC + "\xfa\x2c"s + body + IAC + "\xf0"s;
}

struct Decoded {
    std::string data, replies;
};

// Feeds each chunk in its own call, as separate reads would.
Decoded decode(Telnet &t, const std::vector<std::string> &chunks) {
    Decoded out;
    // chunk is a copy because telnet_decode works in place: it packs the data bytes at the front
    // and returns their count, and the case table must stay as written.
    for (std::string chunk : chunks) {
        auto *bytes = reinterpret_cast<unsigned char *>(chunk.data());
        const int n = telnet_decode(t, bytes, static_cast<int>(chunk.size()));
        out.data.append(chunk.data(), static_cast<std::size_t>(n));
    }
    out.replies.assign(reinterpret_cast<const char *>(t.replies),
                       static_cast<std::size_t>(t.reply_length));
    // Replies pile up in t over the chunks of one call. Emptying them here lets the next decode
    // report only its own.
    t.reply_length = 0;
    return out;
}

TEST(Telnet, DecodesDataAndAnswersOnlyChangesOfState) {
    const struct {
        const char *name;
        bool after_hello;
        std::vector<std::string> chunks;
        // The s suffix matters where a literal holds a zero byte: without it the string would end
        // there and option 0, BINARY, would be lost.
        std::string data, replies;
    } cases[] = {
        {"plain data", false, {"abc\x03"s}, "abc\x03"s, ""},
        {"doubled IAC", false, {"X\xff\xffY"s}, "X\xffY"s, ""},
        {"NOP and GA dropped", false, {"A"s + IAC + "\xf1"s + IAC + "\xf9"s + "B"}, "AB", ""},
        {"command split across reads", false, {"Z"s + IAC, "\xfb\x01W"s}, "ZW", IAC + "\xfe\x01"s},
        {"echo refused", false, {IAC + "\xfb\x01"s}, "", IAC + "\xfe\x01"s},
        {"unknown option refused", false, {IAC + "\xfd\x18"s}, "", IAC + "\xfc\x18"s},
        {"offer taken once", false, {IAC + "\xfb\x00"s, IAC + "\xfb\x00"s}, "", IAC + "\xfd\x00"s},
        {"asked for: not answered again", true, {IAC + "\xfb\x00"s + IAC + "\xfd\x2c"s}, "", ""},
        {"withdrawn after agreeing",
         true,
         {IAC + "\xfb\x03"s, IAC + "\xfc\x03"s},
         "",
         IAC + "\xfe\x03"s},
        {"subnegotiation taken out", false, {"a" + sub("\x6b\x30"s) + "b"}, "ab", ""},
        {"unterminated subnegotiation",
         false,
         {IAC + "\xfa\x2c\x65\x01"s + IAC + "\xfb\x01"s},
         "",
         IAC + "\xfe\x01"s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Telnet t;
        telnet_start(t, nullptr);
        unsigned char hello[TELNET_REQUEST_SIZE];
        // After the hello the options are already asked for, so a matching WILL or DO gets no
        // reply, while a later WONT is a change and gets its DONT. Without the hello the peer
        // speaks first, and accepting its offer takes a reply.
        if (c.after_hello)
            rfc2217_hello(t, hello);
        Decoded d = decode(t, c.chunks);
        EXPECT_EQ(d.data, c.data);
        EXPECT_EQ(d.replies, c.replies);
    }
}

TEST(Telnet, ComPortAgreementRefusalAndConfirmations) {
    Telnet t;
    PlatEventLog log{};
    telnet_start(t, &log);
    unsigned char out[TELNET_REQUEST_SIZE];
    // The constructor copies from out only after both arguments are evaluated, so rfc2217_hello
    // has filled the buffer by then. The same pattern is used for the requests below.
    const std::string hello(reinterpret_cast<const char *>(out), rfc2217_hello(t, out));
    // BINARY and SGA are offered and asked for, in both directions; COM-PORT is only offered, so
    // the agreement hangs on the server's DO.
    EXPECT_EQ(hello, IAC + "\xfb\x00"s + IAC + "\xfd\x00"s + IAC + "\xfb\x03"s + IAC + "\xfd\x03"s +
                         IAC + "\xfb\x2c"s);
    EXPECT_FALSE(rfc2217_agreed(t));
    decode(t, {IAC + "\xfd\x2c"s});
    EXPECT_TRUE(rfc2217_agreed(t));

    // 115200 baud is 00 01 c2 00; a value byte of 255 goes out doubled.
    std::string asked(reinterpret_cast<const char *>(out),
                      rfc2217_request_settings(t, 115200, 2, 7, 2, out));
    // The baud rate goes out high byte first: 1 * 65536 + 0xc2 * 256 = 115200. Parity goes out as
    // 3 although it was passed as 2: the wire code is one higher.
    EXPECT_EQ(asked, sub("\x01\x00\x01\xc2\x00"s) + sub("\x02\x07"s) + sub("\x03\x03"s) +
                         sub("\x04\x02"s));
    EXPECT_EQ(
        std::string(reinterpret_cast<const char *>(out), rfc2217_request_no_flow_control(t, out)),
        sub("\x05\x01"s));
    EXPECT_FALSE(rfc2217_line_confirmed(t));
    // The confirmations split anywhere, a doubled IAC inside a value.
    const std::string confirmations =
        sub("\x65\x00\x01\xc2\x00"s) + sub("\x66\x07"s) + sub("\x67\x03"s) + sub("\x68\x02"s);
    // The cut falls after the first byte of the baud value, so the decoder must carry a half-read
    // subnegotiation in t. A confirmation's code is the request's plus 100: 0x65 is 101, for
    // request 1.
    decode(t, {confirmations.substr(0, 5), confirmations.substr(5)});
    EXPECT_TRUE(rfc2217_line_confirmed(t));
    char why[160] = "";
    EXPECT_EQ(rfc2217_check_settings(t, why, sizeof why), 0) << why;
    // Flow control is confirmed on its own; the line counts as confirmed without it.
    EXPECT_FALSE(t.settings[RFC2217_SET_CONTROL].confirmed);
    decode(t, {sub("\x69\x01"s)});
    EXPECT_TRUE(t.settings[RFC2217_SET_CONTROL].confirmed);
    EXPECT_NE(std::string(log.text).find("rfc2217 <- SET-BAUDRATE 115200\n"), std::string::npos)
        << log.text;

    const struct {
        std::string confirmation;
        int code;
        const char *why;
    } wrong[] = {
        {sub("\x65\x00\x00\x25\x80"s), RK7153_SERIAL_BAD_BAUD,
         "asked for 115200 baud, the server set 9600"},
        {sub("\x67\x01"s), RK7153_SERIAL_BAD_FORMAT, "parity 3, stop size 2; the server set 7, 1"},
    };
    for (const auto &w : wrong) {
        SCOPED_TRACE(w.why);
        // The full set of good confirmations goes first, so the parity row does not inherit the
        // 9600 (0x2580) of the row before. The last confirmation of a setting is the one that
        // counts.
        decode(t, {confirmations, w.confirmation});
        EXPECT_EQ(rfc2217_check_settings(t, why, sizeof why), w.code);
        EXPECT_NE(std::string(why).find(w.why), std::string::npos) << why;
    }

    Telnet refused;
    telnet_start(refused, nullptr);
    rfc2217_hello(refused, out);
    // A DONT for our own offer changes nothing we had agreed to, so it is recorded but not
    // answered.
    EXPECT_EQ(decode(refused, {IAC + "\xfe\x2c"s}).replies, "");
    EXPECT_TRUE(refused.com_port_refused);
    EXPECT_FALSE(rfc2217_agreed(refused));
}

// What left the far port before a purge is dropped, counted, until the
// server confirms it.
TEST(Telnet, DataBeforeAPurgeIsConfirmedIsDroppedAndCounted) {
    Telnet t;
    telnet_start(t, nullptr);
    unsigned char out[16];
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(out), rfc2217_purge(t, out)),
              sub("\x0c\x01"s));
    // The drop spans both reads and ends exactly at the confirmation (0x70 is 0x0c plus 100). The
    // count is of decoded bytes: "old", one 255 and "er" make 6, though 7 were sent.
    Decoded d = decode(t, {"old\xff\xff"s, "er" + sub("\x70\x01"s) + "new"});
    EXPECT_EQ(d.data, "new");
    EXPECT_EQ(t.dropped, 6);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(t.dropped_bytes), 6), "old\xff"s + "er");
    EXPECT_EQ(t.purges_pending, 0);
}

TEST(Telnet, EscapeDoublesIacAndNeverSplitsAPair) {
    // The literal is split because "\xffb" would be read as a single hex escape that swallows the
    // b.
    const std::string in = "a\xff"s + "b";
    unsigned char out[8];
    int taken = 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(in.data());
    int n = telnet_escape(bytes, 3, &taken, out, sizeof out);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(out), n), "a\xff\xff"s + "b");
    EXPECT_EQ(taken, 3);
    // Room for "a" and one more byte only: the IAC waits for the next call.
    n = telnet_escape(bytes, 3, &taken, out, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(out), n), "a");
    // taken counts input bytes, not output bytes, so the caller can resume at bytes + taken.
    EXPECT_EQ(taken, 1);
}

// The test looks at the very start of the stream: a doubled IAC is data, a lone IAC does not yet
// count, and a negotiation behind another byte is not seen.
TEST(Telnet, NegotiationOpensWithIacAndAVerb) {
    const struct {
        std::string bytes;
        bool telnet;
    } cases[] = {
        {IAC + "\xfb\x03"s, true},
        {IAC + "\xfd\x2c"s, true},
        {IAC + "\xfa\x2c"s, true},
        {"Connected\r\n", false},
        {IAC + IAC, false},
        {IAC, false},
        {"\x06" + IAC + "\xfb\x01"s, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(telnet_negotiates(reinterpret_cast<const unsigned char *>(c.bytes.data()),
                                    static_cast<int>(c.bytes.size())),
                  c.telnet);
    }
}

} // namespace
