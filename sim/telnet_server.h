// The server side of telnet with the COM-PORT option (RFC 2217), without
// I/O: bytes from the client in; data for the line, the replies owed to the
// client and what happened out. One object per client connection.
//
// The server offers first, as the device servers users meet do: BINARY and
// SGA both ways and the client's COM-PORT option, as soon as a client
// connects. It agrees to those, refuses every other option, and confirms each
// COM-PORT setting with the value it now has (a request, value 0, gets the
// current one). Nothing but the flow of data is simulated: the settings are
// kept and reported, the line's timing stays the simulator's own.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class TelnetServer {
  public:
    // PURGE-DATA values.
    static constexpr int purge_from_line = 1; // bytes from the line not yet sent to the client
    static constexpr int purge_to_line = 2;   // bytes from the client not yet sent to the line

    struct Output {
        std::string data;    // bytes for the line, telnet commands taken out
        std::string replies; // bytes owed to the client, in order
        std::vector<std::string> events;
        // The PURGE-DATA values asked for, and how much of data came before
        // the last purge (the bytes a purge towards the line drops).
        int purge = 0;
        std::size_t purge_at = 0;
    };

    explicit TelnetServer(unsigned long baud);

    // The offers to send a client as it connects; the client's agreement to
    // them is not answered again.
    std::string offer(std::vector<std::string> &events);
    // Takes what the client sent; a command split between two reads is
    // completed by the next.
    void decode(const unsigned char *bytes, std::size_t count, Output &out);
    // Data for the client, each IAC doubled.
    static std::string encode(const std::string &data);

    // The client asked to hold the data towards it (FLOWCONTROL-SUSPEND).
    bool suspended() const { return suspended_; }

  private:
    enum class State { data, iac, verb, sub, sub_iac };
    // Each side of an option: enabled, and whether our offer of it awaits an answer.
    struct Option {
        bool us = false, him = false;
        bool us_asked = false, him_asked = false;
    };

    void negotiate(unsigned char verb, unsigned char option, Output &out);
    void reply(unsigned char verb, unsigned char option, Output &out);
    void subnegotiation(Output &out);
    void confirm(unsigned char command, const std::string &value, const std::string &shown,
                 Output &out);

    State state_ = State::data;
    unsigned char verb_ = 0;
    std::string sub_;
    Option options_[256];
    bool suspended_ = false;
    unsigned long baud_;
    unsigned char data_size_ = 8, parity_ = 1, stop_size_ = 1;
    unsigned char flow_ = 1, break_ = 6, dtr_ = 8, rts_ = 11, inbound_ = 14;
    unsigned char line_mask_ = 0, modem_mask_ = 0;
};
