// A bounded text log, one event a line, for what a network open negotiated
// and how it failed. Lines that no longer fit are lost, never cut.
#pragma once

#include "platform/text.h"

constexpr int PLAT_EVENT_LOG_SIZE = 2048;

struct PlatEventLog {
    char text[PLAT_EVENT_LOG_SIZE];
    int length;
};

void plat_event_clear(PlatEventLog &log);
// Appends one line; log may be nullptr (nothing kept).
void plat_event_add(PlatEventLog *log, const char *format, ...) PLAT_PRINTF(2, 3);
