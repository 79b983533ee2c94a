/*
 * Parses decimal text with strtol and stores the result only after every check has passed.
 */
#include "whole_number.h"

#include <cerrno>
#include <cstdlib>

bool parse_whole_number(const std::string &text, long lo, long hi, int &out) {
    // strtol would read empty text as 0 with nothing left over.
    if (text.empty())
        return false;
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno || *end || v < lo || v > hi)
        return false;
    out = static_cast<int>(v);
    return true;
}
