// The trace line format shared with the driver, so that both sides of one
// exchange can be read side by side:
//   HH:MM:SS.uuuuuu [TID] TEXT
// local wall-clock time, the OS thread id, then the text. Wire lines are
// "  LINK -> BYTES" (sent by this side) or "  LINK <- BYTES" (received), event
// lines "  LINK !! TEXT".
#pragma once

#include <cstdio>
#include <string>

namespace simtrace {

// Control bytes by name (<STX> <ETX> <EOT> <ACK> <NAK>), \n, \r, "\\" for a
// backslash, any other byte below 0x20 or from 0x7F as \xHH; quoted: '"'
// as \" too.
std::string escape(const std::string &bytes, bool quoted = false);

// The timestamp and thread of a line written now, with its trailing blank.
std::string prefix();

std::string wire(const char *link, bool sent, const std::string &bytes);
std::string event(const char *link, const std::string &text);

// Writes a line whole with one write and flushes it, so lines of several
// threads never mix and a crash loses none.
void write_line(std::FILE *out, const std::string &text);

} // namespace simtrace
