// The bus library as each operating system loads it (gpib_posix.cpp,
// gpib_win32.cpp), seen by the portable service (gpib.cpp) as plain C calls.
#pragma once

#include <cstddef>

// Room for the setting RK7153_GPIB_LIBRARY: a path the system's loader takes.
#ifdef _WIN32
constexpr std::size_t PLAT_GPIB_LIBRARY_SETTING_SIZE = 512;
#else
constexpr std::size_t PLAT_GPIB_LIBRARY_SETTING_SIZE = 4096;
#endif

// The setting RK7153_GPIB_LIBRARY into path ("" when unset); false, with the
// detail, when it is too long to hold: cut, it would name another library.
bool plat_gpib_library_setting(char (&path)[PLAT_GPIB_LIBRARY_SETTING_SIZE]);

// The calls the service makes; each returns what the library's call returns.
struct PlatGpibCalls {
    int (*ibdev)(int board, int pad, int sad, int tmo, int eot, int eos);
    int (*ibonl)(int ud, int v);
    int (*ibpad)(int ud, int pad);
    int (*ibeos)(int ud, int v);
    int (*ibconfig)(int ud, int option, int value);
    int (*ibwrt)(int ud, const void *bytes, long count);
    int (*ibrd)(int ud, void *buffer, long count);
    int (*iberr)(void);
    long (*ibcntl)(void);
};

// Loads the library the setting RK7153_GPIB_LIBRARY names (or the default)
// and fills every call; false, calls untouched, when none can be loaded with
// every call we need. Only while nothing is loaded.
bool plat_gpib_library_load(PlatGpibCalls *calls);
// Unloads what plat_gpib_library_load loaded, if anything.
void plat_gpib_library_unload(void);
// True while the setting names what was loaded: reloading the same library
// costs time, and some libraries start threads or register exit handlers.
bool plat_gpib_library_is_current(void);
