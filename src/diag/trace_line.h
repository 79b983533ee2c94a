// One trace line under construction: texts, numbers, escaped bytes and the
// time stamp, cut and marked where the line is full.
#pragma once

#include <cstddef>
#include <cstring>

// What ends a line that was cut.
inline constexpr char RK7153_LINE_CUT_MARK[] = "...";

struct rk7153_line {
    static constexpr std::size_t SIZE = 2048;
    // Room for text: the rest is kept for the cut mark, the line feed and the NUL.
    static constexpr std::size_t ROOM = SIZE - sizeof RK7153_LINE_CUT_MARK - 1;
    char text[SIZE];
    std::size_t length;
    bool cut;
};

void rk7153_line_start(rk7153_line &line);
// Appends what fits of n bytes to a full line, marks it cut.
void rk7153_line_cut(rk7153_line &line, const char *bytes, std::size_t n);
// n bytes as they are. Inline: a constant text's copy is then a few moves.
inline void rk7153_line_append(rk7153_line &line, const char *bytes, std::size_t n) {
    if (line.cut || n > rk7153_line::ROOM - line.length)
        return rk7153_line_cut(line, bytes, n);
    std::memcpy(line.text + line.length, bytes, n);
    line.length += n;
    line.text[line.length] = '\0';
}
void rk7153_line_put(rk7153_line &line, const char *text);
// A constant text, its length known where it is written.
template <std::size_t N> void rk7153_line_text(rk7153_line &line, const char (&text)[N]) {
    rk7153_line_append(line, text, N - 1);
}
void rk7153_line_int(rk7153_line &line, long long value);
// value with at least width digits, zeros in front.
void rk7153_line_padded(rk7153_line &line, unsigned long long value, int width);
// As "%f" writes it: six decimals, a point whatever the locale.
void rk7153_line_double(rk7153_line &line, double value);
// Bytes escaped: control bytes by name, \n \r \\, other non-printables \xHH.
void rk7153_line_bytes(rk7153_line &line, const char *bytes, std::size_t count);
// A text in quotes, escaped, " as \"; at most bound bytes read; NULL as NULL.
void rk7153_line_quoted(rk7153_line &line, const char *text, std::size_t bound);
// count bytes of text in quotes, escaped as above.
void rk7153_line_quoted_count(rk7153_line &line, const char *text, std::size_t count);
// "HH:MM:SS.uuuuuu [TID] ": local time now and the thread id.
void rk7153_line_stamp(rk7153_line &line, unsigned long tid);
// The line feed that ends a line (room for it is always kept).
void rk7153_line_end(rk7153_line &line);
// The text of the line into text, cut to size - 1 and terminated.
void rk7153_line_copy(const rk7153_line &line, char *text, std::size_t size);
