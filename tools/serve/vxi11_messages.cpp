// A VXI-11 link's messages (see vxi11_messages.h): the raw socket's rules
// (scpi_raw.h) run on the session of a gateway job, since a link holding the
// device lock runs its jobs inside the job that holds the gateway.
#include "vxi11_messages.h"

#include <algorithm>
#include <optional>

#include "scpi_raw.h"

namespace tool::serve::vxi11 {

namespace {

class LinkMessages : public Messages {
  public:
    explicit LinkMessages(bool read_only) : read_only_(read_only) {}

    // Each line of a message is one message, as on the raw socket.
    Outcome handle(Session &session, const std::string &text) override {
        Outcome out;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = std::min(text.find('\n', at), text.size());
            std::string message = text.substr(at, end - at);
            at = end + 1;
            std::optional<std::string> answer;
            if (admit_message(errors_, read_only_, message, answer))
                answer = exchange_message(session, errors_, message);
            if (answer) {
                out.answer += *answer + "\n";
                out.answered = true;
            }
        }
        return out;
    }

    void failed(const DriverError &e) override { push_hardware_error(errors_, e); }

    void clear() override { errors_.clear(); }

  private:
    bool read_only_;
    ClientErrors errors_;
};

} // namespace

MessagesFactory messages_factory(const ServeOptions &options) {
    bool read_only = options.read_only;
    return [read_only] { return std::make_unique<LinkMessages>(read_only); };
}

} // namespace tool::serve::vxi11
