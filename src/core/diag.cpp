/*
 * Turns the outcome of a driver call into readable text and, when tracing is on, writes the call
 * with its wire traffic to a sink. Each call is bracketed by an enter and a leave step: enter
 * clears the thread's failure detail and settles whether to trace, leave stores the failure text
 * and writes the finished call line. Text is built in bounded line buffers that cut instead of
 * overflowing. Wire and event lines made during a traced call wait in one process-wide block so
 * that the call line, complete only at the end, can precede them. Failure texts are held per
 * thread, while sink, loss counters and block are shared and rely on the front door's lock.
 */
#include "core/diag.h"

#include <cstdarg>
#include <cstring>

#include "core/state.h"
#include "platform/os.h"
#include "platform/text.h"
#include "rk7153.h"

// UNSET means the setting has not been looked at yet; the first outermost call resolves it to ON
// or OFF. It is atomic because the enter step reads it as a cheap test on each outermost call.
std::atomic<int> rk7153_trace_mode{RK7153_TRACE_UNSET};

namespace {

constexpr std::size_t DETAIL_SIZE = 256;
constexpr std::size_t LAST_SIZE = 512;
// Fits "HH:MM:SS.uuuuuu" exactly: 15 characters and the terminator.
constexpr std::size_t STAMP_SIZE = 16;
// Wire lines of one call kept until its call line is written; GetSystemError
// alone can make a hundred exchanges, so a full buffer is written early.
constexpr std::size_t PENDING_SIZE = 8192;
constexpr std::size_t PATH_SIZE = 1024;
// An array, not a pointer, so sizeof gives 4 with the terminator; the code that appends it to a
// line subtracts one.
constexpr char CUT_MARK[] = "...";

// Per thread: the nesting depth of exported calls, the detail of the call
// in progress and the last failure. Kept small: thread-local storage of a
// loaded library comes from a bounded area.
struct ThreadDiag {
    int depth;
    // The status the detail was written for; the detail is used only if the call ends with this
    // same status.
    int detail_code;
    bool has_detail;
    // Zero until the thread first needs it, then kept to spare asking the system for each line.
    unsigned long tid;
    char detail[DETAIL_SIZE];
    char last[LAST_SIZE];
};
// Static storage starts zeroed, so a new thread has depth 0, no detail and an empty last failure.
thread_local ThreadDiag self;

// The trace of the exported call in progress. One per process: an outermost
// call holds the front door's lock from its start to its end.
struct CallTrace {
    // True between the finished head and the leave step; it decides whether emit holds a line back
    // or writes it at once.
    bool traced_call;
    long long start_ns;
    // Holds name and arguments first, then status and time; it gets its line feed only in the
    // leave step, so text can still be added until then.
    rk7153_line head;
    // Bytes used after the call line's reserved space; never above PENDING_SIZE, which the
    // subtraction in emit depends on.
    std::size_t pending_length;
    // The call line goes right before the pending lines, so both leave in one write.
    char block[rk7153_line::SIZE + PENDING_SIZE];
};
CallTrace current;

std::atomic<PlatSink> sink{PLAT_SINK_NONE};

// Formats into a buffer four times the usual detail size and then cuts to the destination, so a
// text somewhat too long loses its end instead of being dropped whole. A formatting failure leaves
// an empty string.
void format_wide(char *dst, std::size_t size, const char *format, std::va_list args) {
    char wide[4 * DETAIL_SIZE];
    int n = plat_vformat(wide, sizeof wide, format, args);
    plat_copy_string(dst, n < 0 ? "" : wide, static_cast<int>(size) - 1);
}

// ---- Status texts ----

struct CodeText {
    int code;
    const char *text;
};

// Searched before the general argument wording, so a row here wins over it. Code -1 needs its row
// for that reason: the general wording starts at -2.
constexpr CodeText CODE_TEXTS[] = {
    {0, "success"},
    {-1, "argument 1 out of range: instrument handle, COM port or GPIB address"},
    {RK7153_SERIAL_NOT_OPEN, "serial port not open"},
    {RK7153_SERIAL_CANNOT_OPEN,
     "serial port cannot be opened: missing device, no permission or no server"},
    {RK7153_SERIAL_BUSY, "serial port in use by another program"},
    {RK7153_SERIAL_NOT_TERMINAL, "device is not a serial port (or no COM-PORT option)"},
    {RK7153_SERIAL_BAD_BAUD, "baud rate refused by the serial port"},
    {RK7153_SERIAL_BAD_FORMAT, "parity, data bits or stop bits refused by the serial port"},
    {RK7153_SERIAL_TIMEOUT, "serial read timed out"},
    {RK7153_SERIAL_IO, "a system call on the serial port failed"},
    {RK7153_SERIAL_HANGUP, "serial device or server hung up"},
    {RK7153_ERR_GPIB_NO_SLOT, "GPIB: no free slot, or no device could be opened "
                              "(also when no GPIB library can be loaded)"},
    {RK7153_ERR_GPIB_NO_DEVICE, "GPIB: the slot to close holds no device"},
    {RK7153_ERR_WRITE, "writing to the link failed"},
    {RK7153_ERR_READ, "reading from the link failed or timed out"},
    {RK7153_ERR_GPIB_NOT_OPEN, "GPIB: the handle names no open device"},
    {RK7153_ERR_GPIB_ADDRESS, "GPIB: the primary address was refused"},
    {RK7153_ERR_GPIB_EOS, "GPIB: the end-of-string mode was refused"},
    {RK7153_ERR_NAK, "serial: the instrument refused the line (NAK)"},
    {RK7153_ERR_EOT, "serial: the instrument answered EOT (nothing to send)"},
    {RK7153_ERR_OUTPUT_BIT0, "output problem: bit 0 of S:Q:C? set"},
    {RK7153_ERR_OUTPUT_BIT1, "output problem: bit 1 of S:Q:C? set"},
    {RK7153_ERR_OUTPUT_BIT3, "output problem: bit 3 of S:Q:C? set"},
    {RK7153_ERR_OUTPUT_BIT4, "output problem: bit 4 of S:Q:C? set"},
    {RK7153_ERR_OUTPUT_BIT8, "output problem: bit 8 of S:Q:C? set"},
    {RK7153_ERR_OUTPUT_BIT9, "output problem: bit 9 of S:Q:C? set"},
    {RK7153_ERR_SOURCE_BIT0, "source problem: bit 0 of S:Q:S? set"},
    {RK7153_ERR_SOURCE_BIT3, "source problem: bit 3 of S:Q:S? set"},
    {RK7153_ERR_SOURCE_BIT4, "source problem: bit 4 of S:Q:S? set"},
    {RK7153_ERR_TEMP_BIT0, "temperature problem: bit 0 of S:Q:T? set"},
    {RK7153_ERR_TEMP_BIT1, "temperature problem: bit 1 of S:Q:T? set"},
    {RK7153_ERR_TEMP_BIT2, "temperature problem: bit 2 of S:Q:T? set"},
    {RK7153_ERR_TEMP_BIT3, "temperature problem: bit 3 of S:Q:T? set"},
};

// Below the serial service's codes every negative code is a function's own
// argument (or unexpected answer) code.
constexpr int LOWEST_ARGUMENT_CODE = -99;

// ---- Lines ----

// Room kept for the cut mark and the line feed.
constexpr std::size_t LINE_ROOM = rk7153_line::SIZE - sizeof CUT_MARK - 1;

// Every addition to a line ends here, apart from the final line feed. While the line is not cut
// its length stays within LINE_ROOM, so the unsigned subtraction cannot wrap. Once cut, the line
// ignores further text, which keeps the mark at its end.
void put_bytes(rk7153_line &line, const char *bytes, std::size_t n) {
    if (line.cut)
        return;
    if (n > LINE_ROOM - line.length) {
        n = LINE_ROOM - line.length;
        line.cut = true;
    }
    std::memcpy(line.text + line.length, bytes, n);
    line.length += n;
    // The mark goes into the room LINE_ROOM left free: at most SIZE - 5 + 3 = SIZE - 2 characters,
    // so the line feed and the terminator still fit.
    if (line.cut) {
        std::memcpy(line.text + line.length, CUT_MARK, sizeof CUT_MARK - 1);
        line.length += sizeof CUT_MARK - 1;
    }
    line.text[line.length] = '\0';
}

// Makes control bytes visible, so that one exchange stays on one trace line even when its data
// holds line feeds. A backslash is doubled to tell a real one from an escape.
void put_escaped(rk7153_line &line, unsigned char c, bool quoted) {
    static const char hex[] = "0123456789ABCDEF";
    switch (c) {
    case 0x02:
        return rk7153_line_put(line, "<STX>");
    case 0x03:
        return rk7153_line_put(line, "<ETX>");
    case 0x04:
        return rk7153_line_put(line, "<EOT>");
    case 0x06:
        return rk7153_line_put(line, "<ACK>");
    case 0x15:
        return rk7153_line_put(line, "<NAK>");
    case '\n':
        return rk7153_line_put(line, "\\n");
    case '\r':
        return rk7153_line_put(line, "\\r");
    case '\\':
        return rk7153_line_put(line, "\\\\");
    default:
        break;
    }
    // A quote needs escaping only where quotes delimit the text; in plain wire data it stays as it
    // is.
    if (c == '"' && quoted)
        return rk7153_line_put(line, "\\\"");
    // Both hex digits are always written: 0x1B becomes \x1B and 0x05 becomes \x05. The unsigned
    // type matters here, as a negative char would index outside the digit table.
    if (c < 0x20 || c >= 0x7F) {
        const char text[] = {'\\', 'x', hex[c >> 4], hex[c & 0xF]};
        return put_bytes(line, text, sizeof text);
    }
    const char text = static_cast<char>(c);
    put_bytes(line, &text, 1);
}

unsigned long thread_id() {
    if (self.tid == 0)
        self.tid = plat_thread_id();
    return self.tid;
}

// "HH:MM:SS.uuuuuu [TID] "
void put_stamp(rk7153_line &line) {
    char clock[STAMP_SIZE];
    plat_wall_clock(clock, sizeof clock);
    rk7153_line_put(line, clock);
    rk7153_line_put(line, " [");
    rk7153_line_int(line, static_cast<long long>(thread_id()));
    rk7153_line_put(line, "] ");
}

// Must be the last step on a line. It writes into the reserved room without a check, and text put
// after it could start beyond LINE_ROOM, where the length test in put_bytes would wrap.
void end_line(rk7153_line &line) {
    line.text[line.length++] = '\n';
    line.text[line.length] = '\0';
}

// Lines the sink did not take since the last that went out, and whether
// that one went out only in part.
unsigned long long lost_lines = 0;
bool broken_line = false;
// What the sink is, for the line that tells it was closed.
char sink_name[PATH_SIZE];
// Below PIPE_BUF, so a pipe takes a chunk whole or not at all.
constexpr std::size_t CHUNK_SIZE = 4096;

// Counts line feeds, so a line whose start already went out still counts when its end lies in the
// given bytes.
std::size_t lines_in(const char *bytes, std::size_t count) {
    std::size_t n = 0;
    for (const char *p = bytes;
         (p = static_cast<const char *>(std::memchr(p, '\n', bytes + count - p))); ++p)
        ++n;
    return n;
}

// A sink that failed is closed, and standard error says so once.
void close_failed_sink(int error) {
    // The sink is taken out of use before it is closed, so later writes in the same call find none
    // and return. Turning the mode off keeps following calls from building lines for nothing.
    plat_sink_close(sink.exchange(PLAT_SINK_NONE));
    rk7153_trace_mode.store(RK7153_TRACE_OFF, std::memory_order_relaxed);
    char reason[DETAIL_SIZE];
    plat_system_error_text(error, reason, sizeof reason);
    rk7153_line line;
    rk7153_line_start(line);
    rk7153_line_put(line, "rk7153: trace to ");
    rk7153_line_put(line, sink_name);
    rk7153_line_put(line, " closed: ");
    rk7153_line_put(line, reason);
    end_line(line);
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
    // With "aaaa\nbbbb\n" and 7 bytes taken, the rest "bb\n" counts as one lost line, and the last
    // byte taken is a "b", so the sink now ends in a fragment.
    lost_lines += lines_in(bytes + written, count - written);
    if (written > 0 && bytes[written - 1] != '\n')
        broken_line = true;
    return false;
}

// Before the next line that goes out: how many were lost.
bool write_lost_note(PlatSink s) {
    rk7153_line note;
    rk7153_line_start(note);
    // Ends the fragment left in the sink, so the note starts on a line of its own.
    if (broken_line)
        rk7153_line_put(note, "\n");
    put_stamp(note);
    rk7153_line_put(note, "!! ");
    rk7153_line_int(note, static_cast<long long>(lost_lines));
    rk7153_line_put(note, lost_lines == 1 ? " trace line lost" : " trace lines lost");
    rk7153_line_put(note, ": the sink was not taking them");
    end_line(note);
    // Set aside so that a note the sink refuses puts the count back, and the next attempt reports
    // the full number.
    const unsigned long long lost = lost_lines;
    const bool broken = broken_line;
    lost_lines = 0;
    broken_line = false;
    std::size_t written = 0;
    const int result = plat_sink_write(s, note.text, note.length, &written);
    if (result == 0)
        return true;
    lost_lines = lost;
    // The note itself may have gone out in part, which leaves a fragment just as a broken trace
    // line does.
    broken_line = broken || (written > 0 && note.text[written - 1] != '\n');
    if (result != PLAT_SINK_BUSY)
        close_failed_sink(result);
    return false;
}

// Sends whole lines in chunks and stops at the first one not taken. All that follows is then
// counted as lost instead of tried, so the loss note lands where the gap is.
void write_sink(const char *bytes, std::size_t count) {
    PlatSink s = sink.load(std::memory_order_relaxed);
    if (s == PLAT_SINK_NONE)
        return;
    while (count > 0) {
        std::size_t n = count;
        if (n > CHUNK_SIZE) {
            // Lines are shorter than a chunk: one ends within it.
            n = CHUNK_SIZE;
            // Steps back to the last line feed: with 6000 bytes and that line feed at index 4050,
            // the chunk is 4051 bytes and the next starts on a new line.
            while (n > 0 && bytes[n - 1] != '\n')
                --n;
            // Without a line feed the chunk goes out at full size; a size of 0 would keep the loop
            // from ever advancing.
            if (n == 0)
                n = CHUNK_SIZE;
        }
        if ((lost_lines != 0 || broken_line) && !write_lost_note(s)) {
            // The loss is counted only while the sink is still open: it may just have been closed
            // as failed, and then no note will follow.
            if (sink.load(std::memory_order_relaxed) != PLAT_SINK_NONE)
                lost_lines += lines_in(bytes, count);
            return;
        }
        if (!write_chunk(s, bytes, n)) {
            // write_chunk has already counted the losses within its own chunk, so only the bytes
            // behind it are added here.
            if (sink.load(std::memory_order_relaxed) != PLAT_SINK_NONE)
                lost_lines += lines_in(bytes + n, count - n);
            return;
        }
        bytes += n;
        count -= n;
    }
}

char *pending_start() {
    return current.block + rk7153_line::SIZE;
}

// The call line (head plus more text, ended) and the pending lines, in one write.
void write_with_pending(const rk7153_line &call) {
    // The call line is placed to end exactly where the pending lines begin, so no pending byte has
    // to move. Its length is below SIZE, so it starts inside the block.
    char *at = pending_start() - call.length;
    std::memcpy(at, call.text, call.length);
    write_sink(at, call.length + current.pending_length);
    current.pending_length = 0;
}

// Works on a copy of the head, which stays open and unchanged: the call's final line later repeats
// it with status and time, above the lines gathered since.
void flush_provisional() {
    rk7153_line call;
    std::memcpy(call.text, current.head.text, current.head.length + 1);
    call.length = current.head.length;
    call.cut = current.head.cut;
    rk7153_line_put(call, " ... continuing");
    end_line(call);
    write_with_pending(call);
}

// A wire or event line: kept under the call in progress, or written now.
void emit(const rk7153_line &line) {
    if (!current.traced_call) {
        write_sink(line.text, line.length);
        return;
    }
    // Flushing empties the pending area, so the line fits afterwards; lines keep their order
    // because the older ones go out first.
    if (line.length > PENDING_SIZE - current.pending_length)
        flush_provisional();
    std::memcpy(pending_start() + current.pending_length, line.text, line.length);
    current.pending_length += line.length;
}

void serial_link_name(rk7153_line &line) {
    rk7153_line_put(line, "  COM");
    rk7153_line_int(line, rk7153_serial_port);
}

void gpib_link_name(rk7153_line &line, int slot) {
    rk7153_line_put(line, "  GPIB ");
    // Slot 0 is not a valid slot. The check also keeps a bad handle from reading outside the table
    // while its own failure is being traced.
    if (slot >= 1 && slot < RK7153_GPIB_SLOTS)
        rk7153_line_int(line, rk7153_gpib_table[slot].address);
    else
        rk7153_line_put(line, "?");
}

void wire(rk7153_line &line, bool sent, const char *bytes, std::size_t count) {
    rk7153_line_put(line, sent ? " -> " : " <- ");
    rk7153_line_bytes(line, bytes, count);
    end_line(line);
    emit(line);
}

void event(rk7153_line &line, const char *format, std::va_list args) {
    char text[DETAIL_SIZE];
    format_wide(text, sizeof text, format, args);
    rk7153_line_put(line, " !! ");
    rk7153_line_put(line, text);
    end_line(line);
    emit(line);
}

// RK7153_TRACE, read at the first call of the process.
[[maybe_unused]] void trace_from_setting() {
    char path[PATH_SIZE];
    if (!plat_setting("RK7153_TRACE", path, sizeof path)) {
        int expected = RK7153_TRACE_UNSET;
        // Changes the mode only if it is still UNSET, so a trace opened in the meantime is not
        // switched off.
        rk7153_trace_mode.compare_exchange_strong(expected, RK7153_TRACE_OFF);
        return;
    }
    if (rk7153_trace_open(path) != 0) {
        // The caller asked for a trace and gets none: say so once, where it would have gone.
        rk7153_line line;
        rk7153_line_start(line);
        rk7153_line_put(line, "rk7153: RK7153_TRACE: ");
        // The failed open has just left its reason in this thread's detail. The enter step clears
        // it afterwards, so it is not mistaken for a failure of the call itself.
        rk7153_line_put(line, self.detail);
        end_line(line);
        std::size_t written;
        plat_sink_write(plat_sink_stderr(), line.text, line.length, &written);
        // Leaving UNSET also means the setting is not tried again, and the message not repeated,
        // at the next call.
        rk7153_trace_mode.store(RK7153_TRACE_OFF, std::memory_order_relaxed);
    }
}

// "stderr" in any case, with blanks around it or not.
bool names_stderr(const char *path) {
    while (*path == ' ' || *path == '\t')
        ++path;
    const char *word = "stderr";
    // Setting bit 0x20 turns a capital letter into its small one. "STDERR " matches, while
    // "stderr.log" fails at the closing test because text follows the word.
    for (; *word != '\0'; ++word, ++path)
        if (*path == '\0' || (*path | 0x20) != *word)
            return false;
    while (*path == ' ' || *path == '\t')
        ++path;
    return *path == '\0';
}

// A number as a reader writes it: "60", "-0.5", "2314.99".
void put_short_number(rk7153_line &line, double value) {
    rk7153_line plain;
    rk7153_line_start(plain);
    rk7153_line_double(plain, value);
    const char *point = std::strchr(plain.text, '.');
    // Zeros are stripped only behind a decimal point, and not from a cut line, whose closing dots
    // would be taken for one. "60.000000" becomes "60." and then "60"; "-0.500000" becomes "-0.5".
    if (point != nullptr && !plain.cut) {
        while (plain.length > 0 && plain.text[plain.length - 1] == '0')
            plain.text[--plain.length] = '\0';
        if (plain.text[plain.length - 1] == '.')
            plain.text[--plain.length] = '\0';
    }
    rk7153_line_put(line, plain.text);
}

// rk7153_GetSystemError returns the instrument's error number after a
// successful exchange (nothing stored): a result, not a failure.
bool instrument_number(const char *name, int status) {
    return status != 0 && rk7153_err == 0 && std::strcmp(name, "rk7153_GetSystemError") == 0;
}

void keep_last_failure(const char *name, int status) {
    char text[DETAIL_SIZE];
    const char *what = self.detail;
    // A detail may come from an inner step whose failure was replaced by another status. If it was
    // noted for -1 and the call returns -5, the general text for -5 is used instead.
    if (!self.has_detail || self.detail_code != status) {
        rk7153_status_text(status, text, sizeof text);
        what = text;
    }
    char code[16];
    plat_format(code, sizeof code, "%d", status);
    // Assembled by hand so a long detail is cut rather than dropped.
    rk7153_line line;
    rk7153_line_start(line);
    rk7153_line_put(line, name);
    rk7153_line_put(line, ": ");
    rk7153_line_put(line, what);
    rk7153_line_put(line, " (");
    rk7153_line_put(line, code);
    rk7153_line_put(line, ")");
    plat_copy_string(self.last, line.text, static_cast<int>(LAST_SIZE) - 1);
}

} // namespace

