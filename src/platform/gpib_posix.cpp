// The bus library through dlopen. Its calls have the plain C signatures the
// service expects, so they are handed over as they are.
#include "platform/gpib_library.h"
#include "platform/os.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>

namespace {

// Room for any path the system can open; a longer setting is never current.
constexpr std::size_t SETTING_SIZE = 4096;

void *handle = nullptr;
char loaded_setting[SETTING_SIZE] = "";

const char *setting() {
    const char *path = std::getenv("RK7153_GPIB_LIBRARY");
    return path == nullptr || path[0] == '\0' ? "libgpib.so.0" : path;
}

template <typename Fn> bool resolve(void *library, const char *name, Fn *fn) {
    // The object-to-function pointer conversion is how dlsym is meant to be used.
    *fn = reinterpret_cast<Fn>(dlsym(library, name));
    return *fn != nullptr;
}

} // namespace

bool plat_gpib_library_load(PlatGpibCalls *calls) {
    const char *path = setting();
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
    const std::size_t length = std::strlen(path);
    if (length < SETTING_SIZE)
        std::memcpy(loaded_setting, path, length + 1);
    else
        loaded_setting[0] = '\0'; // matches no setting: the next open loads again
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
    return handle != nullptr && loaded_setting[0] != '\0' &&
           std::strcmp(loaded_setting, setting()) == 0;
}
