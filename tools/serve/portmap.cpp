// Registration with rpcbind, or our own portmapper (see portmap.h).
#include "portmap.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <fcntl.h>
#include <poll.h>
#include <rpc/rpc.h>
#include <rpc/pmap_prot.h>
#include <rpc/rpcb_prot.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "log.h"
#include "vxi11_net.h"
#include "vxi11_prot.h" // made by rpcgen from vxi11.x
#include "vxi11_rpc.h"

namespace tool::serve {

namespace {

constexpr int portmap_port = 111;
// A portmapper client sends its call at once; one that does not is dropped
// so that the others are not held up.
constexpr int tcp_read_timeout_ms = 1000;

void log_line(const std::string &what) {
    log_event("", "vxi-11", what);
}

// The broadcast address of the interface holding address, if it has one.
bool broadcast_of(const in_addr &address, in_addr &broadcast) {
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (ifaddrs *i = list; i != nullptr && !found; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET ||
            i->ifa_broadaddr == nullptr || (i->ifa_flags & IFF_BROADCAST) == 0)
            continue;
        if (reinterpret_cast<sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr != address.s_addr)
            continue;
        broadcast = reinterpret_cast<sockaddr_in *>(i->ifa_broadaddr)->sin_addr;
        found = true;
    }
    ::freeifaddrs(list);
    return found;
}

// rpcbind's own socket: a registration through it is owned by the user
// calling (rpcbind reads it from the socket), who alone may take it back.
// libtirpc's pmap_set() goes this way too, but loses memory at each call.
const char *const rpcbind_sockets[] = {"/run/rpcbind.sock", "/var/run/rpcbind.sock"};
constexpr int rpcbind_timeout_ms = 2000;

// RPCBPROC_SET or RPCBPROC_UNSET of the core channel (port 0: unset);
// false when rpcbind does not run or says no.
bool rpcbind_call(std::uint32_t proc, int port) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool connected = false;
    for (const char *path : rpcbind_sockets) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
            connected = true;
            break;
        }
    }
    bool done = false;
    if (connected) {
        // "0.0.0.0.P1.P2": the port on every address, as pmap_set() says it.
        std::string uaddr =
            "0.0.0.0." + std::to_string(port >> 8) + "." + std::to_string(port & 0xff);
        std::string owner = std::to_string(::getuid());
        std::string netid = proc == RPCBPROC_SET ? "tcp" : ""; // unset: every transport
        rpcb args{DEVICE_CORE, DEVICE_CORE_VERSION, netid.data(), uaddr.data(), owner.data()};
        rpc::Call call{static_cast<std::uint32_t>(::getpid()), RPCBPROG, RPCBVERS, proc};
        std::vector<char> request =
            rpc::encode_call(call, reinterpret_cast<xdrproc_t>(xdr_rpcb), &args);
        rpc::Stream stream(fd, rpcbind_timeout_ms);
        std::vector<char> reply;
        bool_t result = FALSE;
        done = !request.empty() && stream.write_record(request) && stream.read_record(reply) &&
               rpc::decode_result(reply, call, reinterpret_cast<xdrproc_t>(xdr_bool), &result) &&
               result;
    }
    ::close(fd);
    return done;
}

} // namespace

Portmap::Portmap(const std::string &host, int core_port) : core_port_(core_port) {
    in_addr address{};
    if (!vxi11net::ipv4_address(host, address)) {
        log_line("portmapper: " + host + " is no IPv4 address; VXI-11 served on port " +
                 std::to_string(core_port) + " only");
        return;
    }
    // A registration a stopped server left is replaced. Whether rpcbind runs
    // is seen now; the registration itself waits for start(), once the server
    // runs as the user it keeps to the end (rpcbind lets only the user who
    // registered a port unregister it).
    rpcbind_call(RPCBPROC_UNSET, 0);
    if (rpcbind_call(RPCBPROC_SET, core_port)) {
        rpcbind_call(RPCBPROC_UNSET, 0);
        use_rpcbind_ = true;
        return;
    }
    bind_own(host);
}

void Portmap::bind_own(const std::string &host) {
    try {
        tcp_ = vxi11net::listen_tcp(host, portmap_port);
        int udp = vxi11net::bind_udp(host, portmap_port);
        udp_.push_back({udp, udp});
        in_addr address{};
        in_addr broadcast{};
        // Bound to one address, the socket does not see broadcasts to its
        // network; a second one on the broadcast address does.
        if (vxi11net::ipv4_address(host, address) && address.s_addr != htonl(INADDR_ANY) &&
            broadcast_of(address, broadcast)) {
            char text[INET_ADDRSTRLEN];
            ::inet_ntop(AF_INET, &broadcast, text, sizeof text);
            udp_.push_back({vxi11net::bind_udp(text, portmap_port), udp});
        }
    } catch (const std::system_error &e) {
        close_sockets();
        std::string why = e.code().value() == EACCES
                              ? "binding port 111 needs root or CAP_NET_BIND_SERVICE"
                              : std::string(e.what());
        log_line("portmapper: no rpcbind and " + why + "; VXI-11 served on port " +
                 std::to_string(core_port_) + " only");
        return;
    }
    log_line("portmapper listening on " + host + ":111 (TCP and UDP)");
}

void Portmap::close_sockets() {
    vxi11net::close_fd(tcp_);
    for (Udp &u : udp_)
        if (u.fd != u.reply_fd)
            ::close(u.fd);
    for (Udp &u : udp_)
        if (u.fd == u.reply_fd)
            ::close(u.fd);
    udp_.clear();
}

