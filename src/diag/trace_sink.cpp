// The trace's sink: standard error or a file, written without waiting.
#include "diag/trace_sink.h"

#include <cstring>

#include "diag/fail_detail.h"
#include "diag/trace_line.h"
#include "platform/os.h"
#include "platform/text.h"

std::atomic<int> rk7153_trace_mode{RK7153_TRACE_UNSET};

namespace {

constexpr std::size_t DETAIL_SIZE = 256;
constexpr std::size_t PATH_SIZE = 1024;
constexpr char CUT_MARK[] = "...";

std::atomic<PlatSink> sink{PLAT_SINK_NONE};

// Lines the sink did not take since the last that went out, and whether
// that one went out only in part.
unsigned long long lost_lines = 0;
bool broken_line = false;
// What the sink is, for the line that tells it was closed.
char sink_name[PATH_SIZE];
// Below PIPE_BUF, so a pipe takes a chunk whole or not at all.
constexpr std::size_t CHUNK_SIZE = 4096;

std::size_t lines_in(const char *bytes, std::size_t count) {
    std::size_t n = 0;
    for (const char *p = bytes;
         (p = static_cast<const char *>(std::memchr(p, '\n', bytes + count - p))); ++p)
        ++n;
    return n;
}

// A sink that failed is closed, and standard error says so once.
void close_failed_sink(int error) {
    plat_sink_close(sink.exchange(PLAT_SINK_NONE));
    rk7153_trace_mode.store(RK7153_TRACE_OFF, std::memory_order_relaxed);
    char reason[DETAIL_SIZE];
    plat_system_error_text(error, reason, sizeof reason);
    rk7153_line line;
    rk7153_line_start(line);
    rk7153_line_text(line, "rk7153: trace to ");
    rk7153_line_put(line, sink_name);
    rk7153_line_text(line, " closed: ");
    rk7153_line_put(line, reason);
    rk7153_line_end(line);
    std::size_t written;
    plat_sink_write(plat_sink_stderr(), line.text, line.length, &written);
}

// Writes whole lines without waiting (false when the sink took it not all).
// What the sink cannot take at once is lost and counted; a sink that fails
// is closed. A trace failure changes nothing else.
bool write_chunk(PlatSink s, const char *bytes, std::size_t count) {
    std::size_t written = 0;
    const int result = plat_sink_write(s, bytes, count, &written);
    if (result == 0)
        return true;
    if (result != PLAT_SINK_BUSY) {
        close_failed_sink(result);
        return false;
    }
    lost_lines += lines_in(bytes + written, count - written);
    if (written > 0 && bytes[written - 1] != '\n')
        broken_line = true;
    return false;
}

// Before the next line that goes out: how many were lost.
bool write_lost_note(PlatSink s) {
    rk7153_line note;
    rk7153_line_start(note);
    if (broken_line)
        rk7153_line_text(note, "\n");
    rk7153_line_stamp(note, plat_thread_id());
    rk7153_line_text(note, "!! ");
    rk7153_line_int(note, static_cast<long long>(lost_lines));
    rk7153_line_put(note, lost_lines == 1 ? " trace line lost" : " trace lines lost");
    rk7153_line_text(note, ": the sink was not taking them");
    rk7153_line_end(note);
    const unsigned long long lost = lost_lines;
    const bool broken = broken_line;
    lost_lines = 0;
    broken_line = false;
    std::size_t written = 0;
    const int result = plat_sink_write(s, note.text, note.length, &written);
    if (result == 0)
        return true;
    lost_lines = lost;
    broken_line = broken || (written > 0 && note.text[written - 1] != '\n');
    if (result != PLAT_SINK_BUSY)
        close_failed_sink(result);
    return false;
}

} // namespace

