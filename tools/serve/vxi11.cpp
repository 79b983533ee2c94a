// The VXI-11 frontend: the core channel and the abort channel on TCP, one
// thread per connection (a call that waits for a lock or an I/O time-out holds
// up its own client only), the calls decoded with the XDR routines rpcgen makes
// from vxi11.x and carried out by the Device; the portmapper beside.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "access.h"
#include "frontend.h"
#include "gateway.h"
#include "log.h"
#include "portmap.h"
#include "vxi11.h"
#include "vxi11_device.h"
#include "vxi11_messages.h"
#include "vxi11_net.h"
#include "vxi11_prot.h" // made by rpcgen from vxi11.x
#include "vxi11_rpc.h"

namespace tool::serve {

namespace {

const char *const protocol_name = "vxi-11";

// The largest read answered at once; a client asking more gets it in parts.
constexpr std::uint32_t max_read = 32 * 1024;

// The peer's address without its port: the abort channel of a client comes
// from another port of the same host.
std::string host_of(const sockaddr_storage &peer) {
    // Large enough for either family. A peer of another family leaves it empty.
    char text[INET6_ADDRSTRLEN] = "";
    if (peer.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(&peer)->sin_addr, text,
                    sizeof text);
    else if (peer.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(&peer)->sin6_addr, text,
                    sizeof text);
    return text;
}

// The XDR library takes one untyped routine pointer for all types. Going through this template
// keeps the routine and the value type paired: Args<T> accepts only a routine for T.
template <class T> xdrproc_t proc(bool_t (*f)(XDR *, T *)) {
    return reinterpret_cast<xdrproc_t>(f);
}

// Decodes a call's arguments into a value freed at scope end.
template <class T> struct Args {
    explicit Args(bool_t (*f)(XDR *, T *)) : decode(proc(f)) {}
    // Frees what the XDR routine allocated inside value, such as strings and data buffers, and
    // only after a successful decode. Pointers taken from value are therefore dead once the Args
    // goes out of scope; what must last longer is copied.
    ~Args() {
        if (decoded)
            rpc::free_args(decode, &value);
    }
    bool read(XDR &xdrs) {
        decoded = rpc::decode_args(xdrs, decode, &value);
        return decoded;
    }
    xdrproc_t decode;
    T value{};
    bool decoded = false;
};

// The accept thread takes clients on both listeners and gives each a Connection with its own
// thread, which reads records, turns them into calls on the shared device_ and writes the replies.
// A Connection's address serves as the owner of its links, so one client cannot use a link of
// another. The constructor binds the ports, start() begins to accept, and stop() ends every thread
// before the members go.
class Vxi11 : public Frontend {
  public:
    Vxi11(Gateway &gateway, Access &access, const ServeOptions &options)
        : access_(access),
          device_(gateway, vxi11::messages_factory(options), gateway.gpib_address()) {
        const std::string &host = options.vxi11;
        try {
            core_fd_ = vxi11net::listen_tcp(host, options.vxi11_port);
            // Port 0 lets the system choose; the number is read back below and reaches the client
            // in the create_link reply.
            abort_fd_ = vxi11net::listen_tcp(host, 0);
        } catch (const std::system_error &e) {
            // The destructor does not run when a constructor throws, so a core listener already
            // open is closed here. If that listener was the one that failed, core_fd_ is still -1.
            vxi11net::close_fd(core_fd_);
            throw std::runtime_error(std::string("vxi-11: cannot listen on ") + e.what() + ": " +
                                     e.code().message());
        }
        // Asked of the socket rather than copied from the options, so a configured port of 0 is
        // reported as the port really bound.
        port_ = vxi11net::bound_port(core_fd_);
        abort_port_ = vxi11net::bound_port(abort_fd_);
        log_event("", protocol_name, "abort channel on port " + std::to_string(abort_port_));
        portmap_ = std::make_unique<Portmap>(host, port_);
    }

    ~Vxi11() override {
        // The threads use the listeners, device_ and connections_, so they must all have ended
        // before anything is closed or destroyed.
        stop();
        vxi11net::close_fd(core_fd_);
        vxi11net::close_fd(abort_fd_);
    }

