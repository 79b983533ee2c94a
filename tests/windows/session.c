/*
 * A caller's session with the driver, built for Linux and for 32-bit Windows
 * from this one file. Each mode prints a transcript of every call with its
 * status and outputs; the Wine run of a mode must print what the Linux run
 * printed, byte for byte, and the simulator must have seen the same lines.
 *
 *   session serial   DRIVER   over COM1 (instrument), COM3 (set here to the
 *                             second instrument's port: NAK, then silent),
 *                             COM4 (missing)
 *   session gpib     DRIVER   over the simulated GPIB library
 *   session no-gpib  DRIVER   no GPIB library can be loaded
 *   session abi      DRIVER   Windows: every export against the .def list
 *
 * DRIVER is the driver library's path; some calls go through pointers taken
 * from it by name, typed from the header, as a caller without the import
 * library makes them. Settings: SESSION_COM2_ALIAS (the second instrument's
 * port), SESSION_GPIB_CONTROL (the library holding the gpibsim_ controls; default
 * RK7153_GPIB_LIBRARY). Exit status 0 when every expectation held.
 */
#if !defined(_WIN32)
#define _POSIX_C_SOURCE 200112L /* setenv */
#endif
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "gpibsim_control.h"
#include "rk7153.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
/* Line ends as on Linux, so the transcripts compare byte for byte. */
static void binary_stdout(void) {
    _setmode(_fileno(stdout), _O_BINARY);
}
typedef HMODULE library_t;
/* A neutral function type. A pointer of this type has to be cast to the function's real type
   before it is called. */
typedef void (*function_t)(void);
static library_t library_open(const char *path) {
    return LoadLibraryA(path);
}
static function_t library_symbol(library_t lib, const char *name) {
    return (function_t)GetProcAddress(lib, name);
}
/* Through the process environment, where the driver looks for its settings. */
static void set_setting(const char *name, const char *value) {
    /* The C run-time's getenv reads its own copy of the environment, which this call does not
       update, so get_setting uses the matching system call. */
    SetEnvironmentVariableA(name, value);
}
static const char *get_setting(const char *name) {
    /* The result lives in this one buffer and is overwritten by the next call, so a caller must
       finish with one setting before it asks for another. */
    static char value[512];
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    /* On success n is the length without the NUL; when the buffer is too small it is the size
       needed. A value of 511 characters still fits, a longer one counts as unset, and so does an
       empty one. */
    return n > 0 && n < sizeof value ? value : NULL;
}
#else
#include <dlfcn.h>
static void binary_stdout(void) {}
typedef void *library_t;
typedef void (*function_t)(void);
static library_t library_open(const char *path) {
    /* RTLD_NOW makes an unresolved symbol fail here, at the load, instead of in the middle of a
       transcript. */
    return dlopen(path, RTLD_NOW);
}
static function_t library_symbol(library_t lib, const char *name) {
    function_t fn;
    void *address = dlsym(lib, name);
    /* ISO C has no conversion from an object pointer to a function pointer, so the bits are
       copied. */
    memcpy(&fn, &address, sizeof fn);
    return fn;
}
static void set_setting(const char *name, const char *value) {
    setenv(name, value, 1);
}
static const char *get_setting(const char *name) {
    return getenv(name);
}
#endif

/* Start values for outputs: one that still shows up in the transcript was not written by the call.
   The quarter is exact in binary, so it prints as -777.25 with %.17g on both systems. */
#define SENTINEL_INT (-777)
#define SENTINEL_DOUBLE (-777.25)

static int failures = 0;

/* Reports to stderr, so that the transcript on stdout stays comparable, and only counts the
   failure. The session goes on; a caller that cannot continue has to return by itself. */
static void expect(int ok, const char *what) {
    if (!ok) {
        ++failures;
        fprintf(stderr, "session: expected %s\n", what);
    }
}

/* Header-typed pointers: the calling convention comes from the declaration. */
typedef __typeof__(rk7153_InitSerial) *init_serial_fn;
typedef __typeof__(rk7153_InitGpib) *init_gpib_fn;
typedef __typeof__(rk7153_send_scpi) *send_fn;
typedef __typeof__(rk7153_receive_scpi) *receive_fn;
typedef __typeof__(rk7153_GetConfigRamp1) *get_ramp1_fn;

