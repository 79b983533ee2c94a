/* Makes CALLS calls of one exported function on one thread over a GPIB
 * library that does nothing (./run runs it under callgrind).
 * usage: lock_bench setter|getter|query|mode [CALLS] */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "rk7153.h"

int main(int argc, char **argv) {
    const char *names[] = {"setter", "getter", "query", "mode"};
    const char *call = argc > 1 ? argv[1] : "setter";
    long calls = argc > 2 ? atol(argv[2]) : 10000, i;
    int handle = 0, unit = 0, mode = 0, status = 0, which = 0;
    double value = 0.0;
    char answer[RK7153_ANSWER_SIZE];
    while (which < 4 && strcmp(call, names[which]) != 0)
        ++which;
    if (which == 4) {
        fprintf(stderr, "lock_bench: unknown call %s\n", call);
        return 2;
    }
    if (rk7153_InitGpib(5, 0, &handle) != 0) {
        fprintf(stderr, "lock_bench: GPIB open failed (RK7153_GPIB_LIBRARY?)\n");
        return 1;
    }
    for (i = 0; i < calls; ++i) {
        switch (which) {
        case 0:
            status = rk7153_SetConfigOutputStatus(handle, RK7153_UNIT_V, 1.5, 1);
            break;
        case 1:
            status = rk7153_GetConfigOutputStatus(handle, &unit, &value);
            break;
        case 2:
            status = rk7153_receive_scpi(handle, "*IDN?", answer);
            break;
        default:
            status = rk7153_GetConfigOutputMode(handle, &mode);
            break;
        }
        /* The mode getter may be asked to fail; its status is printed. */
        if (status != 0 && which != 3) {
            fprintf(stderr, "lock_bench: %s call %ld returned %d\n", call, i, status);
            return 1;
        }
    }
    printf("%d\n", status);
    rk7153_close(handle);
    return 0;
}
