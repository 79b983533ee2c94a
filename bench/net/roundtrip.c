/* Round trip of one query ("*IDN?": frame, reply, poll, answer, ACK) through
 * the serial link named by RK7153_COM1, whatever it is: a local terminal or a
 * device server. Prints the median, the 95th percentile and the mean in ms.
 * usage: rk7153-bench-net LABEL [COUNT] */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "rk7153.h"

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1000.0 + (double)ts.tv_nsec / 1e6;
}

static int by_value(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char **argv) {
    const char *label = argc > 1 ? argv[1] : "serial";
    int count = argc > 2 ? atoi(argv[2]) : 200;
    int handle = 0, i, status;
    double *times, total = 0.0;
    char answer[RK7153_ANSWER_SIZE];
    if (count < 1 || count > 100000) {
        fprintf(stderr, "rk7153-bench-net: COUNT must be 1 to 100000\n");
        return 2;
    }
    status = rk7153_InitSerial(1, 9600, RK7153_FORMAT_8N1, 0, &handle);
    if (status != 0) {
        fprintf(stderr, "rk7153-bench-net: %s: open failed with %d\n", label, status);
        return 1;
    }
    times = (double *)malloc(sizeof(double) * (size_t)count);
    if (times == NULL)
        return 1;
    /* One exchange first: the server may still be opening its far port. */
    rk7153_receive_scpi(handle, "*IDN?", answer);
    for (i = 0; i < count; ++i) {
        double start = now_ms();
        status = rk7153_receive_scpi(handle, "*IDN?", answer);
        times[i] = now_ms() - start;
        if (status != 0) {
            fprintf(stderr, "rk7153-bench-net: %s: query %d failed with %d\n", label, i, status);
            rk7153_close(handle);
            free(times);
            return 1;
        }
        total += times[i];
    }
    rk7153_close(handle);
    qsort(times, (size_t)count, sizeof(double), by_value);
    printf("%-10s %6d queries  median %8.3f ms  p95 %8.3f ms  mean %8.3f ms\n", label, count,
           times[count / 2], times[(count * 95) / 100 < count ? (count * 95) / 100 : count - 1],
           total / count);
    free(times);
    return 0;
}