/* Filled by take_driver_functions, which main runs before every mode except abi. */
static init_serial_fn by_name_init_serial;
static init_gpib_fn by_name_init_gpib;
static send_fn by_name_send;
static receive_fn by_name_receive;
static get_ramp1_fn by_name_get_ramp1;

/* Returns 1 only when all five functions were found. The library stays loaded because the pointers
   lead into it. Handles opened through these pointers are also passed to the directly linked
   functions, so both routes have to reach the same driver. */
static int take_driver_functions(const char *path) {
    library_t lib = library_open(path);
    if (lib == NULL) {
        fprintf(stderr, "session: cannot load %s\n", path);
        return 0;
    }
    by_name_init_serial = (init_serial_fn)library_symbol(lib, "rk7153_InitSerial");
    by_name_init_gpib = (init_gpib_fn)library_symbol(lib, "rk7153_InitGpib");
    by_name_send = (send_fn)library_symbol(lib, "rk7153_send_scpi");
    by_name_receive = (receive_fn)library_symbol(lib, "rk7153_receive_scpi");
    by_name_get_ramp1 = (get_ramp1_fn)library_symbol(lib, "rk7153_GetConfigRamp1");
    return by_name_init_serial && by_name_init_gpib && by_name_send && by_name_receive &&
           by_name_get_ramp1;
}

static int query(int handle, const char *text) {
    char answer[RK7153_ANSWER_SIZE];
    int status;
    /* The preset text tells in the transcript whether a failed query wrote to the answer buffer. */
    strcpy(answer, "(untouched)");
    status = by_name_receive(handle, text, answer);
    printf("receive_scpi %s -> %d \"%s\"\n", text, status, answer);
    return status;
}

static int command(int handle, const char *text) {
    int status = by_name_send(handle, text);
    printf("send_scpi %s -> %d\n", text, status);
    return status;
}

