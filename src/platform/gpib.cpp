// GPIB service: the bus library is loaded on the first open, so the driver
// runs where no GPIB software is installed. Device bookkeeping by prefix is
// ours; the calls pass through to the library while it is loaded. While
// RK7153_GPIB_ADAPTER is set, opens go to the adapter backend instead
// (gpib_adapter.cpp); every later call goes where its descriptor came from.
#include "platform/gpib.h"

#include <cstring>

#include "platform/gpib_adapter.h"
#include "platform/gpib_library.h"
#include "platform/os.h"

namespace {

// Reported by iberr while no library is loaded; any non-zero value means failure.
constexpr int NO_LIBRARY_ERROR = -1;
constexpr int MAX_DEVICES = 64;
constexpr int PREFIX_SIZE = 32;

struct Device {
    int ud; // 0: entry free
    char prefix[PREFIX_SIZE];
};

PlatGpibCalls lib = {}; // all null while no library is loaded
Device devices[MAX_DEVICES] = {};
// Whether the calling thread's last call went to the adapter: its iberr and
// ibcntl are the adapter's then.
thread_local bool last_on_adapter = false;

bool on_adapter(int ud) {
    last_on_adapter = plat_gpib_adapter_owns(ud);
    return last_on_adapter;
}

bool loaded() {
    return lib.ibdev != nullptr;
}

Device *find(int ud) {
    if (ud <= 0)
        return nullptr;
    for (Device &d : devices)
        if (d.ud == ud)
            return &d;
    return nullptr;
}

bool any_device() {
    for (const Device &d : devices)
        if (d.ud > 0)
            return true;
    return false;
}

// The setting is read again at every open while no device of ours is open,
// so a changed library path takes effect; open devices keep the library they
// were opened with.
bool load() {
    if (loaded() && !any_device() && !plat_gpib_library_is_current()) {
        plat_gpib_library_unload();
        lib = {};
    }
    return loaded() || plat_gpib_library_load(&lib);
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

// The NI-488.2 time-out codes T10us (1) to T1000s (17) and their seconds.
constexpr double timeout_seconds[] = {1e-5, 3e-5, 1e-4, 3e-4, 1e-3, 3e-3, 1e-2, 3e-2, 0.1,
                                      0.3,  1,    3,    10,   30,   100,  300,  1000};
static_assert(timeout_seconds[16] == PLAT_GPIB_MAX_TIMEOUT_S);
constexpr int DEFAULT_TIMEOUT_CODE = 13; // T10s

// RK7153_GPIB_TIMEOUT in seconds, read at every open: the shortest code
// that waits at least as long; the default for a value that is not a
// positive number.
int timeout_code() {
    char text[64];
    double value = 0;
    if (!plat_setting("RK7153_GPIB_TIMEOUT", text, sizeof text) ||
        !plat_parse_seconds(text, &value))
        return DEFAULT_TIMEOUT_CODE;
    for (int code = 1; code <= 17; ++code)
        if (timeout_seconds[code - 1] >= value)
            return code;
    return 17;
}

} // namespace

bool plat_gpib_library_setting(char (&path)[PLAT_GPIB_LIBRARY_SETTING_SIZE]) {
    const char name[] = "RK7153_GPIB_LIBRARY";
    if (plat_setting_length(name) >= sizeof path) {
        plat_set_detail("%s is longer than %d characters", name, static_cast<int>(sizeof path) - 1);
        return false;
    }
    if (!plat_setting(name, path, sizeof path))
        path[0] = '\0';
    return true;
}

int plat_gpib_open_dev(const char *prefix) {
    last_on_adapter = plat_gpib_adapter_chosen();
    if (last_on_adapter)
        return plat_gpib_adapter_open_dev(prefix);
    if (prefix == nullptr || std::strlen(prefix) >= PREFIX_SIZE || !load())
        return -1;
    int ud = lib.ibdev(0, 0, 0, timeout_code(), 1, 0); // board 0, no address yet, EOI on
    if (ud > 0 && !file_device(ud, prefix)) {
        lib.ibonl(ud, 0); // untracked devices could never be closed by prefix
        return -1;
    }
    return ud;
}

int plat_gpib_close_dev(int ud) {
    if (on_adapter(ud))
        return plat_gpib_adapter_close_dev(ud);
    if (Device *d = find(ud))
        d->ud = 0;
    return loaded() ? lib.ibonl(ud, 0) : PLAT_GPIB_ERR;
}

void plat_gpib_close_instr_devs(const char *prefix) {
    if (prefix == nullptr)
        return;
    plat_gpib_adapter_close_instr_devs(prefix);
    for (Device &d : devices)
        if (d.ud > 0 && std::strcmp(d.prefix, prefix) == 0) {
            if (loaded())
                lib.ibonl(d.ud, 0);
            d.ud = 0;
        }
}

int plat_gpib_ibpad(int ud, int pad) {
    if (on_adapter(ud))
        return plat_gpib_adapter_ibpad(ud, pad);
    return loaded() ? lib.ibpad(ud, pad) : PLAT_GPIB_ERR;
}

int plat_gpib_ibeos(int ud, int v) {
    if (on_adapter(ud))
        return plat_gpib_adapter_ibeos(ud, v);
    return loaded() ? lib.ibeos(ud, v) : PLAT_GPIB_ERR;
}

int plat_gpib_ibconfig(int ud, int option, int value) {
    if (on_adapter(ud))
        return plat_gpib_adapter_ibconfig(ud, option, value);
    return loaded() ? lib.ibconfig(ud, option, value) : PLAT_GPIB_ERR;
}

int plat_gpib_ibwrt(int ud, const char *bytes, long count) {
    if (on_adapter(ud))
        return plat_gpib_adapter_ibwrt(ud, bytes, count);
    return loaded() ? lib.ibwrt(ud, bytes, count) : PLAT_GPIB_ERR;
}

int plat_gpib_ibrd(int ud, char *buffer, long count) {
    if (on_adapter(ud))
        return plat_gpib_adapter_ibrd(ud, buffer, count);
    return loaded() ? lib.ibrd(ud, buffer, count) : PLAT_GPIB_ERR;
}

int plat_gpib_iberr(void) {
    if (last_on_adapter)
        return plat_gpib_adapter_iberr();
    return loaded() ? lib.iberr() : NO_LIBRARY_ERROR;
}

long plat_gpib_ibcntl(void) {
    if (last_on_adapter)
        return plat_gpib_adapter_ibcntl();
    return loaded() ? lib.ibcntl() : 0;
}

void plat_gpib_unload_for_tests(void) {
    plat_gpib_adapter_reset_for_tests();
    last_on_adapter = false;
    for (Device &d : devices)
        d.ud = 0;
    plat_gpib_library_unload();
    lib = {};
}
