/*
 * Gives each end-to-end test a simulated instrument and an open driver handle, over the link named
 * by the test parameter. For Gpib the simulator is set up through gpibsim calls; for Serial a
 * child process is started, and the first line it prints is the path the driver opens. Restarting
 * with another model goes through the same stop and start as setup and teardown.
 */
#include "e2e_fixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core/state.h"
#include "gpibsim_ctl.h"

extern char **environ;

namespace {

constexpr int GPIB_ADDRESS = 9;

std::string sim_program() {
    return std::string(RK7153_TEST_BINARY_DIR) + "/sim/rk7153-sim";
}

} // namespace

std::string link_name(const ::testing::TestParamInfo<Link> &info) {
    return info.param == Link::Serial ? "Serial" : "Gpib";
}

void EndToEnd::SetUp() {
    rk7153_reset_state_for_tests();
    start();
}

void EndToEnd::TearDown() {
    // Without an open handle, or after a fatal failure, the instrument is not asked, but stop
    // below still runs and ends the child.
    if (handle > 0 && !HasFatalFailure()) {
        EXPECT_EQ(next_error(), "0,\"No error\"") << "the instrument refused a line";
        if (GetParam() == Link::Gpib) {
            EXPECT_EQ(gpibsim::error_count(GPIB_ADDRESS), 0);
        }
    }
    stop();
    rk7153_reset_state_for_tests();
}

void EndToEnd::restart(int model_variant) {
    stop();
    model = model_variant;
    start();
}

std::string EndToEnd::next_error() {
    char answer[RK7153_ANSWER_SIZE] = "";
    int status = rk7153_receive_scpi(handle, "SYST:ERR?", answer);
    // A failed exchange becomes a text that cannot equal the "No error" answer.
    return status == 0 ? std::string(answer) : "status " + std::to_string(status);
}

std::string EndToEnd::ask(const char *query) {
    char answer[RK7153_ANSWER_SIZE] = "";
    EXPECT_EQ(rk7153_receive_scpi(handle, query, answer), 0) << query;
    return answer;
}

void EndToEnd::start() {
    handle = 0;
    if (GetParam() == Link::Gpib) {
        ASSERT_TRUE(gpibsim::available());
        gpibsim::reset();
        gpibsim::set_model(model);
        ASSERT_EQ(rk7153_InitGpib(GPIB_ADDRESS, 0, &handle), 0);
        return;
    }
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = sim_program();
    std::string model_text = std::to_string(model);
    char *argv[] = {program.data(), const_cast<char *>("--model"), model_text.data(), nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or the read loop below would wait forever if the child
    // exited without printing a newline.
    close(out[1]);
    ASSERT_EQ(rc, 0) << "cannot start " << program;
    sim_pid_ = pid;
    sim_out_ = out[0];
    // The first line is the slave's path.
    std::string path;
    char c;
    while (read(sim_out_, &c, 1) == 1 && c != '\n')
        path.push_back(c);
    ASSERT_FALSE(path.empty()) << "the simulator printed no path";
    setenv("RK7153_COM1", path.c_str(), 1);
    ASSERT_EQ(rk7153_InitSerial(1, 9600, RK7153_FORMAT_8N1, 0, &handle), 0);
}

void EndToEnd::stop() {
    if (handle > 0)
        rk7153_close(handle);
    handle = 0;
    if (sim_pid_ > 0) {
        kill(sim_pid_, SIGTERM);
        // Collects the ended child so that it does not remain as a zombie.
        waitpid(sim_pid_, nullptr, 0);
        sim_pid_ = -1;
    }
    if (sim_out_ >= 0) {
        close(sim_out_);
        sim_out_ = -1;
    }
}
