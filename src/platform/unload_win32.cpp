// The unload hook over Win32: DllMain's process detach by FreeLibrary.
#include "platform/unload.h"

#include <atomic>

#include <windows.h>

namespace {

std::atomic<void (*)(void)> hook{nullptr};
std::atomic<bool> pinned{false};

} // namespace

void plat_at_unload(void (*close_all)(void)) {
    hook.store(close_all);
}

void plat_pin_module(void) {
    if (pinned.exchange(true))
        return;
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&plat_pin_module), &self);
}

// reserved is null for FreeLibrary; at process exit the other threads are
// gone mid-call and nothing of ours may be trusted, so nothing is done.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr)
        if (void (*close_all)(void) = hook.exchange(nullptr))
            close_all();
    return TRUE;
}
