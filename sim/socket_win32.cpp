/*
 * Puts the simnet calls on Winsock, with select doing the waiting. start has to succeed before the
 * other calls work; after that listen_tcp and accept_client hand out non-blocking sockets, which
 * receive_some and send_some use without stalling. Failures come from WSAGetLastError rather than
 * errno, and error_text turns the codes into messages.
 */
#include "socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace simnet {

// INVALID_SOCKET is the largest value of an unsigned type, so a socket is tested by comparing with
// it, never by its sign.
const Socket no_socket = INVALID_SOCKET;

namespace {

// System messages end in a line break, which is cut off so the text can stand inside a longer
// message. A code without a message gives, for example, "error 12345".
std::string error_text(int code) {
    char text[256] = "";
    // IGNORE_INSERTS leaves placeholders such as %1 as they are, since no arguments are passed for
    // them.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    std::string s = text;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s.empty() ? "error " + std::to_string(code) : s;
}

std::string address_text(const sockaddr *sa, int length) {
    char host[NI_MAXHOST], service[NI_MAXSERV];
    if (getnameinfo(sa, length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "?";
    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) about a + chain.
    std::string text;
    if (sa->sa_family == AF_INET6)
        text.append("[").append(host).append("]");
    else
        text.append(host);
    return text.append(":").append(service);
}

bool nonblocking(SOCKET s) {
    u_long one = 1;
    return ioctlsocket(s, FIONBIO, &one) == 0;
}

bool would_block() {
    const int e = WSAGetLastError();
    return e == WSAEWOULDBLOCK || e == WSAEINTR;
}

} // namespace

bool start(std::string &error) {
    WSADATA data;
    // WSAStartup returns its error code directly; WSAGetLastError cannot be relied on before
    // Winsock has started.
    int r = WSAStartup(MAKEWORD(2, 2), &data);
    if (r != 0) {
        error = "cannot start Winsock: " + error_text(r);
        return false;
    }
    return true;
}

Socket listen_tcp(const std::string &host, const std::string &service, std::string &bound,
                  std::string &error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *list = nullptr;
    int r = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (r != 0) {
        error = "cannot resolve " + host + ": " + error_text(r);
        return no_socket;
    }
    error = "no address for " + host;
    for (addrinfo *ai = list; ai; ai = ai->ai_next) {
        SOCKET s = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
        if (s == INVALID_SOCKET) {
            error = error_text(WSAGetLastError());
            continue;
        }
        // Never shared: SO_REUSEADDR would let another program take the port.
        BOOL one = TRUE;
        setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char *>(&one),
                   sizeof one);
        if (bind(s, ai->ai_addr, static_cast<int>(ai->ai_addrlen)) != 0 || listen(s, 4) != 0 ||
            !nonblocking(s)) {
            // Read before closesocket, which may set an error code of its own.
            error = error_text(WSAGetLastError());
            closesocket(s);
            continue;
        }
        sockaddr_storage ss{};
        int length = sizeof ss;
        // The socket knows its real port only after bind, which matters when port 0 was asked for.
        getsockname(s, reinterpret_cast<sockaddr *>(&ss), &length);
        bound = address_text(reinterpret_cast<sockaddr *>(&ss), length);
        freeaddrinfo(list);
        return s;
    }
    freeaddrinfo(list);
    return no_socket;
}

Socket accept_client(Socket listener, std::string &peer) {
    sockaddr_storage ss{};
    int length = sizeof ss;
    SOCKET s = accept(listener, reinterpret_cast<sockaddr *>(&ss), &length);
    if (s == INVALID_SOCKET)
        return no_socket;
    // A client left in blocking mode could stall the whole serving loop in one read, so it is
    // turned away.
    if (!nonblocking(s)) {
        closesocket(s);
        return no_socket;
    }
    peer = address_text(reinterpret_cast<sockaddr *>(&ss), length);
    return s;
}

long receive_some(Socket s, unsigned char *buffer, std::size_t size) {
    // Winsock counts in int, so size must fit in one.
    int n = recv(s, reinterpret_cast<char *>(buffer), static_cast<int>(size), 0);
    if (n >= 0)
        return n;
    return would_block() ? -1 : -2;
}

long send_some(Socket s, const char *data, std::size_t size) {
    int n = send(s, data, static_cast<int>(size), 0);
    if (n >= 0)
        return n;
    return would_block() ? -1 : -2;
}

void close_socket(Socket s) {
    if (s != INVALID_SOCKET)
        closesocket(s);
}

bool wait(Socket listener, Socket client, bool want_out, int timeout_ms, Ready &ready) {
    fd_set in, out, failed;
    FD_ZERO(&in);
    FD_ZERO(&out);
    FD_ZERO(&failed);
    // select overwrites its sets with the result, so they are filled afresh on every call.
    FD_SET(listener, &in);
    if (client != INVALID_SOCKET) {
        FD_SET(client, &in);
        FD_SET(client, &failed);
        if (want_out)
            FD_SET(client, &out);
    }
    // The timeout is split into seconds and microseconds: 1250 ms becomes 1 s and 250000 us.
    timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    ready = Ready{};
    // Even a failure returns true, with nothing ready, so the caller's loop carries on; this
    // version never returns false.
    if (select(0, &in, &out, &failed, &tv) == SOCKET_ERROR) {
        Sleep(static_cast<DWORD>(timeout_ms)); // no busy loop on a failing select
        return true;
    }
    ready.listener = FD_ISSET(listener, &in);
    if (client != INVALID_SOCKET) {
        // An exceptional condition is passed on as input, so that the caller's next receive_some
        // finds out what happened.
        ready.in = FD_ISSET(client, &in) || FD_ISSET(client, &failed);
        // Without want_out the set is still empty here, so out stays false.
        ready.out = FD_ISSET(client, &out);
    }
    return true;
}

std::string last_error() {
    return error_text(WSAGetLastError());
}

} // namespace simnet
