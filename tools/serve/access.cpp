// Who may connect: the --allow networks and the --max-clients count, checked
// at accept for every protocol; each connect, refusal and disconnect is logged.
#include "access.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "log.h"
#include "socket.h"

namespace tool::serve {

namespace {

// contains counts on bits being within the family's length, 0 to 32 or 0 to 128, which parse_cidr
// enforces.
struct Network {
    net::Address base;
    int bits = 0;
};

Network parse_cidr(const std::string &text) {
    Network n;
    size_t slash = text.find('/');
    std::string address = text.substr(0, slash);
    if (!net::parse_address(address, n.base))
        throw std::invalid_argument("--allow: '" + text + "' is not an address or ADDRESS/BITS");
    int max = n.base.family == 4 ? 32 : 128;
    // An address without a slash is one host, so the whole length must match.
    n.bits = max;
    if (slash != std::string::npos) {
        std::string bits = text.substr(slash + 1);
        char *end = nullptr;
        errno = 0;
        long v = bits.empty() ? -1 : std::strtol(bits.c_str(), &end, 10);
        // The empty case comes first because end is still null then. "24x" leaves end on the x and
        // is refused, as is 33 for IPv4.
        if (bits.empty() || *end != '\0' || errno != 0 || v < 0 || v > max)
            throw std::invalid_argument("--allow: '" + text + "': the prefix length is 0 to " +
                                        std::to_string(max));
        n.bits = static_cast<int>(v);
    }
    return n;
}

bool contains(const Network &n, const net::Address &a) {
    if (n.base.family != a.family)
        return false;
    int whole = n.bits / 8, rest = n.bits % 8;
    if (std::memcmp(n.base.bytes, a.bytes, static_cast<size_t>(whole)) != 0)
        return false;
    // Besides being done, a full-length prefix has no further byte: whole would index past the end
    // of the address.
    if (rest == 0)
        return true;
    unsigned mask = (0xffu << (8 - rest)) & 0xffu;
    return (n.base.bytes[whole] & mask) == (a.bytes[whole] & mask);
}

} // namespace

// lock guards clients alone; the other two are set up in the constructor and only read afterwards.
struct Access::State {
    std::vector<Network> allow;
    int max_clients;
    std::mutex lock;
    int clients = 0;
};

namespace {

// Holds references to the count and the lock inside State, so each slot must be gone before its
// Access is destroyed.
struct Admitted : Access::Slot {
    Admitted(int &count, std::mutex &lock, std::string peer, std::string protocol)
        : count(count), lock(lock), peer(std::move(peer)), protocol(std::move(protocol)) {}
    // The place is given back before the log line is written, outside the lock. ending is read at
    // this moment, so the holder may set it until then.
    ~Admitted() override {
        {
            std::lock_guard<std::mutex> hold(lock);
            --count;
        }
        log_event(peer, protocol, ending);
    }
    int &count;
    std::mutex &lock;
    std::string peer, protocol;
};

} // namespace

Access::Access(const std::vector<std::string> &allow, int max_clients)
    : state_(new State{{}, max_clients, {}, 0}) {
    try {
        for (const std::string &text : allow)
            state_->allow.push_back(parse_cidr(text));
    } catch (...) {
        // The destructor does not run when a constructor throws, so a bad --allow text has to free
        // the state here.
        delete state_;
        throw;
    }
}

Access::~Access() {
    delete state_;
}

std::unique_ptr<Access::Slot> Access::admit(const sockaddr *peer, const char *protocol) {
    std::string name = peer_name(peer);
    net::Address a;
    bool allowed = state_->allow.empty();
    // Once a list is given, a peer whose address cannot be decoded is refused.
    if (!allowed && net::decode(peer, a))
        for (const Network &n : state_->allow)
            allowed = allowed || contains(n, a);
    if (!allowed) {
        log_event(name, protocol, "refused: peer not allowed (--allow)");
        return nullptr;
    }
    {
        // Test and increment share one hold of the lock, or two clients arriving together could
        // both take the last place.
        std::lock_guard<std::mutex> hold(state_->lock);
        if (state_->clients >= state_->max_clients) {
            log_event(name, protocol,
                      "refused: " + std::to_string(state_->max_clients) +
                          " clients already (--max-clients)");
            return nullptr;
        }
        ++state_->clients;
    }
    log_event(name, protocol, "connected");
    return std::make_unique<Admitted>(state_->clients, state_->lock, name, protocol);
}

std::string Access::peer_name(const sockaddr *peer) {
    net::Address a;
    if (!net::decode(peer, a))
        return "?";
    return net::host_port(net::address_text(a), a.port);
}

} // namespace tool::serve
