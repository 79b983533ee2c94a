// Diagnostics services over POSIX.
#include "platform/os.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

unsigned long plat_thread_id(void) {
    return static_cast<unsigned long>(syscall(SYS_gettid));
}

PlatWall plat_wall(void) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return {static_cast<long long>(ts.tv_sec), static_cast<long>(ts.tv_nsec / 1000)};
}

PlatClock plat_local_clock_at(long long wall_us) {
    time_t seconds = static_cast<time_t>(wall_us / 1000000);
    tm local{};
    localtime_r(&seconds, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<long>(wall_us % 1000000)};
}

long long plat_monotonic_ns(void) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int plat_system_error(void) {
    return errno;
}

void plat_system_error_text(int error, char *out, std::size_t size) {
    if (size == 0)
        return;
    char text[256];
    // The GNU strerror_r may return a static text instead of filling ours.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    const char *message = strerror_r(error, text, sizeof text);
#else
    const char *message = strerror_r(error, text, sizeof text) == 0 ? text : "unknown error";
#endif
    plat_copy_string(out, message, static_cast<int>(size) - 1);
}

bool plat_environment(const char *name, char *out, std::size_t size) {
    const char *value = std::getenv(name);
    if (value == nullptr || value[0] == '\0' || size == 0 || std::strlen(value) >= size)
        return false;
    plat_copy_string(out, value, static_cast<int>(size) - 1);
    return true;
}

std::size_t plat_environment_length(const char *name) {
    const char *value = std::getenv(name);
    return value == nullptr ? 0 : std::strlen(value);
}

namespace {

// The sink opened here when it is a file or a device: opened not blocking,
// and neither can raise SIGPIPE, so a write needs neither poll nor signal mask.
std::atomic<int> plain_sink{-1};

// One write of at most PIPE_BUF bytes: 0 when some went out (or a signal
// cut it short, to be tried again), else PLAT_SINK_BUSY or the error.
int write_some(int fd, const char *&bytes, std::size_t &count, std::size_t *written) {
    const std::size_t chunk = count < PIPE_BUF ? count : PIPE_BUF;
    const ssize_t n = write(fd, bytes, chunk);
    if (n < 0) {
        if (errno == EINTR)
            return 0;
        return errno == EAGAIN || errno == EWOULDBLOCK ? PLAT_SINK_BUSY : errno;
    }
    if (n == 0)
        return PLAT_SINK_BUSY;
    bytes += n;
    count -= static_cast<std::size_t>(n);
    *written += static_cast<std::size_t>(n);
    return 0;
}

// Writes until done, a write error or a write the sink refuses.
int write_plain(int fd, const char *bytes, std::size_t count, std::size_t *written) {
    const int saved = errno;
    int result = 0;
    while (count > 0 && (result = write_some(fd, bytes, count, written)) == 0) {
    }
    errno = saved;
    return result;
}

} // namespace

PlatSink plat_sink_stderr(void) {
    return STDERR_FILENO;
}

int plat_sink_open(const char *path, PlatSink *sink) {
    // Not blocking, neither in the open (a named pipe without a reader, a
    // device waiting for its line) nor in a write to a sink that stopped
    // draining: either would hold the caller, and the lock.
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0)
        return errno;
    struct stat st {};
    if (fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISCHR(st.st_mode)))
        plain_sink.store(fd, std::memory_order_relaxed);
    *sink = fd;
    return 0;
}

void plat_sink_close(PlatSink sink) {
    if (sink > STDERR_FILENO) {
        int fd = static_cast<int>(sink);
        plain_sink.compare_exchange_strong(fd, -1, std::memory_order_relaxed);
        close(static_cast<int>(sink));
    }
}

int plat_sink_write(PlatSink sink, const char *bytes, std::size_t count, std::size_t *written) {
    *written = 0;
    if (sink < 0)
        return EBADF;
    if (sink == plain_sink.load(std::memory_order_relaxed)) {
        const int fd = static_cast<int>(sink);
        // The usual case: one write takes all, and errno is left as it was.
        if (count <= PIPE_BUF) [[likely]] {
            const int saved = errno;
            const ssize_t n = write(fd, bytes, count);
            if (n == static_cast<ssize_t>(count)) [[likely]] {
                *written = count;
                return 0;
            }
            errno = saved;
            if (n > 0) {
                bytes += n;
                count -= static_cast<std::size_t>(n);
                *written = static_cast<std::size_t>(n);
            }
        }
        return write_plain(fd, bytes, count, written);
    }
    // errno is the caller's: a trace write must not change what it sees.
    const int saved = errno;
    // A pipe whose reader has gone (stderr into "| head", a named pipe) must
    // not kill the caller: SIGPIPE is blocked for the write, and one the write
    // raised is taken back before the mask is restored.
    sigset_t pipe_only, before, pending;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &before);
    const int fd = static_cast<int>(sink);
    int result = 0;
    while (count > 0) {
        // Standard error is the caller's, left blocking: asked first whether
        // it takes bytes now (a pipe up to PIPE_BUF, a terminal not stopped).
        pollfd p{fd, POLLOUT, 0};
        int ready = poll(&p, 1, 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            result = PLAT_SINK_BUSY;
            break;
        }
        if (ready < 0 || (p.revents & POLLNVAL) != 0) {
            result = ready < 0 ? errno : EBADF;
            break;
        }
        // POLLOUT, or an error or hang-up the write itself then names.
        result = write_some(fd, bytes, count, written);
        if (result != 0)
            break;
    }
    if (result == EPIPE && !was_pending) {
        const timespec now{};
        while (sigtimedwait(&pipe_only, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = saved;
    return result;
}
