/*
 * Runs the simulated adapter as a child process and learns what it does from the trace file that
 * takes its output. Starting truncates that file, spawns the program and waits for its first line,
 * which tells where it serves. The trace queries reread the file on each call, drop that first
 * line and strip the prefixes, and the bus and host views filter the result. Stopping keeps the
 * directory and the link's name, so a later start serves at the same link.
 */
#include "adapter_sim.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "processes.h"

namespace {

std::vector<std::string> lines_of(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// "  GPIB 5 <- ..." or "  adapter <- ..." after the prefix: the text after "LINK ".
bool starts_with(const std::string &text, const std::string &head) {
    return text.compare(0, head.size(), head) == 0;
}

} // namespace

// Text without "] " is returned whole; a line with only spaces after the bracket gives an empty
// string.
std::string trace_text(const std::string &line) {
    const std::size_t close = line.find("] ");
    if (close == std::string::npos)
        return line;
    const std::size_t text = line.find_first_not_of(' ', close + 1);
    return text == std::string::npos ? "" : line.substr(text);
}

AdapterSim::AdapterSim(std::vector<std::string> options, bool tcp)
    : options_(std::move(options)), tcp_(tcp) {
    char dir[] = "/tmp/rk7153-adapter-XXXXXX";
    // On failure dir_ stays empty and nothing is started, which the destructor checks before it
    // removes files.
    if (mkdtemp(dir) == nullptr)
        return;
    dir_ = dir;
    link_ = dir_ + "/adapter";
    trace_path_ = dir_ + "/trace";
    start();
}

AdapterSim::~AdapterSim() {
    stop(pid_, false);
    if (dir_.empty())
        return;
    unlink(link_.c_str());
    unlink(trace_path_.c_str());
    rmdir(dir_.c_str());
}

void AdapterSim::start() {
    std::vector<std::string> args = {std::string(RK7153_TEST_BINARY_DIR) + "/sim/rk7153-sim",
                                     "--prologix", "--trace"};
    if (tcp_) {
        args.insert(args.end(), {"--listen", "127.0.0.1:0"});
    } else {
        args.insert(args.end(), {"--link", link_});
    }
    args.insert(args.end(), options_.begin(), options_.end());
    // Truncating keeps the wait below from taking an earlier run's first line for the new one.
    const int fd = open(trace_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
    if (fd < 0)
        return;
    pid_ = spawn(args, fd);
    close(fd);
    // The first line is where it serves; bounded wait of 5 s.
    for (int i = 0; i < 500 && pid_ > 0; ++i) {
        std::ifstream in(trace_path_);
        std::string first;
        // End of file after getline means the newline has not arrived yet, so the address may be
        // cut short; try again.
        if (std::getline(in, first) && !in.eof()) {
            // Port 0 lets the system choose, so over TCP the address may differ after each start.
            port_ = tcp_ ? first : link_;
            return;
        }
        usleep(10000);
    }
    stop(pid_);
}

std::string AdapterSim::setting() const {
    return "prologix:" + port_;
}

void AdapterSim::unplug() {
    stop(pid_, false);
}

void AdapterSim::plug_in() {
    start();
}

std::vector<std::string> AdapterSim::trace() const {
    std::vector<std::string> lines = lines_of(trace_path_);
    if (!lines.empty())
        lines.erase(lines.begin()); // where it serves
    for (std::string &line : lines)
        line = trace_text(line);
    return lines;
}

std::vector<std::string> AdapterSim::bus_lines() const {
    std::vector<std::string> out;
    for (const std::string &line : trace())
        if (starts_with(line, "GPIB ") && line.find(" !! ") == std::string::npos)
            out.push_back(line);
    return out;
}

std::vector<std::string> AdapterSim::host_lines() const {
    std::vector<std::string> out;
    for (const std::string &line : trace())
        if (starts_with(line, "adapter <- "))
            out.push_back(line.substr(11));
    return out;
}

void AdapterSim::clear_trace() {
    // The simulator appends: cutting the file keeps its descriptor valid.
    if (truncate(trace_path_.c_str(), 0) == 0) {
        // trace() drops the first line, so this marker stands in for the address and the next real
        // entry is kept.
        std::ofstream out(trace_path_, std::ios::app);
        out << "(cleared)\n";
    }
}
