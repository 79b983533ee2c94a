// SCPI over a raw TCP socket: one message a line. The message rules (query or
// command, the client's own error queue, read-only) are here for every
// protocol that carries SCPI messages.
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "frontend.h"

namespace tool::serve {

// A message whose last header ends with '?'.
bool is_query(const std::string &message);
// SYST:ERR?, SYSTEM:ERROR? and the forms between (any case, :NEXT too).
bool is_error_query(const std::string &message);

// What the server refused itself, per client: at most ten entries, the oldest
// kept, the last replaced by -350 on overflow.
class ClientErrors {
  public:
    static constexpr size_t capacity = 10;
    void push(int number, const std::string &text);
    // "-223,\"Too much data\"", or nothing when empty.
    std::optional<std::string> pop();
    void clear() { entries_.clear(); }
    size_t size() const { return entries_.size(); }

  private:
    std::deque<std::string> entries_;
};

// The message rules before the instrument: trims message, and returns false
// when it is done with: empty, refused (put on errors), or a SYST:ERR? the
// client's own queue answers (into answer).
bool admit_message(ClientErrors &errors, bool read_only, std::string &message,
                   std::optional<std::string> &answer);
// An admitted message on the session: the answer line (without its CR LF) of
// a query, nothing for a command; *CLS also empties errors. Throws DriverError.
std::optional<std::string> exchange_message(Session &s, ClientErrors &errors,
                                            const std::string &message);
// A failed exchange on the client's queue: -240 with the driver's detail.
void push_hardware_error(ClientErrors &errors, const DriverError &e);

// Runs one message through the gateway: the answer line (without its LF) of
// a query that succeeded, nothing for a command or a failure (which is put
// on errors).
std::optional<std::string> handle_message(Gateway &gateway, ClientErrors &errors, bool read_only,
                                          const std::string &message);

} // namespace tool::serve
