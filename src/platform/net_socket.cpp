// The portable half of net_socket.h: a host name's lookup on a thread of its
// own, given up on at the deadline, and the send and receive loops that wait
// on the socket against the caller's deadline, over the system's calls of
// net_os.h.
#include "platform/net_socket.h"

#include <cstdio>

#include "platform/bounded_call.h"
#include "platform/net_os.h"
#include "platform/os.h"
#include "rk7153.h"

namespace {

// The addresses of host before the deadline: a numeric address at once, a
// name on a thread that the caller leaves behind at the deadline. Returns 0
// or RK7153_SERIAL_CANNOT_OPEN.
int look_up(const char *host, const char *service, long long deadline, PlatNetAddresses &found,
            char *reason, int reason_size) {
    const int rc = plat_net_os_resolve(host, service, true, found, reason, reason_size);
    if (rc != PLAT_NET_NOT_NUMERIC)
        return rc;
    struct Found {
        int rc;
        PlatNetAddresses addresses;
        char reason[160]; // the caller's may be gone when the thread ends
    };
    // Copied into the thread's own call without allocating: a failure here
    // must be a code, not an exception out of the library.
    struct Names {
        char host[PLAT_NET_HOST_SIZE];
        char service[PLAT_NET_SERVICE_SIZE];
    } names;
    if (std::snprintf(names.host, sizeof names.host, "%s", host) >= PLAT_NET_HOST_SIZE ||
        std::snprintf(names.service, sizeof names.service, "%s", service) >=
            PLAT_NET_SERVICE_SIZE) {
        plat_net_set_reason(reason, reason_size, "the host or port is too long to look up");
        return RK7153_SERIAL_CANNOT_OPEN;
    }
    Found result{};
    const int ended = plat_bounded_call(
        deadline,
        [names] {
            Found f{};
            f.rc = plat_net_os_resolve(names.host, names.service, false, f.addresses, f.reason,
                                       sizeof f.reason);
            return f;
        },
        [](Found &) {}, result);
    if (ended == -2) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "%.100s not looked up: %d earlier lookups are still pending (does the "
                      "resolver answer?)",
                      host, PLAT_BOUNDED_CALLS_MAX);
        plat_net_set_reason(reason, reason_size, text);
        return RK7153_SERIAL_CANNOT_OPEN;
    }
    if (ended < 0) {
        plat_net_set_reason(reason, reason_size, "cannot start the name lookup");
        return RK7153_SERIAL_CANNOT_OPEN;
    }
    if (ended == 0) {
        plat_net_set_reason(reason, reason_size,
                            "the name lookup did not finish within the time-out");
        return RK7153_SERIAL_CANNOT_OPEN;
    }
    found = result.addresses;
    if (result.rc != 0)
        plat_net_set_reason(reason, reason_size, result.reason);
    return result.rc;
}

} // namespace

void plat_net_set_reason(char *reason, int reason_size, const char *text) {
    if (reason != nullptr && reason_size > 0)
        std::snprintf(reason, static_cast<std::size_t>(reason_size), "%s", text);
}

int plat_net_look_up(const char *host, const char *service, long long deadline,
                     PlatNetAddresses &found, char *reason, int reason_size) {
    found.count = 0;
    if (plat_net_os_start(reason, reason_size) != 0 ||
        look_up(host, service, deadline, found, reason, reason_size) != 0)
        return RK7153_SERIAL_CANNOT_OPEN;
    if (found.count == 0) {
        plat_net_set_reason(reason, reason_size, "the name has no address to connect to");
        return RK7153_SERIAL_CANNOT_OPEN;
    }
    return 0;
}

int plat_net_connect(int port, const char *address, const char *service, long long deadline,
                     char *reason, int reason_size) {
    plat_net_close(port);
    const int rc = plat_net_os_connect(port, address, service, deadline, reason, reason_size);
    if (rc != PLAT_NET_TIMED_OUT)
        return rc;
    plat_net_set_reason(reason, reason_size, "no answer within the time-out");
    return RK7153_SERIAL_CANNOT_OPEN;
}

int plat_net_send(int port, const unsigned char *bytes, int count, long long deadline, char *reason,
                  int reason_size) {
    int done = 0;
    while (done < count) {
        const int n = plat_net_os_send(port, bytes + done, count - done, reason, reason_size);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n != PLAT_NET_WOULD_BLOCK)
            return n;
        const int ready = plat_net_os_wait(port, true, deadline, reason, reason_size);
        if (ready < 0)
            return ready;
        if (ready == 0) {
            plat_net_set_reason(reason, reason_size, "the send did not finish within the time-out");
            return RK7153_SERIAL_TIMEOUT;
        }
    }
    return 0;
}

int plat_net_receive(int port, unsigned char *buffer, int size, long long deadline, char *reason,
                     int reason_size) {
    for (;;) {
        const int n = plat_net_os_receive(port, buffer, size, reason, reason_size);
        if (n > 0)
            return n;
        if (n == PLAT_NET_CLOSED) {
            plat_net_set_reason(reason, reason_size, "closed by the server");
            return RK7153_SERIAL_HANGUP;
        }
        if (n != PLAT_NET_WOULD_BLOCK)
            return n;
        // A deadline already passed still took the bytes that were there.
        if (plat_monotonic_ns() >= deadline)
            return RK7153_SERIAL_TIMEOUT;
        const int ready = plat_net_os_wait(port, false, deadline, reason, reason_size);
        if (ready < 0)
            return ready;
        if (ready == 0)
            return RK7153_SERIAL_TIMEOUT;
    }
}
