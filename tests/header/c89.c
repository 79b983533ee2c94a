/* The public header must compile as strict C89. */
#include "rk7153.h"

int rk7153_header_c89_check(void) {
    int handle = 0;
    int(RK7153_CALL * open_serial)(int, int, int, int, int *) = rk7153_InitSerial;
    return open_serial == 0 ? handle : RK7153_MODEL_60V_22MA + RK7153_UNIT_K;
}
