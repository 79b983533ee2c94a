// Text services: bounded, locale-independent formatting and scanning.
#pragma once

#include <cstdarg>
#include <cstddef>

#if defined(__GNUC__)
#define PLAT_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define PLAT_PRINTF(f, a)
#endif

// Formats into dst (size bytes, NUL included). Conversions: %s %d %i %c %f
// (six decimals) %.Nf %%. Always a decimal point, whatever the locale.
// Returns the length written (NUL not counted), or -1 when the text does not
// fit; dst then holds an empty string.
int plat_format(char *dst, std::size_t size, const char *format, ...) PLAT_PRINTF(3, 4);
int plat_vformat(char *dst, std::size_t size, const char *format, std::va_list args);

// Scanners: skip leading blanks, read a number up to the first character that
// cannot continue it. Out-of-range values saturate. When the text holds no
// number the target is left untouched and false is returned.
bool plat_scan_double(const char *text, double *target);
// radix 10, 16 or 8; decimal never takes a 0 or 0x prefix as a radix.
bool plat_scan_int(const char *text, int radix, int *target);
// The characters after leading blanks up to the next blank or the end, cut to
// fit size (NUL included). Returns false (target untouched) when no word.
bool plat_scan_word(const char *text, char *target, std::size_t size);

// Index of the first case-insensitive occurrence of pattern in text, or -1.
int plat_find_pattern(const char *text, const char *pattern);

// Copies count characters of src (fewer if src ends first) to dst and ends it
// with a NUL; count below 0 copies nothing. dst must hold count + 1 characters.
void plat_copy_string(char *dst, const char *src, int count);

// Waits the given number of seconds.
void plat_delay(double seconds);