// ---- Status texts ----

void rk7153_status_text(int status, char *text, std::size_t size) {
    if (text == nullptr || size == 0)
        return;
    const int n = static_cast<int>(size) - 1;
    for (const CodeText &row : CODE_TEXTS)
        if (row.code == status)
            return plat_copy_string(text, row.text, n);
    char buffer[96];
    // The argument's position is the code without its sign: -3 reads "argument 3 out of range...".
    // Positive codes and those below -99 without a row are reported as unknown.
    if (status < -1 && status >= LOWEST_ARGUMENT_CODE)
        plat_format(buffer, sizeof buffer,
                    "argument %d out of range or not a number, or an answer not understood",
                    -status);
    else
        plat_format(buffer, sizeof buffer, "unknown status %d", status);
    plat_copy_string(text, buffer, n);
}

// ---- Failure detail ----

void rk7153_fail_detail(int code, const char *format, ...) {
    // A later detail overwrites an earlier one of the same call, so the code and the text always
    // belong together.
    std::va_list args;
    va_start(args, format);
    format_wide(self.detail, sizeof self.detail, format, args);
    va_end(args);
    self.detail_code = code;
    self.has_detail = true;
}

void rk7153_fail_range(int code, double value, double low, double high) {
    rk7153_line line;
    rk7153_line_start(line);
    rk7153_line_put(line, "value ");
    put_short_number(line, value);
    rk7153_line_put(line, " outside ");
    put_short_number(line, low);
    rk7153_line_put(line, " to ");
    put_short_number(line, high);
    // Passed through "%s" so the finished text is not read as a format. A value of 70 with limits
    // 0 and 60 gives "value 70 outside 0 to 60".
    rk7153_fail_detail(code, "%s", line.text);
}

