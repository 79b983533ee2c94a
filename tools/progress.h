// A one-line progress on standard error for the runs that take seconds (list
// upload, apply, snapshot): redrawn in place on a terminal and cleared at the
// end; nothing on a pipe or a file, nothing with --json.
#pragma once

#include <string>

#include "session.h"

namespace tool {

class Progress {
  public:
    Progress(const Session &s, std::string title, int total);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // Before each part: "apply 3/14 delta".
    void step(const std::string &part);

  private:
    void draw(const std::string &line);

    bool shown_;
    std::string title_;
    int total_;
    int done_ = 0;
    size_t width_ = 0; // of the line on the screen
};

} // namespace tool
