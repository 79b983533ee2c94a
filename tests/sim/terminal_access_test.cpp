// Who may open the simulator's terminal: its mode and group, as a serial
// device's, and an ordinary user opening the terminal of a simulator root
// started.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "sim_program.h"

namespace {

gid_t dialout_gid() {
    const group *g = getgrnam("dialout");
    return g ? g->gr_gid : static_cast<gid_t>(-1);
}

TEST(TerminalAccess, ModeAndGroupOfASerialDevice) {
    const gid_t dialout = dialout_gid();
    struct {
        std::vector<std::string> args;
        mode_t mode;
    } rows[] = {
        {{}, 0660},
        {{"--mode", "0666"}, 0666},
        {{"--mode", "600"}, 0600},
    };
    for (const auto &row : rows) {
        Program p(row.args);
        ASSERT_GT(p.pid, 0);
        std::string slave = p.first_line();
        ASSERT_EQ(slave.rfind("/dev/", 0), 0u) << slave;
        struct stat st {};
        ASSERT_EQ(stat(slave.c_str(), &st), 0) << slave;
        EXPECT_EQ(st.st_mode & 07777, row.mode) << std::oct << (st.st_mode & 07777);
        EXPECT_EQ(st.st_uid, geteuid());
        // Only root may give any group; a user gives only one of their own.
        if (geteuid() == 0 && dialout != static_cast<gid_t>(-1)) {
            EXPECT_EQ(st.st_gid, dialout);
        }
        EXPECT_EQ(p.finish(true), 0);
    }
}

// In a child that became `nobody` with the given groups: 0 when it opened
// the terminal and the simulator answered a poll, else errno of the open (or
// 255 when the answer was wrong), -1 when it did not end in time.
int open_as_nobody(const std::string &path, const std::vector<gid_t> &groups) {
    const passwd *pw = getpwnam("nobody");
    if (!pw)
        return -1;
    const uid_t uid = pw->pw_uid;
    const gid_t gid = pw->pw_gid;
    pid_t child = fork();
    if (child == 0) {
        if (setgroups(groups.size(), groups.data()) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
            _exit(254);
        int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0)
            _exit(errno & 0xff);
        char c = '\x04'; // EOT: a poll with nothing to answer is answered EOT
        pollfd p{fd, POLLIN, 0};
        if (write(fd, &c, 1) != 1 || poll(&p, 1, 2000) != 1 || read(fd, &c, 1) != 1 || c != '\x04')
            _exit(255);
        _exit(0);
    }
    if (child < 0)
        return -1;
    for (int i = 0; i < 500; ++i) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

TEST(TerminalAccess, AnOrdinaryUserOpensTheTerminalRootMade) {
    const gid_t dialout = dialout_gid();
    if (geteuid() != 0 || !getpwnam("nobody") || dialout == static_cast<gid_t>(-1))
        GTEST_SKIP() << "needs root, the user nobody and the group dialout";
    struct {
        std::vector<std::string> args;
        std::vector<gid_t> groups;
        int expected;
    } rows[] = {
        {{}, {dialout}, 0},          // a member of dialout, as for a real port
        {{}, {}, EACCES},            // anyone else is kept out
        {{"--mode", "0666"}, {}, 0}, // unless the terminal is opened to all
    };
    for (const auto &row : rows) {
        Program p(row.args);
        ASSERT_GT(p.pid, 0);
        std::string slave = p.first_line();
        ASSERT_EQ(slave.rfind("/dev/", 0), 0u) << slave;
        EXPECT_EQ(open_as_nobody(slave, row.groups), row.expected)
            << (row.args.empty() ? "default" : row.args[1]) << ", groups " << row.groups.size();
        EXPECT_EQ(p.finish(true), 0);
    }
}

} // namespace
