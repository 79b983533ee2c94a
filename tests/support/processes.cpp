// Programs beside the driver: spawning, stopping, and their loopback ports.
#include "processes.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

std::string find_program(const std::string &name) {
    // PATH may be unset; the list then starts with an empty entry, which the loop skips. Empty
    // entries do not mean the current folder here.
    std::string dirs = std::string(std::getenv("PATH") ? std::getenv("PATH") : "") +
                       ":/usr/sbin:/sbin:/usr/local/sbin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

namespace {

// Whether a driver (of a test running beside this one) still holds the
// address lock of 127.0.0.1:port: its server is gone and the port free, but
// a new server there would be "busy" to this test's driver. The folders are
// the driver's, in its order.
bool address_locked(int port) {
    std::string dir;
    const char *const folders[] = {"/run/lock", "/var/lock", std::getenv("XDG_RUNTIME_DIR")};
    for (const char *candidate : folders)
        if (candidate != nullptr && access(candidate, W_OK | X_OK) == 0) {
            // Only the first writable folder counts, even if a lock file lies in a later one.
            dir = candidate;
            break;
        }
    if (dir.empty())
        return false;
    const std::string path = dir + "/rk7153-net-127.0.0.1-" + std::to_string(port) + ".lock";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // A shared lock fails while another process holds an exclusive one, yet two tests probing at
    // once do not block each other. Closing fd gives the probe's lock back.
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0;
    close(fd);
    return held;
}

} // namespace

int free_port() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        int port = -1;
        // a.sin_port is still 0, so the kernel picks a free port and getsockname reads it back. On
        // failure port stays -1 and is returned without another try.
        if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length) == 0)
            port = ntohs(a.sin_port);
        close(fd);
        if (port < 0 || !address_locked(port))
            return port;
    }
    return -1;
}

bool listening(int port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        unsigned address = 0, local = 0, state = 0;
        // The ports are in hexadecimal (8080 appears as 1F90) and state 0A is LISTEN. Starred
        // fields are not counted, hence 3. The address is read but not compared, so a listener on
        // any local address matches.
        if (std::sscanf(line.c_str(), " %*d: %8X:%4X %*8X:%*4X %2X", &address, &local, &state) ==
                3 &&
            local == static_cast<unsigned>(port) && state == 0x0A)
            return true;
    }
    return false;
}

bool wait_listening(int port) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!listening(port) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Looks once more, for a server that came up during the last sleep.
    return listening(port);
}

pid_t spawn(const std::vector<std::string> &args, int out_fd) {
    std::vector<char *> argv;
    // The pointers borrow from args, which outlives the posix_spawn call. args must not be empty,
    // and args[0] must be a path, since posix_spawn does not search PATH.
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 2);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

void stop(pid_t &pid, bool at_once) {
    // kill() with 0 or -1 would reach many processes, not one.
    if (pid <= 0)
        return;
    if (!at_once) {
        kill(pid, SIGTERM);
        // Gives the program about 2 s (40 times 50 ms) to exit; waitpid also reaps it, so no
        // zombie stays.
        for (int i = 0; i < 40; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

pid_t start_sim(const std::string &link, const std::vector<std::string> &options,
                std::string *pty) {
    std::vector<std::string> args = {std::string(RK7153_TEST_BINARY_DIR) + "/sim/rk7153-sim",
                                     "--link", link};
    args.insert(args.end(), options.begin(), options.end());
    int out[2];
    if (pipe(out) != 0)
        return -1;
    pid_t pid = spawn(args, out[1]);
    // Without this close the read below would not see end of file if the simulator died before
    // printing a line.
    close(out[1]);
    pty->clear();
    char c;
    while (pid > 0 && read(out[0], &c, 1) == 1 && c != '\n')
        pty->push_back(c);
    close(out[0]);
    // No path means no usable simulator: stop() ends it and sets pid to -1, which is then the
    // value returned.
    if (pid > 0 && pty->empty())
        stop(pid);
    return pid;
}
