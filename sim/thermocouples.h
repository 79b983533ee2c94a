// Thermocouple reference functions: the emf in mV of a temperature in
// degrees Celsius, as polynomial pieces; the ITS-90 ones where a type has them.
#pragma once

// The instrument's type keywords, in the order of its type selector.
extern const char *const tc_keywords[14];
constexpr int TC_TYPES = 14;

// The range of a type in degrees Celsius.
double tc_low(int type);
double tc_high(int type);
// Outside the type's range the emf continues along the slope at the nearest end.
double tc_millivolts(int type, double celsius);
