// Whole numbers in option values (rk7153-sim's --fault COUNT, GPIBSIM_FAULTS).
#pragma once

#include <string>

// Decimal, all of text, within lo..hi; out is untouched when false.
bool parse_whole_number(const std::string &text, long lo, long hi, int &out);
