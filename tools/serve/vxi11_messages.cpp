// A VXI-11 link's messages (see vxi11_messages.h).
#include "vxi11_messages.h"

#include <cctype>
#include <deque>

#include "rk7153.h"

namespace tool::serve::vxi11 {

namespace {

constexpr std::size_t queue_size = 10;

std::string trim(const std::string &text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

std::string upper(std::string text) {
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A message whose last header ends with '?'.
bool is_query(const std::string &message) {
    std::size_t start = message.rfind(';');
    std::string last = trim(start == std::string::npos ? message : message.substr(start + 1));
    std::size_t end = 0;
    while (end < last.size() && !std::isspace(static_cast<unsigned char>(last[end])))
        ++end;
    return end > 0 && last[end - 1] == '?';
}

bool is_error_query(const std::string &message) {
    std::string m = upper(trim(message));
    if (!m.empty() && m[0] == ':')
        m.erase(0, 1);
    return m == "SYST:ERR?" || m == "SYSTEM:ERROR?" || m == "SYST:ERROR?" || m == "SYSTEM:ERR?" ||
           m == "SYST:ERR:NEXT?" || m == "SYSTEM:ERROR:NEXT?";
}

class LinkMessages : public Messages {
  public:
    explicit LinkMessages(bool read_only) : read_only_(read_only) {}

    Outcome handle(Session &session, const std::string &message) override {
        Outcome out;
        std::size_t at = 0;
        while (at <= message.size()) {
            std::size_t end = message.find('\n', at);
            if (end == std::string::npos)
                end = message.size();
            std::string line = trim(message.substr(at, end - at));
            at = end + 1;
            if (line.empty())
                continue;
            if (line.size() > RK7153_MAX_COMMAND_LENGTH) {
                push("-223,\"Too much data\"");
                continue;
            }
            if (is_error_query(line) && !errors_.empty()) {
                out.answer += errors_.front() + "\n";
                errors_.pop_front();
                out.answered = true;
            } else if (is_query(line)) {
                out.answer += ask(session, line) + "\n";
                out.answered = true;
            } else if (read_only_) {
                push("-203,\"Command protected\"");
            } else {
                check(rk7153_send_scpi(session.handle, line.c_str()), "rk7153_send_scpi");
            }
        }
        return out;
    }

    void failed(const DriverError &e) override {
        std::string detail = e.detail.empty() ? own_detail(e) : e.detail;
        push("-240,\"Hardware error; " + detail + "\"");
    }

    void clear() override { errors_.clear(); }

  private:
    void push(const std::string &entry) {
        if (errors_.size() < queue_size - 1)
            errors_.push_back(entry);
        else if (errors_.size() == queue_size - 1)
            errors_.push_back("-350,\"Queue overflow\"");
    }

    bool read_only_;
    std::deque<std::string> errors_;
};

} // namespace

MessagesFactory messages_factory(const ServeOptions &options) {
    bool read_only = options.read_only;
    return [read_only] { return std::make_unique<LinkMessages>(read_only); };
}

} // namespace tool::serve::vxi11