Portmap::~Portmap() {
    stop();
}

void Portmap::start() {
    if (use_rpcbind_ && !registered_) {
        registered_ = rpcbind_call(RPCBPROC_SET, core_port_);
        log_line(registered_ ? "registered with rpcbind: port " + std::to_string(core_port_)
                             : "rpcbind refused the registration; VXI-11 served on port " +
                                   std::to_string(core_port_) + " only");
    }
    if (tcp_ < 0 || thread_.joinable())
        return;
    if (::pipe2(wake_, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "portmapper");
    thread_ = std::thread([this] { serve(); });
}

void Portmap::stop() {
    if (thread_.joinable()) {
        char c = 0;
        ssize_t n = ::write(wake_[1], &c, 1);
        (void)n;
        thread_.join();
    }
    vxi11net::close_fd(wake_[0]);
    vxi11net::close_fd(wake_[1]);
    close_sockets();
    if (registered_) {
        if (rpcbind_call(RPCBPROC_UNSET, 0))
            log_line("unregistered from rpcbind");
        else
            log_line("rpcbind refused to unregister the port");
        registered_ = false;
    }
}

void Portmap::serve() {
    std::vector<pollfd> fds;
    fds.push_back({wake_[0], POLLIN, 0});
    fds.push_back({tcp_, POLLIN, 0});
    for (const Udp &u : udp_)
        fds.push_back({u.fd, POLLIN, 0});
    std::vector<char> buffer(rpc::max_record);
    for (;;) {
        int r = ::poll(fds.data(), fds.size(), -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || fds[0].revents != 0)
            return;
        if (fds[1].revents & POLLIN) {
            int fd = ::accept4(tcp_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                answer_tcp(fd);
                ::close(fd);
            }
        }
        for (std::size_t i = 0; i < udp_.size(); ++i) {
            if ((fds[i + 2].revents & POLLIN) == 0)
                continue;
            sockaddr_storage peer{};
            socklen_t len = sizeof peer;
            ssize_t n = ::recvfrom(udp_[i].fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr *>(&peer), &len);
            if (n <= 0)
                continue;
            std::vector<char> reply = answer(buffer.data(), static_cast<std::size_t>(n));
            if (!reply.empty())
                ::sendto(udp_[i].reply_fd, reply.data(), reply.size(), MSG_DONTWAIT,
                         reinterpret_cast<sockaddr *>(&peer), len);
        }
    }
}

void Portmap::answer_tcp(int fd) {
    rpc::Stream stream(fd, tcp_read_timeout_ms);
    std::vector<char> record;
    while (stream.read_record(record)) {
        std::vector<char> reply = answer(record.data(), record.size());
        if (reply.empty() || !stream.write_record(reply))
            return;
    }
}

std::vector<char> Portmap::answer(const char *data, std::size_t size) {
    XDR xdrs;
    xdrmem_create(&xdrs, const_cast<char *>(data), static_cast<u_int>(size), XDR_DECODE);
    rpc::Call call;
    rpc::Header header = rpc::decode_call(xdrs, call);
    std::vector<char> reply;
    if (header == rpc::Header::rpc_mismatch) {
        reply = rpc::reply_rpc_mismatch(call);
    } else if (header == rpc::Header::call) {
        if (call.prog != PMAPPROG) {
            reply = rpc::reply_prog_unavail(call);
        } else if (call.vers != PMAPVERS) {
            reply = rpc::reply_prog_mismatch(call, PMAPVERS, PMAPVERS);
        } else if (call.proc == PMAPPROC_NULL) {
            reply = rpc::reply_void(call);
        } else if (call.proc == PMAPPROC_GETPORT) {
            pmap query{};
            if (!rpc::decode_args(xdrs, reinterpret_cast<xdrproc_t>(xdr_pmap), &query)) {
                reply = rpc::reply_garbage_args(call);
            } else {
                // Our program, and the portmapper itself (rpcinfo asks for it).
                u_long port = 0;
                if (query.pm_prog == DEVICE_CORE && query.pm_vers == DEVICE_CORE_VERSION &&
                    query.pm_prot == IPPROTO_TCP)
                    port = static_cast<u_long>(core_port_);
                else if (query.pm_prog == PMAPPROG && query.pm_vers == PMAPVERS &&
                         (query.pm_prot == IPPROTO_TCP || query.pm_prot == IPPROTO_UDP))
                    port = portmap_port;
                reply = rpc::reply_success(call, reinterpret_cast<xdrproc_t>(xdr_u_long), &port);
            }
        } else if (call.proc == PMAPPROC_DUMP) {
            // Ourselves and the core channel: what rpcinfo -p shows.
            pmaplist core{
                {DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP, static_cast<u_long>(core_port_)},
                nullptr};
            pmaplist udp{{PMAPPROG, PMAPVERS, IPPROTO_UDP, portmap_port}, &core};
            pmaplist tcp{{PMAPPROG, PMAPVERS, IPPROTO_TCP, portmap_port}, &udp};
            pmaplist *head = &tcp;
            reply = rpc::reply_success(call, reinterpret_cast<xdrproc_t>(xdr_pmaplist), &head);
        } else {
            reply = rpc::reply_proc_unavail(call);
        }
    }
    xdr_destroy(&xdrs);
    return reply;
}

} // namespace tool::serve
