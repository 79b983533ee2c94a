// The driver's settings: each name the driver reads, what a value of it must
// be, and the value a caller set, which wins over the environment's. The
// one reader of every setting.
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "platform/gpib.h"
#include "platform/gpib_adapter.h"
#include "platform/gpib_library.h"
#include "platform/os.h"
#include "platform/serial_backend.h"

namespace {

enum class Kind {
    PATH,    // a device, file or library: not empty
    SECONDS, // a positive number up to the setting's most
    TRACE,   // "" (off), "stderr" or a file; the trace checks it when it opens
    ADAPTER, // prologix:PORT or prologix://HOST[:PORT]
};

// Room for a set value: the longest a reader of the setting takes.
constexpr std::size_t VALUE_SIZE = 4096;
constexpr std::size_t TRACE_SIZE = 1024; // as the trace reads RK7153_TRACE

struct Setting {
    const char *name;
    Kind kind;
    std::size_t size; // a value takes at most size - 1 characters
    double most;      // SECONDS: the longest time-out taken
    bool set;
    char value[VALUE_SIZE];
};

static_assert(PLAT_SERIAL_SETTING_SIZE <= VALUE_SIZE &&
              PLAT_GPIB_LIBRARY_SETTING_SIZE <= VALUE_SIZE && TRACE_SIZE <= VALUE_SIZE &&
              PLAT_GPIB_ADAPTER_SETTING_SIZE <= VALUE_SIZE);

// Read and written under the front door's lock, as every setting is read
// within a call of the driver.
Setting settings[] = {
    {"RK7153_COM1", Kind::PATH, PLAT_SERIAL_SETTING_SIZE, 0, false, ""},
    {"RK7153_COM2", Kind::PATH, PLAT_SERIAL_SETTING_SIZE, 0, false, ""},
    {"RK7153_COM3", Kind::PATH, PLAT_SERIAL_SETTING_SIZE, 0, false, ""},
    {"RK7153_COM4", Kind::PATH, PLAT_SERIAL_SETTING_SIZE, 0, false, ""},
    {"RK7153_SERIAL_TIMEOUT", Kind::SECONDS, 64, PLAT_SERIAL_MAX_TIMEOUT_S, false, ""},
    {"RK7153_GPIB_TIMEOUT", Kind::SECONDS, 64, PLAT_GPIB_MAX_TIMEOUT_S, false, ""},
    {"RK7153_GPIB_LIBRARY", Kind::PATH, PLAT_GPIB_LIBRARY_SETTING_SIZE, 0, false, ""},
    {"RK7153_GPIB_ADAPTER", Kind::ADAPTER, PLAT_GPIB_ADAPTER_SETTING_SIZE, 0, false, ""},
    {"RK7153_TRACE", Kind::TRACE, TRACE_SIZE, 0, false, ""},
};

Setting *find(const char *name) {
    if (name == nullptr)
        return nullptr;
    for (Setting &s : settings)
        if (std::strcmp(s.name, name) == 0)
            return &s;
    return nullptr;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Whether value may be set for s; when not, the detail says why.
bool acceptable(const Setting &s, const char *value) {
    const std::size_t length = strnlen(value, s.size);
    if (length >= s.size) {
        plat_set_detail("%s is longer than %d characters", s.name, static_cast<int>(s.size) - 1);
        return false;
    }
    double seconds = 0;
    switch (s.kind) {
    case Kind::PATH:
        if (length > 0)
            return true;
        plat_set_detail("%s is empty", s.name);
        return false;
    case Kind::SECONDS:
        if (plat_parse_seconds(value, &seconds) && seconds <= s.most)
            return true;
        plat_set_detail("%s \"%s\" is not a time-out in seconds above 0 up to %.0f", s.name, value,
                        s.most);
        return false;
    case Kind::TRACE:
        return true;
    case Kind::ADAPTER: {
        char port[PLAT_GPIB_ADAPTER_SETTING_SIZE];
        if (plat_gpib_adapter_port(value, port, sizeof port))
            return true;
        plat_set_detail("%s \"%s\" is neither prologix:PORT nor prologix://HOST[:PORT]", s.name,
                        value);
        return false;
    }
    }
    return false;
}

} // namespace

bool plat_parse_seconds(const char *text, double *seconds) {
    const char *p = text;
    while (is_blank(*p))
        ++p;
    const char *end = p + std::strlen(p);
    while (end > p && is_blank(end[-1]))
        --end;
    double value = 0.0;
    auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value) || value <= 0.0)
        return false;
    *seconds = value;
    return true;
}

bool plat_setting(const char *name, char *out, std::size_t size) {
    const Setting *s = find(name);
    if (s == nullptr || !s->set)
        return plat_environment(name, out, size);
    const std::size_t length = std::strlen(s->value);
    if (length == 0 || length >= size)
        return false;
    std::memcpy(out, s->value, length + 1);
    return true;
}

std::size_t plat_setting_length(const char *name) {
    const Setting *s = find(name);
    return s == nullptr || !s->set ? plat_environment_length(name) : std::strlen(s->value);
}

int plat_setting_set(const char *name, const char *value) {
    Setting *s = find(name);
    if (s == nullptr) {
        plat_set_detail("no setting is named %s", name == nullptr ? "NULL" : name);
        return PLAT_SETTING_UNKNOWN;
    }
    if (value == nullptr) {
        s->set = false;
        s->value[0] = '\0';
        return 0;
    }
    if (!acceptable(*s, value))
        return PLAT_SETTING_BAD_VALUE;
    std::memcpy(s->value, value, std::strlen(value) + 1);
    s->set = true;
    return 0;
}

bool plat_setting_held(const char *name, char *out, std::size_t size) {
    const Setting *s = find(name);
    if (s == nullptr || !s->set || size <= std::strlen(s->value))
        return false;
    std::memcpy(out, s->value, std::strlen(s->value) + 1);
    return true;
}

void plat_settings_reset_for_tests(void) {
    for (Setting &s : settings) {
        s.set = false;
        s.value[0] = '\0';
    }
}
