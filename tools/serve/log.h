// The server's log: one line on standard error per event (the journal under
// systemd), whole lines even from many threads.
#pragma once

#include <string>

namespace tool::serve {

// "2027-01-04T11:50:02.123Z 127.0.0.1:50312 scpi-raw connected".
// peer or protocol may be empty for the server's own events.
void log_event(const std::string &peer, const std::string &protocol, const std::string &what);

} // namespace tool::serve
