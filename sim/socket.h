// The few socket calls of the simulator's TCP front end, one file per
// operating system (socket_posix.cpp, socket_win32.cpp). Every socket is
// non-blocking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace simnet {

#if defined(_WIN32)
using Socket = std::uintptr_t; // SOCKET: 64 bits on 64-bit Windows
#else
using Socket = int;
#endif
extern const Socket no_socket;

// Once, before any other call (Winsock's start); false with a message.
bool start(std::string &error);

// Listens on host:service, port 0 taking any free port; `bound` receives the
// address listened on, "HOST:PORT" ("[HOST]:PORT" for IPv6).
Socket listen_tcp(const std::string &host, const std::string &service, std::string &bound,
                  std::string &error);
// A waiting client, or no_socket; `peer` its address.
Socket accept_client(Socket listener, std::string &peer);

// > 0: bytes; 0: the peer closed; -1: nothing now; -2: failed.
long receive_some(Socket s, unsigned char *buffer, std::size_t size);
// >= 0: bytes taken; -1: none now; -2: failed.
long send_some(Socket s, const char *data, std::size_t size);
void close_socket(Socket s);

struct Ready {
    bool listener = false, in = false, out = false;
};
// Waits up to timeout_ms for a client at the listener, input from the client
// or, with want_out, room to send to it. false when a signal came.
bool wait(Socket listener, Socket client, bool want_out, int timeout_ms, Ready &ready);

// The last call's failure as text.
std::string last_error();

} // namespace simnet
