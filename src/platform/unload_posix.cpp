// The unload hook over POSIX: a destructor function, run by dlclose.
#include "platform/unload.h"

#include <dlfcn.h>

#include <atomic>

namespace {

std::atomic<void (*)(void)> hook{nullptr};
std::atomic<bool> pinned{false};

__attribute__((destructor)) void at_unload() {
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
