/*
 * Carries bytes between one TCP client and the line that FrontEnd runs. wait_line sleeps on the
 * sockets, then lets receive read the client and accept_clients take newcomers; receive hands the
 * bytes to take_in, through telnet_ first on an rfc2217 port, and transmit sends out_, refilled
 * from due_out when it is empty. The client's socket, name, telnet state, unsent bytes and stall
 * clock are set up in accept_clients and cleared together in drop_client. receive, transmit and
 * drop_client take no lock themselves; wait_line and accept_clients hold lock_ around receive, but
 * not while waiting on the sockets.
 */
#include "tcp_server.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "trace.h"

namespace {

const char *const link_name = "tcp";
// The client took nothing for this long: what waits for it is dropped.
constexpr std::int64_t blocked_ns = 1000000000;
const char busy_message[] = "rk7153-sim: busy: one client at a time, and one is connected\r\n";

// Five digits are enough for 65535, and the cap keeps std::stol in range: 99999 passes here and
// fails the port check later.
bool all_digits(const std::string &s) {
    return !s.empty() && s.size() <= 5 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

bool parse_listen_address(const std::string &address, std::string &host, std::string &port) {
    std::string h, p;
    if (all_digits(address)) {
        p = address;
    } else if (!address.empty() && address[0] == '[') {
        const size_t close = address.find(']');
        // The size test comes before the index, so "[::1]" with nothing after the bracket is
        // refused without reading past the text.
        if (close == std::string::npos || close + 1 >= address.size() || address[close + 1] != ':')
            return false;
        h = address.substr(1, close - 1);
        p = address.substr(close + 2);
        if (h.empty())
            return false;
    } else {
        const size_t colon = address.rfind(':');
        // Two different colon positions mean an IPv6 address without brackets, where the port
        // cannot be told apart: in "::1" the last colon is at 1 and the first at 0.
        if (colon == std::string::npos || address.find(':') != colon)
            return false;
        h = address.substr(0, colon);
        p = address.substr(colon + 1);
    }
    if (!all_digits(p) || std::stol(p) > 65535)
        return false;
    host = h.empty() ? "127.0.0.1" : h;
    port = p;
    return true;
}

TcpServer::TcpServer(int model_variant, bool rfc2217)
    : FrontEnd(model_variant), rfc2217_(rfc2217) {}

TcpServer::~TcpServer() {
    simnet::close_socket(client_);
    simnet::close_socket(listener_);
}

bool TcpServer::open(const std::string &address, std::string &error) {
    std::string host, port, bound;
    if (!parse_listen_address(address, host, port)) {
        error = "--listen takes HOST:PORT, [IPV6]:PORT or PORT, not '" + address + "'";
        return false;
    }
    if (!simnet::start(error))
        return false;
    listener_ = simnet::listen_tcp(host, port, bound, error);
    if (listener_ == simnet::no_socket) {
        error = "cannot listen on " + address + ": " + error;
        return false;
    }
    url_ = (rfc2217_ ? "rfc2217://" : "socket://") + bound;
    return true;
}

bool TcpServer::wait_line(std::int64_t wait_ns, bool want_out) {
    // The cap of 50 ms lets transmit measure the one-second stall even if the socket reports
    // nothing.
    if (want_out)
        wait_ns = std::min<std::int64_t>(wait_ns, 50000000); // look at a stuck client again soon
    simnet::Ready ready;
    if (!simnet::wait(listener_, client_, want_out, static_cast<int>(wait_ns / 1000000), ready))
        return false;
    // The client's input first: a client that left and connects again at
    // once is no second client.
    if (ready.in) {
        // The lock ends with this block because accept_clients locks the same std::mutex again,
        // which one thread may not do twice.
        std::lock_guard<std::mutex> guard(lock_);
        receive(now_ns());
    }
    if (ready.listener)
        accept_clients();
    return true;
}

void TcpServer::accept_clients() {
    std::string peer;
    // At most eight connections are handled per call, so a burst of them cannot keep the caller
    // here.
    for (int i = 0; i < 8; ++i) {
        simnet::Socket s = simnet::accept_client(listener_, peer);
        if (s == simnet::no_socket)
            return;
        if (client_ != simnet::no_socket) {
            std::lock_guard<std::mutex> guard(lock_);
            receive(now_ns()); // its goodbye may have come with this one's hello
        }
        // Tested again because receive may just have dropped the old client, in which case the
        // newcomer is taken.
        if (client_ != simnet::no_socket) {
            simnet::send_some(s, busy_message, sizeof busy_message - 1);
            simnet::close_socket(s);
            std::fprintf(stderr,
                         "rk7153-sim: refused %s: one client at a time, and %s is connected\n",
                         peer.c_str(), peer_.c_str());
            std::lock_guard<std::mutex> guard(lock_);
            trace(simtrace::event(link_name, "refused " + peer + ": " + peer_ + " is connected"));
            continue;
        }
        std::lock_guard<std::mutex> guard(lock_);
        client_ = s;
        peer_ = peer;
        reset_line();
        out_.clear();
        stuck_since_ = -1;
        trace(simtrace::event(link_name, "client " + peer_ + " connected"));
        if (rfc2217_) {
            // Each client gets a fresh TelnetServer starting from baud_, so a rate set by one
            // client is gone for the next.
            telnet_ = std::make_unique<TelnetServer>(baud_);
            // Offered before the client speaks, so a client that expects raw
            // bytes sees at once that this port speaks telnet.
            std::vector<std::string> events;
            out_ = telnet_->offer(events);
            for (const std::string &e : events)
                trace(simtrace::event("rfc2217", e));
        }
    }
}

void TcpServer::drop_client(const std::string &why) {
    // Traced before peer_ is cleared. telnet_ is null afterwards, so callers return at once
    // instead of going on with the connection.
    trace(simtrace::event(link_name, "client " + peer_ + " " + why));
    simnet::close_socket(client_);
    client_ = simnet::no_socket;
    peer_.clear();
    telnet_.reset();
    out_.clear();
    stuck_since_ = -1;
    reset_line();
}

void TcpServer::receive(std::int64_t now) {
    if (client_ == simnet::no_socket)
        return;
    unsigned char buf[512];
    size_t lost = 0;
    // Reads until nothing is waiting, but at most 64 times 512 bytes, 32768 in all, so a client
    // that keeps sending cannot hold the lock forever.
    for (int reads = 0; reads < 64; ++reads) {
        long n = simnet::receive_some(client_, buf, sizeof buf);
        if (n == -1)
            break;
        if (n <= 0) {
            report_lost(lost);
            drop_client(n == 0 ? "left" : "lost: " + simnet::last_error());
            return;
        }
        if (!telnet_) {
            lost += take_in(buf, static_cast<size_t>(n), now);
            continue;
        }
        TelnetServer::Output o;
        telnet_->decode(buf, static_cast<size_t>(n), o);
        for (const std::string &e : o.events)
            trace(simtrace::event("rfc2217", e));
        // purge deals with what earlier reads handed over; this read's data has not reached
        // take_in yet, so its part before the purge is cut here. With "ABCD" and purge_at 2, "CD"
        // goes on.
        if (o.purge & TelnetServer::purge_to_line) {
            purge(true, false);
            o.data.erase(0, o.purge_at);
        }
        if (o.purge & TelnetServer::purge_from_line)
            purge(false, true);
        // Replies join the end of the already encoded out_, so they never land inside a half-sent
        // telnet sequence.
        out_ += o.replies;
        lost += take_in(reinterpret_cast<const unsigned char *>(o.data.data()), o.data.size(), now);
    }
    report_lost(lost);
}

void TcpServer::transmit(std::int64_t now) {
    if (client_ == simnet::no_socket) {
        drop_unsent(now, false); // nobody on the line
        return;
    }
    // What waits first (replies, an earlier remainder), then what is due.
    for (int round = 0; round < 2; ++round) {
        // New data is fetched only once the remainder is gone. A suspended client gets no new
        // data, but replies already in out_ still go out.
        if (out_.empty() && !(telnet_ && telnet_->suspended())) {
            std::string due = due_out(now);
            // Counts the bytes before encoding, since encode may double some of them, and counts
            // them as sent once they move to out_.
            sent_out(due.size());
            out_ = telnet_ ? TelnetServer::encode(due) : due;
        }
        if (out_.empty())
            return;
        long n = simnet::send_some(client_, out_.data(), out_.size());
        if (n == -2) {
            drop_client("lost: " + simnet::last_error());
            return;
        }
        if (n > 0) {
            out_.erase(0, static_cast<size_t>(n));
            stuck_since_ = -1;
            if (!out_.empty())
                return;
            continue;
        }
        // Nothing was taken: the clock starts at the first such try, and a send that takes even
        // one byte sets it back to -1.
        if (stuck_since_ < 0)
            stuck_since_ = now;
        if (now - stuck_since_ > blocked_ns) {
            trace(simtrace::event(link_name, "client " + peer_ + " takes nothing: dropped " +
                                                 std::to_string(out_.size()) + " bytes unsent"));
            // Only the waiting bytes go; the client stays connected.
            out_.clear();
            stuck_since_ = -1;
        }
        return;
    }
}
