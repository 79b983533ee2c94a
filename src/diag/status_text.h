// The constant English text of each status code.
#pragma once

#include <cstddef>

#include "diag/trace_line.h"

// The text of status into text, cut to size - 1 and terminated: codes -2 to
// -99 name the argument refused, an unknown code reads as its number.
void rk7153_status_text(int status, char *text, std::size_t size);
// The same text at the end of line.
void rk7153_line_status(rk7153_line &line, int status);
