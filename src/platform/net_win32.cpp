// TCP sockets over Winsock, and the address lock as a named mutex named for
// the numeric address. Sockets
// are non-blocking; every wait is a select() against the caller's deadline
// (WSAPoll misses a refused connect on some versions of Windows). A host
// name is looked up on a thread of its own, given up on at the deadline.
#include "platform/net_socket.h"

#include <cstdio>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include "platform/bounded_call.h"
#include "platform/os.h"
#include "platform/serial_backend.h"
#include "platform/serial_net.h"
#include "rk7153.h"

namespace {

SOCKET sockets[PLAT_SERIAL_PORTS] = {INVALID_SOCKET, INVALID_SOCKET, INVALID_SOCKET,
                                     INVALID_SOCKET};
HANDLE locks[PLAT_SERIAL_PORTS] = {nullptr, nullptr, nullptr, nullptr};
bool started = false;

void set_reason(char *reason, int size, const char *text) {
    if (reason != nullptr && size > 0)
        std::snprintf(reason, static_cast<std::size_t>(size), "%s", text);
}

void set_error_reason(char *reason, int size, int error) {
    char text[160];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
    while (n > 0 &&
           (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == '.' || text[n - 1] == ' '))
        --n;
    if (n == 0)
        std::snprintf(text, sizeof text, "Winsock error %d", error);
    else
        text[n] = '\0';
    set_reason(reason, size, text);
}

bool is_hangup(int error) {
    return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAESHUTDOWN ||
           error == WSAENOTCONN || error == WSAENETRESET || error == WSAETIMEDOUT;
}

// The serial code of a failed send or recv, with its reason; 0 when the call
// would only have blocked.
int failure(int error, char *reason, int reason_size) {
    if (error == WSAEWOULDBLOCK)
        return 0;
    set_error_reason(reason, reason_size, error);
    return is_hangup(error) ? RK7153_SERIAL_HANGUP : RK7153_SERIAL_IO;
}

// Waits until the socket can be read (or written) or the deadline has
// passed. Returns 1 when ready, 0 at the deadline, or -error.
int wait_for(SOCKET s, bool write, long long deadline) {
    long long left = (deadline - plat_monotonic_ns() + 999) / 1000; // microseconds
    if (left < 0)
        left = 0;
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    timeval tv{};
    tv.tv_sec = static_cast<long>(left / 1000000);
    tv.tv_usec = static_cast<long>(left % 1000000);
    int r = select(0, write ? nullptr : &ready, write ? &ready : nullptr, &failed, &tv);
    if (r == SOCKET_ERROR)
        return -WSAGetLastError();
    return r > 0 ? 1 : 0;
}

// One connection attempt to one address. Returns 0 with the socket, or the error.
int connect_one(const addrinfo *ai, long long deadline, SOCKET *out) {
    SOCKET s = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
    if (s == INVALID_SOCKET)
        return WSAGetLastError();
    u_long nonblocking = 1;
    BOOL one = TRUE;
    // Frames are small and each waits for its reply: send them at once.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&one), sizeof one);
    int error = 0;
    if (ioctlsocket(s, FIONBIO, &nonblocking) != 0) {
        error = WSAGetLastError();
    } else if (connect(s, ai->ai_addr, static_cast<int>(ai->ai_addrlen)) != 0) {
        error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK) {
            int ready = wait_for(s, true, deadline);
            int length = sizeof error;
            if (ready < 0)
                error = -ready;
            else if (ready == 0)
                error = WSAETIMEDOUT;
            else if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error),
                                &length) != 0)
                error = WSAGetLastError();
        }
    }
    if (error != 0) {
        closesocket(s);
        return error;
    }
    *out = s;
    return 0;
}

int resolve(const char *host, const char *service, int flags, addrinfo **list) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV | flags;
    return getaddrinfo(host, service, &hints, list);
}

// The addresses of host before the deadline: a numeric address at once, a
// name on a thread that the caller leaves behind at the deadline.
int look_up(const char *host, const char *service, long long deadline, addrinfo **list,
            char *reason, int reason_size) {
    int rc = resolve(host, service, AI_NUMERICHOST, list);
    if (rc != EAI_NONAME) {
        if (rc != 0)
            set_error_reason(reason, reason_size, rc);
        return rc;
    }
    struct Found {
        int rc;
        addrinfo *list;
    };
    // Copied into the thread's own call without allocating: a failure here
    // must be a code, not an exception out of the library.
    struct Names {
        char host[PLAT_SERIAL_NET_HOST_SIZE];
        char service[PLAT_SERIAL_NET_SERVICE_SIZE];
    } names;
    std::snprintf(names.host, sizeof names.host, "%s", host);
    std::snprintf(names.service, sizeof names.service, "%s", service);
    Found found{};
    const int ended = plat_bounded_call(
        deadline,
        [names] {
            Found f{};
            f.rc = resolve(names.host, names.service, 0, &f.list);
            return f;
        },
        [](Found &late) {
            if (late.rc == 0)
                freeaddrinfo(late.list);
        },
        found);
    if (ended == -2) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "%.100s not looked up: %d earlier lookups are still pending (does the "
                      "resolver answer?)",
                      host, PLAT_BOUNDED_CALLS_MAX);
        set_reason(reason, reason_size, text);
        return WSATRY_AGAIN;
    }
    if (ended < 0) {
        set_reason(reason, reason_size, "cannot start the name lookup");
        return WSAENOBUFS;
    }
    if (ended == 0) {
        set_reason(reason, reason_size, "the name lookup did not finish within the time-out");
        return WSATRY_AGAIN;
    }
    rc = found.rc;
    *list = found.list;
    if (rc != 0)
        set_error_reason(reason, reason_size, rc);
    return rc;
}

} // namespace