// ---- Lines ----

void rk7153_line_start(rk7153_line &line) {
    line.length = 0;
    line.cut = false;
    line.text[0] = '\0';
}

void rk7153_line_put(rk7153_line &line, const char *text) {
    put_bytes(line, text, std::strlen(text));
}

void rk7153_line_int(rk7153_line &line, long long value) {
    char digits[24];
    char *p = digits + sizeof digits;
    // Negating in unsigned arithmetic also works for the smallest long long, whose positive
    // counterpart does not fit the signed type.
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    // Digits are produced from the last to the first, filling the buffer from its end; testing
    // after the first pass makes 0 print as "0".
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *--p = '-';
    put_bytes(line, p, static_cast<std::size_t>(digits + sizeof digits - p));
}

// The buffer holds the largest double in this form: 309 digits, a point, six decimals and a sign.
void rk7153_line_double(rk7153_line &line, double value) {
    // Six decimals whatever the locale, as the driver writes numbers.
    char text[400];
    if (plat_format(text, sizeof text, "%f", value) < 0)
        plat_copy_string(text, "?", 1);
    rk7153_line_put(line, text);
}

// Goes by the count and not by a terminator, so a zero byte in the data appears as \x00 instead of
// ending the text.
void rk7153_line_bytes(rk7153_line &line, const char *bytes, std::size_t count) {
    for (std::size_t i = 0; i < count && !line.cut; ++i)
        put_escaped(line, static_cast<unsigned char>(bytes[i]), false);
}

