/* Makes N exported calls over the simulated GPIB library (setters: one bus
 * write each), so callgrind can count the instructions of a call. */
#include <stdio.h>
#include <stdlib.h>

#include "rk7153.h"

int main(int argc, char **argv) {
    int n = argc > 1 ? atoi(argv[1]) : 1000;
    int handle = 0;
    int i;
    if (rk7153_InitGpib(5, 0, &handle) != 0) {
        fprintf(stderr, "calls: cannot open GPIB 5 (RK7153_GPIB_LIBRARY)\n");
        return 1;
    }
    for (i = 0; i < n; ++i)
        if (rk7153_SetConfigOutputMode(handle, i % 3) != 0)
            return 1;
    rk7153_close(handle);
    return 0;
}
