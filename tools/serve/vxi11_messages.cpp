// A VXI-11 link's messages (see vxi11_messages.h): the raw socket's rules
// (scpi_raw.h) run on the session of a gateway job, since a link holding the
// device lock runs its jobs inside the job that holds the gateway.
#include "vxi11_messages.h"

#include <algorithm>
#include <cctype>

#include "rk7153.h"
#include "scpi_raw.h"

namespace tool::serve::vxi11 {

namespace {

std::string trim(const std::string &text) {
    std::size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    std::size_t e = text.find_last_not_of(" \t\r\n");
    return text.substr(b, e - b + 1);
}

// Every ';'-separated unit (outside quoted strings) a query: what
// --read-only lets through, as on the raw socket.
bool only_queries(const std::string &message) {
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i <= message.size(); ++i) {
        char c = i < message.size() ? message[i] : ';';
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            std::string unit = trim(message.substr(start, i - start));
            if (!unit.empty() && !is_query(unit))
                return false;
            start = i + 1;
        }
    }
    return true;
}

bool is_clear_status(const std::string &message) {
    std::string m = message;
    for (char &c : m)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return m == "*CLS";
}

// "no answer within 5.000 s on COM1": the driver's detail without the
// function's name before it and the status after it.
std::string detail_of(const DriverError &e) {
    std::string detail = e.detail.empty() ? own_detail(e) : e.detail;
    if (detail.empty())
        detail = !e.message.empty() ? e.message : status_text(e.status);
    std::string prefix = e.function + ": ";
    if (detail.rfind(prefix, 0) == 0)
        detail.erase(0, prefix.size());
    std::string tail = " (" + std::to_string(e.status) + ")";
    if (detail.size() > tail.size() &&
        detail.compare(detail.size() - tail.size(), tail.size(), tail) == 0)
        detail.erase(detail.size() - tail.size());
    std::replace(detail.begin(), detail.end(), '"', '\'');
    return detail;
}

class LinkMessages : public Messages {
  public:
    explicit LinkMessages(bool read_only) : read_only_(read_only) {}

    // Each line of a message is one message, as on the raw socket.
    Outcome handle(Session &session, const std::string &text) override {
        Outcome out;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = std::min(text.find('\n', at), text.size());
            std::string message = trim(text.substr(at, end - at));
            at = end + 1;
            if (message.empty())
                continue;
            if (message.size() > RK7153_MAX_COMMAND_LENGTH) {
                errors_.push(-223, "Too much data");
                continue;
            }
            bool query = is_query(message);
            if (read_only_ && !only_queries(message)) {
                errors_.push(-203, "Command protected");
                continue;
            }
            if (query && is_error_query(message) && errors_.size() > 0) {
                out.answer += *errors_.pop() + "\n";
                out.answered = true;
                continue;
            }
            if (query) {
                std::string answer = ask(session, message);
                while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
                    answer.pop_back();
                out.answer += answer + "\n";
                out.answered = true;
            } else {
                check(rk7153_send_scpi(session.handle, message.c_str()), "rk7153_send_scpi");
                if (is_clear_status(message))
                    errors_.clear();
            }
        }
        return out;
    }

    void failed(const DriverError &e) override {
        errors_.push(-240, "Hardware error;" + detail_of(e));
    }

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
