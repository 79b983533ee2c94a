// GPIB service: the bus library is loaded on the first open, so the driver
// runs where no GPIB software is installed. One library exports ibpad, ibeos
// and ThreadIbcntl; the other has them only as macros over ibconfig and
// ThreadIbcnt, so a missing name falls back to those.
#include "platform/gpib.h"

#include <cstring>

#include <windows.h>

namespace {

// Reported by iberr while no library is loaded; any non-zero value means failure.
constexpr int NO_LIBRARY_ERROR = -1;
constexpr int MAX_DEVICES = 64;
constexpr int PREFIX_SIZE = 32;
constexpr DWORD SETTING_SIZE = 512;
// ibconfig options behind the missing ibpad and ibeos.
constexpr int OPTION_PAD = 0x1;
constexpr int OPTION_EOS = 0x25;

// The bus library's calls, all __stdcall.
using IbdevFn = int(WINAPI *)(int, int, int, int, int, int);
using IbTwoFn = int(WINAPI *)(int, int);
using IbconfigFn = int(WINAPI *)(int, int, int);
using IbwrtFn = int(WINAPI *)(int, const void *, long);
using IbrdFn = int(WINAPI *)(int, void *, long);
// int and long are both 32 bits here, so ThreadIbcnt and ThreadIbcntl share a type.
using ThreadValueFn = int(WINAPI *)(void);

struct Library {
    HMODULE handle;
    IbdevFn ibdev;
    IbTwoFn ibonl, ibpad, ibeos; // ibpad, ibeos: nullptr when taken through ibconfig
    IbconfigFn ibconfig;
    IbwrtFn ibwrt;
    IbrdFn ibrd;
    ThreadValueFn iberr, ibcntl;
};

struct Device {
    int ud; // 0: entry free
    char prefix[PREFIX_SIZE];
};

Library lib = {};
Device devices[MAX_DEVICES] = {};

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

bool try_load(HMODULE handle) {
    if (handle == nullptr)
        return false;
    Library l = {};
    l.handle = handle;
    if (!resolve_all(l)) {
        FreeLibrary(handle);
        return false;
    }
    lib = l;
    return true;
}

bool load() {
    if (lib.handle != nullptr)
        return true;
    // The process environment, not the C run-time's copy (see the serial service).
    char path[SETTING_SIZE];
    DWORD length = GetEnvironmentVariableA("RK7153_GPIB_LIBRARY", path, SETTING_SIZE);
    if (length >= SETTING_SIZE)
        return false; // cut, it would name another library
    if (length > 0)
        return try_load(LoadLibraryA(path));
    // The default names only from the application's and the system's
    // directories: a library planted in the working directory is not taken.
    const DWORD search = LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    return try_load(LoadLibraryExA("ni4882.dll", nullptr, search)) ||
           try_load(LoadLibraryExA("gpib-32.dll", nullptr, search));
}

Device *find(int ud) {
    if (ud <= 0)
        return nullptr;
    for (Device &d : devices)
        if (d.ud == ud)
            return &d;
    return nullptr;
}

// Files a new device under prefix (which fits PREFIX_SIZE); false when the table is full.
bool file_device(int ud, const char *prefix) {
    Device *d = find(ud); // a descriptor the library handed out again
    for (int i = 0; d == nullptr && i < MAX_DEVICES; ++i)
        if (devices[i].ud == 0)
            d = &devices[i];
    if (d == nullptr)
        return false;
    d->ud = ud;
    std::memcpy(d->prefix, prefix, std::strlen(prefix) + 1);
    return true;
}

} // namespace

int plat_gpib_open_dev(const char *prefix) {
    if (prefix == nullptr || std::strlen(prefix) >= PREFIX_SIZE || !load())
        return -1;
    int ud = lib.ibdev(0, 0, 0, 13, 1, 0); // board 0, no address yet, T10s, EOI on
    if (ud > 0 && !file_device(ud, prefix)) {
        lib.ibonl(ud, 0); // untracked devices could never be closed by prefix
        return -1;
    }
    return ud;
}

int plat_gpib_close_dev(int ud) {
    if (Device *d = find(ud))
        d->ud = 0;
    return lib.handle != nullptr ? lib.ibonl(ud, 0) : PLAT_GPIB_ERR;
}

void plat_gpib_close_instr_devs(const char *prefix) {
    if (prefix == nullptr)
        return;
    for (Device &d : devices)
        if (d.ud > 0 && std::strcmp(d.prefix, prefix) == 0) {
            if (lib.handle != nullptr)
                lib.ibonl(d.ud, 0);
            d.ud = 0;
        }
}

int plat_gpib_ibpad(int ud, int pad) {
    if (lib.handle == nullptr)
        return PLAT_GPIB_ERR;
    return lib.ibpad != nullptr ? lib.ibpad(ud, pad) : lib.ibconfig(ud, OPTION_PAD, pad);
}

int plat_gpib_ibeos(int ud, int v) {
    if (lib.handle == nullptr)
        return PLAT_GPIB_ERR;
    return lib.ibeos != nullptr ? lib.ibeos(ud, v) : lib.ibconfig(ud, OPTION_EOS, v);
}

int plat_gpib_ibconfig(int ud, int option, int value) {
    return lib.handle != nullptr ? lib.ibconfig(ud, option, value) : PLAT_GPIB_ERR;
}

int plat_gpib_ibwrt(int ud, const char *bytes, long count) {
    return lib.handle != nullptr ? lib.ibwrt(ud, bytes, count) : PLAT_GPIB_ERR;
}

int plat_gpib_ibrd(int ud, char *buffer, long count) {
    return lib.handle != nullptr ? lib.ibrd(ud, buffer, count) : PLAT_GPIB_ERR;
}

int plat_gpib_iberr(void) {
    return lib.handle != nullptr ? lib.iberr() : NO_LIBRARY_ERROR;
}

long plat_gpib_ibcntl(void) {
    return lib.handle != nullptr ? static_cast<long>(lib.ibcntl()) : 0;
}

void plat_gpib_unload_for_tests(void) {
    for (Device &d : devices)
        d.ud = 0;
    if (lib.handle != nullptr)
        FreeLibrary(lib.handle);
    lib = {};
}