    void start() override {
        // The pipe must exist before the accept thread starts, because accept_loop puts its read
        // end in the poll set once, at the beginning.
        if (::pipe2(wake_, O_CLOEXEC) != 0)
            throw std::system_error(errno, std::generic_category(), "vxi-11");
        portmap_->start();
        accept_thread_ = std::thread([this] { accept_loop(); });
    }

    // The order matters. The accept thread ends first, so no connection can be added behind the
    // later steps; then device_.stop() ends waits for a lock or an answer, the shutdowns end
    // blocked reads and writes on the sockets, and only then can reap(true) join every thread
    // without hanging on one of them.
    void stop() override {
        if (accept_thread_.joinable()) {
            char c = 0;
            // The value of the byte has no meaning: accept_loop leaves as soon as poll reports
            // anything on the pipe.
            ssize_t n = ::write(wake_[1], &c, 1);
            (void)n;
            accept_thread_.join();
        }
        device_.stop();
        {
            // Held for this block only, since reap takes the same mutex and std::mutex cannot be
            // locked twice by one thread.
            std::lock_guard<std::mutex> l(m_);
            for (Connection &c : connections_)
                ::shutdown(c.fd, SHUT_RDWR);
        }
        reap(true);
        vxi11net::close_fd(wake_[0]);
        vxi11net::close_fd(wake_[1]);
        if (portmap_)
            portmap_->stop();
    }

    std::string protocol() const override { return protocol_name; }
    int port() const override { return port_; }
    // The port announced for the service: the portmapper's when it answers.
    int announced_port() const { return portmap_ && portmap_->answering() ? 111 : port_; }

  private:
    struct Connection {
        // Closed after the thread is joined, not by the thread itself. Until then the number
        // cannot be given to a new socket, so the shutdown in stop() cannot hit a stranger's
        // connection.
        int fd = -1;
        // True for a client of the core listener, false for one of the abort listener; it decides
        // which RPC program the connection may call.
        bool core = true;
        std::string peer;      // "192.168.1.5:50312", for the log
        std::string peer_host; // "192.168.1.5"
        // Held by core connections only; on an abort connection it is null, so each use tests it
        // first.
        std::unique_ptr<Access::Slot> slot;
        std::thread thread;
        // The last thing serve() sets. From then on reap may join the thread and destroy the
        // Connection, so the thread must not touch it again.
        std::atomic<bool> done{false};
    };

    void accept_loop() {
        pollfd fds[3] = {{wake_[0], POLLIN, 0}, {core_fd_, POLLIN, 0}, {abort_fd_, POLLIN, 0}};
        for (;;) {
            // The time-out of one second is for reap: a connection that ended is joined and its
            // descriptor closed within about a second even when no new client comes.
            int r = ::poll(fds, 3, 1000);
            if (r < 0 && errno == EINTR)
                continue;
            // A byte from stop() ends the loop, and so does any other event on the pipe or a poll
            // that fails for a reason other than a signal.
            if (r < 0 || fds[0].revents != 0)
                return;
            reap(false);
            if (fds[1].revents & POLLIN)
                accept_one(core_fd_, true);
            if (fds[2].revents & POLLIN)
                accept_one(abort_fd_, false);
        }
    }

