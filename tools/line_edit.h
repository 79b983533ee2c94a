// Reading the terminal's lines as a person types them: line editing and
// history where libedit is there (line_edit.cpp), plain lines elsewhere
// (line_plain.cpp).
#pragma once

#include <memory>
#include <string>

namespace tool {

class LineEditor {
  public:
    enum class Got { line, end, interrupt };
    LineEditor();
    ~LineEditor();
    LineEditor(const LineEditor &) = delete;
    LineEditor &operator=(const LineEditor &) = delete;

    // false (with a message) when the terminal cannot be edited.
    bool start(std::string &error);
    // A line; end at Ctrl-D; interrupt at Ctrl-C, with `empty` telling
    // whether the dropped line held anything.
    Got read(std::string &line, bool &empty);
    void remember(const std::string &line);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tool
