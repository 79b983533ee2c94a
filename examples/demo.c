/*
 * A short session with the calibrator on COM1 (set RK7153_COM1 to the port's
 * device path, for instance the simulator's pseudo-terminal).
 *
 * To build it against the installed driver, copy it into a folder of your
 * own and there either run, through pkg-config,
 *
 *     cc demo.c $(pkg-config --cflags --libs rk7153) -o demo
 *
 * or, through the CMake package, put a CMakeLists.txt beside it holding
 *
 *     cmake_minimum_required(VERSION 3.16)
 *     project(demo C)
 *     find_package(rk7153 REQUIRED)
 *     add_executable(demo demo.c)
 *     target_link_libraries(demo PRIVATE rk7153::rk7153)
 *
 * and run (the program is then build/demo)
 *
 *     cmake -S . -B build && cmake --build build
 *
 * Installed under a prefix other than /usr or /usr/local, name it first
 * (PKG_CONFIG_PATH=<prefix>/lib/pkgconfig, or CMAKE_PREFIX_PATH=<prefix>),
 * and run the program with LD_LIBRARY_PATH=<prefix>/lib; under /usr/local,
 * run ldconfig once after installing. Then, against the simulator:
 *
 *     rk7153-sim --link /tmp/calibrator &
 *     RK7153_COM1=/tmp/calibrator ./demo
 */
#include <stdio.h>

#include "rk7153.h"

/* Number of steps that went wrong, which decides the closing message and the exit code. step()
   adds one for each non-zero status and main() adds one when the instrument's error queue was not
   empty. The refused 99 V call near the end bypasses step(), so its expected error does not count. */
static int failures = 0;

/* Passes the status through unchanged, so a getter can be wrapped in an if and its outputs printed
   only after success. The library call is an argument here, so it has finished before its line is
   printed. */
static int step(const char *what, int status) {
    printf("%-44s status %d\n", what, status);
    if (status != 0)
        failures++;
    return status;
}

/* Indexed by the RK7153_UNIT_* selectors 0 to 7, so the order must follow the header. */
static const char *const unit_names[8] = {"uV", "mV", "V", "uA", "mA", "degC", "degF", "K"};

/* An output still at its initial -1 prints as "?" instead of indexing outside the table. */
static const char *unit_name(int unit) {
    return unit >= 0 && unit < 8 ? unit_names[unit] : "?";
}

