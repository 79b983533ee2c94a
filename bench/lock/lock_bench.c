/* Calls rk7153_send_scpi CALLS times on one thread over a GPIB library that
 * does nothing; run under callgrind by ./run, which reports the instructions
 * the front door's lock costs per call. */
#include <stdio.h>
#include <stdlib.h>

#include "rk7153.h"

int main(int argc, char **argv) {
    long calls = argc > 1 ? atol(argv[1]) : 100000, i;
    int handle = 0;
    if (rk7153_InitGpib(5, 0, &handle) != 0) {
        fprintf(stderr, "lock_bench: GPIB open failed (RK7153_GPIB_LIBRARY?)\n");
        return 1;
    }
    for (i = 0; i < calls; ++i)
        if (rk7153_send_scpi(handle, "*CLS") != 0) {
            fprintf(stderr, "lock_bench: call %ld failed\n", i);
            return 1;
        }
    rk7153_close(handle);
    return 0;
}
