/*
 * Tests the raw command calls and the closing and reopening of a session, over the link that the
 * test parameter names.
 */
#include <cstring>
#include <string>

#include "e2e_fixture.h"

namespace {

class Exchange : public EndToEnd {};

TEST_P(Exchange, IdentifiesItselfAndTakesCommands) {
    char answer[RK7153_ANSWER_SIZE] = "";
    ASSERT_EQ(rk7153_receive_scpi(handle, "*IDN?", answer), 0);
    EXPECT_NE(std::strchr(answer, ','), nullptr) << answer;
    EXPECT_EQ(std::strchr(answer, '\r'), nullptr);
    EXPECT_EQ(rk7153_send_scpi(handle, "STAT:PRES"), 0);
    EXPECT_EQ(rk7153_send_scpi(handle, "*RST"), 0);
}

TEST_P(Exchange, UnknownCommandLandsInTheErrorQueue) {
    EXPECT_EQ(rk7153_send_scpi(handle, "NO:SUCH:COMMAND 1"), 0);
    // With start 0, rfind can match only at the front, so 0 means the entry begins with this code.
    EXPECT_EQ(next_error().rfind("-113,", 0), 0u);
}

TEST_P(Exchange, CloseAndOpenAgain) {
    EXPECT_EQ(rk7153_close(handle), 0);
    int again = 0;
    if (GetParam() == Link::Serial)
        ASSERT_EQ(rk7153_InitSerial(1, 9600, RK7153_FORMAT_8N1, 1, &again), 0);
    else
        ASSERT_EQ(rk7153_InitGpib(9, 1, &again), 0);
    // The old handle is closed, so the fixture's handle must be replaced before further calls use
    // it.
    handle = again;
    char answer[RK7153_ANSWER_SIZE] = "";
    EXPECT_EQ(rk7153_receive_scpi(handle, "*IDN?", answer), 0);
}

RK7153_E2E_SUITE(Exchange);

} // namespace
