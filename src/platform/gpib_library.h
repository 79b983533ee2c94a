// The bus library as each operating system loads it (gpib_posix.cpp,
// gpib_win32.cpp), seen by the portable service (gpib.cpp) as plain C calls.
#pragma once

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
    // int even where the library returns long: the low 32 bits are right either way.
    int (*ibcntl)(void);
};

// Loads the library the setting RK7153_GPIB_LIBRARY names (or the default)
// and fills every call; false, calls untouched, when none can be loaded with
// every call we need. Only while nothing is loaded.
bool plat_gpib_library_load(PlatGpibCalls *calls);
// Unloads what plat_gpib_library_load loaded, if anything.
void plat_gpib_library_unload(void);
