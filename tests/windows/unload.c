/*
 * The driver DLL unloaded without rk7153_close, then loaded again in the same
 * process: unload DLL COM-PORT [GPIB-ADDRESS]
 *
 * Loads DLL, opens the serial port (and the GPIB address, when given), frees
 * the DLL, checks that it left the process, loads it again and opens the
 * same again. With a GPIB address, the simulated library RK7153_GPIB_LIBRARY
 * names must have seen the device taken offline at each free (the library
 * stays loaded, so its record is still there). Prints one line per step;
 * exits 0 when every open succeeded.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

#include "gpibsim_control.h"
#include "rk7153.h"

typedef int(RK7153_CALL *init_serial_t)(int, int, int, int, int *);
typedef int(RK7153_CALL *init_gpib_t)(int, int, int *);

static int opens(HMODULE lib, int port, int address, int round) {
    init_serial_t init_serial =
        (init_serial_t)(void (*)(void))GetProcAddress(lib, "rk7153_InitSerial");
    init_gpib_t init_gpib = (init_gpib_t)(void (*)(void))GetProcAddress(lib, "rk7153_InitGpib");
    int handle = 0, status, ok = 1;
    if (init_serial == NULL || init_gpib == NULL) {
        printf("round %d: functions missing\n", round);
        return 0;
    }
    status = init_serial(port, 9600, 0, 0, &handle);
    printf("round %d: rk7153_InitSerial(%d) = %d\n", round, port, status);
    ok = ok && status == 0;
    if (address >= 0) {
        status = init_gpib(address, 0, &handle);
        printf("round %d: rk7153_InitGpib(%d) = %d\n", round, address, status);
        ok = ok && status == 0;
    }
    return ok;
}

typedef __typeof__(gpibsim_call_count) *call_count_t;
typedef __typeof__(gpibsim_call) *call_t;
typedef __typeof__(gpibsim_clear_calls) *clear_calls_t;

/* The ibonl calls the simulated GPIB library saw since the last look, or -1. */
static int offline_calls(void) {
    const char *path = getenv("RK7153_GPIB_LIBRARY");
    HMODULE sim = path != NULL ? GetModuleHandleA(path) : NULL;
    call_count_t count;
    call_t call;
    clear_calls_t clear;
    int i, n = 0;
    if (sim == NULL)
        return -1;
    count = (call_count_t)(void (*)(void))GetProcAddress(sim, "gpibsim_call_count");
    call = (call_t)(void (*)(void))GetProcAddress(sim, "gpibsim_call");
    clear = (clear_calls_t)(void (*)(void))GetProcAddress(sim, "gpibsim_clear_calls");
    if (count == NULL || call == NULL || clear == NULL)
        return -1;
    for (i = 0; i < count(); ++i)
        if (strncmp(call(i), "ibonl(", 6) == 0)
            ++n;
    clear();
    return n;
}

int main(int argc, char **argv) {
    int round, ok = 1;
    if (argc < 3) {
        fprintf(stderr, "usage: unload DLL COM-PORT [GPIB-ADDRESS]\n");
        return 2;
    }
    for (round = 1; round <= 2; ++round) {
        HMODULE lib = LoadLibraryA(argv[1]);
        if (lib == NULL) {
            printf("round %d: LoadLibrary failed: %lu\n", round, GetLastError());
            return 1;
        }
        ok = opens(lib, atoi(argv[2]), argc > 3 ? atoi(argv[3]) : -1, round) && ok;
        if (argc > 3)
            offline_calls();
        if (!FreeLibrary(lib) || GetModuleHandleA(argv[1]) != NULL) {
            printf("round %d: the DLL stayed loaded\n", round);
            ok = 0;
        }
        if (argc > 3) {
            int offline = offline_calls();
            printf("round %d: devices taken offline at the free: %d\n", round, offline);
            ok = ok && offline == 1;
        }
    }
    printf("%s\n", ok ? "unload: all opens succeeded" : "unload: an open failed");
    return ok ? 0 : 1;
}
