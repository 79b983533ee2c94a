// The terminal's lines without libedit: a prompt and plain lines, no history.
#include "line_edit.h"

#include <cerrno>
#include <cstdio>

namespace tool {

// Reads terminal lines character by character with plain stdio, so start has nothing to set up and
// remember keeps nothing.
struct LineEditor::Impl {};

LineEditor::LineEditor() : impl_(std::make_unique<Impl>()) {}
LineEditor::~LineEditor() = default;

bool LineEditor::start(std::string &) {
    return true;
}

LineEditor::Got LineEditor::read(std::string &line, bool &empty) {
    std::fputs("rk7153> ", stdout);
    std::fflush(stdout);
    line.clear();
    for (;;) {
        errno = 0;
        int c = std::fgetc(stdin);
        if (c == EOF) {
            // A signal cut the read short. clearerr resets the stream's sticky error state before
            // the next read.
            if (errno == EINTR) {
                std::clearerr(stdin);
                empty = line.empty();
                return Got::interrupt;
            }
            // A last line without a newline is still returned; the end is reported on the next
            // call.
            return line.empty() ? Got::end : Got::line;
        }
        if (c == '\n')
            return Got::line;
        line += static_cast<char>(c);
    }
}

void LineEditor::remember(const std::string &) {}

} // namespace tool
