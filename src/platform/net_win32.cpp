// The system's calls of net_os.h over Winsock, and the address lock as a
// named mutex named for the numeric address. Sockets are non-blocking; every
// wait is a select() against the caller's deadline (WSAPoll misses a refused
// connect on some versions of Windows).
#include "platform/net_os.h"

#include <cstdio>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include "platform/net_socket.h"
#include "platform/os.h"
#include "platform/serial_backend.h"
#include "rk7153.h"

namespace {

SOCKET sockets[PLAT_SERIAL_PORTS] = {INVALID_SOCKET, INVALID_SOCKET, INVALID_SOCKET,
                                     INVALID_SOCKET, INVALID_SOCKET, INVALID_SOCKET,
                                     INVALID_SOCKET, INVALID_SOCKET};
HANDLE locks[PLAT_SERIAL_PORTS] = {};
bool started = false;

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
    plat_net_set_reason(reason, size, text);
}

bool is_hangup(int error) {
    return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAESHUTDOWN ||
           error == WSAENOTCONN || error == WSAENETRESET || error == WSAETIMEDOUT;
}

// The code of a failed send or recv, with its reason.
int failure(int error, char *reason, int reason_size) {
    if (error == WSAEWOULDBLOCK)
        return PLAT_NET_WOULD_BLOCK;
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

// Returns 0 with the list, PLAT_NET_NOT_NUMERIC or RK7153_SERIAL_CANNOT_OPEN,
// each failure with its reason.
int resolve(const char *host, const char *service, bool numeric_only, addrinfo **list, char *reason,
            int reason_size) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV | (numeric_only ? AI_NUMERICHOST : 0);
    const int rc = getaddrinfo(host, service, &hints, list);
    if (rc == 0)
        return 0;
    set_error_reason(reason, reason_size, rc);
    return numeric_only && rc == EAI_NONAME ? PLAT_NET_NOT_NUMERIC : RK7153_SERIAL_CANNOT_OPEN;
}

} // namespace

int plat_net_os_start(char *reason, int reason_size) {
    if (started)
        return 0;
    WSADATA data;
    const int rc = WSAStartup(MAKEWORD(2, 2), &data);
    if (rc != 0) {
        set_error_reason(reason, reason_size, rc);
        return RK7153_SERIAL_CANNOT_OPEN;
    }
    started = true; // kept to the end of the process, like the rest of our state
    return 0;
}

int plat_net_os_resolve(const char *host, const char *service, bool numeric_only,
                        PlatNetAddresses &found, char *reason, int reason_size) {
    found.count = 0;
    addrinfo *list = nullptr;
    if (const int rc = resolve(host, service, numeric_only, &list, reason, reason_size); rc != 0)
        return rc;
    for (const addrinfo *ai = list; ai != nullptr && found.count < PLAT_NET_ADDRESSES;
         ai = ai->ai_next)
        if (getnameinfo(ai->ai_addr, static_cast<socklen_t>(ai->ai_addrlen),
                        found.text[found.count], PLAT_NET_ADDRESS_SIZE, nullptr, 0,
                        NI_NUMERICHOST) == 0)
            ++found.count;
    freeaddrinfo(list);
    return 0;
}

int plat_net_os_connect(int port, const char *address, const char *service, long long deadline,
                        char *reason, int reason_size) {
    addrinfo *list = nullptr;
    if (resolve(address, service, true, &list, reason, reason_size) != 0)
        return RK7153_SERIAL_CANNOT_OPEN;
    SOCKET s = INVALID_SOCKET;
    const int error = connect_one(list, deadline, &s);
    freeaddrinfo(list);
    if (error == 0) {
        sockets[port - 1] = s;
        return 0;
    }
    if (error == WSAETIMEDOUT)
        return PLAT_NET_TIMED_OUT;
    set_error_reason(reason, reason_size, error);
    return RK7153_SERIAL_CANNOT_OPEN;
}

void plat_net_close(int port) {
    if (sockets[port - 1] != INVALID_SOCKET)
        closesocket(sockets[port - 1]);
    sockets[port - 1] = INVALID_SOCKET;
}

int plat_net_os_send(int port, const unsigned char *bytes, int count, char *reason,
                     int reason_size) {
    const int n = send(sockets[port - 1], reinterpret_cast<const char *>(bytes), count, 0);
    if (n > 0)
        return n;
    return failure(n < 0 ? WSAGetLastError() : WSAEWOULDBLOCK, reason, reason_size);
}

int plat_net_os_receive(int port, unsigned char *buffer, int size, char *reason, int reason_size) {
    const int n = recv(sockets[port - 1], reinterpret_cast<char *>(buffer), size, 0);
    if (n > 0)
        return n;
    if (n == 0)
        return PLAT_NET_CLOSED;
    return failure(WSAGetLastError(), reason, reason_size);
}

int plat_net_os_wait(int port, bool write, long long deadline, char *reason, int reason_size) {
    const int ready = wait_for(sockets[port - 1], write, deadline);
    if (ready < 0) {
        set_error_reason(reason, reason_size, -ready);
        return RK7153_SERIAL_IO;
    }
    return ready;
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
        plat_net_set_reason(reason, reason_size, "held by another open");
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
