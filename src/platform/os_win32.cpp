// Diagnostics services over Win32.
#include "platform/os.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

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
    if (n == 0) {
        plat_format(text, sizeof text, "error %d", error);
        plat_copy_string(out, text, static_cast<int>(size) - 1);
        return;
    }
    text[n] = '\0';
    // An insert (%1, %2!d!) has no value here: it shows as "..." rather
    // than as a stray placeholder.
    char plain[sizeof text * 2];
    std::size_t to = 0;
    for (DWORD i = 0; i < n && to + 4 < sizeof plain;) {
        if (text[i] == '%' && i + 1 < n && text[i + 1] >= '1' && text[i + 1] <= '9') {
            for (++i; i < n && text[i] >= '0' && text[i] <= '9';)
                ++i;
            if (i < n && text[i] == '!') {
                const char *end = std::strchr(text + i + 1, '!');
                i = end != nullptr ? static_cast<DWORD>(end - text) + 1 : n;
            }
            std::memcpy(plain + to, "...", 3);
            to += 3;
        } else {
            plain[to++] = text[i++];
        }
    }
    plain[to] = '\0';
    plat_copy_string(out, plain, static_cast<int>(size) - 1);
}

bool plat_environment(const char *name, char *out, std::size_t size) {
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

std::size_t plat_environment_length(const char *name) {
    // With no buffer the size asked for counts the NUL.
    const DWORD n = GetEnvironmentVariableA(name, nullptr, 0);
    return n > 1 ? n - 1 : 0;
}

namespace {

// The sink opened here, opened for overlapped writes, and the event its
// writes complete on. A pipe's write that cannot complete at once is
// cancelled: the sink is busy, as a full pipe is on POSIX. A disk file's
// write is waited for, as anywhere.
std::atomic<HANDLE> opened_sink{INVALID_HANDLE_VALUE};
HANDLE opened_event = nullptr;
bool opened_is_disk = false;

constexpr DWORD CHUNK = 4096;

int write_overlapped(HANDLE h, const char *bytes, std::size_t count, std::size_t *written) {
    while (count > 0) {
        OVERLAPPED o{};
        // The end of the file, as an append-only handle writes.
        o.Offset = o.OffsetHigh = 0xFFFFFFFF;
        o.hEvent = opened_event;
        const DWORD chunk = count < CHUNK ? static_cast<DWORD>(count) : CHUNK;
        if (!WriteFile(h, bytes, chunk, nullptr, &o)) {
            const DWORD error = GetLastError();
            if (error != ERROR_IO_PENDING)
                return static_cast<int>(error);
            if (!opened_is_disk && WaitForSingleObject(opened_event, 0) == WAIT_TIMEOUT)
                CancelIoEx(h, &o);
        }
        DWORD n = 0;
        if (!GetOverlappedResult(h, &o, &n, TRUE)) {
            const DWORD error = GetLastError();
            *written += n;
            return error == ERROR_OPERATION_ABORTED ? PLAT_SINK_BUSY : static_cast<int>(error);
        }
        if (n == 0)
            return PLAT_SINK_BUSY;
        bytes += n;
        count -= n;
        *written += n;
    }
    return 0;
}

int write_blocking(HANDLE h, const char *bytes, std::size_t count, std::size_t *written) {
    while (count > 0) {
        DWORD n = 0;
        const DWORD chunk = count < CHUNK ? static_cast<DWORD>(count) : CHUNK;
        if (!WriteFile(h, bytes, chunk, &n, nullptr))
            return static_cast<int>(GetLastError());
        if (n == 0)
            return PLAT_SINK_BUSY;
        bytes += n;
        count -= n;
        *written += n;
    }
    return 0;
}

// Standard error when it is a pipe or a console. It is the caller's handle,
// left blocking, and a console stops while its text is being selected: a
// thread of ours writes it, and a call only hands its bytes over. What does
// not fit in the hand-over buffer is the sink being busy.
struct StderrWriter {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE queued_changed = CONDITION_VARIABLE_INIT;
    CONDITION_VARIABLE written_changed = CONDITION_VARIABLE_INIT;
    bool started = false;
    bool writing = false;
    int error = 0;
    HANDLE handle = nullptr;
    std::size_t queued = 0;
    char queue[1 << 16];
    char out[1 << 16];
};
DWORD WINAPI write_stderr(void *arg) {
    StderrWriter &w = *static_cast<StderrWriter *>(arg);
    AcquireSRWLockExclusive(&w.lock);
    for (;;) {
        while (w.queued == 0)
            SleepConditionVariableSRW(&w.queued_changed, &w.lock, INFINITE, 0);
        const std::size_t count = w.queued;
        const HANDLE h = w.handle;
        std::memcpy(w.out, w.queue, count);
        w.queued = 0;
        w.writing = true;
        ReleaseSRWLockExclusive(&w.lock);
        std::size_t written = 0;
        const int result = write_blocking(h, w.out, count, &written);
        AcquireSRWLockExclusive(&w.lock);
        w.writing = false;
        // A handle the caller made not blocking may take nothing: those
        // bytes are gone, and the next ones are tried.
        if (result != 0 && result != PLAT_SINK_BUSY && w.error == 0)
            w.error = result;
        WakeAllConditionVariable(&w.written_changed);
    }
}

// How long a call waits for the thread's write when the thread was idle:
// the usual write is done well within it, and the lines are out when the
// call returns.
constexpr DWORD HAND_OVER_WAIT_MS = 5;

// Hands bytes to the writer; NO_WRITER when it could not be started.
constexpr int NO_WRITER = -2;

int hand_over(HANDLE h, const char *bytes, std::size_t count, std::size_t *written) {
    static StderrWriter *writer = [] {
        // The thread runs our code for good: the module stays loaded.
        HMODULE self = nullptr;
        if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                    GET_MODULE_HANDLE_EX_FLAG_PIN,
                                reinterpret_cast<LPCWSTR>(&write_stderr), &self))
            return static_cast<StderrWriter *>(nullptr);
        auto *w = new (std::nothrow) StderrWriter;
        if (w == nullptr)
            return w;
        const HANDLE thread = CreateThread(nullptr, 0, write_stderr, w, 0, nullptr);
        if (thread == nullptr) {
            delete w;
            return static_cast<StderrWriter *>(nullptr);
        }
        CloseHandle(thread);
        return w;
    }();
    if (writer == nullptr)
        return NO_WRITER;
    StderrWriter &w = *writer;
    AcquireSRWLockExclusive(&w.lock);
    int result = w.error;
    w.error = 0;
    if (result == 0) {
        // Bytes still queued for another handle (standard error was
        // replaced) are not mixed with these.
        std::size_t room = w.queued == 0 || w.handle == h ? sizeof w.queue - w.queued : 0;
        std::size_t n = count;
        if (n > room) {
            // Whole lines only, so no line is cut.
            n = room;
            while (n > 0 && bytes[n - 1] != '\n')
                --n;
            result = PLAT_SINK_BUSY;
        }
        if (n > 0) {
            const bool idle = !w.writing && w.queued == 0;
            w.handle = h;
            std::memcpy(w.queue + w.queued, bytes, n);
            w.queued += n;
            *written = n;
            WakeConditionVariable(&w.queued_changed);
            const DWORD until = GetTickCount() + HAND_OVER_WAIT_MS;
            while (idle && (w.writing || w.queued != 0)) {
                const DWORD now = GetTickCount();
                if (static_cast<LONG>(until - now) <= 0 ||
                    !SleepConditionVariableSRW(&w.written_changed, &w.lock, until - now, 0))
                    break;
            }
        }
    }
    ReleaseSRWLockExclusive(&w.lock);
    return result;
}

} // namespace