/* A few calls of every family, with outputs pre-set to sentinels. */
static void families(int h, int expect_success) {
    int status, i1, i2, i3, i4, i5, i6, i7;
    double d1, d2, d3, d4, d5;
    char label[RK7153_ANSWER_SIZE];
    int access[20];
    int *a = access;
    /* Drops to 0 at the first noted failure and stays there. The remaining calls are still made,
       so the transcript is complete either way. */
    int ok = 1;

/* Expands to two statements without braces, so it must stand on its own and not as the body of an
   unbraced if or loop. */
#define RESET_OUTPUTS()                                                                            \
    i1 = i2 = i3 = i4 = i5 = i6 = i7 = SENTINEL_INT;                                               \
    d1 = d2 = d3 = d4 = d5 = SENTINEL_DOUBLE
#define NOTE(st) (ok = ok && (st) == 0)

    /* source */
    status = rk7153_SetConfigOutputMode(h, RK7153_MODE_FIXED);
    printf("SetConfigOutputMode -> %d\n", status);
    NOTE(status);
    status = rk7153_SetConfigOutputStatus(h, RK7153_UNIT_V, 12.5, RK7153_MODEL_60V_22MA);
    printf("SetConfigOutputStatus -> %d\n", status);
    NOTE(status);
    /* 45 V is asked for with the 30 V model. The status is printed but not noted, since success is
       not what this call is for; the read that follows shows which value the instrument holds
       afterwards. */
    status = rk7153_SetConfigOutputStatus(h, RK7153_UNIT_V, 45.0, RK7153_MODEL_30V_52MA);
    printf("SetConfigOutputStatus over the bound -> %d\n", status);
    RESET_OUTPUTS();
    status = rk7153_GetConfigOutputStatus(h, &i1, &d1);
    /* Seventeen significant digits tell any two doubles apart, so a difference in the last bit
       between two runs shows in the transcript. */
    printf("GetConfigOutputStatus -> %d unit %d value %.17g\n", status, i1, d1);
    NOTE(status);
    /* One unit serves step, start and stop here: steps of 0.5 mV from -10 to 10 mV, with a count
       of 3 and a dwell of 0:1:2.5. The getter below returns a unit for each of the three. */
    status = rk7153_SetConfigRamp1(h, RK7153_WAVE_TRIANGLE, 3, 0, 1, 2.5, RK7153_UNIT_MV, 0.5,
                                   -10.0, 10.0, RK7153_MODEL_60V_22MA);
    printf("SetConfigRamp1 -> %d\n", status);
    NOTE(status);
    RESET_OUTPUTS();
    /* Twelve arguments, the handle and eleven pointers, go through the pointer taken by name. This
       makes it a good test of the calling convention on 32-bit Windows, where they fill 48 bytes
       of stack. */
    status = by_name_get_ramp1(h, &i1, &i2, &i3, &i4, &d1, &i5, &d2, &i6, &d3, &i7, &d4);
    printf("GetConfigRamp1 -> %d wave %d count %d dwell %d:%d:%.17g step %d %.17g "
           "start %d %.17g stop %d %.17g\n",
           status, i1, i2, i3, i4, d1, i5, d2, i6, d3, i7, d4);
    NOTE(status);
    status = rk7153_SetConfigRangeMode(h, RK7153_RANGE_3V, RK7153_MODEL_60V_22MA);
    printf("SetConfigRangeMode -> %d\n", status);
    NOTE(status);
    RESET_OUTPUTS();
    status = rk7153_GetConfigRangeMode(h, &i1);
    printf("GetConfigRangeMode -> %d range %d\n", status, i1);
    NOTE(status);

    /* thermo */
    status = rk7153_SetConfigTc(h, RK7153_UNIT_DEGC, RK7153_TC_K, RK7153_SCALE_ITS90);
    printf("SetConfigTc -> %d\n", status);
    NOTE(status);
    RESET_OUTPUTS();
    status = rk7153_GetConfigTc(h, &i1, &i2, &i3);
    printf("GetConfigTc -> %d unit %d type %d scale %d\n", status, i1, i2, i3);
    NOTE(status);
    status = rk7153_SetRjTempValueMan(h, RK7153_UNIT_DEGC, 23.5);
    printf("SetRjTempValueMan -> %d\n", status);
    NOTE(status);
    RESET_OUTPUTS();
    status = rk7153_GetRjTempValueMan(h, &i1, &d1);
    printf("GetRjTempValueMan -> %d unit %d value %.17g\n", status, i1, d1);
    NOTE(status);
    RESET_OUTPUTS();
    /* Nothing was set beforehand, so these five values are whatever the instrument holds by
       itself. */
    status = rk7153_GetConfigCoefficient(h, &d1, &d2, &d3, &d4, &d5);
    printf("GetConfigCoefficient -> %d %.17g %.17g %.17g %.17g %.17g\n", status, d1, d2, d3, d4,
           d5);
    NOTE(status);

    /* settings */
    status = rk7153_SetConfigDisplayContrast(h, 0.75);
    printf("SetConfigDisplayContrast -> %d\n", status);
    NOTE(status);
    RESET_OUTPUTS();
    status = rk7153_GetConfigDisplayContrast(h, &d1);
    printf("GetConfigDisplayContrast -> %d %.17g\n", status, d1);
    NOTE(status);
    status = rk7153_SetMemoryLabel(h, 3, "BENCH-A");
    printf("SetMemoryLabel -> %d\n", status);
    NOTE(status);
    strcpy(label, "(untouched)");
    status = rk7153_GetMemoryLabel(h, 3, label);
    printf("GetMemoryLabel -> %d \"%s\"\n", status, label);
    NOTE(status);
    /* i1 is only a loop index here. The twenty outputs have their own array and their own
       sentinels, so RESET_OUTPUTS is not needed. */
    for (i1 = 0; i1 < 20; ++i1)
        access[i1] = SENTINEL_INT;
    status = rk7153_GetConfigDeviceAccess(h, a, a + 1, a + 2, a + 3, a + 4, a + 5, a + 6, a + 7,
                                          a + 8, a + 9, a + 10, a + 11, a + 12, a + 13, a + 14,
                                          a + 15, a + 16, a + 17, a + 18, a + 19);
    printf("GetConfigDeviceAccess -> %d", status);
    NOTE(status);
    /* Printed even after a failure, so the sentinels show which of the twenty outputs were left
       unwritten. */
    for (i1 = 0; i1 < 20; ++i1)
        printf(" %d", access[i1]);
    printf("\n");

    /* status */
    RESET_OUTPUTS();
    status = rk7153_ReadStdEventStatusReg(h, &i1, &i2, &i3, &i4, &i5, &i6);
    printf("ReadStdEventStatusReg -> %d value %d bits %d %d %d %d %d\n", status, i1, i2, i3, i4, i5,
           i6);
    NOTE(status);
    /* The calls from here on have no output arguments; the status is all they give back. */
    status = rk7153_CheckErrorStatusOutput(h);
    printf("CheckErrorStatusOutput -> %d\n", status);
    NOTE(status);
    status = rk7153_ResetQuestOperStEnReg(h);
    printf("ResetQuestOperStEnReg -> %d\n", status);
    NOTE(status);
    status = rk7153_GetSystemError(h);
    printf("GetSystemError -> %d\n", status);
    NOTE(status);

#undef RESET_OUTPUTS
#undef NOTE
    /* The whole run counts as one failure at most. Which call failed has to be read from the
       transcript. */
    if (expect_success)
        expect(ok, "every family call to succeed");
}

