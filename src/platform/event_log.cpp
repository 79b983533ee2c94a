// The bounded event log of a network open.
#include "platform/event_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void plat_event_clear(PlatEventLog &log) {
    log.length = 0;
    log.text[0] = '\0';
}

void plat_event_add(PlatEventLog *log, const char *format, ...) {
    if (log == nullptr)
        return;
    char line[768];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // Measured from the buffer, as vsnprintf returns the untruncated length, which can exceed what
    // line holds.
    const int length = static_cast<int>(std::strlen(line));
    // The 2 is the newline and the terminating null: at length 2000, 46 characters still fit,
    // while 47 leave the log unchanged.
    if (log->length + length + 2 > PLAT_EVENT_LOG_SIZE)
        return;
    std::memcpy(log->text + log->length, line, static_cast<std::size_t>(length));
    log->length += length;
    log->text[log->length++] = '\n';
    log->text[log->length] = '\0';
}
