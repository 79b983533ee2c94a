// The bus library through LoadLibrary. Its calls are __stdcall, so the
// service gets our plain C calls over them. One library exports ibpad, ibeos
// and ThreadIbcntl; the other has them only as macros over ibconfig and
// ThreadIbcnt, so a missing name falls back to those.
#include "platform/gpib_library.h"
#include "platform/os.h"

#include <cstdint>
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

// The width in bits of the DLL the loader refused as a bad image, from its
// PE header; 0 when it is neither a 32-bit nor a 64-bit x86 DLL. Mapped as
// data through the same search as the load, so it is the file that was refused.
int image_width(const char *name, DWORD search) {
    HMODULE data = LoadLibraryExA(name, nullptr, search | LOAD_LIBRARY_AS_DATAFILE);
    if (data == nullptr)
        return 0;
    // A data file's handle is its view's address with the low bits as tags.
    const auto *base = reinterpret_cast<const unsigned char *>(
        reinterpret_cast<std::uintptr_t>(data) & ~static_cast<std::uintptr_t>(3));
    MEMORY_BASIC_INFORMATION view{};
    int width = 0;
    if (VirtualQuery(base, &view, sizeof view) == sizeof view &&
        view.RegionSize >= sizeof(IMAGE_DOS_HEADER)) {
        IMAGE_DOS_HEADER dos;
        std::memcpy(&dos, base, sizeof dos);
        const auto at = static_cast<std::size_t>(static_cast<DWORD>(dos.e_lfanew));
        const std::size_t need = sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER);
        if (dos.e_magic == IMAGE_DOS_SIGNATURE && at <= view.RegionSize - need) {
            DWORD signature;
            IMAGE_FILE_HEADER file;
            std::memcpy(&signature, base + at, sizeof signature);
            std::memcpy(&file, base + at + sizeof signature, sizeof file);
            if (signature == IMAGE_NT_SIGNATURE && file.Machine == IMAGE_FILE_MACHINE_I386)
                width = 32;
            else if (signature == IMAGE_NT_SIGNATURE && file.Machine == IMAGE_FILE_MACHINE_AMD64)
                width = 64;
        }
    }
    FreeLibrary(data);
    return width;
}

bool try_load(const char *name, DWORD search, PlatGpibCalls *calls) {
    HMODULE handle = LoadLibraryExA(name, nullptr, search);
    if (handle == nullptr) {
        const DWORD error = GetLastError();
        constexpr int OWN_WIDTH = static_cast<int>(sizeof(void *) * 8);
        const int width = error == ERROR_BAD_EXE_FORMAT ? image_width(name, search) : 0;
        if (width != 0 && width != OWN_WIDTH) {
            plat_set_detail("cannot load %s: a %d-bit DLL; this is a %d-bit program", name, width,
                            OWN_WIDTH);
            return false;
        }
        char reason[128];
        plat_system_error_text(static_cast<int>(error), reason, sizeof reason);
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
        ok = try_load(path, 0, calls);
    } else {
        // The default names only from the application's and the system's
        // directories: a library planted in the working directory is not taken.
        const DWORD search = LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
        ok = try_load("ni4882.dll", search, calls) || try_load("gpib-32.dll", search, calls);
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
