/* Makes N exported calls over the simulated GPIB library (setters: one bus
 * write each) and prints the wall time of one call in nanoseconds, so
 * callgrind can count the instructions of a call and a clock time it. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "rk7153.h"

static double now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

int main(int argc, char **argv) {
    int n = argc > 1 ? atoi(argv[1]) : 1000;
    int handle = 0;
    int i;
    double start;
    if (n < 1 || rk7153_InitGpib(5, 0, &handle) != 0) {
        fprintf(stderr, "calls: cannot open GPIB 5 (RK7153_GPIB_LIBRARY)\n");
        return 1;
    }
    start = now_ns();
    for (i = 0; i < n; ++i)
        if (rk7153_SetConfigOutputMode(handle, i % 3) != 0)
            return 1;
    printf("%.0f\n", (now_ns() - start) / n);
    rk7153_close(handle);
    return 0;
}
