/* Reaches the installed library through the installed header only. */
#include <stdio.h>

#include <rk7153.h>

int main(void) {
    int handle = -5;
    int status = rk7153_InitSerial(5, 9600, 0, 0, &handle);
    if (status != RK7153_ERR_FIRST_ARGUMENT || handle != -5) {
        fprintf(stderr, "rk7153_InitSerial(5, ...) gave %d, handle %d\n", status, handle);
        return 1;
    }
    return 0;
}
