// Feeds arbitrary server bytes to the telnet codec, split into reads as the
// first byte says, with and without our opening offer; then checks that data
// escaped for the server decodes back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const int chunk = data[0] % 64 + 1;
    static Telnet t;
    static PlatEventLog log;
    plat_event_clear(log);
    telnet_start(t, (data[0] & 0x80) != 0 ? &log : nullptr);
    unsigned char request[TELNET_REQUEST_SIZE];
    if (data[0] & 0x40) {
        rfc2217_hello(t, request);
        rfc2217_request_settings(t, 9600, data[0] % 3, 8, 1, request);
        rfc2217_purge(t, request);
    }
    unsigned char bytes[64];
    for (std::size_t at = 1; at < size;) {
        const int n = static_cast<int>(size - at < static_cast<std::size_t>(chunk) ? size - at
                                                                                    : chunk);
        std::memcpy(bytes, data + at, static_cast<std::size_t>(n));
        const int kept = telnet_decode(t, bytes, n);
        if (kept < 0 || kept > n || t.reply_length < 0 || t.reply_length > TELNET_REPLY_SIZE ||
            t.reply_length % 3 != 0 || t.sub_length < 0 || t.sub_length > TELNET_SUB_SIZE ||
            t.purges_pending < 0 || log.length >= PLAT_EVENT_LOG_SIZE)
            std::abort();
        t.reply_length = 0;
        at += static_cast<std::size_t>(n);
    }
    char why[160];
    rfc2217_check_settings(t, why, sizeof why);

    // Data to the server and back: what the codec escapes it decodes unchanged.
    static unsigned char escaped[2 * 4096], decoded[2 * 4096];
    const std::size_t length = size - 1 < 4096 ? size - 1 : 4096;
    int taken = 0;
    const int n = telnet_escape(data + 1, static_cast<int>(length), &taken, escaped,
                                static_cast<int>(sizeof escaped));
    telnet_start(t, nullptr);
    std::memcpy(decoded, escaped, static_cast<std::size_t>(n));
    if (taken != static_cast<int>(length) || telnet_decode(t, decoded, n) != taken ||
        std::memcmp(decoded, data + 1, length) != 0)
        std::abort();
    return 0;
}
