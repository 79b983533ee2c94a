#include "progress.h"

#include <cstdio>

#include "os.h"

namespace tool {

namespace {

// Narrower than any terminal, so the line never wraps and a carriage return
// always reaches its start.
constexpr size_t max_width = 79;

} // namespace

Progress::Progress(const Session &s, std::string title, int total)
    : shown_(!s.json && stderr_is_terminal()), title_(std::move(title)), total_(total) {}

Progress::~Progress() {
    if (width_ > 0)
        draw("");
}

void Progress::step(const std::string &part) {
    if (!shown_)
        return;
    ++done_;
    draw(title_ + " " + std::to_string(done_) + "/" + std::to_string(total_) + " " + part);
}

void Progress::draw(const std::string &text) {
    std::string line = text.substr(0, max_width);
    std::string out = "\r" + line;
    if (line.size() < width_)
        out += std::string(width_ - line.size(), ' ') + "\r" + line;
    width_ = line.size();
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace tool