    void accept_one(int listener, bool core) {
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        int fd = ::accept4(listener, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        const sockaddr *address = reinterpret_cast<const sockaddr *>(&peer);
        std::string name = Access::peer_name(address);
        std::unique_ptr<Access::Slot> slot;
        if (core) {
            // No slot means the client was not admitted, and the connection is closed without an
            // RPC reply.
            slot = access_.admit(address, protocol_name);
            if (!slot) {
                ::close(fd);
                return;
            }
        } else if (!core_peer(host_of(peer))) {
            // Only a client with a core channel open has links to abort.
            log_event(name, protocol_name, "abort channel refused: no core channel from this peer");
            ::close(fd);
            return;
        }
        // Calls and replies are short and alternate, so each reply is sent at once rather than
        // held back to be joined with later data.
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // Held until the thread is started or the entry removed, so no other thread sees a
        // Connection half filled in, and the last entry is still the one added here when pop_back
        // runs.
        std::lock_guard<std::mutex> l(m_);
        // A list keeps its elements in place, so the reference the thread holds stays good while
        // other connections come and go.
        Connection &c = connections_.emplace_back();
        c.fd = fd;
        c.core = core;
        c.peer = name;
        c.peer_host = host_of(peer);
        c.slot = std::move(slot);
        try {
            c.thread = std::thread([this, &c] { serve(c); });
        } catch (const std::system_error &) {
            // No thread for it: the client goes (its slot logs the end).
            if (c.slot)
                c.slot->ending = "dropped: no thread to serve it";
            ::close(fd);
            connections_.pop_back();
        }
    }

    bool core_peer(const std::string &host) {
        std::lock_guard<std::mutex> l(m_);
        for (const Connection &c : connections_)
            if (c.core && !c.done && c.peer_host == host)
                return true;
        return false;
    }

    // Joins the connections that ended (all of them when stopping).
    void reap(bool all) {
        // The ended connections are moved here under m_ and joined after it is released, so a slow
        // join does not block the others that need the list. splice moves the list node and not
        // the Connection, so a thread still running when all is true keeps a valid reference.
        std::list<Connection> ended;
        {
            std::lock_guard<std::mutex> l(m_);
            for (auto it = connections_.begin(); it != connections_.end();) {
                // Taken before the splice, after which it belongs to the list ended and would no
                // longer lead on through connections_.
                auto next = std::next(it);
                if (all || it->done)
                    ended.splice(ended.end(), connections_, it);
                it = next;
            }
        }
        for (Connection &c : ended) {
            c.thread.join();
            ::close(c.fd);
        }
    }

    void serve(Connection &c) {
        rpc::Stream stream(c.fd);
        std::vector<char> record;
        try {
            while (stream.read_record(record)) {
                std::vector<char> reply = answer(c, record);
                // An empty reply means the record was no readable RPC call: nothing is sent, and
                // the next record is read. A reply that cannot be written ends the connection.
                if (!reply.empty() && !stream.write_record(reply))
                    break;
            }
        } catch (const std::exception &e) {
            // Out of memory or threads: this client goes, the others stay.
            if (c.slot)
                c.slot->ending = std::string("dropped: ") + e.what();
        }
        // Must come before done is set: the links are keyed by this Connection's address, and once
        // it is destroyed a new client could get the same address and with it the old links and
        // lock. An abort connection owns no links.
        if (c.core)
            device_.drop(&c);
        c.slot.reset(); // logs the disconnect
        c.done = true;
    }

    // decode_call reads the header and leaves xdrs at the arguments, which core_call or abort_call
    // then decodes from the same stream. The stream reads straight from record, so record must
    // outlive the call. Each channel answers its own program only: a core call on the abort
    // channel gets "program unavailable", and the right program with another version gets the
    // supported version back.
    std::vector<char> answer(Connection &c, std::vector<char> &record) {
        XDR xdrs;
        xdrmem_create(&xdrs, record.data(), static_cast<u_int>(record.size()), XDR_DECODE);
        rpc::Call call;
        std::vector<char> reply;
        switch (rpc::decode_call(xdrs, call)) {
        case rpc::Header::garbage:
            break;
        case rpc::Header::rpc_mismatch:
            reply = rpc::reply_rpc_mismatch(call);
            break;
        case rpc::Header::call:
            if (c.core && call.prog == DEVICE_CORE)
                reply =
                    call.vers == DEVICE_CORE_VERSION
                        ? core_call(c, call, xdrs)
                        : rpc::reply_prog_mismatch(call, DEVICE_CORE_VERSION, DEVICE_CORE_VERSION);
            else if (!c.core && call.prog == DEVICE_ASYNC)
                reply = call.vers == DEVICE_ASYNC_VERSION
                            ? abort_call(call, xdrs)
                            : rpc::reply_prog_mismatch(call, DEVICE_ASYNC_VERSION,
                                                       DEVICE_ASYNC_VERSION);
            else
                reply = rpc::reply_prog_unavail(call);
            break;
        }
        xdr_destroy(&xdrs);
        return reply;
    }

    std::vector<char> abort_call(const rpc::Call &call, XDR &xdrs) {
        // Procedure 0 is the null call every RPC program answers, used to test whether it is
        // there.
        if (call.proc == 0)
            return rpc::reply_void(call);
        if (call.proc != device_abort)
            return rpc::reply_proc_unavail(call);
        Args<Device_Link> lid(xdr_Device_Link);
        if (!lid.read(xdrs))
            return rpc::reply_garbage_args(call);
        // Runs on the abort connection's thread, while the core connection's thread may be waiting
        // inside device_ for that link.
        Device_Error result{device_.abort(static_cast<std::int32_t>(lid.value))};
        return rpc::reply_success(call, proc(xdr_Device_Error), &result);
    }

    // A call answered with a Device_Error only.
    template <class T, class F>
    std::vector<char> error_call(const rpc::Call &call, XDR &xdrs, bool_t (*decode)(XDR *, T *),
                                 F &&run) {
        Args<T> args(decode);
        if (!args.read(xdrs))
            return rpc::reply_garbage_args(call);
        // The RPC reply counts as a success even when run returns an error: the call was carried
        // out, and the device error travels in the result. Only arguments that do not decode give
        // an RPC error.
        Device_Error result{run(args.value)};
        return rpc::reply_success(call, proc(xdr_Device_Error), &result);
    }

    std::vector<char> core_call(Connection &c, const rpc::Call &call, XDR &xdrs) {
        // Device compares this pointer with the owner of the link, so a lid belonging to another
        // connection is answered as an invalid link.
        const void *owner = &c;
        // Links are long in the generated structures, which is 64 bits wide on many systems, while
        // Device numbers them in 32.
        auto lid_of = [](long lid) { return static_cast<std::int32_t>(lid); };
        switch (call.proc) {
        case 0:
            return rpc::reply_void(call);
        case create_link: {
            Args<Create_LinkParms> p(xdr_Create_LinkParms);
            if (!p.read(xdrs))
                return rpc::reply_garbage_args(call);
            std::int32_t lid = 0;
            Create_LinkResp r{};
            r.error =
                device_.create(owner, p.value.device ? p.value.device : "", p.value.lockDevice != 0,
                               static_cast<std::uint32_t>(p.value.lock_timeout), lid);
            r.lid = lid;
            r.abortPort = static_cast<u_short>(abort_port_);
            // Tells the client how much data one device_write may carry; a longer message comes in
            // several writes, the last marked with the end flag.
            r.maxRecvSize = vxi11::max_message;
            return rpc::reply_success(call, proc(xdr_Create_LinkResp), &r);
        }
        case device_write: {
            Args<Device_WriteParms> p(xdr_Device_WriteParms);
            if (!p.read(xdrs))
                return rpc::reply_garbage_args(call);
            // Built with the length, since the data may hold zero bytes and need not end in one.
            std::string data(p.value.data.data_val, p.value.data.data_len);
            Device_WriteResp r{};
            r.error =
                device_.write(owner, lid_of(p.value.lid), static_cast<std::int32_t>(p.value.flags),
                              static_cast<std::uint32_t>(p.value.lock_timeout), data);
            r.size = r.error == vxi11::ok ? data.size() : 0;
            return rpc::reply_success(call, proc(xdr_Device_WriteResp), &r);
        }
        case device_read: {
            Args<Device_ReadParms> p(xdr_Device_ReadParms);
            if (!p.read(xdrs))
                return rpc::reply_garbage_args(call);
            std::string data;
            std::int32_t reason = 0;
            Device_ReadResp r{};
            // With an answer of 40000 bytes and a request for 100000, the first read returns 32768
            // bytes and the next the remaining 7232, the last one flagged as the end.
            std::uint32_t size = static_cast<std::uint32_t>(
                std::min<u_long>(p.value.requestSize, static_cast<u_long>(max_read)));
            r.error = device_.read(
                owner, lid_of(p.value.lid), size, static_cast<std::uint32_t>(p.value.io_timeout),
                static_cast<std::uint32_t>(p.value.lock_timeout),
                static_cast<std::int32_t>(p.value.flags), p.value.termChar, data, reason);
            r.reason = reason;
            // The reply points into data, so data must live until reply_success has encoded it.
            r.data.data_val = data.data();
            r.data.data_len = static_cast<u_int>(data.size());
            return rpc::reply_success(call, proc(xdr_Device_ReadResp), &r);
        }
        case device_readstb: {
            Args<Device_GenericParms> p(xdr_Device_GenericParms);
            if (!p.read(xdrs))
                return rpc::reply_garbage_args(call);
            Device_ReadStbResp r{};
            unsigned char stb = 0;
            r.error = device_.read_stb(owner, lid_of(p.value.lid),
                                       static_cast<std::int32_t>(p.value.flags),
                                       static_cast<std::uint32_t>(p.value.lock_timeout), stb);
            r.stb = stb;
            return rpc::reply_success(call, proc(xdr_Device_ReadStbResp), &r);
        }
        case device_clear:
            return error_call(call, xdrs, xdr_Device_GenericParms, [&](Device_GenericParms &p) {
                return device_.clear(owner, lid_of(p.lid), static_cast<std::int32_t>(p.flags),
                                     static_cast<std::uint32_t>(p.lock_timeout));
            });
        // All three share one answer, but the link and the lock are still checked first, so a bad
        // link is reported as such and not as unsupported.
        case device_trigger:
        case device_remote:
        case device_local:
            return error_call(call, xdrs, xdr_Device_GenericParms, [&](Device_GenericParms &p) {
                return device_.unsupported(owner, lid_of(p.lid), static_cast<std::int32_t>(p.flags),
                                           static_cast<std::uint32_t>(p.lock_timeout));
            });
        case device_lock:
            return error_call(call, xdrs, xdr_Device_LockParms, [&](Device_LockParms &p) {
                return device_.lock(owner, lid_of(p.lid), static_cast<std::int32_t>(p.flags),
                                    static_cast<std::uint32_t>(p.lock_timeout));
            });
        case device_unlock:
            return error_call(call, xdrs, xdr_Device_Link,
                              [&](Device_Link &lid) { return device_.unlock(owner, lid_of(lid)); });
        case destroy_link:
            return error_call(call, xdrs, xdr_Device_Link, [&](Device_Link &lid) {
                return device_.destroy(owner, lid_of(lid));
            });
        // Answered without asking the Device, so the link is not checked; the arguments must still
        // decode.
        case device_enable_srq:
            return error_call(call, xdrs, xdr_Device_EnableSrqParms,
                              [](Device_EnableSrqParms &) { return vxi11::not_supported; });
        case create_intr_chan:
            return error_call(call, xdrs, xdr_Device_RemoteFunc,
                              [](Device_RemoteFunc &) { return vxi11::not_supported; });
        // This procedure has no arguments, so there is nothing to decode.
        case destroy_intr_chan: {
            Device_Error r{vxi11::not_supported};
            return rpc::reply_success(call, proc(xdr_Device_Error), &r);
        }
        case device_docmd: {
            Args<Device_DocmdParms> p(xdr_Device_DocmdParms);
            if (!p.read(xdrs))
                return rpc::reply_garbage_args(call);
            Device_DocmdResp r{};
            r.error = vxi11::not_supported;
            return rpc::reply_success(call, proc(xdr_Device_DocmdResp), &r);
        }
        default:
            return rpc::reply_proc_unavail(call);
        }
    }

    Access &access_;
    vxi11::Device device_;
    std::unique_ptr<Portmap> portmap_;
    int core_fd_ = -1;
    int abort_fd_ = -1;
    int port_ = 0;
    int abort_port_ = 0;
    // A pipe: stop() writes to [1] to wake the poll on [0] in accept_loop.
    int wake_[2] = {-1, -1};
    std::thread accept_thread_;
    // Guards the list connections_, which the accept thread changes and stop() walks from another
    // thread.
    std::mutex m_;
    std::list<Connection> connections_;
};

} // namespace

std::unique_ptr<Frontend> make_vxi11(Gateway &gateway, Access &access,
                                     const ServeOptions &options) {
    return std::make_unique<Vxi11>(gateway, access, options);
}

int vxi11_announced_port(const Frontend &frontend) {
    // A frontend of another kind makes the cast null and is announced with its plain port.
    const auto *v = dynamic_cast<const Vxi11 *>(&frontend);
    return v != nullptr ? v->announced_port() : frontend.port();
}

} // namespace tool::serve