static int serial_session(void) {
    int handle = SENTINEL_INT, status;
    const char *alias = get_setting("SESSION_COM2_ALIAS");
    char answer[RK7153_ANSWER_SIZE];

    /* The handle is printed after a refused open too, so the transcript shows whether the call
       changed it from its sentinel. */
    status = rk7153_InitSerial(1, 9600, 8, 0, &handle);
    printf("InitSerial format 8 -> %d handle %d\n", status, handle);
    status = rk7153_InitSerial(5, 9600, RK7153_FORMAT_8N1, 0, &handle);
    printf("InitSerial port 5 -> %d handle %d\n", status, handle);
    status = rk7153_InitSerial(4, 9600, RK7153_FORMAT_8N1, 0, &handle);
    printf("InitSerial missing port -> %d handle %d\n", status, handle);
    expect(status == RK7153_SERIAL_CANNOT_OPEN, "a missing port to give CANNOT_OPEN");

    status = by_name_init_serial(1, 19200, RK7153_FORMAT_7E1, 1, &handle);
    printf("InitSerial with reset -> %d handle %d\n", status, handle);
    /* The serial side works with handle 1, and the calls below rely on it when they pass a plain
       1. */
    expect(status == 0 && handle == 1, "the serial open to succeed");
    /* Everything below needs an open port, so going on would only add failures that follow from
       this one. */
    if (status != 0)
        return 1;
    command(handle, "*CLS");
    /* Emptied first, so that the check for a non-empty answer proves the call wrote one. The
       preset text used by query would pass that check by itself. */
    strcpy(answer, "");
    status = by_name_receive(handle, "*IDN?", answer);
    printf("receive_scpi *IDN? -> %d \"%s\"\n", status, answer);
    expect(status == 0 && answer[0] != '\0', "an identification answer");
    families(handle, 1);
    query(handle, "SYST:ERR?");

    /* COM2's instrument, reached as COM3 through a setting made at run time,
     * refuses the first line, then falls silent. */
    if (alias == NULL) {
        expect(0, "SESSION_COM2_ALIAS to be set");
        return 1;
    }
    /* The driver has already opened a port by now, so this works only if it looks up the setting
       at the time of the open and not once at the start. */
    set_setting("RK7153_COM3", alias);
    status = rk7153_InitSerial(3, 9600, RK7153_FORMAT_8N1, 0, &handle);
    printf("InitSerial COM3 -> %d handle %d\n", status, handle);
    expect(status == 0, "the port named at run time to open");
    /* Handle 1 now means COM3: the latest serial open decides which port it reaches. */
    status = command(1, "*CLS");
    expect(status == RK7153_ERR_NAK, "NAK to give 300");
    status = query(1, "*IDN?");
    expect(status == RK7153_ERR_READ, "a silent instrument to give 231");
    printf("close COM3 -> %d\n", rk7153_close(1));

    /* Back to COM1, which stayed open: a new open replaces the old one. */
    status = rk7153_InitSerial(1, 9600, RK7153_FORMAT_8N1, 0, &handle);
    printf("InitSerial COM1 again -> %d handle %d\n", status, handle);
    query(handle, "*IDN?");
    status = rk7153_close(handle);
    printf("close -> %d\n", status);
    /* COM1 was opened twice in this session with no close of its own in between, and a single
       close must still be enough. */
    status = rk7153_close(handle);
    printf("close again -> %d\n", status);
    expect(status == RK7153_SERIAL_NOT_OPEN, "a second close to give NOT_OPEN");
    return 0;
}

