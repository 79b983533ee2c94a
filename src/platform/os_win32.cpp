// Diagnostics services over Win32.
#include "platform/os.h"

#include <cstdint>

#include <windows.h>

namespace {

HANDLE handle_of(PlatSink sink) {
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(sink));
}

PlatSink sink_of(HANDLE h) {
    return static_cast<PlatSink>(reinterpret_cast<std::intptr_t>(h));
}

} // namespace

unsigned long plat_thread_id(void) {
    return static_cast<unsigned long>(GetCurrentThreadId());
}

// 100-ns ticks from 1601 to 1970.
constexpr unsigned long long EPOCH_TICKS = 116444736000000000ULL;

PlatWall plat_wall(void) {
    FILETIME utc{};
    GetSystemTimeAsFileTime(&utc);
    ULARGE_INTEGER ticks{};
    ticks.LowPart = utc.dwLowDateTime;
    ticks.HighPart = utc.dwHighDateTime;
    const auto us = static_cast<long long>((ticks.QuadPart - EPOCH_TICKS) / 10);
    return {us / 1000000, static_cast<long>(us % 1000000)};
}

PlatClock plat_local_clock_at(long long wall_us) {
    ULARGE_INTEGER ticks{};
    ticks.QuadPart = static_cast<unsigned long long>(wall_us) * 10 + EPOCH_TICKS;
    FILETIME utc{}, local{};
    utc.dwLowDateTime = ticks.LowPart;
    utc.dwHighDateTime = ticks.HighPart;
    FileTimeToLocalFileTime(&utc, &local);
    SYSTEMTIME st{};
    FileTimeToSystemTime(&local, &st);
    return {st.wHour, st.wMinute, st.wSecond, static_cast<long>(wall_us % 1000000)};
}

long long plat_monotonic_ns(void) {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const long long f = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
    return now.QuadPart / f * 1000000000LL + now.QuadPart % f * 1000000000LL / f;
}

int plat_system_error(void) {
    return static_cast<int>(GetLastError());
}

void plat_system_error_text(int error, char *out, std::size_t size) {
    if (size == 0)
        return;
    char text[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
    // The system's texts end in CR LF and a full stop.
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == '.'))
        --n;
    if (n == 0)
        plat_format(text, sizeof text, "error %d", error);
    else
        text[n] = '\0';
    plat_copy_string(out, text, static_cast<int>(size) - 1);
}

bool plat_setting(const char *name, char *out, std::size_t size) {
    // The process environment, not the C run-time's copy: a caller that sets
    // a variable after our run-time started still reaches us.
    if (size == 0)
        return false;
    DWORD n = GetEnvironmentVariableA(name, out, static_cast<DWORD>(size));
    if (n > 0 && n < size)
        return true;
    out[0] = '\0';
    return false;
}

std::size_t plat_setting_length(const char *name) {
    // With no buffer the size asked for counts the NUL.
    const DWORD n = GetEnvironmentVariableA(name, nullptr, 0);
    return n > 1 ? n - 1 : 0;
}

PlatSink plat_sink_stderr(void) {
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    return h == nullptr || h == INVALID_HANDLE_VALUE ? PLAT_SINK_NONE : sink_of(h);
}

int plat_sink_open(const char *path, PlatSink *sink) {
    // Append-only access: every write goes to the end, also beside other writers.
    HANDLE h = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return static_cast<int>(GetLastError());
    *sink = sink_of(h);
    return 0;
}

void plat_sink_close(PlatSink sink) {
    if (sink != PLAT_SINK_NONE && sink != plat_sink_stderr())
        CloseHandle(handle_of(sink));
}

int plat_sink_write(PlatSink sink, const char *bytes, std::size_t count, std::size_t *written) {
    *written = 0;
    if (sink == PLAT_SINK_NONE)
        return static_cast<int>(ERROR_INVALID_HANDLE);
    const DWORD saved = GetLastError();
    int result = 0;
    while (count > 0) {
        DWORD n = 0;
        if (!WriteFile(handle_of(sink), bytes, static_cast<DWORD>(count), &n, nullptr)) {
            result = static_cast<int>(GetLastError());
            break;
        }
        if (n == 0) {
            result = PLAT_SINK_BUSY;
            break;
        }
        bytes += n;
        count -= n;
        *written += n;
    }
    SetLastError(saved);
    return result;
}
