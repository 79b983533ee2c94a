/*
 * Formats command text and picks numbers, words, units and waveforms out of answers, leaving the
 * character work to the plat_ functions. The command formatters write into the shared
 * rk7153_command_buffer, so each call replaces the previous line, which must be sent before the
 * next is formatted. The matchers search anywhere in the text and return a selector, or -1 when
 * nothing is found.
 */
#include "core/format.h"

#include <cstdarg>

#include "core/state.h"
#include "core/tables.h"
#include "platform/text.h"

int rk7153_fmt(char *dst, std::size_t size, const char *format, ...) {
    std::va_list args;
    va_start(args, format);
    int n = plat_vformat(dst, size, format, args);
    va_end(args);
    return n;
}

int rk7153_fmt_command(const char *format, ...) {
    std::va_list args;
    va_start(args, format);
    int n = rk7153_vfmt_command(format, args);
    va_end(args);
    return n;
}

// Takes over a started va_list; the caller still ends it.
int rk7153_vfmt_command(const char *format, std::va_list args) {
    return plat_vformat(rk7153_command_buffer, sizeof rk7153_command_buffer, format, args);
}

bool rk7153_scan_double(const char *text, double *target) {
    return plat_scan_double(text, target);
}
bool rk7153_scan_int(const char *text, int *target) {
    return plat_scan_int(text, 10, target);
}
bool rk7153_scan_hex(const char *text, int *target) {
    return plat_scan_int(text, 16, target);
}
bool rk7153_scan_octal(const char *text, int *target) {
    return plat_scan_int(text, 8, target);
}
bool rk7153_scan_word(const char *text, char *target, std::size_t size) {
    return plat_scan_word(text, target, size);
}

int rk7153_find(const char *text, const char *pattern) {
    return plat_find_pattern(text, pattern);
}

int rk7153_match_unit(const char *text) {
    return rk7153_match_unit_range(text, 0, 7);
}

// A narrow range keeps other units from winning: "MV,C" gives 1 over 0..7 but 5 over 5..7.
int rk7153_match_unit_range(const char *text, int first, int last) {
    // The table's order makes "UV" and "MV" win over "V".
    for (int unit = first; unit <= last; ++unit)
        if (plat_find_pattern(text, rk7153_unit_keywords[unit]) >= 0)
            return unit;
    return -1;
}

int rk7153_match_waveform(const char *text) {
    if (plat_find_pattern(text, "SAWT") >= 0)
        return 0;
    if (plat_find_pattern(text, "TRI") >= 0)
        return 1;
    return -1;
}
