// Formatting and scanning for the families (adapter over the platform layer).
#pragma once

#include <cstdarg>
#include <cstddef>

#if defined(__GNUC__)
#define RK7153_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define RK7153_PRINTF(f, a)
#endif

// Writes into dst (size bytes). Conversions %s %d %i %c %f (six decimals)
// %.Nf; a decimal point whatever the locale. Returns the length, or -1 when
// the text does not fit (dst then holds "").
int rk7153_fmt(char *dst, std::size_t size, const char *format, ...) RK7153_PRINTF(3, 4);
// Line into the command buffer; returns the length or -1.
int rk7153_fmt_command(const char *format, ...) RK7153_PRINTF(1, 2);
int rk7153_vfmt_command(const char *format, std::va_list args) RK7153_PRINTF(1, 0);

// Scanners: true when a number (word) was read; the target is untouched otherwise.
bool rk7153_scan_double(const char *text, double *target);
bool rk7153_scan_int(const char *text, int *target);   // decimal ("%d", "%i")
bool rk7153_scan_hex(const char *text, int *target);   // "%i[r16]"
bool rk7153_scan_octal(const char *text, int *target); // "%i[r8]"
bool rk7153_scan_word(const char *text, char *target, std::size_t size);

// Case-insensitive search: index of the first occurrence, or -1.
int rk7153_find(const char *text, const char *pattern);

// Unit matching: "UV", "MV", "V", "UA", "MA", "C", "F", "K" in this order;
// the selector of the first found, or -1.
int rk7153_match_unit(const char *text);
// The same over the unit selectors first..last only (e.g. 5..7, the
// temperature units).
int rk7153_match_unit_range(const char *text, int first, int last);

// Waveform of a sweep or list answer: "SAWT" gives 0, else "TRI" 1, else -1.
int rk7153_match_waveform(const char *text);