void rk7153_sink_write(const char *bytes, std::size_t count) {
    PlatSink s = sink.load(std::memory_order_relaxed);
    if (s == PLAT_SINK_NONE)
        return;
    while (count > 0) {
        std::size_t n = count;
        if (n > CHUNK_SIZE) {
            // Lines are shorter than a chunk: one ends within it.
            n = CHUNK_SIZE;
            while (n > 0 && bytes[n - 1] != '\n')
                --n;
            if (n == 0)
                n = CHUNK_SIZE;
        }
        if ((lost_lines != 0 || broken_line) && !write_lost_note(s)) {
            if (sink.load(std::memory_order_relaxed) != PLAT_SINK_NONE)
                lost_lines += lines_in(bytes, count);
            return;
        }
        if (!write_chunk(s, bytes, n)) {
            if (sink.load(std::memory_order_relaxed) != PLAT_SINK_NONE)
                lost_lines += lines_in(bytes + n, count - n);
            return;
        }
        bytes += n;
        count -= n;
    }
}

namespace {

// "stderr" in any case, with blanks around it or not.
bool names_stderr(const char *path) {
    while (*path == ' ' || *path == '\t')
        ++path;
    const char *word = "stderr";
    for (; *word != '\0'; ++word, ++path)
        if (*path == '\0' || (*path | 0x20) != *word)
            return false;
    while (*path == ' ' || *path == '\t')
        ++path;
    return *path == '\0';
}

} // namespace

void rk7153_trace_from_setting(void) {
    char path[PATH_SIZE];
    if (!plat_setting("RK7153_TRACE", path, sizeof path)) {
        int expected = RK7153_TRACE_UNSET;
        rk7153_trace_mode.compare_exchange_strong(expected, RK7153_TRACE_OFF);
        return;
    }
    if (rk7153_trace_open(path) != 0) {
        // The caller asked for a trace and gets none: say so once, where it would have gone.
        rk7153_line line;
        rk7153_line_start(line);
        rk7153_line_text(line, "rk7153: RK7153_TRACE: ");
        rk7153_line_put(line, rk7153_fail_text());
        rk7153_line_end(line);
        std::size_t written;
        plat_sink_write(plat_sink_stderr(), line.text, line.length, &written);
        rk7153_trace_mode.store(RK7153_TRACE_OFF, std::memory_order_relaxed);
    }
}

int rk7153_trace_open(const char *path) {
    if (path == nullptr || path[0] == '\0') {
        rk7153_trace_mode.store(RK7153_TRACE_OFF, std::memory_order_relaxed);
        plat_sink_close(sink.exchange(PLAT_SINK_NONE));
        return 0;
    }
    PlatSink next = PLAT_SINK_NONE;
    if (names_stderr(path)) {
        next = plat_sink_stderr();
        plat_copy_string(sink_name, "stderr", static_cast<int>(sizeof sink_name) - 1);
    } else if (int error = plat_sink_open(path, &next); error != 0) {
        char reason[DETAIL_SIZE];
        plat_system_error_text(error, reason, sizeof reason);
        // Cut, so a path of any length still leaves its start and the reason.
        constexpr std::size_t KEPT = DETAIL_SIZE / 2;
        char shown[KEPT + sizeof CUT_MARK];
        plat_copy_string(shown, path, static_cast<int>(KEPT));
        if (strnlen(path, KEPT + 1) > KEPT)
            std::memcpy(shown + KEPT, CUT_MARK, sizeof CUT_MARK);
        rk7153_fail_detail(-1, "cannot open %s: %s", shown, reason);
        return -1;
    }
    if (next != plat_sink_stderr())
        plat_copy_string(sink_name, path, static_cast<int>(sizeof sink_name) - 1);
    plat_sink_close(sink.exchange(next));
    lost_lines = 0;
    broken_line = false;
    rk7153_trace_mode.store(RK7153_TRACE_ON, std::memory_order_relaxed);
    return 0;
}

void rk7153_sink_reset_for_tests(void) {
    plat_sink_close(sink.exchange(PLAT_SINK_NONE));
    lost_lines = 0;
    broken_line = false;
    rk7153_trace_mode.store(RK7153_TRACE_UNSET, std::memory_order_relaxed);
}
