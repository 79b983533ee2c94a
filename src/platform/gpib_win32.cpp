// The bus library through LoadLibrary. Its calls are __stdcall, so the
// service gets our plain C calls over them. One library exports ibpad, ibeos
// and ThreadIbcntl; the other has them only as macros over ibconfig and
// ThreadIbcnt, so a missing name falls back to those.
#include "platform/gpib_library.h"
#include "platform/os.h"

#include <cstring>

#include <windows.h>

namespace {

// ibconfig options behind the missing ibpad and ibeos.
constexpr int OPTION_PAD = 0x1;
constexpr int OPTION_EOS = 0x25;

// The bus library's calls, all __stdcall.
using IbdevFn = int(WINAPI *)(int, int, int, int, int, int);
using IbTwoFn = int(WINAPI *)(int, int);
using IbconfigFn = int(WINAPI *)(int, int, int);
using IbwrtFn = int(WINAPI *)(int, const void *, long);
using IbrdFn = int(WINAPI *)(int, void *, long);
using ThreadIberrFn = int(WINAPI *)(void);
// long and int are both 32 bits here, so ThreadIbcnt (int) fits this type too.
using ThreadIbcntlFn = long(WINAPI *)(void);

struct Library {
    HMODULE handle;
    IbdevFn ibdev;
    IbTwoFn ibonl, ibpad, ibeos; // ibpad, ibeos: nullptr when taken through ibconfig
    IbconfigFn ibconfig;
    IbwrtFn ibwrt;
    IbrdFn ibrd;
    ThreadIberrFn iberr;
    ThreadIbcntlFn ibcntl;
};

Library lib = {};
// The setting the library was loaded with; "" for the default names.
char loaded_setting[PLAT_GPIB_LIBRARY_SETTING_SIZE] = "";

int call_ibdev(int board, int pad, int sad, int tmo, int eot, int eos) {
    return lib.ibdev(board, pad, sad, tmo, eot, eos);
}
int call_ibonl(int ud, int v) {
    return lib.ibonl(ud, v);
}
int call_ibpad(int ud, int pad) {
    return lib.ibpad != nullptr ? lib.ibpad(ud, pad) : lib.ibconfig(ud, OPTION_PAD, pad);
}
int call_ibeos(int ud, int v) {
    return lib.ibeos != nullptr ? lib.ibeos(ud, v) : lib.ibconfig(ud, OPTION_EOS, v);
}
int call_ibconfig(int ud, int option, int value) {
    return lib.ibconfig(ud, option, value);
}
int call_ibwrt(int ud, const void *bytes, long count) {
    return lib.ibwrt(ud, bytes, count);
}
int call_ibrd(int ud, void *buffer, long count) {
    return lib.ibrd(ud, buffer, count);
}
int call_iberr(void) {
    return lib.iberr();
}
long call_ibcntl(void) {
    return lib.ibcntl();
}

template <typename Fn> bool resolve(HMODULE handle, const char *name, Fn *fn) {
    // Through the generic function type, as GetProcAddress is meant to be used.
    *fn = reinterpret_cast<Fn>(reinterpret_cast<void (*)(void)>(GetProcAddress(handle, name)));
    return *fn != nullptr;
}

bool resolve_all(Library &l) {
    if (!(resolve(l.handle, "ibdev", &l.ibdev) && resolve(l.handle, "ibonl", &l.ibonl) &&
          resolve(l.handle, "ibconfig", &l.ibconfig) && resolve(l.handle, "ibwrt", &l.ibwrt) &&
          resolve(l.handle, "ibrd", &l.ibrd) && resolve(l.handle, "ThreadIberr", &l.iberr)))
        return false;
    resolve(l.handle, "ibpad", &l.ibpad);
    resolve(l.handle, "ibeos", &l.ibeos);
    return resolve(l.handle, "ThreadIbcntl", &l.ibcntl) ||
           resolve(l.handle, "ThreadIbcnt", &l.ibcntl);
}

bool try_load(const char *name, HMODULE handle, PlatGpibCalls *calls) {
    if (handle == nullptr) {
        char reason[128];
        plat_system_error_text(static_cast<int>(GetLastError()), reason, sizeof reason);
        plat_set_detail("cannot load %s: %s", name, reason);
        return false;
    }
    Library l = {};
    l.handle = handle;
    if (!resolve_all(l)) {
        plat_set_detail("cannot use %s: a call is missing", name);
        FreeLibrary(handle);
        return false;
    }
    lib = l;
    *calls = {call_ibdev, call_ibonl, call_ibpad, call_ibeos, call_ibconfig,
              call_ibwrt, call_ibrd,  call_iberr, call_ibcntl};
    return true;
}

} // namespace

bool plat_gpib_library_load(PlatGpibCalls *calls) {
    char path[PLAT_GPIB_LIBRARY_SETTING_SIZE];
    if (!plat_gpib_library_setting(path))
        return false;
    bool ok;
    if (path[0] != '\0') {
        ok = try_load(path, LoadLibraryA(path), calls);
    } else {
        // The default names only from the application's and the system's
        // directories: a library planted in the working directory is not taken.
        const DWORD search = LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
        ok = try_load("ni4882.dll", LoadLibraryExA("ni4882.dll", nullptr, search), calls) ||
             try_load("gpib-32.dll", LoadLibraryExA("gpib-32.dll", nullptr, search), calls);
    }
    if (ok)
        std::memcpy(loaded_setting, path, sizeof path);
    return ok;
}

void plat_gpib_library_unload(void) {
    if (lib.handle != nullptr)
        FreeLibrary(lib.handle);
    lib = {};
}

bool plat_gpib_library_is_current(void) {
    char path[PLAT_GPIB_LIBRARY_SETTING_SIZE];
    return lib.handle != nullptr && plat_gpib_library_setting(path) &&
           std::strcmp(path, loaded_setting) == 0;
}
