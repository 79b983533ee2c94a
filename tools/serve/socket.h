// The little socket layer the server needs, over POSIX sockets and Winsock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct sockaddr;

namespace tool::serve::net {

using Socket = std::intptr_t;
constexpr Socket no_socket = -1;

// Winsock's start and, on POSIX, SIGPIPE ignored (a closed peer is an error, not an end).
void startup();

// "HOST:PORT", "[V6]:PORT" or "PORT" (default_host then). Throws std::invalid_argument.
void split_host_port(const std::string &text, const std::string &default_host, std::string &host,
                     int &port);
// "127.0.0.1:5025", "[::1]:5025".
std::string host_port(const std::string &host, int port);

// A listening TCP socket; throws std::runtime_error with a one-line reason.
Socket listen_tcp(const std::string &host, int port);
// The port a socket is bound to.
int local_port(Socket s);

// A client that waits, non-blocking; no_socket if none. peer gets its address.
struct Peer {
    alignas(8) unsigned char storage[128];
    const sockaddr *address() const { return reinterpret_cast<const sockaddr *>(storage); }
};
Socket accept_client(Socket listener, Peer &peer);

// Waits at most ms for what events (a mask of ready_read and ready_write)
// asks; returns the mask of those ready, 0 on time-out or an interrupted
// wait. An error or hang-up counts as readable: the read says what happened.
constexpr int ready_read = 1, ready_write = 2;
int wait(Socket s, int events, int ms);

// Non-blocking transfers: the bytes moved, 0 when the peer closed (recv),
// -1 when nothing can move now, -2 on an error.
long receive(Socket s, char *data, std::size_t size);
long send(Socket s, const char *data, std::size_t size);

void set_send_buffer(Socket s, int bytes);
void close(Socket s);
// Ends the socket's transfers, waking a wait on it.
void shut(Socket s);

// A numeric address as its family (4 or 6) and bytes; an IPv4-mapped IPv6
// address is taken as the IPv4 one.
struct Address {
    int family = 0;
    unsigned char bytes[16] = {};
    int port = 0;
};
bool decode(const sockaddr *peer, Address &out);
bool parse_address(const std::string &text, Address &out);
std::string address_text(const Address &a); // without the port

} // namespace tool::serve::net