int plat_net_look_up(const char *host, const char *service, long long deadline,
                     PlatNetAddresses &found, char *reason, int reason_size) {
    found.count = 0;
    if (!started) {
        WSADATA data;
        int rc = WSAStartup(MAKEWORD(2, 2), &data);
        if (rc != 0) {
            set_error_reason(reason, reason_size, rc);
            return RK7153_SERIAL_CANNOT_OPEN;
        }
        started = true; // kept to the end of the process, like the rest of our state
    }
    addrinfo *list = nullptr;
    if (look_up(host, service, deadline, &list, reason, reason_size) != 0)
        return RK7153_SERIAL_CANNOT_OPEN;
    for (const addrinfo *ai = list; ai != nullptr && found.count < PLAT_NET_ADDRESSES;
         ai = ai->ai_next)
        if (getnameinfo(ai->ai_addr, static_cast<socklen_t>(ai->ai_addrlen),
                        found.text[found.count], PLAT_NET_ADDRESS_SIZE, nullptr, 0,
                        NI_NUMERICHOST) == 0)
            ++found.count;
    freeaddrinfo(list);
    if (found.count == 0) {
        set_reason(reason, reason_size, "the name has no address to connect to");
        return RK7153_SERIAL_CANNOT_OPEN;
    }
    return 0;
}

int plat_net_connect(int port, const char *address, const char *service, long long deadline,
                     char *reason, int reason_size) {
    plat_net_close(port);
    addrinfo *list = nullptr;
    const int rc = resolve(address, service, AI_NUMERICHOST, &list);
    if (rc != 0) {
        set_error_reason(reason, reason_size, rc);
        return RK7153_SERIAL_CANNOT_OPEN;
    }
    SOCKET s = INVALID_SOCKET;
    const int error = connect_one(list, deadline, &s);
    freeaddrinfo(list);
    if (error == 0) {
        sockets[port - 1] = s;
        return 0;
    }
    if (error == WSAETIMEDOUT)
        set_reason(reason, reason_size, "no answer within the time-out");
    else
        set_error_reason(reason, reason_size, error);
    return RK7153_SERIAL_CANNOT_OPEN;
}

void plat_net_close(int port) {
    if (sockets[port - 1] != INVALID_SOCKET)
        closesocket(sockets[port - 1]);
    sockets[port - 1] = INVALID_SOCKET;
}

int plat_net_send(int port, const unsigned char *bytes, int count, long long deadline, char *reason,
                  int reason_size) {
    const SOCKET s = sockets[port - 1];
    int done = 0;
    while (done < count) {
        int n = send(s, reinterpret_cast<const char *>(bytes) + done, count - done, 0);
        if (n > 0) {
            done += n;
            continue;
        }
        int error = n < 0 ? WSAGetLastError() : WSAEWOULDBLOCK;
        if (int code = failure(error, reason, reason_size))
            return code;
        int ready = wait_for(s, true, deadline);
        if (ready < 0) {
            set_error_reason(reason, reason_size, -ready);
            return RK7153_SERIAL_IO;
        }
        if (ready == 0) {
            set_reason(reason, reason_size, "the send did not finish within the time-out");
            return RK7153_SERIAL_TIMEOUT;
        }
    }
    return 0;
}

int plat_net_receive(int port, unsigned char *buffer, int size, long long deadline, char *reason,
                     int reason_size) {
    const SOCKET s = sockets[port - 1];
    for (;;) {
        int n = recv(s, reinterpret_cast<char *>(buffer), size, 0);
        if (n > 0)
            return n;
        if (n == 0) {
            set_reason(reason, reason_size, "closed by the server");
            return RK7153_SERIAL_HANGUP;
        }
        int error = WSAGetLastError();
        if (int code = failure(error, reason, reason_size))
            return code;
        if (plat_monotonic_ns() >= deadline)
            return RK7153_SERIAL_TIMEOUT;
        int ready = wait_for(s, false, deadline);
        if (ready < 0) {
            set_error_reason(reason, reason_size, -ready);
            return RK7153_SERIAL_IO;
        }
        if (ready == 0)
            return RK7153_SERIAL_TIMEOUT;
    }
}

int plat_net_lock(int port, const char *address, const char *service, char *reason,
                  int reason_size) {
    plat_net_unlock(port);
    // A numeric address holds hex digits, '.', ':' and a '%' before its
    // zone's number: no backslash, which would end the name's namespace.
    char name[PLAT_NET_ADDRESS_SIZE + 32];
    int n = std::snprintf(name, sizeof name, "Local\\rk7153-net-");
    for (const char *c = address; *c != '\0' && n < static_cast<int>(sizeof name) - 1; ++c)
        name[n++] = *c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c;
    std::snprintf(name + n, sizeof name - static_cast<std::size_t>(n), "-%s", service);
    HANDLE h = CreateMutexA(nullptr, FALSE, name);
    const DWORD error = GetLastError();
    if (h == nullptr) {
        set_error_reason(reason, reason_size, static_cast<int>(error));
        return error == ERROR_ACCESS_DENIED ? RK7153_SERIAL_BUSY : 1;
    }
    // The object lives while a handle to it is open: another open holds it.
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        set_reason(reason, reason_size, "held by another open");
        return RK7153_SERIAL_BUSY;
    }
    locks[port - 1] = h;
    return 0;
}

void plat_net_unlock(int port) {
    if (locks[port - 1] != nullptr)
        CloseHandle(locks[port - 1]);
    locks[port - 1] = nullptr;
}
