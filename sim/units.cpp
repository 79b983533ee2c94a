/*
 * Converts numbers between a unit and the base unit of its family. Temperatures have an offset as
 * well as a scale while their differences have only the scale, so the two kinds of function are
 * not interchangeable.
 */
#include "units.h"

#include <cmath>

#include "scpi.h"

const char *const unit_keywords[8] = {"UV", "MV", "V", "UA", "MA", "C", "F", "K"};

int family_of(int unit) {
    // Relies on the order of Unit: voltages, then currents, then temperatures.
    return unit <= V ? VOLTAGE : unit <= MA ? CURRENT : TEMPERATURE;
}

double to_base(double number, int unit) {
    switch (unit) {
    case UV:
        return number * 1e-6;
    case MV:
    case UA:
        return number * 1e-3;
    case DEG_F:
        return (number - 32.0) * 5.0 / 9.0;
    case KELVIN:
        return number - 273.15;
    default:
        return number;
    }
}

double from_celsius(double celsius, int unit) {
    if (unit == DEG_F)
        return celsius * 9.0 / 5.0 + 32.0;
    if (unit == KELVIN)
        return celsius + 273.15;
    return celsius;
}

double difference_to_base(double number, int unit) {
    // A difference takes no offset: 18 F is 10 C here, where to_base would subtract 32 first.
    if (unit == DEG_F)
        return number * 5.0 / 9.0;
    if (unit == KELVIN)
        return number;
    return to_base(number, unit);
}

double difference_from_base(double base, int unit) {
    if (unit == DEG_F)
        return base * 9.0 / 5.0;
    if (unit == KELVIN || unit == DEG_C)
        return base;
    // Dividing by the size of one unit: 0.002 V in MV is 0.002 / 0.001 = 2.
    return base / to_base(1.0, unit);
}

bool within(double v, double lo, double hi) {
    const double eps = 1e-9;
    // The margin grows with the bound: about 1e-6 at 1000.
    return v >= lo - eps * (1.0 + std::fabs(lo)) && v <= hi + eps * (1.0 + std::fabs(hi));
}

std::string value_text(double number, int unit) {
    return scpi::fixed6(number) + unit_keywords[unit];
}
