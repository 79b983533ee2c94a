#include "core/parse.h"

#include "core/format.h"

char rk7153_number1[RK7153_NUMBER_FIELD_SIZE];
char rk7153_unit1[RK7153_UNIT1_FIELD_SIZE];
char rk7153_number2[RK7153_NUMBER_FIELD_SIZE];
char rk7153_unit2[RK7153_UNIT2_FIELD_SIZE];
char rk7153_number3[RK7153_NUMBER_FIELD_SIZE];
char rk7153_unit3[RK7153_UNIT3_FIELD_SIZE];

namespace {

// No plus sign and no exponent letter: "1.0E+00" splits into 1.0, E, 00.
bool is_number_char(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '-';
}
bool is_unit_char(char c) {
    return c >= 'A' && c <= 'Z';
}
bool is_separator(char c) {
    return c == ',' || c == ' ';
}

// Copies the run of characters of one class into field and terminates it. A
// run too long for the field is cut, and the rest of the run is still read
// past, so later fields land where they would without the limit.
const char *copy_run(const char *p, char *field, int size, bool (*belongs)(char)) {
    int n = 0;
    for (; *p != '\0' && belongs(*p); ++p)
        if (n < size - 1)
            field[n++] = *p;
    field[n] = '\0';
    return p;
}

// Skips one separator after a field; only the first number field refuses '+'.
const char *skip_one(const char *p, bool plus_too) {
    if (is_separator(*p) || (plus_too && *p == '+'))
        ++p;
    return p;
}

bool is_token_separator(char c) {
    return c == ',' || c == ' ';
}

} // namespace

void rk7153_parse_value_units(const char *text, char *number1, char *unit1, char *number2,
                              char *unit2, char *number3, char *unit3) {
    const char *p = text;
    while (is_separator(*p) || *p == '+')
        ++p;

    p = copy_run(p, number1, RK7153_NUMBER_FIELD_SIZE, is_number_char);
    if (*p == '\0')
        return;
    p = skip_one(p, false);

    // The remaining fields in order; each one is followed by "end, or one skip".
    struct field {
        char *buffer;
        int size;
        bool (*belongs)(char);
    };
    const field rest[] = {
        {unit1, RK7153_UNIT1_FIELD_SIZE, is_unit_char},
        {number2, RK7153_NUMBER_FIELD_SIZE, is_number_char},
        {unit2, RK7153_UNIT2_FIELD_SIZE, is_unit_char},
        {number3, RK7153_NUMBER_FIELD_SIZE, is_number_char},
    };
    for (const field &f : rest) {
        p = copy_run(p, f.buffer, f.size, f.belongs);
        if (*p == '\0')
            return;
        p = skip_one(p, true);
    }
    copy_run(p, unit3, RK7153_UNIT3_FIELD_SIZE, is_unit_char);
}

void rk7153_parse_answer_fields(const char *text) {
    // Every getter reads only the answer it received: a field this answer
    // does not reach must not hand on an earlier answer's unit or number.
    rk7153_number1[0] = rk7153_unit1[0] = rk7153_number2[0] = '\0';
    rk7153_unit2[0] = rk7153_number3[0] = rk7153_unit3[0] = '\0';
    rk7153_parse_value_units(text, rk7153_number1, rk7153_unit1, rk7153_number2, rk7153_unit2,
                             rk7153_number3, rk7153_unit3);
}

void rk7153_parse_five_values(const char *text, double *v1, double *v2, double *v3, double *v4,
                              double *v5) {
    // Cleared at every call, so no token of an earlier answer is converted.
    char tokens[5][RK7153_TOKEN_SIZE] = {};
    int count = 0;
    int length = 0;
    for (const char *p = text;; ++p) {
        if (*p == '\0' || is_token_separator(*p)) {
            if (length > 0)
                ++count;
            length = 0;
            if (*p == '\0')
                break;
        } else {
            if (count < 5 && length < RK7153_TOKEN_SIZE - 1)
                tokens[count][length] = *p;
            ++length;
        }
    }
    // A double whose token is missing (or holds no number) keeps its value.
    double *const targets[5] = {v1, v2, v3, v4, v5};
    for (int i = 0; i < 5; ++i)
        rk7153_scan_double(tokens[i], targets[i]);
}
