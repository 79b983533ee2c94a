/* Per-call cost of the library from C on a serial port: the same calls as
 * bench.py, for the comparison in run. Prints one line per call kind:
 * name, wall microseconds per call, caller CPU microseconds per call. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "rk7153.h"

static double now(clockid_t clock) {
    struct timespec t;
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

static int setter(int h) {
    return rk7153_SetConfigOutputStatus(h, RK7153_UNIT_V, 1.5, RK7153_MODEL_30V_52MA);
}

static int getter(int h) {
    int unit;
    double value;
    return rk7153_GetConfigOutputStatus(h, &unit, &value);
}

static int query(int h) {
    char answer[RK7153_ANSWER_SIZE];
    return rk7153_receive_scpi(h, "*IDN?", answer);
}

int main(int argc, char **argv) {
    int calls = argc > 1 ? atoi(argv[1]) : 2000;
    int gpib = argc > 2 ? atoi(argv[2]) : -1;
    struct {
        const char *name;
        int (*call)(int);
    } kinds[] = {{"set_config_output_status", setter},
                 {"get_config_output_status", getter},
                 {"receive_scpi", query}};
    int h = 0;
    int status = gpib >= 0 ? rk7153_InitGpib(gpib, 0, &h)
                           : rk7153_InitSerial(1, 38400, RK7153_FORMAT_8N1, 0, &h);
    if (status != 0) {
        fprintf(stderr, "open: status %d\n", status);
        return 1;
    }
    for (size_t k = 0; k < sizeof kinds / sizeof kinds[0]; k++) {
        double wall = now(CLOCK_MONOTONIC), cpu = now(CLOCK_PROCESS_CPUTIME_ID);
        for (int i = 0; i < calls; i++) {
            if (kinds[k].call(h) != 0) {
                fprintf(stderr, "%s failed\n", kinds[k].name);
                return 1;
            }
        }
        wall = now(CLOCK_MONOTONIC) - wall;
        cpu = now(CLOCK_PROCESS_CPUTIME_ID) - cpu;
        printf("%s %.3f %.3f\n", kinds[k].name, wall * 1e6 / calls, cpu * 1e6 / calls);
    }
    rk7153_close(h);
    return 0;
}
