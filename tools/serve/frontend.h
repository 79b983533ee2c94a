// A protocol the server speaks: bound first (while the server may still be
// root), then started, then stopped at the end.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../session.h"

namespace tool::serve {

class Access;
class Gateway;

struct ServeOptions {
    LinkOptions link;
    std::string scpi_raw = "127.0.0.1:5025"; // "off": not served
    std::string vxi11;                       // "": not served, else the host
    int vxi11_port = 0;                      // 0: any free port
    std::string http;                        // "": not served, else [HOST:]PORT
    std::vector<std::string> allow;          // CIDR texts; empty: every peer
    int max_clients = 8;
    bool read_only = false;
    bool allow_raw = false; // the front panel may send raw SCPI lines
    std::string user = "nobody";
};

class Frontend {
  public:
    virtual ~Frontend() = default;
    // Starts serving on the ports bound at construction; returns at once.
    virtual void start() = 0;
    // Stops serving, ends every client and joins the threads.
    virtual void stop() = 0;
    // For the log and the announcements: "scpi-raw", "vxi-11", "http".
    virtual std::string protocol() const = 0;
    // The TCP port bound, once constructed.
    virtual int port() const = 0;
};

// Each binds its ports (throwing std::runtime_error with a one-line reason
// when it cannot) and returns a frontend not yet started.
std::unique_ptr<Frontend> make_scpi_raw(Gateway &gateway, Access &access,
                                        const ServeOptions &options);
std::unique_ptr<Frontend> make_vxi11(Gateway &gateway, Access &access, const ServeOptions &options);
std::unique_ptr<Frontend> make_http(Gateway &gateway, Access &access, const ServeOptions &options);

// The services announced on the LAN (DNS-SD) while it lives.
class Announcement {
  public:
    virtual ~Announcement() = default;
};
// Announces the started frontends; without a daemon to announce through,
// logs one line and returns an announcement that announces nothing.
std::unique_ptr<Announcement> announce(const std::vector<const Frontend *> &frontends);

// A build without a protocol's library still has the calls above: unbuilt.cpp
// defines them to say which Debian package brings the protocol
// (RK7153_HAVE_VXI11, RK7153_HAVE_HTTP, RK7153_HAVE_AVAHI unset).

} // namespace tool::serve