// Looks at no more than bound characters, so a fixed-size field without a terminator can be shown.
// A null pointer prints as NULL without quotes, distinct from the string "NULL".
void rk7153_line_quoted(rk7153_line &line, const char *text, std::size_t bound) {
    if (text == nullptr)
        return rk7153_line_put(line, "NULL");
    rk7153_line_put(line, "\"");
    const std::size_t n = strnlen(text, bound);
    for (std::size_t i = 0; i < n && !line.cut; ++i)
        put_escaped(line, static_cast<unsigned char>(text[i]), true);
    rk7153_line_put(line, "\"");
}

// ---- Trace ----

int rk7153_trace_open(const char *path) {
    // A null or empty path ends the trace; the mode goes off first, then the sink is detached and
    // closed.
    if (path == nullptr || path[0] == '\0') {
        rk7153_trace_mode.store(RK7153_TRACE_OFF, std::memory_order_relaxed);
        plat_sink_close(sink.exchange(PLAT_SINK_NONE));
        return 0;
    }
    PlatSink next = PLAT_SINK_NONE;
    if (names_stderr(path)) {
        next = plat_sink_stderr();
        plat_copy_string(sink_name, "stderr", sizeof sink_name - 1);
    } else if (int error = plat_sink_open(path, &next); error != 0) {
        char reason[DETAIL_SIZE];
        plat_system_error_text(error, reason, sizeof reason);
        // Cut, so a path of any length still leaves its start and the reason.
        constexpr std::size_t KEPT = DETAIL_SIZE / 2;
        char shown[KEPT + sizeof CUT_MARK];
        plat_copy_string(shown, path, static_cast<int>(KEPT));
        // Looking one character further tells a path of exactly 128 characters, shown whole, from
        // a longer one, which gets the mark. The failure returns before anything is replaced, so a
        // trace already running continues.
        if (strnlen(path, KEPT + 1) > KEPT)
            std::memcpy(shown + KEPT, CUT_MARK, sizeof CUT_MARK);
        rk7153_fail_detail(-1, "cannot open %s: %s", shown, reason);
        return -1;
    }
    if (next != plat_sink_stderr())
        plat_copy_string(sink_name, path, sizeof sink_name - 1);
    // The new sink is in place before the old one is closed. The loss counters restart because
    // they describe the old sink, and the mode turns on last.
    plat_sink_close(sink.exchange(next));
    lost_lines = 0;
    broken_line = false;
    rk7153_trace_mode.store(RK7153_TRACE_ON, std::memory_order_relaxed);
    return 0;
}

