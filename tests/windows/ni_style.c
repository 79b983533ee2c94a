/*
 * A GPIB library in the form of the one that has ibpad, ibeos and
 * ThreadIbcntl only as macros over ibconfig and ThreadIbcnt. Every call goes
 * to gpibsim.dll beside it; ibconfig's address and end-of-string options go
 * to its ibpad and ibeos, so the simulator records what the driver meant.
 */
#include <string.h>

#include <windows.h>

/* The error bit of a GPIB status word. The forwarders that return a status give it when the
   simulator or its function cannot be found. */
#define STATUS_ERROR 0x8000
#define OPTION_PAD 0x1
#define OPTION_EOS 0x25

/* These types must keep WINAPI and the exact argument lists: on 32-bit Windows the callee removes
   its arguments, so a mismatch would unbalance the stack. */
typedef int(WINAPI *dev_fn)(int, int, int, int, int, int);
typedef int(WINAPI *two_fn)(int, int);
typedef int(WINAPI *config_fn)(int, int, int);
typedef int(WINAPI *write_fn)(int, const void *, long);
typedef int(WINAPI *read_fn)(int, void *, long);
typedef int(WINAPI *value_fn)(void);

/* This DLL's own handle, needed to find the folder it lies in rather than that of the program. */
static HMODULE self;
static HMODULE sim;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    /* The simulator is not loaded here but on the first call, because loading a library inside
       DllMain can deadlock on the loader lock. */
    if (reason == DLL_PROCESS_ATTACH)
        self = instance;
    return TRUE;
}

/* Loads the simulator once and keeps it. After a failed load sim stays NULL, so the next call
   tries again. */
static void (*target(const char *name))(void) {
    if (sim == NULL) {
        char path[MAX_PATH];
        DWORD n = GetModuleFileNameA(self, path, MAX_PATH);
        char *slash;
        /* A return of MAX_PATH means the path was cut short. */
        if (n == 0 || n >= MAX_PATH)
            return NULL;
        slash = strrchr(path, '\\');
        /* sizeof counts the final NUL, so 13 bytes must fit from the backslash on: with MAX_PATH
           at 260 it may stand at offset 247 at most. */
        if (slash == NULL || (size_t)(slash - path) + sizeof "\\gpibsim.dll" > MAX_PATH)
            return NULL;
        strcpy(slash, "\\gpibsim.dll");
        sim = LoadLibraryA(path);
        if (sim == NULL)
            return NULL;
    }
    return (void (*)(void))GetProcAddress(sim, name);
}

__declspec(dllexport) int WINAPI ibdev(int board, int pad, int sad, int tmo, int eot, int eos) {
    dev_fn fn = (dev_fn)target("ibdev");
    /* ibdev returns a descriptor, not a status word, so its failure value is -1. */
    return fn ? fn(board, pad, sad, tmo, eot, eos) : -1;
}

__declspec(dllexport) int WINAPI ibonl(int ud, int v) {
    two_fn fn = (two_fn)target("ibonl");
    return fn ? fn(ud, v) : STATUS_ERROR;
}

__declspec(dllexport) int WINAPI ibconfig(int ud, int option, int value) {
    if (option == OPTION_PAD || option == OPTION_EOS) {
        two_fn fn = (two_fn)target(option == OPTION_PAD ? "ibpad" : "ibeos");
        return fn ? fn(ud, value) : STATUS_ERROR;
    } else {
        config_fn fn = (config_fn)target("ibconfig");
        return fn ? fn(ud, option, value) : STATUS_ERROR;
    }
}

__declspec(dllexport) int WINAPI ibwrt(int ud, const void *buffer, long count) {
    write_fn fn = (write_fn)target("ibwrt");
    return fn ? fn(ud, buffer, count) : STATUS_ERROR;
}

__declspec(dllexport) int WINAPI ibrd(int ud, void *buffer, long count) {
    read_fn fn = (read_fn)target("ibrd");
    return fn ? fn(ud, buffer, count) : STATUS_ERROR;
}

__declspec(dllexport) int WINAPI ThreadIberr(void) {
    value_fn fn = (value_fn)target("ThreadIberr");
    return fn ? fn() : -1;
}

__declspec(dllexport) int WINAPI ThreadIbcnt(void) {
    /* The simulator is asked under the other name, ThreadIbcntl; int and long have the same width
       on Windows. */
    value_fn fn = (value_fn)target("ThreadIbcntl");
    return fn ? fn() : 0;
}
