// Who may connect, and how many at once: one rule for every protocol served.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct sockaddr;

namespace tool::serve {

class Access {
  public:
    // allow: CIDR texts ("192.168.1.0/24", "::1/128"); empty: every peer.
    // Throws std::invalid_argument for a text that is not one.
    Access(const std::vector<std::string> &allow, int max_clients);
    ~Access();

    // A client's place; the client count drops when it is destroyed.
    struct Slot {
        virtual ~Slot() = default;
        // Logged when the slot ends: why the client went.
        std::string ending = "disconnected";
    };
    // Admits a peer that connected with protocol ("scpi-raw", "vxi-11",
    // "http"): logs the connect and returns its slot, or logs the refusal
    // (peer not allowed, max clients) and returns nullptr.
    std::unique_ptr<Slot> admit(const sockaddr *peer, const char *protocol);

    // "192.168.1.5:50312", "[::1]:50312".
    static std::string peer_name(const sockaddr *peer);

  private:
    struct State;
    State *state_;
};

} // namespace tool::serve
