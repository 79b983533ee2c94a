// The front panel over HTTP (make_http): the page and its files from memory,
// the state pushed as server-sent events, the controls as POSTs. Every
// request must come for the served address (Host) with the token's cookie;
// a change also carries the token and its page's Origin.
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <stdexcept>
#include <strings.h>
#include <thread>

#include "access.h"
#include "frontend.h"
#include "http_assets.h"
#include "http_panel.h"
#include "log.h"
#include "socket.h"

namespace tool::serve {

namespace {

using namespace std::chrono_literals;

// Serves one built-in page, its event stream and its controls from a server bound in the
// constructor and run on a thread of its own. httplib gives a connection one pool thread;
// ConnectionQueue puts a Connection on that thread, and admit() keeps the client's slot in it for
// as long as the connection lasts. Requests pass admit() first, then the handlers set by routes(),
// which take state and results from the Panel. Opening the printed address trades the token for a
// cookie that later requests must bring. Stopping begins with the panel, because its waiting
// streams hold the server's threads.
const char cookie_name[] = "rk7153_panel";
// A plain HTML form cannot set a header of its own, so a POST that carries this one comes from
// script that knows the token.
const char token_header[] = "X-RK7153-Token";
// A point list file is at most 1000 lines of 256 bytes.
constexpr size_t max_body = 512 * 1024;
// Events reach a page at most once a second; a comment keeps an idle stream open.
constexpr auto event_gap = 1s;
// Used as the longest wait for a new state; when it runs out, the stream writes a comment.
constexpr auto keep_alive_gap = 15s;
// The connections served at once, whatever --max-clients allows.
constexpr int max_threads = 256;

// Makes 32 hex digits of 4 random bits each, 128 bits in all. The mask takes the low four bits, so
// a draw ending in 0x2b picks digit 11, which is b.
std::string random_token() {
    std::random_device random;
    std::string token;
    const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i)
        token += digits[random() & 15];
    return token;
}

// Reads on after a mismatch, so the time taken does not tell how much of a guess was right.
// Unequal lengths set the flag from the start: "ab" and "abc" agree in the two bytes compared, yet
// the result is false.
bool same_secret(const std::string &a, const std::string &b) {
    unsigned char differ = a.size() != b.size();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

std::string lower(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char may have.
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool is_wildcard(const std::string &host) {
    return host == "0.0.0.0" || host == "::";
}

bool is_ip_literal(const std::string &host) {
    // Sixteen bytes hold an address of either family. inet_pton does no name lookup, so a host
    // name gives false.
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 ||
           inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// The cookie's value in a Cookie header; "" when it is not there.
std::string cookie_value(const std::string &header) {
    // The equals sign is part of the text sought, so a cookie whose name merely begins the same
    // does not match.
    std::string want = std::string(cookie_name) + "=";
    size_t at = 0;
    // Takes one pair between semicolons at a time. In "a=1; rk7153_panel=xy" the first pair ends
    // at 3 and fails; the second starts at 5 after the blank, 13 characters match, and 20 - 5 - 13
    // leaves the two of "xy".
    while (at < header.size()) {
        size_t end = header.find(';', at);
        if (end == std::string::npos)
            end = header.size();
        size_t b = header.find_first_not_of(' ', at);
        if (b != std::string::npos && b < end && header.compare(b, want.size(), want) == 0)
            return header.substr(b + want.size(), end - b - want.size());
        at = end + 1;
    }
    return {};
}

// A connection's place among the clients, held while httplib serves it.
struct Connection {
    // Set at the first request, so access is asked once per connection; if the answer was no, slot
    // stays empty and later requests on it are refused too.
    bool asked = false;
    std::unique_ptr<Access::Slot> slot;
};
// Lets admit() find the connection it runs for, as httplib calls the handlers on the thread that
// runs the connection's task. Null outside such a task.
thread_local Connection *connection = nullptr;

// httplib serves each connection as one task: wrapped, so its slot lives as
// long as the connection and the disconnect is logged when it closes.
class ConnectionQueue : public httplib::TaskQueue {
  public:
    explicit ConnectionQueue(size_t threads) : pool_(threads) {}
    void enqueue(std::function<void()> fn) override {
        // The Connection lives on the stack of the task, so its slot is given back when fn
        // returns. The pointer is cleared before the object goes, as the pool uses the thread
        // again.
        pool_.enqueue([fn = std::move(fn)] {
            Connection c;
            connection = &c;
            fn();
            connection = nullptr;
        });
    }
    void shutdown() override { pool_.shutdown(); }

  private:
    httplib::ThreadPool pool_;
};

// The peer of a request as a socket address, for Access.
bool peer_address(const httplib::Request &req, sockaddr_storage &out) {
    // Tries the text as IPv4, then as IPv6, through two views of the same storage; the family is
    // set when the parse succeeds. If neither fits, admit() asks for no slot and the request is
    // refused.
    std::memset(&out, 0, sizeof out);
    auto *v4 = reinterpret_cast<sockaddr_in *>(&out);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&out);
    if (inet_pton(AF_INET, req.remote_addr.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(req.remote_port));
        return true;
    }
    if (inet_pton(AF_INET6, req.remote_addr.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(req.remote_port));
        return true;
    }
    return false;
}

// Ends a request with a plain text reason. The answer must not be cached, since the same address
// may be allowed a moment later, once the cookie is set.
void refuse(httplib::Response &res, int status, const std::string &why) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(why + "\n", "text/plain; charset=utf-8");
}

// Binds in the constructor and serves from start(). The handlers capture this, so the object must
// stay where it is, and stop() must have joined the thread before the members are destroyed.
class Http : public Frontend {
  public:
    Http(Gateway &gateway, Access &access, const ServeOptions &options)
        : access_(access), options_(options), panel_(gateway, options), token_(random_token()) {
        try {
            net::split_host_port(options.http, "127.0.0.1", host_, port_);
        } catch (const std::invalid_argument &e) {
            // Turned into the runtime_error that the make functions promise for a frontend that
            // cannot be made.
            throw std::runtime_error(std::string("--http: ") + e.what());
        }
        const Asset *page = find_asset("/index.html");
        if (!page)
            throw std::runtime_error("the front panel's page is not built in");
        // A copy, because the parts below are cut out of it and the built-in bytes stay as they
        // are.
        page_.assign(reinterpret_cast<const char *>(page->data), page->size);
        // What the page may not offer is not in it.
        if (options.read_only || !options.allow_raw)
            cut(page_, "raw");
        if (options.read_only)
            cut(page_, "controls");
        // More threads than clients, so a refusal is answered, not queued; each
        // connection (an event stream too) holds one while it lasts.
        size_t threads = static_cast<size_t>(std::clamp(options.max_clients, 1, max_threads)) + 4;
        // With 8 clients allowed there are 12 threads, and with 1024 the clamp gives 256 + 4 =
        // 260. httplib calls this when it begins to listen and owns the queue it gets.
        server_.new_task_queue = [threads] { return new ConnectionQueue(threads); };
        server_.set_payload_max_length(max_body);
        // An idle connection holds its thread, and the stop waits for it: short.
        server_.set_keep_alive_timeout(1);
        server_.set_read_timeout(10);
        server_.set_write_timeout(5);
        routes();
        // Both ways of binding end in one test: bind_to_any_port returns the port it got or a
        // negative number, and a failed bind_to_port is turned into -1.
        if (port_ == 0)
            port_ = server_.bind_to_any_port(host_);
        else if (!server_.bind_to_port(host_, port_))
            port_ = -1;
        if (port_ < 0)
            throw std::runtime_error("http: cannot listen on " + options.http +
                                     " (in use, or not an address of this machine)");
        std::string p = ":" + std::to_string(port_);
        // Built after binding, because port 0 has its real number just now. Entries are lower
        // case, as host_allowed() compares them with a lowered header.
        hosts_ = {lower(net::host_port(host_, port_))};
        if (host_ == "127.0.0.1" || host_ == "::1" || lower(host_) == "localhost")
            hosts_.insert(hosts_.end(), {"localhost" + p, "127.0.0.1" + p, "[::1]" + p});
        if (is_wildcard(host_)) {
            char name[256] = "";
            // One byte is held back so that the name stays terminated even if gethostname cuts it
            // short.
            if (gethostname(name, sizeof name - 1) == 0 && name[0])
                hosts_.insert(hosts_.end(), {lower(name) + p, lower(name) + ".local" + p});
            hosts_.push_back("localhost" + p);
        }
    }

    // A thread still joinable when destroyed would end the program, so stop() runs here too, for
    // instance when a later step of startup throws.
    ~Http() override { stop(); }

    void start() override {
        // The panel runs before requests are taken, so the first page finds it working.
        panel_.start();
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        std::string url_host = host_;
        // A wildcard is an address to listen on, not one to visit, so the machine's name is
        // printed, or the loopback address when it has none.
        if (is_wildcard(host_)) {
            char name[256] = "";
            url_host = gethostname(name, sizeof name - 1) == 0 && name[0] ? name : "127.0.0.1";
        }
        // The address to open, as notebook servers print theirs.
        log_event("", "http",
                  "open http://" + net::host_port(url_host, port_) + "/?token=" + token_);
    }

    void stop() override {
        // The server calls stop() and the destructor calls it again; the exchange lets the first
        // call alone do the work.
        if (stopped_.exchange(true))
            return;
        // This must come first: a stream can sit in the panel for up to 15 seconds waiting for a
        // state, and the join below waits for its thread.
        panel_.stop(); // ends the event streams
        server_.stop();
        if (thread_.joinable())
            thread_.join();
    }

    std::string protocol() const override { return "http"; }
    int port() const override { return port_; }

  private:
    static const Asset *find_asset(const std::string &path) {
        // Matches the whole path exactly. The result points into the built-in table, so it stays
        // valid and must not be freed; null means no such file.
        for (size_t i = 0; i < panel_asset_count; ++i)
            if (path == panel_assets[i].path)
                return &panel_assets[i];
        return nullptr;
    }

    bool host_allowed(const std::string &host) const {
        std::string h = lower(host);
        for (const std::string &a : hosts_)
            if (h == a)
                return true;
        if (!is_wildcard(host_))
            return false;
        // Served on every address: any address of ours by number, never a name
        // an attacker's DNS could point here.
        size_t colon = h.rfind(':');
        // The last colon is the one before the port, also in an IPv6 address: "[fe80::1]:7153"
        // splits into "[fe80::1]" and ":7153". A header without a port is refused here.
        if (colon == std::string::npos || h.substr(colon) != ":" + std::to_string(port_))
            return false;
        std::string name = h.substr(0, colon);
        // inet_pton does not take the brackets that a URL puts round an IPv6 address.
        if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
            name = name.substr(1, name.size() - 2);
        return is_ip_literal(name);
    }

    // The checks every request passes before its route; false: refused.
    bool admit(const httplib::Request &req, httplib::Response &res) {
        // A connection kept alive brings several requests but counts as one client, so the slot is
        // taken at the first and reused.
        if (connection && !connection->asked) {
            connection->asked = true;
            sockaddr_storage peer{};
            if (peer_address(req, peer))
                connection->slot = access_.admit(reinterpret_cast<const sockaddr *>(&peer), "http");
        }
        if (!connection || !connection->slot) {
            // Closing gives the pool its thread back at once instead of letting a refused client
            // hold it.
            res.set_header("Connection", "close");
            refuse(res, 403, "refused: not an allowed peer, or too many clients");
            return false;
        }
        if (!host_allowed(req.get_header_value("Host"))) {
            res.set_header("Connection", "close");
            refuse(res, 403, "refused: the Host header does not name the served address");
            return false;
        }
        // The way in, before the cookie check, as the browser has no cookie yet. It returns false
        // even on success: the redirect is already the whole answer, so no route may run.
        if (req.method == "GET" && req.path == "/" && req.has_param("token")) {
            if (!same_secret(req.get_param_value("token"), token_)) {
                refuse(res, 403, "refused: a wrong token");
                return false;
            }
            // The token becomes a cookie the page's script cannot read, and leaves the address bar.
            res.set_header("Set-Cookie", std::string(cookie_name) + "=" + token_ +
                                             "; HttpOnly; SameSite=Strict; Path=/");
            res.set_redirect("/", 303);
            return false;
        }
        // A missing cookie reads as an empty string, which differs in length from the 32 digits
        // and is refused.
        if (!same_secret(cookie_value(req.get_header_value("Cookie")), token_)) {
            refuse(res, 403, "refused: open the address with the token the server printed");
            return false;
        }
        // Reading needs no more than the cookie, which holds as long as no GET route changes
        // anything.
        if (req.method == "GET" || req.method == "HEAD")
            return true;
        if (req.method != "POST") {
            refuse(res, 405, "refused: a change is a POST");
            return false;
        }
        if (!same_secret(req.get_header_value(token_header), token_)) {
            refuse(res, 403, "refused: a change carries the token");
            return false;
        }
        // The Host header was checked above, so a match ties the request to a page from the served
        // address. A request without an Origin compares as empty and is refused.
        if (req.get_header_value("Origin") != "http://" + req.get_header_value("Host")) {
            refuse(res, 403, "refused: a change comes from the panel's own page (Origin)");
            return false;
        }
        return true;
    }

    void routes() {
        server_.set_pre_routing_handler(
            [this](const httplib::Request &req, httplib::Response &res) {
                // Unhandled lets httplib go on to the routes; Handled sends the response as
                // admit() left it.
                return admit(req, res) ? httplib::Server::HandlerResponse::Unhandled
                                       : httplib::Server::HandlerResponse::Handled;
            });
        server_.Get("/", [this](const httplib::Request &, httplib::Response &res) {
            // The stored page keeps its placeholders; they are filled in a copy, since several
            // threads may answer at once.
            std::string page = page_;
            replace(page, "{{TOKEN}}", token_);
            replace(page, "{{READ_ONLY}}", options_.read_only ? "true" : "false");
            replace(page, "{{ALLOW_RAW}}", options_.allow_raw ? "true" : "false");
            res.set_header("Cache-Control", "no-store");
            // Scripts and styles may come from this server alone, so one written into the page
            // itself would not run. No other site may show the page in a frame.
            res.set_header("Content-Security-Policy",
                           "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'");
            res.set_header("X-Frame-Options", "DENY");
            res.set_content(page, "text/html; charset=utf-8");
        });
        server_.Get("/events",
                    [this](const httplib::Request &, httplib::Response &res) { stream(res); });
        // One lower case word with one of two endings, directly below the root. /index.html does
        // not match, so the page with its placeholders still in it is not served.
        server_.Get(R"(/[a-z]+\.(css|js))",
                    [](const httplib::Request &req, httplib::Response &res) {
                        const Asset *a = find_asset(req.path);
                        if (!a) {
                            refuse(res, 404, "not found");
                            return;
                        }
                        // The browser may keep the file but must ask before using it again, so a
                        // newer server's files are picked up.
                        res.set_header("Cache-Control", "no-cache");
                        res.set_content(reinterpret_cast<const char *>(a->data), a->size, a->type);
                    });
        server_.Post(R"(/api/([a-z]+))",
                     [this](const httplib::Request &req, httplib::Response &res) {
                         // matches[0] is the whole path and matches[1] the word after /api/, which
                         // names the control.
                         ControlResult r = panel_.control(req.matches[1].str(), req.body);
                         res.status = r.status;
                         res.set_header("Cache-Control", "no-store");
                         res.set_content(r.body, "application/json");
                     });
        server_.set_error_handler([](const httplib::Request &, httplib::Response &res) {
            // httplib calls this for error statuses. A body already set by refuse() or a control
            // is kept; the bare ones, such as an unknown path, get a text.
            if (res.body.empty())
                refuse(res, res.status, res.status == 404 ? "not found" : "refused");
        });
    }

    // Removes the part between <!-- NAME --> and <!-- /NAME -->.
    static void cut(std::string &page, const std::string &name) {
        size_t b = page.find("<!-- " + name + " -->");
        size_t e = page.find("<!-- /" + name + " -->");
        // A page without the markers stops the construction, so a part that should be gone is not
        // served by mistake.
        if (b == std::string::npos || e == std::string::npos || e < b)
            throw std::runtime_error("the front panel's page has no part " + name);
        // The closing marker is the name plus 10 characters, 6 before it and 4 after: for raw that
        // is 13. Both markers go with the part.
        page.erase(b, e + name.size() + 10 - b);
    }

    static void replace(std::string &text, const std::string &from, const std::string &to) {
        // Goes on behind the inserted text, so a replacement that contains the placeholder is not
        // replaced again. The placeholder must not be empty, or the search would find it
        // everywhere.
        for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
            text.replace(at, from.size(), to);
    }

    // One stream per page: the history first, then each new state, at most
    // one event a second.
    void stream(httplib::Response &res) {
        struct Stream {
            // The number of the last state sent, handed to next_state() so that it can tell what
            // is new to this page.
            uint64_t seen = 0;
            bool first = true;
            std::chrono::steady_clock::time_point last{};
        };
        // httplib calls the provider again and again after stream() has returned, so what it
        // remembers is shared with it and goes when the response does.
        auto st = std::make_shared<Stream>();
        // Paired with stream_closed(), which httplib calls when it lets go of the response,
        // whether the stream ended well or not.
        panel_.stream_opened();
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, st](size_t, httplib::DataSink &sink) {
                std::string text;
                if (st->first) {
                    st->first = false;
                    // The browser is told to reconnect after 2000 ms. An empty line ends an event,
                    // and each line needs its own field name, so the history and the states must
                    // hold no line feed.
                    text = "retry: 2000\nevent: history\ndata: " + panel_.history() + "\n\n";
                    return sink.write(text.data(), text.size());
                }
                auto since = std::chrono::steady_clock::now() - st->last;
                // If the last state went out 300 ms ago, this waits the other 700. A pause that
                // returns false ends the stream, as does a false return from the provider.
                if (since < event_gap &&
                    !panel_.pause(
                        std::chrono::duration_cast<std::chrono::milliseconds>(event_gap - since)))
                    return false;
                std::string state;
                // Waits at most 15 seconds. True with an empty text means that nothing new came in
                // that time.
                if (!panel_.next_state(
                        st->seen, state,
                        std::chrono::duration_cast<std::chrono::milliseconds>(keep_alive_gap)))
                    return false;
                if (state.empty()) {
                    // A line that starts with a colon is ignored by the browser, but writing it
                    // shows whether the peer is still there. The time of the last event is left
                    // alone, so a state after an idle spell is not held back.
                    text = ": idle\n\n";
                } else {
                    text = "event: state\ndata: " + state + "\n\n";
                    st->last = std::chrono::steady_clock::now();
                }
                return sink.write(text.data(), text.size());
            },
            [this](bool) { panel_.stream_closed(); });
    }

    Access &access_;
    // A copy, so the handlers do not depend on the caller's object.
    const ServeOptions options_;
    Panel panel_;
    std::string token_;
    std::string host_;
    int port_ = 0;
    std::vector<std::string> hosts_; // Host header values of the served address
    std::string page_;
    // Declared after the panel and the page that its handlers use, so it is destroyed before them.
    httplib::Server server_;
    std::thread thread_;
    std::atomic<bool> stopped_{false};
};

} // namespace

std::unique_ptr<Frontend> make_http(Gateway &gateway, Access &access, const ServeOptions &options) {
    return std::make_unique<Http>(gateway, access, options);
}

} // namespace tool::serve
