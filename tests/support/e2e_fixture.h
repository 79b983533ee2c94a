// End-to-end tests: the driver against the simulated calibrator, over the
// serial link (rk7153-sim on a pseudo-terminal) and over GPIB (libgpibsim.so).
// Every test ends by asserting that the instrument's error queue is empty:
// every line the driver sent was one the instrument understood.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "rk7153.h"

enum class Link { Serial, Gpib };

class EndToEnd : public ::testing::TestWithParam<Link> {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Closes and opens again on a calibrator of the given model variant.
    void restart(int model_variant);
    // The instrument's next error-queue entry ("0,\"No error\"" when empty).
    std::string next_error();
    // Asks the instrument directly; the exchange must succeed.
    std::string ask(const char *query);

    int handle = 0;
    int model = RK7153_MODEL_30V_52MA;

  private:
    void start();
    void stop();
    int sim_pid_ = -1;
    int sim_out_ = -1;
};

std::string link_name(const ::testing::TestParamInfo<Link> &info);

// Runs every test of the suite over both links.
#define RK7153_E2E_SUITE(suite)                                                                    \
    INSTANTIATE_TEST_SUITE_P(Links, suite, ::testing::Values(Link::Serial, Link::Gpib), link_name)
