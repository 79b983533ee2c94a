// Feeds arbitrary instrument answers to the splitters, scanners and keyword
// search, as the exchange leaves them: at most 99 characters and a NUL.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/format.h"
#include "core/parse.h"
#include "core/state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    char answer[RK7153_BUFFER_SIZE];
    std::size_t n = size < sizeof answer - 1 ? size : sizeof answer - 1;
    std::memcpy(answer, data, n);
    answer[n] = '\0';

    rk7153_parse_answer_fields(answer);
    double value = 0;
    int number = 0;
    rk7153_scan_double(rk7153_number1, &value);
    rk7153_scan_int(rk7153_number2, &number);
    rk7153_match_unit(rk7153_unit1);
    rk7153_match_unit(rk7153_unit2);
    rk7153_match_unit(answer);

    double v[5] = {};
    rk7153_parse_five_values(answer, &v[0], &v[1], &v[2], &v[3], &v[4]);
    rk7153_scan_hex(answer, &number);
    rk7153_scan_octal(answer, &number);
    char word[RK7153_BUFFER_SIZE];
    rk7153_scan_word(answer, word, sizeof word);
    rk7153_find(answer, "RJ-MAN");
    return 0;
}
