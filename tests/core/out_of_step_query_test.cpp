// A query on the serial link out of step: the polls that bring it back in
// step, and the answer's own reply bytes, each of which must come alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "core/state.h"
#include "rk7153.h"
#include "serial_peer.h"
#include "setting.h"

namespace {

const std::string ACK = "\x06", EOT = "\x04";

std::string last_error() {
    char text[512] = "";
    rk7153_last_error(text, sizeof text);
    return text;
}

// Each row: after a setter that got no reply, the instrument's replies to the
// query's polls (the resync's first) and to its acknowledge; what the query
// returns, its answer, its last error, and every byte the query sent.
TEST(OutOfStepQuery, PollsAndReplyBytes) {
    Setting timeout("RK7153_SERIAL_TIMEOUT", "0.5");
    SerialPeer peer;
    peer.map_to(1);
    const std::string left = SerialPeer::answer("old"), frame = "\x02Q?\n\x03";
    const struct {
        const char *name;
        std::vector<std::string> polls;
        std::string ack;
        int status;
        const char *answer;
        const char *detail; // when the query fails
        std::string sent;
    } rows[] = {
        {"a late EOT right before the resync poll's own",
         {EOT + EOT, SerialPeer::answer("2.5V")},
         EOT,
         0,
         "2.5V",
         nullptr,
         EOT + frame + EOT + ACK},
        {"an answer left at every resync poll",
         {left, left, left},
         EOT,
         231,
         "untouched",
         "rk7153_receive_scpi: COM1 gave no end to the failed exchange: out of step (231)",
         EOT + ACK + EOT + ACK + EOT + ACK},
        {"no answer, its EOT with another behind it",
         {EOT, EOT + EOT},
         EOT,
         231,
         "untouched",
         "rk7153_receive_scpi: the reply <EOT> on COM1 was followed at once by <EOT>: out of step "
         "(231)",
         EOT + frame + EOT},
        {"the closing byte with another behind it",
         {EOT, SerialPeer::answer("2.5V")},
         EOT + "x",
         231,
         "untouched",
         "rk7153_receive_scpi: the reply <EOT> on COM1 was followed at once by x: out of step "
         "(231)",
         EOT + frame + EOT + ACK},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        rk7153_reset_state_for_tests();
        ASSERT_EQ(rk7153_InitSerial(1, 9600, 0, 0, nullptr), 0) << last_error();
        peer.on_frame("");
        EXPECT_EQ(rk7153_send_scpi(1, "A"), 231);
        peer.clear();
        for (const std::string &reply : row.polls)
            peer.on_poll(reply);
        peer.on_ack(row.ack);
        char answer[RK7153_ANSWER_SIZE] = "untouched";
        EXPECT_EQ(rk7153_receive_scpi(1, "Q?", answer), row.status) << last_error();
        EXPECT_STREQ(answer, row.answer);
        if (row.detail != nullptr) {
            EXPECT_EQ(last_error(), row.detail);
        }
        EXPECT_EQ(peer.received(), row.sent);
        rk7153_close(1);
        peer.forget_script();
        usleep(50000); // no reply of this row reaches the next
    }
}

} // namespace
