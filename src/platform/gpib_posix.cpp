// The bus library through dlopen. Its calls have the plain C signatures the
// service expects, so they are handed over as they are.
#include "platform/gpib_library.h"
#include "platform/os.h"

#include <cstring>

#include <dlfcn.h>

namespace {

constexpr char DEFAULT_LIBRARY[] = "libgpib.so.0";

void *handle = nullptr;
char loaded_setting[PLAT_GPIB_LIBRARY_SETTING_SIZE] = "";

template <typename Fn> bool resolve(void *library, const char *name, Fn *fn) {
    // The object-to-function pointer conversion is how dlsym is meant to be used.
    *fn = reinterpret_cast<Fn>(dlsym(library, name));
    return *fn != nullptr;
}

} // namespace

bool plat_gpib_library_load(PlatGpibCalls *calls) {
    char setting[PLAT_GPIB_LIBRARY_SETTING_SIZE];
    if (!plat_gpib_library_setting(setting))
        return false;
    const char *path = setting[0] != '\0' ? setting : DEFAULT_LIBRARY;
    void *h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        const char *reason = dlerror();
        if (reason == nullptr)
            reason = "unknown error";
        // The loader's message starts with the path we name already.
        const std::size_t n = std::strlen(path);
        if (std::strncmp(reason, path, n) == 0 && std::strncmp(reason + n, ": ", 2) == 0)
            reason += n + 2;
        plat_set_detail("cannot load %s: %s", path, reason);
        return false;
    }
    PlatGpibCalls c = {};
    bool ok = resolve(h, "ibdev", &c.ibdev) && resolve(h, "ibonl", &c.ibonl) &&
              resolve(h, "ibpad", &c.ibpad) && resolve(h, "ibeos", &c.ibeos) &&
              resolve(h, "ibconfig", &c.ibconfig) && resolve(h, "ibwrt", &c.ibwrt) &&
              resolve(h, "ibrd", &c.ibrd) && resolve(h, "ThreadIberr", &c.iberr) &&
              resolve(h, "ThreadIbcntl", &c.ibcntl);
    if (!ok) {
        const char *reason = dlerror();
        plat_set_detail("cannot use %s: %s", path,
                        reason != nullptr ? reason : "a call is missing");
        dlclose(h);
        return false;
    }
    handle = h;
    std::memcpy(loaded_setting, setting, sizeof setting);
    *calls = c;
    return true;
}

void plat_gpib_library_unload(void) {
    if (handle != nullptr)
        dlclose(handle);
    handle = nullptr;
    loaded_setting[0] = '\0';
}

bool plat_gpib_library_is_current(void) {
    char setting[PLAT_GPIB_LIBRARY_SETTING_SIZE];
    return handle != nullptr && plat_gpib_library_setting(setting) &&
           std::strcmp(loaded_setting, setting) == 0;
}
