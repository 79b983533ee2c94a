// The address of a network serial port: the forms socket://HOST:PORT and
// rfc2217://HOST:PORT of a port's setting.
#include "platform/serial_net.h"

#include <cstdio>
#include <cstring>

namespace {

// Folds only text to lower case, so prefix must be given in lower case. A text shorter than prefix
// fails at its terminator, before anything past it is read.
bool starts_with(const char *text, const char *prefix) {
    for (; *prefix != '\0'; ++text, ++prefix) {
        char c = *text >= 'A' && *text <= 'Z' ? static_cast<char>(*text - 'A' + 'a') : *text;
        if (c != *prefix)
            return false;
    }
    return true;
}

bool is_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

bool plat_serial_net_names(const char *setting) {
    return setting != nullptr &&
           (starts_with(setting, "socket://") || starts_with(setting, "rfc2217://"));
}

// Returns None for null or another form, Malformed when the scheme matches but the rest does not.
// host and service are written only on success.
PlatNetKind plat_serial_net_parse(const char *setting, char (&host)[PLAT_SERIAL_NET_HOST_SIZE],
                                  char (&service)[PLAT_SERIAL_NET_SERVICE_SIZE]) {
    if (setting == nullptr)
        return PlatNetKind::None;
    PlatNetKind kind = PlatNetKind::None;
    const char *p = setting;
    if (starts_with(setting, "socket://")) {
        kind = PlatNetKind::Raw;
        p += 9;
    } else if (starts_with(setting, "rfc2217://")) {
        kind = PlatNetKind::Telnet;
        p += 10;
    } else {
        return kind;
    }
    const char *begin = p;
    const char *end = p;
    if (*p == '[') {
        begin = ++p;
        bool colon = false;
        while (is_alnum(*p) || *p == ':' || *p == '.' || *p == '%') {
            colon = colon || *p == ':';
            ++p;
        }
        if (*p != ']' || !colon)
            return PlatNetKind::Malformed;
        end = p++;
    } else {
        while (is_alnum(*p) || *p == '-' || *p == '.' || *p == '_')
            ++p;
        end = p;
    }
    // The length test leaves room for the terminator. An unbracketed ::1 stops at its first colon,
    // leaving an empty host.
    if (end == begin || end - begin >= PLAT_SERIAL_NET_HOST_SIZE || *p++ != ':')
        return PlatNetKind::Malformed;
    const char *digits = p;
    long number = 0;
    // The digit cap keeps number small; a longer run leaves a digit at p, which the end-of-string
    // test below rejects.
    while (*p >= '0' && *p <= '9' && p - digits < PLAT_SERIAL_NET_SERVICE_SIZE - 1)
        number = number * 10 + (*p++ - '0');
    if (p == digits || *p != '\0' || number < 1 || number > 65535)
        return PlatNetKind::Malformed;
    std::memcpy(host, begin, static_cast<std::size_t>(end - begin));
    host[end - begin] = '\0';
    // Printed from the number, so leading zeros go: 080 gives 80.
    std::snprintf(service, sizeof service, "%ld", number);
    return kind;
}
