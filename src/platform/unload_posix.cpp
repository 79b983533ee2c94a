// The unload hook over POSIX: a destructor function, run by dlclose.
#include "platform/unload.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<void (*)(void)> hook{nullptr};
std::atomic<bool> pinned{false};

// The exit handlers run before the destructor functions at exit, but after
// them at dlclose (the library's own handlers run last there). At exit the
// GPIB library may be torn down already, and the system closes what is open.
std::atomic<bool> exiting{false};
void at_exit() {
    exiting.store(true);
}
const bool exit_watched = std::atexit(at_exit) == 0;

__attribute__((destructor)) void at_unload() {
    if (exiting.load() && exit_watched)
        return;
    if (void (*close_all)(void) = hook.exchange(nullptr))
        close_all();
}

} // namespace

void plat_at_unload(void (*close_all)(void)) {
    hook.store(close_all);
}

void plat_pin_module(void) {
    if (pinned.exchange(true))
        return;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&plat_pin_module), &info) == 0 || info.dli_fname == nullptr)
        return;
    // NODELETE stays with the library after this handle is closed.
    if (void *self = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
        dlclose(self);
}
