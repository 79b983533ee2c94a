// Values with units as the calibrator keeps them: a number and the index of
// its unit keyword (UV, MV, V, UA, MA, C, F, K), converted to volts,
// milliamperes or degrees Celsius where bounds are checked.
#pragma once

#include <string>

enum Family { VOLTAGE = 0, CURRENT = 1, TEMPERATURE = 2 };
enum Unit { UV = 0, MV = 1, V = 2, UA = 3, MA = 4, DEG_C = 5, DEG_F = 6, KELVIN = 7 };

extern const char *const unit_keywords[8];

int family_of(int unit);
// Volts, milliamperes or degrees Celsius.
double to_base(double number, int unit);
double from_celsius(double celsius, int unit);
// A difference (step, delta) in the family's base unit, and back.
double difference_to_base(double number, int unit);
double difference_from_base(double base, int unit);
// Inclusive, with room for the rounding of six printed decimals.
bool within(double v, double lo, double hi);

// "5.000000V"
std::string value_text(double number, int unit);
