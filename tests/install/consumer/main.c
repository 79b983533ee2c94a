/* Reaches the installed library through the installed header only. With an
 * argument it also holds a short session with the installed simulator:
 * "serial" on COM1 (RK7153_COM1 names its terminal), "gpib" at address 5
 * (RK7153_GPIB_LIBRARY names the simulated GPIB library). */
#include <stdio.h>
#include <string.h>

#include <rk7153.h>

static int check(const char *what, int status, int expected) {
    if (status != expected) {
        fprintf(stderr, "consumer: %s gave %d, expected %d\n", what, status, expected);
        return 1;
    }
    return 0;
}

static int session(int handle) {
    int unit = -1;
    double value = 0.0;
    int failed = check(
        "set 5 V", rk7153_SetConfigOutputStatus(handle, RK7153_UNIT_V, 5.0, RK7153_MODEL_30V_52MA),
        RK7153_SUCCESS);
    failed |=
        check("read back", rk7153_GetConfigOutputStatus(handle, &unit, &value), RK7153_SUCCESS);
    if (!failed && (unit != RK7153_UNIT_V || value != 5.0)) {
        fprintf(stderr, "consumer: read back %f in unit %d, not 5 V\n", value, unit);
        failed = 1;
    }
    failed |= check("error queue", rk7153_GetSystemError(handle), 0);
    failed |= check("close", rk7153_close(handle), RK7153_SUCCESS);
    return failed;
}

int main(int argc, char **argv) {
    int handle = -5;
    if (check("rk7153_InitSerial(5, ...)", rk7153_InitSerial(5, 9600, 0, 0, &handle),
              RK7153_ERR_FIRST_ARGUMENT) ||
        handle != -5)
        return 1;
    if (strcmp(RK7153_VERSION_STRING, "") == 0)
        return 1;
    if (argc < 2)
        return 0;
    if (strcmp(argv[1], "serial") == 0) {
        if (check("open COM1", rk7153_InitSerial(1, 9600, RK7153_FORMAT_8N1, 1, &handle), 0))
            return 1;
    } else if (strcmp(argv[1], "gpib") == 0) {
        if (check("open GPIB 5", rk7153_InitGpib(5, 1, &handle), 0))
            return 1;
    } else {
        fprintf(stderr, "consumer: unknown mode %s\n", argv[1]);
        return 2;
    }
    if (session(handle))
        return 1;
    printf("consumer: %s session with rk7153 %s passed\n", argv[1], RK7153_VERSION_STRING);
    return 0;
}
