/*
 * Writes and reads the five Pt100 coefficients. The setter first turns the five values into text,
 * giving small values more decimals, and sums up the length of the command; only when all of them
 * fit is the one line sent. A value that cannot be written is refused with the code of its
 * position. The two getters differ only in the query they give to read_coefficients.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/api.h"
#include "core/command.h"
#include "core/format.h"
#include "core/parse.h"
#include "core/state.h"

namespace {

constexpr int MIN_DECIMALS = 6;
constexpr int SIGNIFICANT_DIGITS = 7;
constexpr int MAX_DECIMALS = 30;     // the formatter's limit
constexpr int LINE_HEAD_LENGTH = 11; // "scal:pt100 "
// Indexed by the position of the coefficient, in step with the values array of the setter.
constexpr int refusal_codes[5] = {RK7153_ERR_COEFFICIENT1, RK7153_ERR_COEFFICIENT2,
                                  RK7153_ERR_COEFFICIENT3, RK7153_ERR_COEFFICIENT4,
                                  RK7153_ERR_COEFFICIENT5};

// Fixed-point text of a coefficient with at least seven significant digits,
// so that a small coefficient does not reach the instrument rounded or as
// zero. Returns the length, or -1 when it cannot be written.
int format_coefficient(char *text, std::size_t size, double value) {
    // Infinity and NaN print without a decimal point, and the search for the point below depends
    // on finding one.
    if (!std::isfinite(value))
        return -1;
    int decimals = MIN_DECIMALS;
    // Zero keeps the six decimals, as its logarithm is minus infinity and could not be converted
    // to int.
    if (value != 0.0) {
        const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
        // For 0.0039 the exponent is -3, which gives 6 + 3 = 9 decimals. For 250.0 it is 2, and
        // the minimum of 6 applies.
        decimals = std::max(MIN_DECIMALS, SIGNIFICANT_DIGITS - 1 - exponent);
    }
    // Values other than zero and smaller in size than 1e-24 would need more than 30 decimals and
    // are refused.
    if (decimals > MAX_DECIMALS)
        return -1;
    char format[8];
    // Builds the format for the value in a first pass: 9 decimals give "%.9f". The longest,
    // "%.30f", fits the eight characters with its terminator.
    rk7153_fmt(format, sizeof format, "%%.%df", decimals);
    int length = rk7153_fmt(text, size, format, value);
    if (length < 0)
        return -1;
    // Trailing zeros beyond the sixth decimal carry nothing.
    const int keep = static_cast<int>(std::strchr(text, '.') - text) + 1 + MIN_DECIMALS;
    // For 0.0039 the text "0.003900000" has its point at index 1, so keep is 8 and "0.003900"
    // remains. This saves room in the length-limited line.
    while (length > keep && text[length - 1] == '0')
        --length;
    text[length] = '\0';
    return length;
}

int read_coefficients(int instrHandle, const char *query, double *c1, double *c2, double *c3,
                      double *c4, double *c5) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle))
        return rk7153_err;
    if (int status = rk7153_query(instrHandle, query))
        return status;
    // The 0 returned afterwards tells that the exchange worked, not how many values the answer
    // held.
    rk7153_parse_five_values(rk7153_answer_buffer, c1, c2, c3, c4, c5);
    return 0;
}

} // namespace

static int set_config_coefficient(int instrHandle, double c1, double c2, double c3, double c4,
                                  double c5) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle))
        return rk7153_err;

    const double values[5] = {c1, c2, c3, c4, c5};
    char texts[5][RK7153_BUFFER_SIZE];
    // One less than the head, because the loop counts a separator for the first coefficient too,
    // which has none. Five texts of 8 characters give 10 + 5 * 9 = 55, equal to 11 + 40 + 4
    // commas.
    int line_length = LINE_HEAD_LENGTH - 1; // each coefficient adds its separator
    for (int i = 0; i < 5; ++i) {
        const int length = format_coefficient(texts[i], sizeof texts[i], values[i]);
        line_length += 1 + length;
        // The coefficient that pushes the line over the limit is the one reported, even if an
        // earlier one is longer.
        if (length < 0 || line_length > RK7153_MAX_COMMAND_LENGTH) {
            rk7153_err = refusal_codes[i];
            return rk7153_err;
        }
    }
    return rk7153_send_line(instrHandle, "scal:pt100 %s,%s,%s,%s,%s", texts[0], texts[1], texts[2],
                            texts[3], texts[4]);
}

int RK7153_CALL rk7153_SetConfigCoefficient(int instrHandle, double c1, double c2, double c3,
                                            double c4, double c5) {
    return rk7153_api_call(__func__, set_config_coefficient, instrHandle, c1, c2, c3, c4, c5);
}

static int get_config_coefficient(int instrHandle, double *c1, double *c2, double *c3, double *c4,
                                  double *c5) {
    return read_coefficients(instrHandle, "scal:pt100?", c1, c2, c3, c4, c5);
}

int RK7153_CALL rk7153_GetConfigCoefficient(int instrHandle, double *c1, double *c2, double *c3,
                                            double *c4, double *c5) {
    return rk7153_api_call(__func__, get_config_coefficient, instrHandle, c1, c2, c3, c4, c5);
}

static int get_config_din_coefficient(int instrHandle, double *c1, double *c2, double *c3,
                                      double *c4, double *c5) {
    return read_coefficients(instrHandle, "scal:pt100:din?", c1, c2, c3, c4, c5);
}

int RK7153_CALL rk7153_GetConfigDinCoefficient(int instrHandle, double *c1, double *c2, double *c3,
                                               double *c4, double *c5) {
    return rk7153_api_call(__func__, get_config_din_coefficient, instrHandle, c1, c2, c3, c4, c5);
}