/* The gpibsim_ controls, typed from their header. */
static __typeof__(gpibsim_reset) *sim_reset;
static __typeof__(gpibsim_fail) *sim_fail;
static __typeof__(gpibsim_call_count) *sim_call_count;
static __typeof__(gpibsim_call) *sim_call;
static __typeof__(gpibsim_error_count) *sim_error_count;

static int take_gpibsim_controls(void) {
    /* The library that the driver loads may merely forward to the simulator. In that case the
       controls have to be taken from the simulator itself, which is named separately. */
    const char *path = get_setting("SESSION_GPIB_CONTROL");
    library_t lib;
    if (path == NULL)
        path = get_setting("RK7153_GPIB_LIBRARY");
    /* With neither setting present nothing is loaded, and the same message covers both cases. */
    lib = path != NULL ? library_open(path) : NULL;
    if (lib == NULL) {
        fprintf(stderr, "session: cannot load the GPIB simulator's controls\n");
        return 0;
    }
    sim_reset = (__typeof__(sim_reset))library_symbol(lib, "gpibsim_reset");
    sim_fail = (__typeof__(sim_fail))library_symbol(lib, "gpibsim_fail");
    sim_call_count = (__typeof__(sim_call_count))library_symbol(lib, "gpibsim_call_count");
    sim_call = (__typeof__(sim_call))library_symbol(lib, "gpibsim_call");
    sim_error_count = (__typeof__(sim_error_count))library_symbol(lib, "gpibsim_error_count");
    return sim_reset && sim_fail && sim_call_count && sim_call && sim_error_count;
}

static int gpib_session(void) {
    /* Separate variables keep the first handle usable while later opens succeed or fail. spare
       serves the opens that are expected to be refused and shows whether they write a handle. */
    int h = SENTINEL_INT, again = SENTINEL_INT, other = SENTINEL_INT, spare = SENTINEL_INT;
    int status, i;

    if (!take_gpibsim_controls())
        return 1;
    /* Clears what the simulator has recorded, so the call list printed at the end belongs to this
       session alone. */
    sim_reset();
    status = by_name_init_gpib(9, 0, &h);
    printf("InitGpib 9 -> %d handle %d\n", status, h);
    expect(status == 0 && h >= 1 && h <= 30, "the GPIB open to succeed");
    if (status != 0)
        return 1;
    /* The address is already open, so the transcript shows which handle a second open of it
       yields. */
    status = rk7153_InitGpib(9, 0, &again);
    printf("InitGpib 9 again -> %d handle %d\n", status, again);
    status = rk7153_InitGpib(12, 1, &other);
    printf("InitGpib 12 with reset -> %d handle %d\n", status, other);
    status = rk7153_InitGpib(32, 0, &spare);
    printf("InitGpib 32 -> %d handle %d\n", status, spare);

    command(h, "STAT:PRES");
    status = query(h, "*IDN?");
    expect(status == 0, "an identification answer");
    families(h, 1);
    /* Both instruments are open at once. This query reaches the second one after a long exchange
       with the first. */
    query(other, "*IDN?");

    /* Each failure is armed directly before the call that has to meet it. A command meets the
       failed write; a query gets its write through and then meets the failed read, hence 231 and
       not 230. */
    sim_fail("ibwrt", 1);
    expect(command(h, "*CLS") == RK7153_ERR_WRITE, "a failed write to give 230");
    sim_fail("ibrd", 1);
    expect(query(h, "*IDN?") == RK7153_ERR_READ, "a failed read to give 231");
    /* The next two opens fail during set-up, one at the address and one at the end-of-string mode.
       Separate codes tell the caller which step was refused. */
    sim_fail("ibpad", 1);
    status = rk7153_InitGpib(14, 0, &spare);
    printf("InitGpib 14, address refused -> %d handle %d\n", status, spare);
    expect(status == RK7153_ERR_GPIB_ADDRESS, "a refused address to give 233");
    sim_fail("ibeos", 1);
    status = rk7153_InitGpib(15, 0, &spare);
    printf("InitGpib 15, end-of-string refused -> %d handle %d\n", status, spare);
    expect(status == RK7153_ERR_GPIB_EOS, "a refused end-of-string mode to give 237");

    /* The first handle is used again after the injected failures and the refused opens, which must
       not have cost it its connection. */
    query(h, "SYST:ERR?");
    printf("close -> %d\n", rk7153_close(h));
    printf("close again -> %d\n", rk7153_close(h));
    printf("close other -> %d\n", rk7153_close(other));
    /* Read after the closes: the simulator keeps its counts by bus address, not by handle. */
    printf("errors queued at 9: %d, at 12: %d\n", sim_error_count(9), sim_error_count(12));

    /* Listing the recorded library calls in order lets a comparison of two transcripts catch a
       difference in what the driver did on the bus, even where statuses agree. */
    printf("library calls:\n");
    for (i = 0; i < sim_call_count(); ++i)
        printf("  %s\n", sim_call(i));
    return 0;
}

