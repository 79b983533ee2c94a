// The SCPI raw socket: a thread per client, so a client's socket never holds
// up the gateway or the others; a client's answers wait in its own buffer.
#include "scpi_raw.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <list>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "access.h"
#include "gateway.h"
#include "log.h"
#include "rk7153.h"
#include "socket.h"

namespace tool::serve {

namespace {

// Carries SCPI messages, one per LF-ended line, between TCP clients and the instrument. The accept
// thread asks Access for a slot and gives an admitted client its own thread, which gathers bytes,
// cuts them into lines and hands them to handle_message. That applies the rules that need no
// instrument, runs the exchange as a gateway job and turns a DriverError into an entry on the
// client's own error queue. Stopping is one shared flag, which the loops look at between waits of
// poll_ms.
constexpr size_t max_line = 4096;        // without LF: the client is dropped
constexpr size_t max_unread = 64 * 1024; // answers waiting: the client is dropped
constexpr int send_buffer = 16 * 1024;   // so what waits is ours to count
constexpr int poll_ms = 200;             // how soon a stop is seen
constexpr auto drain_on_close = std::chrono::seconds(2);

std::string trim(const std::string &text) {
    size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    size_t e = text.find_last_not_of(" \t\r\n");
    return text.substr(b, e - b + 1);
}

std::string upper(std::string text) {
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The ';'-separated units of a message (split outside quoted strings), each
// trimmed; empty ones left out.
std::vector<std::string> units(const std::string &message) {
    std::vector<std::string> out;
    size_t start = 0;
    char quote = 0;
    // Runs one step past the end, where a made-up ';' closes the last unit: "*RST; VOLT?" gives
    // "*RST" and "VOLT?".
    for (size_t i = 0; i <= message.size(); ++i) {
        char c = i < message.size() ? message[i] : ';';
        // A doubled quote inside a string closes it and opens it again at once, so a ';' after it
        // still counts as quoted.
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            std::string unit = trim(message.substr(start, i - start));
            if (!unit.empty())
                out.push_back(unit);
            start = i + 1;
        }
    }
    return out;
}

// Looks only at the text before the first blank, so "MEAS? 1" asks although it ends in a digit,
// and a '?' inside an argument does not count.
bool header_asks(const std::string &unit) {
    std::string header = unit.substr(0, unit.find_first_of(" \t"));
    return !header.empty() && header.back() == '?';
}

// Read-only lets a message through only when every unit of it is a query.
bool only_queries(const std::string &message) {
    for (const std::string &unit : units(message))
        if (!header_asks(unit))
            return false;
    return true;
}

// "rk7153_receive_scpi: no answer within 5.000 s on COM1 (231)": the middle.
std::string scpi_detail(const DriverError &e) {
    std::string detail = own_detail(e);
    if (detail.empty())
        detail = !e.message.empty() ? e.message : status_text(e.status);
    std::string prefix = e.function + ": ";
    if (detail.rfind(prefix, 0) == 0)
        detail.erase(0, prefix.size());
    std::string tail = " (" + std::to_string(e.status) + ")";
    // The strict comparison keeps a detail that consists of the tail alone, which would otherwise
    // end up empty.
    if (detail.size() > tail.size() &&
        detail.compare(detail.size() - tail.size(), tail.size(), tail) == 0)
        detail.erase(detail.size() - tail.size());
    // ClientErrors::push puts the text between double quotes without escaping, so one inside it
    // would end the string early for the client.
    std::replace(detail.begin(), detail.end(), '"', '\'');
    return detail;
}

} // namespace

// The last unit alone decides, as exchange_message uses this to choose between reading an answer
// and only sending: "*CLS;VOLT?" is a query.
bool is_query(const std::string &message) {
    std::vector<std::string> all = units(message);
    return !all.empty() && header_asks(all.back());
}

// Compares the whole message, less one leading colon, with eight spellings. A compound such as
// "SYST:ERR?;*IDN?" matches none of them and goes to the instrument.
bool is_error_query(const std::string &message) {
    std::string m = upper(trim(message));
    if (!m.empty() && m.front() == ':')
        m.erase(0, 1);
    for (const char *system : {"SYST:", "SYSTEM:"})
        for (const char *error : {"ERR", "ERROR"})
            for (const char *next : {"?", ":NEXT?"})
                if (m == std::string(system) + error + next)
                    return true;
    return false;
}

void ClientErrors::push(int number, const std::string &text) {
    std::string entry = std::to_string(number) + ",\"" + text + "\"";
    if (entries_.size() < capacity)
        entries_.push_back(entry);
    else
        entries_.back() = "-350,\"Queue overflow\"";
}

std::optional<std::string> ClientErrors::pop() {
    if (entries_.empty())
        return std::nullopt;
    std::string entry = entries_.front();
    entries_.pop_front();
    return entry;
}

bool admit_message(ClientErrors &errors, bool read_only, std::string &message,
                   std::optional<std::string> &answer) {
    message = trim(message);
    if (message.empty())
        return false;
    // Measured after trimming, so blanks and the CR of a CR LF ending do not count towards the
    // limit.
    if (message.size() > RK7153_MAX_COMMAND_LENGTH) {
        errors.push(-223, "Too much data");
        return false;
    }
    if (read_only && !only_queries(message)) {
        errors.push(-203, "Command protected");
        return false;
    }
    // With the client's own queue empty, the query passes on to the instrument. When it is
    // answered here the result is still false, and the caller tells this from a refusal by answer
    // being set.
    if (is_query(message) && is_error_query(message) && errors.size() > 0) {
        answer = errors.pop();
        return false;
    }
    return true;
}

std::optional<std::string> exchange_message(Session &s, ClientErrors &errors,
                                            const std::string &message) {
    if (!is_query(message)) {
        check(rk7153_send_scpi(s.handle, message.c_str()), "rk7153_send_scpi");
        // Comes after the check, so a send that throws leaves the client's earlier errors in
        // place.
        if (upper(message) == "*CLS")
            errors.clear();
        return std::nullopt;
    }
    std::string answer = ask(s, message);
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
        answer.pop_back();
    return answer;
}

void push_hardware_error(ClientErrors &errors, const DriverError &e) {
    errors.push(-240, "Hardware error;" + scpi_detail(e));
}

std::optional<std::string> handle_message(Gateway &gateway, ClientErrors &errors, bool read_only,
                                          const std::string &raw) {
    std::string message = raw;
    std::optional<std::string> answer;
    if (!admit_message(errors, read_only, message, answer))
        return answer;
    try {
        // The job fills answer and reads message by reference, so both must outlive it; this
        // relies on run() returning only when the job is over. Exceptions other than DriverError
        // pass on to the client's thread, which drops the client.
        gateway.run([&](Session &s) { answer = exchange_message(s, errors, message); });
    } catch (const DriverError &e) {
        push_hardware_error(errors, e);
        return std::nullopt;
    }
    return answer;
}

namespace {

class ScpiRaw : public Frontend {
  public:
    ScpiRaw(Gateway &gateway, Access &access, const ServeOptions &options)
        : gateway_(gateway), access_(access), read_only_(options.read_only) {
        std::string host;
        int port = 0;
        try {
            net::split_host_port(options.scpi_raw, "127.0.0.1", host, port);
        } catch (const std::invalid_argument &e) {
            throw std::runtime_error(std::string("--scpi-raw: ") + e.what());
        }
        // Listening begins here and not in start(), so an address that cannot be bound fails the
        // construction, and port() is known before any thread runs.
        listener_ = net::listen_tcp(host, port);
        port_ = net::local_port(listener_);
    }

