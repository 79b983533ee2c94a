// Splitters of multi-field answers.
#pragma once

constexpr int RK7153_NUMBER_FIELD_SIZE = 20;
constexpr int RK7153_UNIT1_FIELD_SIZE = 20;
constexpr int RK7153_UNIT2_FIELD_SIZE = 4;
constexpr int RK7153_UNIT3_FIELD_SIZE = 20;
constexpr int RK7153_TOKEN_SIZE = 80;

// The six value field buffers that every caller splits into.
extern char rk7153_number1[RK7153_NUMBER_FIELD_SIZE];
extern char rk7153_unit1[RK7153_UNIT1_FIELD_SIZE];
extern char rk7153_number2[RK7153_NUMBER_FIELD_SIZE];
extern char rk7153_unit2[RK7153_UNIT2_FIELD_SIZE];
extern char rk7153_number3[RK7153_NUMBER_FIELD_SIZE];
extern char rk7153_unit3[RK7153_UNIT3_FIELD_SIZE];

// Fields must have the sizes above (the buffers above, in this order).
void rk7153_parse_value_units(const char *text, char *number1, char *unit1, char *number2,
                              char *unit2, char *number3, char *unit3);
// Same, into the six shared buffers, emptied first: the getters read only
// the answer they split.
void rk7153_parse_answer_fields(const char *text);

void rk7153_parse_five_values(const char *text, double *v1, double *v2, double *v3, double *v4,
                              double *v5);