/* The diagnostics: the text of a code, the last-error detail (its system
 * part differs between systems), and a trace file with the time, thread and
 * duration masked. */
static void diagnostics(void) {
    char text[512], line[1024];
    FILE *f;
    int status;
    /* Must come before any other driver call, because it reads the detail left by the failed open
       in no_gpib_session. */
    rk7153_last_error(text, sizeof text);
    /* The fixed opening is 29 characters long and the closing " (220)" is 6. Only these two ends
       are checked; the text between them depends on the system, so it is not printed. */
    expect(strncmp(text, "rk7153_InitGpib: cannot load ", 29) == 0 &&
               strstr(text, " (220)") == text + strlen(text) - 6,
           "the last error to name the library that could not be loaded");
    rk7153_error_message(RK7153_ERR_GPIB_NO_SLOT, text, sizeof text);
    printf("error message 220: %s\n", text);
    /* Lines left by an earlier run must not get into the transcript. */
    remove("session-trace.log");
    expect(rk7153_trace("session-trace.log") == 0, "the trace file to open");
    /* No instrument is open in this mode, so the call fails. That is enough to produce a trace
       line and a new last error. */
    status = rk7153_send_scpi(1, "*CLS");
    /* Ends the trace before the file is opened for reading. */
    rk7153_trace(NULL);
    rk7153_last_error(text, sizeof text);
    printf("send_scpi -> %d, last error: %s\n", status, text);
    f = fopen("session-trace.log", "rb");
    expect(f != NULL, "a trace file");
    /* The check for NULL is needed because expect does not stop after a failed open. */
    while (f != NULL && fgets(line, sizeof line, f) != NULL) {
        char *rest = strstr(line, "] ");
        char *end = strrchr(line, ')');
        /* The line has to look like 12:34:56.123456 [id] and so on: a colon at index 2, the point
           at 8, six digits, a space at 15 and the bracket at 16. The length is tested first so
           that the fixed indexes stay inside the text. */
        expect(strlen(line) > 17 && line[2] == ':' && line[8] == '.' && line[15] == ' ' &&
                   line[16] == '[' && rest != NULL,
               "a trace line to start with the time and the thread id");
        /* What follows the last closing bracket is the duration. Cutting there also removes the
           line end, which the printf below adds again. */
        if (end != NULL)
            end[1] = '\0'; /* the duration */
        printf("trace: %s\n", rest != NULL ? rest + 2 : line);
    }
    if (f != NULL)
        fclose(f);
    remove("session-trace.log");
}

static int no_gpib_session(void) {
    int h = SENTINEL_INT, status;
    status = by_name_init_gpib(9, 0, &h);
    printf("InitGpib 9 -> %d handle %d\n", status, h);
    /* The handle must still hold its sentinel, so a failed open may not write it. */
    expect(status == RK7153_ERR_GPIB_NO_SLOT && h == SENTINEL_INT,
           "220 and no handle without a GPIB library");
    diagnostics();
    /* Handle 1 was not opened in this mode. The transcript records how a command, a query and a
       close are answered in that state. */
    command(1, "*CLS");
    query(1, "*IDN?");
    printf("close -> %d\n", rk7153_close(1));
    return 0;
}

#if defined(_WIN32) && defined(__i386__)
#include "exports.inc" /* session_exports[]: name and argument bytes of every .def entry */

/* Pushes the words as a caller does and returns how many bytes the callee
 * took off the stack: a __stdcall function takes all of them, a __cdecl one
 * none, whatever the optimiser does around the call. */