int main(void) {
    int h = 0, unit = -1, type = -1, scale = -1, mode = -1;
    double value = 0.0;

    /* Line-buffered, so the session interleaves with the simulator's trace. */
    setvbuf(stdout, NULL, _IOLBF, 0);

    /* The only failure that ends the session early, since the later instrument calls need the
       handle. Reset 1 makes the open wait a second and send *RST. */
    if (step("open COM1, 9600 baud, 8N1, with reset",
             rk7153_InitSerial(1, 9600, RK7153_FORMAT_8N1, 1, &h)) != 0)
        return 1;

    step("set output to 5 V",
         rk7153_SetConfigOutputStatus(h, RK7153_UNIT_V, 5.0, RK7153_MODEL_DEFAULT));
    if (step("read output back", rk7153_GetConfigOutputStatus(h, &unit, &value)) == 0)
        printf("    output %f %s\n", value, unit_name(unit));

    {
        int wave = -1, count = -1, hours = -1, minutes = -1, stepUnit = -1, startUnit = -1,
            stopUnit = -1;
        double seconds = 0, stepWidth = 0, start = 0, stop = 0;
        /* The arguments after the waveform are 3 sweeps, a dwell of 0 h 0 min 2.5 s, then one unit
           shared by step, start and stop. */
        step("configure sweep 1 V to 10 V in 0.5 V steps",
             rk7153_SetConfigRamp1(h, RK7153_WAVE_TRIANGLE, 3, 0, 0, 2.5, RK7153_UNIT_V, 0.5, 1.0,
                                   10.0, RK7153_MODEL_DEFAULT));
        /* The getter returns a separate unit for step, start and stop. A dwell of 0, 0, 2.5 prints
           as 0:00:02.5. */
        if (step("read sweep back",
                 rk7153_GetConfigRamp1(h, &wave, &count, &hours, &minutes, &seconds, &stepUnit,
                                       &stepWidth, &startUnit, &start, &stopUnit, &stop)) == 0)
            printf("    %s, %d sweeps, dwell %d:%02d:%04.1f, %f %s to %f %s by %f %s\n",
                   wave == RK7153_WAVE_TRIANGLE ? "triangle" : "sawtooth", count, hours, minutes,
                   seconds, start, unit_name(startUnit), stop, unit_name(stopUnit), stepWidth,
                   unit_name(stepUnit));
    }

    {
        int point = -1, wave = -1, count = -1, points = -1, hours = -1, minutes = -1;
        double seconds = 0;
        /* The last two arguments are the number of points (3) and the point to select (1). */
        step("configure list: sawtooth, 2 runs, 3 points",
             rk7153_SetConfigRamp2(h, RK7153_WAVE_SAWTOOTH, 2, 3, 1));
        /* Setting a point also selects it, so the selection moves from 1 to 2 before the list is
           read back. */
        step("list point 2: 250 mV for 1.5 s",
             rk7153_SetConfigListRamp2(h, RK7153_UNIT_MV, 2, 250.0, 0, 0, 1.5,
                                       RK7153_MODEL_DEFAULT));
        if (step("read list back", rk7153_GetConfigRamp2(h, &point, &wave, &count, &points)) == 0)
            printf("    %d points, %d runs, point %d selected\n", points, count, point);
        if (step("read list point 2 back",
                 rk7153_GetConfigListRamp2(h, 2, &unit, &value, &hours, &minutes, &seconds)) == 0)
            printf("    %f %s for %d:%02d:%04.1f\n", value, unit_name(unit), hours, minutes,
                   seconds);
    }

    step("thermocouple type K, ITS-90, degC",
         rk7153_SetConfigTc(h, RK7153_UNIT_DEGC, RK7153_TC_K, RK7153_SCALE_ITS90));
    if (step("read thermocouple configuration", rk7153_GetConfigTc(h, &unit, &type, &scale)) == 0)
        printf("    type %d, scale %s, unit %s\n", type,
               scale == RK7153_SCALE_ITS90 ? "ITS-90" : "IPTS-68", unit_name(unit));

    {
        int utUnit = -1, u0Unit = -1;
        double ut = 0, u0 = 0;
        /* A temperature set-point relies on the thermocouple type and scale configured above. */
        step("simulate 100 degC",
             rk7153_SetConfigOutputStatus(h, RK7153_UNIT_DEGC, 100.0, RK7153_MODEL_DEFAULT));
        step("reference junction manual at 23 degC", rk7153_SetConfigRjType(h, RK7153_RJ_MANUAL));
        step("manual junction temperature", rk7153_SetRjTempValueMan(h, RK7153_UNIT_DEGC, 23.0));
        if (step("read thermocouple voltages UT and U0",
                 rk7153_GetTcVoltageExtern(h, &ut, &utUnit, &u0, &u0Unit)) == 0)
            printf("    UT %f %s, U0 %f %s\n", ut, unit_name(utUnit), u0, unit_name(u0Unit));
    }

    {
        int unit2 = -1;
        double value2 = 0;
        /* The two units may differ because both are voltages; a voltage paired with a current
           would be refused with -11. */
        step("store 1 V and 2 mV in memory 7",
             rk7153_SetStoreIdOutputValue(h, 7, RK7153_UNIT_V, 1.0, RK7153_UNIT_MV, 2.0,
                                          RK7153_MODEL_DEFAULT));
        if (step("read memory 7",
                 rk7153_GetStoreOutputValue(h, 7, &unit, &value, &unit2, &value2)) == 0)
            printf("    %f %s, %f %s\n", value, unit_name(unit), value2, unit_name(unit2));
    }

    if (step("read operating mode", rk7153_GetConfigOutputMode(h, &mode)) == 0)
        printf("    mode %d\n", mode);

    {
        /* The flags need no initial values: they are written whenever the call returns 0, and
           printed only then. */
        int esr = 0, opc, qye, dde, exe, cme;
        if (step("read standard event status register",
                 rk7153_ReadStdEventStatusReg(h, &esr, &opc, &qye, &dde, &exe, &cme)) == 0)
            printf("    ESR %d (command error %d, execution error %d)\n", esr, cme, exe);
    }
    /* A set problem bit comes back as a positive code (310 to 315), so it counts as a failed step. */
    step("check output problems", rk7153_CheckErrorStatusOutput(h));
    {
        /* The result is an instrument error number or a driver status, so it is printed without
           step()'s "status" wording. The call also empties the queue. */
        int error = rk7153_GetSystemError(h);
        printf("%-44s %d\n", "oldest error in the queue", error);
        if (error != 0)
            failures++;
    }

    /* The driver's side of two calls in its trace (the simulator's side is
     * beside it), then a refused value in words. */
    step("trace on (standard error)", rk7153_trace("stderr"));
    step("set output to 1.5 V",
         rk7153_SetConfigOutputStatus(h, RK7153_UNIT_V, 1.5, RK7153_MODEL_DEFAULT));
    step("read output back", rk7153_GetConfigOutputStatus(h, &unit, &value));
    step("trace off", rk7153_trace(NULL));
    {
        char text[256];
        /* 99 V exceeds the 30 V bound of the default model, so the driver returns -3 without
           sending anything. */
        int status = rk7153_SetConfigOutputStatus(h, RK7153_UNIT_V, 99.0, RK7153_MODEL_DEFAULT);
        rk7153_error_message(status, text, sizeof text);
        printf("%-44s status %d: %s\n", "set output to 99 V (refused)", status, text);
        /* Gives the detail of this thread's latest failure, so it has to be read before another
           call fails. */
        rk7153_last_error(text, sizeof text);
        printf("    last error: %s\n", text);
    }

    step("close", rk7153_close(h));
    printf("%s\n", failures == 0 ? "demo finished" : "demo finished with failures");
    return failures == 0 ? 0 : 1;
}