// The stamp is taken now and not when the line is written, so lines held until the call ends still
// show when the exchange took place.
void rk7153_trace_serial(bool sent, const char *bytes, std::size_t count) {
    rk7153_line line;
    rk7153_line_start(line);
    put_stamp(line);
    serial_link_name(line);
    wire(line, sent, bytes, count);
}

void rk7153_trace_gpib(int slot, bool sent, const char *bytes, std::size_t count) {
    rk7153_line line;
    rk7153_line_start(line);
    put_stamp(line);
    gpib_link_name(line, slot);
    wire(line, sent, bytes, count);
}

void rk7153_trace_serial_event(const char *format, ...) {
    rk7153_line line;
    rk7153_line_start(line);
    put_stamp(line);
    serial_link_name(line);
    std::va_list args;
    va_start(args, format);
    event(line, format, args);
    va_end(args);
}

void rk7153_trace_gpib_event(int slot, const char *format, ...) {
    rk7153_line line;
    rk7153_line_start(line);
    put_stamp(line);
    gpib_link_name(line, slot);
    std::va_list args;
    va_start(args, format);
    event(line, format, args);
    va_end(args);
}

// ---- Calls ----

void rk7153_call_enter(rk7153_call_frame &frame) {
    frame.outer = self.depth++ == 0;
    frame.tracing = false;
    if (!frame.outer)
        return;
#ifndef RK7153_NO_TRACE
    // The one branch the trace costs while it is off.
    int mode = rk7153_trace_mode.load(std::memory_order_relaxed);
    if (mode != RK7153_TRACE_OFF) [[unlikely]] {
        if (mode == RK7153_TRACE_UNSET) {
            trace_from_setting();
            mode = rk7153_trace_mode.load(std::memory_order_relaxed);
        }
        // Decided once per call: the leave step goes by this flag and not by the mode, so a mode
        // changed midway does not finish a head that was never started.
        frame.tracing = mode == RK7153_TRACE_ON;
    }
#endif
    self.has_detail = false;
    self.detail[0] = '\0';
    plat_clear_detail();
}

