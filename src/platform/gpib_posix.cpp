// GPIB service: the bus library is loaded on the first open, so the driver
// runs where no GPIB software is installed.
#include "platform/gpib.h"

#include <cstdlib>
#include <cstring>

#include <dlfcn.h>

namespace {

// Reported by iberr while no library is loaded; any non-zero value means failure.
constexpr int NO_LIBRARY_ERROR = -1;
constexpr int MAX_DEVICES = 64;
constexpr int PREFIX_SIZE = 32;

// The bus library's calls.
using IbdevFn = int (*)(int, int, int, int, int, int);
using IbTwoFn = int (*)(int, int);
using IbconfigFn = int (*)(int, int, int);
using IbwrtFn = int (*)(int, const void *, long);
using IbrdFn = int (*)(int, void *, long);
// Declared int even where the library returns long: the low 32 bits are right either way.
using ThreadValueFn = int (*)(void);

struct Library {
    void *handle;
    IbdevFn ibdev;
    IbTwoFn ibonl, ibpad, ibeos;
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

template <typename Fn> bool resolve(void *handle, const char *name, Fn *fn) {
    // The object-to-function pointer conversion is how dlsym is meant to be used.
    *fn = reinterpret_cast<Fn>(dlsym(handle, name));
    return *fn != nullptr;
}

bool load() {
    if (lib.handle != nullptr)
        return true;
    const char *path = std::getenv("RK7153_GPIB_LIBRARY");
    if (path == nullptr || path[0] == '\0')
        path = "libgpib.so.0";
    Library l = {};
    l.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (l.handle == nullptr)
        return false;
    bool ok = resolve(l.handle, "ibdev", &l.ibdev) && resolve(l.handle, "ibonl", &l.ibonl) &&
              resolve(l.handle, "ibpad", &l.ibpad) && resolve(l.handle, "ibeos", &l.ibeos) &&
              resolve(l.handle, "ibconfig", &l.ibconfig) && resolve(l.handle, "ibwrt", &l.ibwrt) &&
              resolve(l.handle, "ibrd", &l.ibrd) && resolve(l.handle, "ThreadIberr", &l.iberr) &&
              resolve(l.handle, "ThreadIbcntl", &l.ibcntl);
    if (!ok) {
        dlclose(l.handle);
        return false;
    }
    lib = l;
    return true;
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
    return lib.handle != nullptr ? lib.ibpad(ud, pad) : PLAT_GPIB_ERR;
}

int plat_gpib_ibeos(int ud, int v) {
    return lib.handle != nullptr ? lib.ibeos(ud, v) : PLAT_GPIB_ERR;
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
        dlclose(lib.handle);
    lib = {};
}