    ~ScpiRaw() override {
        stop();
        net::close(listener_);
    }

    void start() override {
        accepting_ = std::thread([this] { accept_loop(); });
    }

    // The accept thread is joined first, so no client can be added while the list is emptied.
    // Client threads never take clients_lock_, so joining them with it held cannot deadlock. A
    // second call, as from the destructor, finds nothing left to join.
    void stop() override {
        stopping_ = true;
        if (accepting_.joinable())
            accepting_.join();
        std::lock_guard<std::mutex> hold(clients_lock_);
        for (Client &c : clients_)
            if (c.thread.joinable())
                c.thread.join();
        clients_.clear();
    }

    std::string protocol() const override { return "scpi-raw"; }
    int port() const override { return port_; }

  private:
    struct Client {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void accept_loop() {
        while (!stopping_) {
            // Done on each round, so a finished client's thread is joined even when nobody new
            // connects.
            reap();
            if (!(net::wait(listener_, net::ready_read, poll_ms) & net::ready_read))
                continue;
            net::Peer peer;
            net::Socket s = net::accept_client(listener_, peer);
            if (s == net::no_socket)
                continue;
            std::unique_ptr<Access::Slot> slot = access_.admit(peer.address(), "scpi-raw");
            if (!slot) {
                net::close(s);
                continue;
            }
            net::set_send_buffer(s, send_buffer);
            std::lock_guard<std::mutex> hold(clients_lock_);
            Client &c = clients_.emplace_back();
            try {
                c.thread = std::thread([this, s, &c, slot = std::move(slot)]() mutable {
                    // An exception leaving a thread function would end the whole process, so it
                    // becomes the slot's ending, set before the slot is released below.
                    try {
                        serve_client(s, *slot);
                    } catch (const std::exception &e) {
                        slot->ending = std::string("dropped: ") + e.what();
                    }
                    net::close(s);
                    slot.reset();
                    // Set last: once reap() sees it, the socket is closed and the slot given back,
                    // and the join there has next to nothing to wait for.
                    c.done = true;
                });
            } catch (const std::system_error &) {
                // No thread for it: the slot, gone with the lambda, logged its end.
                net::close(s);
                // An entry without a thread would never be marked done, so reap() would leave it
                // in the list.
                clients_.pop_back();
            }
        }
    }

