/* A caller built as MSVC builds one (clang-cl, lld-link, no C run-time and
 * no MinGW file): through rk7153.lib alone it opens COM1, asks the
 * calibrator for its identity and sets 5 V, and writes what came back.
 * Exit status 0 only when every call succeeded. */
#include "rk7153.h"

/* The three system calls it needs, declared here so no SDK is needed. */
__declspec(dllimport) void *__stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void *file, const void *bytes, unsigned long count,
                                              unsigned long *written, void *overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

/* Without the C run-time the program defines what a use of doubles needs. */
int _fltused = 0;

static void put(const char *text) {
    unsigned long n = 0, written = 0;
    while (text[n] != '\0')
        ++n;
    WriteFile(GetStdHandle((unsigned long)-11), text, n, &written, 0);
}

static char digits[16];

static const char *number(int value) {
    char *p = digits + sizeof digits - 1;
    unsigned int v = value < 0 ? 0u - (unsigned int)value : (unsigned int)value;
    *p = '\0';
    do {
        *--p = (char)('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (value < 0)
        *--p = '-';
    return p;
}

void mainCRTStartup(void) {
    static char answer[RK7153_ANSWER_SIZE];
    int handle = 0, unit = -1, status;
    double value = 0.0;
    status = rk7153_InitSerial(1, 9600, RK7153_FORMAT_8N1, 0, &handle);
    if (status == 0)
        status = rk7153_receive_scpi(handle, "*IDN?", answer);
    if (status == 0) {
        put(answer);
        put("\n");
        status = rk7153_SetConfigOutputStatus(handle, RK7153_UNIT_V, 5.0, RK7153_MODEL_60V_22MA);
    }
    if (status == 0)
        status = rk7153_GetConfigOutputStatus(handle, &unit, &value);
    if (status == 0 && (unit != RK7153_UNIT_V || value != 5.0))
        status = -100;
    if (status == 0)
        put("output 5 V\n");
    put("status ");
    put(number(status));
    put("\n");
    rk7153_close(handle);
    ExitProcess(status == 0 ? 0u : 1u);
}