// Starts the call line for the caller to add name and arguments to. To be followed by
// rk7153_call_head_done, then the call's work, rk7153_call_tail and rk7153_call_leave.
rk7153_line &rk7153_call_head(void) {
    rk7153_line_start(current.head);
    put_stamp(current.head);
    current.start_ns = plat_monotonic_ns();
    current.pending_length = 0;
    return current.head;
}

void rk7153_call_head_done(void) {
    current.traced_call = true;
}

// Has to run before the leave step, which ends the line. The stored error must still be the one of
// this call, as it tells an instrument's error number from a failed status.
rk7153_line &rk7153_call_tail(const char *name, int status) {
    char text[DETAIL_SIZE];
    if (instrument_number(name, status))
        plat_copy_string(text, "the instrument's oldest error", sizeof text - 1);
    else
        rk7153_status_text(status, text, sizeof text);
    rk7153_line_put(current.head, " -> ");
    rk7153_line_int(current.head, status);
    rk7153_line_put(current.head, " (");
    rk7153_line_put(current.head, text);
    rk7153_line_put(current.head, ")");
    return current.head;
}

void rk7153_call_leave(rk7153_call_frame &frame, const char *name, int status) {
    --self.depth;
    if (!frame.outer)
        return;
    // Done whether or not a trace runs. A successful call leaves the earlier failure text in
    // place.
    if (status != 0 && !instrument_number(name, status)) [[unlikely]]
        keep_last_failure(name, status);
#ifndef RK7153_NO_TRACE
    if (frame.tracing) [[unlikely]] {
        char ms[32];
        // Nanoseconds to milliseconds: 1234567 ns is written as "1.235 ms".
        const double elapsed = static_cast<double>(plat_monotonic_ns() - current.start_ns) / 1e6;
        plat_format(ms, sizeof ms, " %.3f ms", elapsed);
        rk7153_line_put(current.head, ms);
        end_line(current.head);
        // Cleared before the write, so lines made after this call go straight to the sink instead
        // of waiting for a call line.
        current.traced_call = false;
        write_with_pending(current.head);
    }
#endif
}

// Points into the calling thread's own storage: empty before its first failure, overwritten by the
// next one, and gone when the thread ends.
const char *rk7153_last_failure(void) {
    return self.last;
}

// Resets the shared trace state but only the calling thread's texts; other threads keep theirs.
// With the mode back at UNSET, the next outermost call reads the setting again.
void rk7153_diag_reset_for_tests(void) {
    plat_sink_close(sink.exchange(PLAT_SINK_NONE));
    lost_lines = 0;
    broken_line = false;
    rk7153_trace_mode.store(RK7153_TRACE_UNSET, std::memory_order_relaxed);
    self.has_detail = false;
    self.detail[0] = '\0';
    self.last[0] = '\0';
    current.pending_length = 0;
    current.traced_call = false;
}