    void reap() {
        std::lock_guard<std::mutex> hold(clients_lock_);
        for (auto it = clients_.begin(); it != clients_.end();) {
            if (it->done) {
                // The join must come before the erase, because destroying a thread that is still
                // joinable terminates the process.
                it->thread.join();
                it = clients_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Sends what it can now; false when the client is gone.
    static bool flush(net::Socket s, std::string &out) {
        while (!out.empty()) {
            long n = net::send(s, out.data(), out.size());
            // -1 means the socket takes no more for now: the rest stays in out for the next round.
            // Other negative values mean the connection failed.
            if (n == -1)
                return true;
            if (n < 0)
                return false;
            out.erase(0, static_cast<size_t>(n));
        }
        return true;
    }

    void serve_client(net::Socket s, Access::Slot &slot) {
        ClientErrors errors;
        std::string in, out;
        char buffer[4096];
        while (!stopping_) {
            // Writability is asked for only when something waits; an idle socket is nearly always
            // writable, and the loop would spin.
            int ready =
                net::wait(s, net::ready_read | (out.empty() ? 0 : net::ready_write), poll_ms);
            if ((ready & net::ready_write) && !flush(s, out))
                return;
            if (!(ready & net::ready_read))
                continue;
            long n = net::receive(s, buffer, sizeof buffer);
            if (n == -1)
                continue;
            // The client has finished sending. Answers it is owed are still drained, but an
            // unfinished line in the input is discarded.
            if (n == 0) {
                drain(s, out);
                return;
            }
            if (n < 0)
                return;
            in.append(buffer, static_cast<size_t>(n));
            // One read may bring several lines or part of one: "A\nB\nC" runs A and B and keeps C
            // for the next read.
            for (size_t lf; (lf = in.find('\n')) != std::string::npos && !stopping_;) {
                std::string line = in.substr(0, lf);
                in.erase(0, lf + 1);
                std::optional<std::string> answer =
                    handle_message(gateway_, errors, read_only_, line);
                if (!answer)
                    continue;
                out += *answer + "\n";
                if (!flush(s, out))
                    return;
                // Checked after the flush, so only what the socket would not take counts; exactly
                // 65536 bytes are still allowed.
                if (out.size() > max_unread) {
                    slot.ending = "dropped: more than 64 KiB of answers unread";
                    return;
                }
            }
            // A stop can leave whole lines in the buffer, which the length test below would take
            // for one overlong line.
            if (stopping_)
                break;
            // Complete lines are gone by now, so this measures only the unfinished one.
            if (in.size() > max_line) {
                slot.ending = "dropped: a line of more than 4 KiB without LF";
                return;
            }
        }
        slot.ending = "disconnected: the server stops";
    }

    // The client closed its side: what it was still owed goes out, within a bound.
    void drain(net::Socket s, std::string &out) {
        auto until = std::chrono::steady_clock::now() + drain_on_close;
        // The deadline is looked at before each wait, so the last wait may overrun it by up to
        // poll_ms, about 2.2 s in all.
        while (!out.empty() && !stopping_ && std::chrono::steady_clock::now() < until) {
            int ready = net::wait(s, net::ready_write, poll_ms);
            if ((ready & net::ready_read) || ((ready & net::ready_write) && !flush(s, out)))
                return; // an error or hang-up: nobody to drain to
        }
    }

    Gateway &gateway_;
    Access &access_;
    bool read_only_;
    net::Socket listener_ = net::no_socket;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread accepting_;
    std::mutex clients_lock_;
    // A list, because each client thread holds a reference to its own entry, which must not move
    // when others are added or erased.
    std::list<Client> clients_;
};

} // namespace

std::unique_ptr<Frontend> make_scpi_raw(Gateway &gateway, Access &access,
                                        const ServeOptions &options) {
    return std::make_unique<ScpiRaw>(gateway, access, options);
}

} // namespace tool::serve