static int stack_bytes_taken(function_t fn, const unsigned *words, int count) {
    int taken;
    /* edi keeps the stack pointer and restores it at the end, so either convention leaves the
       stack balanced. The words are pushed from last to first, which puts words[0] on top as the
       first argument. esi then holds the pointer just before the call, and edx becomes the
       difference after it: 12 for a __stdcall function with three words, 0 for a __cdecl one. The
       pointers can wait in esi and edi because a callee preserves those registers. */
    __asm__ volatile("movl %%esp, %%edi\n\t"
                     "1:\n\t"
                     "testl %%ecx, %%ecx\n\t"
                     "jz 2f\n\t"
                     "pushl -4(%%esi,%%ecx,4)\n\t"
                     "decl %%ecx\n\t"
                     "jmp 1b\n\t"
                     "2:\n\t"
                     "movl %%esp, %%esi\n\t"
                     "call *%%ebx\n\t"
                     "movl %%esp, %%edx\n\t"
                     "subl %%esi, %%edx\n\t"
                     "movl %%edi, %%esp\n\t"
                     : "=d"(taken), "+c"(count), "+S"(words)
                     : "b"(fn)
                     : "eax", "edi", "memory", "cc");
    return taken;
}

/* Every export, called by name with handle 0 (refused before any output is
 * written), must be the header's __stdcall function. */
static int abi_session(const char *path) {
    static unsigned char scratch[4096];
    unsigned words[32];
    int i, w, listed = 0;
    library_t lib = library_open(path);
    if (lib == NULL)
        return 1;
    /* An entry with a null name ends the table. */
    for (i = 0; session_exports[i].name != NULL; ++i) {
        function_t fn = library_symbol(lib, session_exports[i].name);
        /* Arguments are counted in 4-byte words, so a double takes two of them. */
        int count = session_exports[i].bytes / 4;
        int taken;
        ++listed;
        /* A missing export is counted and the loop goes on, so one run names all that are missing. */
        if (fn == NULL) {
            printf("%s: not exported\n", session_exports[i].name);
            expect(0, "every listed function to be exported");
            continue;
        }
        /* The first word is the handle (or port, or address): 0. Pointers get scratch. */
        words[0] = 0;
        /* Integer and double arguments receive the address bits as well. Their values do not
           matter, because handle 0 is refused first. */
        for (w = 1; w < count && w < 32; ++w)
            words[w] = (unsigned)(size_t)scratch;
        taken = stack_bytes_taken(fn, words, count);
        printf("%s: takes %d bytes, listed %d\n", session_exports[i].name, taken,
               session_exports[i].bytes);
        /* A function built as __cdecl would take 0 bytes and fail here, unless it has no arguments
           at all. */
        expect(taken == session_exports[i].bytes, "every export to be __stdcall");
    }
    /* An empty table would otherwise pass without having tested anything. */
    expect(listed > 0, "the .def to list the exports");
    return 0;
}
#else
/* Returns failure rather than success, so a run on the wrong platform cannot be mistaken for a
   passed check. */
static int abi_session(const char *path) {
    (void)path;
    fprintf(stderr, "session: the abi mode is for 32-bit Windows\n");
    return 1;
}
#endif

int main(int argc, char **argv) {
    int rc;
    /* Has to come before the first output, or the early lines would have other line ends on
       Windows. */
    binary_stdout();
    /* Without buffering, the lines printed so far survive if a driver call crashes the process. */
    setvbuf(stdout, NULL, _IONBF, 0);
    if (argc != 3) {
        fprintf(stderr, "usage: session serial|gpib|no-gpib|abi DRIVER\n");
        return 2;
    }
    /* Handled before take_driver_functions, because this mode loads the library itself and reports
       a missing export by name instead of giving up at once. */
    if (strcmp(argv[1], "abi") == 0)
        rc = abi_session(argv[2]);
    else if (!take_driver_functions(argv[2]))
        rc = 1;
    else if (strcmp(argv[1], "serial") == 0)
        rc = serial_session();
    else if (strcmp(argv[1], "gpib") == 0)
        rc = gpib_session();
    else if (strcmp(argv[1], "no-gpib") == 0)
        rc = no_gpib_session();
    else {
        fprintf(stderr, "session: unknown mode %s\n", argv[1]);
        rc = 2;
    }
    /* A session that ran to its end still fails when any expectation did not hold. */
    return rc != 0 || failures != 0 ? 1 : 0;
}
