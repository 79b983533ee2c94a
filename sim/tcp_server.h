// The serial framing protocol over TCP: one simulated calibrator behind a
// listening socket, raw (the driver's socket://) or as a telnet COM-PORT
// server (rfc2217://). One client at a time: another one that connects meanwhile
// is told so and closed. The calibrator keeps its settings from one client to
// the next; a client's half-sent exchange goes with it.
#pragma once

#include <memory>
#include <string>

#include "front_end.h"
#include "socket.h"
#include "telnet_server.h"

class TcpServer final : public FrontEnd {
  public:
    TcpServer(int model_variant, bool rfc2217);
    ~TcpServer();

    // Listens on "HOST:PORT", "[IPV6]:PORT" or ":PORT" / "PORT" (the loopback
    // address); port 0 takes any free one. false with a message.
    bool open(const std::string &address, std::string &error);
    // What a driver's RK7153_COMn names: socket://HOST:PORT or rfc2217://HOST:PORT.
    const std::string &url() const { return url_; }

  private:
    bool has_line() const override { return listener_ != simnet::no_socket; }
    void transmit(std::int64_t now) override;
    bool waits_for_room(std::int64_t) const override { return !out_.empty(); }
    // Takes a client too.
    bool wait_line(std::int64_t wait_ns, bool want_out) override;
    void accept_clients();
    void receive(std::int64_t now);
    void drop_client(const std::string &why);

    bool rfc2217_;
    simnet::Socket listener_ = simnet::no_socket;
    simnet::Socket client_ = simnet::no_socket;
    std::string peer_;
    std::string url_;
    std::unique_ptr<TelnetServer> telnet_;
    unsigned long baud_ = 9600; // what the COM-PORT option reports until a client sets it
    std::string out_;           // bytes for the client, encoded, not yet sent
    std::int64_t stuck_since_ = -1;
};

// Splits a --listen address into host and port; false when it is not one.
bool parse_listen_address(const std::string &address, std::string &host, std::string &port);