PlatSink plat_sink_stderr(void) {
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    return h == nullptr || h == INVALID_HANDLE_VALUE ? PLAT_SINK_NONE : sink_of(h);
}

int plat_sink_open(const char *path, PlatSink *sink) {
    // Each write goes to the end, also beside other writers (see
    // write_overlapped). A pipe takes writes only with FILE_WRITE_DATA.
    HANDLE h =
        CreateFileA(path, FILE_WRITE_DATA | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return static_cast<int>(GetLastError());
    if (opened_event == nullptr)
        opened_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (opened_event == nullptr) {
        const int error = static_cast<int>(GetLastError());
        CloseHandle(h);
        return error;
    }
    // The sink before is still open until the caller closes it: it is
    // written no more.
    opened_sink.store(h, std::memory_order_relaxed);
    opened_is_disk = GetFileType(h) == FILE_TYPE_DISK;
    *sink = sink_of(h);
    return 0;
}

void plat_sink_close(PlatSink sink) {
    if (sink == PLAT_SINK_NONE || sink == plat_sink_stderr())
        return;
    HANDLE h = handle_of(sink);
    opened_sink.compare_exchange_strong(h, INVALID_HANDLE_VALUE, std::memory_order_relaxed);
    CloseHandle(handle_of(sink));
}

int plat_sink_write(PlatSink sink, const char *bytes, std::size_t count, std::size_t *written) {
    *written = 0;
    if (sink == PLAT_SINK_NONE)
        return static_cast<int>(ERROR_INVALID_HANDLE);
    const DWORD saved = GetLastError();
    const HANDLE h = handle_of(sink);
    int result = NO_WRITER;
    if (h == opened_sink.load(std::memory_order_relaxed))
        result = write_overlapped(h, bytes, count, written);
    else if (GetFileType(h) != FILE_TYPE_DISK)
        result = hand_over(h, bytes, count, written);
    if (result == NO_WRITER)
        result = write_blocking(h, bytes, count, written);
    SetLastError(saved);
    return result;
}
