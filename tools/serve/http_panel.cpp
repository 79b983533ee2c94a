// The front panel's poll of the instrument and its controls (http_panel.h).
// Reads use the tool's getters (shows.h) and changes its subcommands, parsed
// from the words a control makes, so both are checked as the tool checks them.
#include "http_panel.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

#include "../cli.h"
#include "../shows.h"
#include "gateway.h"
#include "rk7153.h"

namespace tool::serve {

namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// In milliseconds, 600000, the same unit as now_ms, so the two subtract directly when poll drops
// old points.
constexpr double history_ms = 10 * 60 * 1000.0; // what the plot shows
constexpr size_t max_errors = 50;               // entries of the error log kept
// Everything but the output is read at most once per this many seconds of
// the link's time it takes, so a slow link is left to the other clients.
constexpr int slow_share = 25;

// Wall-clock time for the points, marks and log entries. poll_loop uses the steady clock instead,
// so setting the system's clock does not disturb its schedule.
double now_ms() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// While it lives, the tool's getters and setters write JSON into an Output of
// their own; the gateway's session is left as it was found.
class Capture {
  public:
    // saved_ is still a fresh Output when the body runs, so the swap gives the getters an empty
    // one and parks the session's own in saved_ until the destructor swaps it back, also when an
    // exception passes through.
    Capture(Session &s, const std::string &command) : s_(s), json_(s.json), command_(s.command) {
        std::swap(s_.out, saved_);
        s_.json = true;
        s_.command = command;
    }
    ~Capture() {
        std::swap(s_.out, saved_);
        s_.json = json_;
        s_.command = command_;
    }
    // A copy would swap the outputs back a second time.
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;
    // Returns what was written since the last take and starts an empty Output. Getters called
    // without a take between them therefore share one document, as poll does with show_range and
    // show_sense. Text that is no JSON makes the parse throw.
    Json take() {
        Json j = Json::parse(s_.out.json());
        s_.out = Output();
        return j;
    }

  private:
    Session &s_;
    Output saved_;
    bool json_;
    std::string command_;
};

// "the calibrator refused it: -222 Data out of range", as the tool says it.
std::string failure_text(const DriverError &e, const std::string &detail) {
    // The error's own message comes first, then the text of a nonzero status, then what(). With
    // item "limit", message "refused" and detail "x" the result is "limit: refused: x".
    std::string text = !e.message.empty() ? e.message
                       : e.status != 0    ? status_text(e.status)
                                          : std::string(e.what());
    if (!e.item.empty())
        text = e.item + ": " + text;
    return detail.empty() ? text : text + ": " + detail;
}

// The problem bits named by the library's codes: S:Q:C? read through its
// check (the first bit set, in the library's order), S:Q:S? and S:Q:T? bit by bit.
Json status_lights(Session &s, const Json &registers) {
    int output = rk7153_CheckErrorStatusOutput(s.handle);
    // Codes from BIT0 to BIT9 are findings and become lights; other nonzero results are failures
    // of the call itself and go to check.
    if (output != 0 && (output < RK7153_ERR_OUTPUT_BIT0 || output > RK7153_ERR_OUTPUT_BIT9))
        check(output, "rk7153_CheckErrorStatusOutput");
    const Json &source = registers.at("questionable_output");
    const Json &temp = registers.at("questionable_temperature");
    // The call returned one code, so at most one of the six output entries is on, while source and
    // temperature bits can be on together. A missing register or bit makes at() throw, which poll
    // reports as its fault.
    const std::pair<int, bool> bits[] = {
        {RK7153_ERR_OUTPUT_BIT0, output == RK7153_ERR_OUTPUT_BIT0},
        {RK7153_ERR_OUTPUT_BIT1, output == RK7153_ERR_OUTPUT_BIT1},
        {RK7153_ERR_OUTPUT_BIT3, output == RK7153_ERR_OUTPUT_BIT3},
        {RK7153_ERR_OUTPUT_BIT4, output == RK7153_ERR_OUTPUT_BIT4},
        {RK7153_ERR_OUTPUT_BIT8, output == RK7153_ERR_OUTPUT_BIT8},
        {RK7153_ERR_OUTPUT_BIT9, output == RK7153_ERR_OUTPUT_BIT9},
        {RK7153_ERR_SOURCE_BIT0, source.at("bit0").get<bool>()},
        {RK7153_ERR_SOURCE_BIT3, source.at("bit3").get<bool>()},
        {RK7153_ERR_SOURCE_BIT4, source.at("bit4").get<bool>()},
        {RK7153_ERR_TEMP_BIT0, temp.at("bit0").get<bool>()},
        {RK7153_ERR_TEMP_BIT1, temp.at("bit1").get<bool>()},
        {RK7153_ERR_TEMP_BIT2, temp.at("bit2").get<bool>()},
        {RK7153_ERR_TEMP_BIT3, temp.at("bit3").get<bool>()},
    };
    // Bits that are off are listed too, so the page gets the same 13 entries in the same order
    // each time.
    Json lights = Json::array();
    for (auto [code, on] : bits)
        lights.push_back({{"code", code}, {"text", status_text(code)}, {"on", on}});
    return lights;
}

Json standard_events(const Json &registers) {
    const Json &esr = registers.at("standard_event");
    Json events = Json::array();
    for (const char *key : {"operation_complete", "query_error", "device_error", "execution_error",
                            "command_error"}) {
        // The key with its underscores is still needed for the lookup; the copy is for display:
        // "query_error" is shown as "query error".
        std::string name = key;
        std::replace(name.begin(), name.end(), '_', ' ');
        events.push_back({{"name", name}, {"on", esr.at(key).get<bool>()}});
    }
    return events;
}

// A field of a control's body; each throws UsageError naming it.
std::string text_field(const Json &body, const char *key) {
    // The body must be an object, which control checks first. Numbers have to come as JSON strings
    // too: "5" is taken, a bare 5 is refused like a missing field.
    auto it = body.find(key);
    if (it == body.end() || !it->is_string())
        throw UsageError(std::string("no ") + key + " given");
    return it->get<std::string>();
}

// The parse is for its check alone. The text itself is returned, because the tool's command line
// takes words and parses them again.
std::string number_field(const Json &body, const char *key) {
    std::string text = text_field(body, key);
    parse_number(text, key);
    return text;
}

std::string int_field(const Json &body, const char *key) {
    std::string text = text_field(body, key);
    parse_int(text, key);
    return text;
}

// One of the words the tool takes (choices), nothing else.
std::string word_field(const Json &body, const char *key,
                       std::initializer_list<const char *> words) {
    std::string text = text_field(body, key);
    // The match is exact, case included: "mV" is a unit here, "mv" is refused.
    for (const char *w : words)
        if (text == w)
            return text;
    throw UsageError(std::string("not a ") + key + ": " + text);
}

// At namespace scope the list's array lives as long as the list, so it can be handed to word_field
// at any time.
const std::initializer_list<const char *> unit_words = {"uV", "mV",   "V",    "uA",
                                                        "mA", "degC", "degF", "K"};

// The CSV of an upload in a file of its own for the tool's reader, removed
// once the words are parsed.
class UploadFile {
  public:
    explicit UploadFile(const std::string &csv) {
        std::string dir = std::filesystem::temp_directory_path().string();
        std::vector<char> name(dir.begin(), dir.end());
        const char tail[] = "/rk7153-panel-XXXXXX.csv";
        // sizeof counts the closing zero, so the buffer is a complete C string for mkstemps.
        name.insert(name.end(), tail, tail + sizeof tail);
        // The 4 is the length of ".csv", which mkstemps leaves alone while it replaces the six X
        // before it. It must change together with the suffix.
        int fd = mkstemps(name.data(), 4);
        if (fd < 0)
            throw std::runtime_error("cannot write the point list to " + dir);
        // Taken after the call, since mkstemps writes the final name into the buffer.
        path_ = name.data();
        size_t done = 0;
        // write may take fewer bytes than asked, so the rest is sent again from where it stopped.
        // An empty CSV skips the loop and leaves an empty file.
        while (done < csv.size()) {
            ssize_t n = ::write(fd, csv.data() + done, csv.size() - done);
            if (n <= 0) {
                ::close(fd);
                throw std::runtime_error("cannot write the point list to " + dir);
            }
            done += static_cast<size_t>(n);
        }
        ::close(fd);
    }
    ~UploadFile() { ::unlink(path_.c_str()); }
    // A copy would remove the file while the other object still names it.
    UploadFile(const UploadFile &) = delete;
    UploadFile &operator=(const UploadFile &) = delete;
    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

std::string replace_all(std::string text, const std::string &from, const std::string &to) {
    // Stepping over the inserted text keeps a replacement that contains the searched text from
    // being replaced again without end: "a" to "aa" turns "aba" into "aabaa". An empty search text
    // matches everywhere, so it changes nothing.
    for (size_t at = 0; !from.empty() && (at = text.find(from, at)) != std::string::npos;
         at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

ControlResult answer(int status, const Json &body) {
    return {status, body.dump()};
}

} // namespace

Panel::Panel(Gateway &gateway, const ServeOptions &options)
    : gateway_(gateway), options_(options) {}

// The thread uses this object's members and has to be joined before they go; destroying a
// std::thread that is still joinable ends the program.
Panel::~Panel() {
    stop();
}

// For one call per Panel: assigning to a running thread ends the program, and after stop the flag
// stays set, so a new loop would return at once.
void Panel::start() {
    thread_ = std::thread([this] { poll_loop(); });
}

void Panel::stop() {
    {
        // Set under the mutex, so a waiter that has just tested the flag and is about to sleep
        // cannot miss the wake-up. The block ends before the join because the loop needs the mutex
        // to finish; a poll under way is waited for.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_poll_.notify_all();
    wake_streams_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool Panel::pause(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    // wait_for returns the predicate's value: false after the full wait, so pause gives true to go
    // on and false once the panel stops.
    return !wake_streams_.wait_for(lock, wait, [&] { return stopping_; });
}

// Each call needs its stream_closed, as poll_loop reads the instrument only while the count is
// above zero. The wake-up ends its sleep when the first stream comes.
void Panel::stream_opened() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++streams_;
    }
    wake_poll_.notify_all();
}

void Panel::stream_closed() {
    std::lock_guard<std::mutex> lock(mutex_);
    // No wake-up is needed: the loop tests the count at the top of its next turn and then sleeps.
    --streams_;
}

// True with a state when there is a newer one, true with an empty state when the wait ran out,
// false when the panel stops. Versions in between are skipped: a stream that has seen 3 when
// version_ is 7 gets state 7 alone, which is enough since each state is complete.
bool Panel::next_state(uint64_t &seen, std::string &state, std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_streams_.wait_for(lock, wait, [&] { return stopping_ || version_ > seen; });
    if (stopping_)
        return false;
    if (version_ > seen) {
        seen = version_;
        state = state_;
    } else {
        state.clear();
    }
    return true;
}

// All points kept, for a page that has just opened; the published states carry the newest point
// alone. Each point is an array of time, value and unit.
std::string Panel::history() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Json points = Json::array(), marks = Json::array();
    for (const Point &p : points_)
        points.push_back({p.time, p.value, p.unit});
    for (const Point &p : marks_)
        marks.push_back({p.time, p.value, p.unit});
    return Json{{"span", history_ms}, {"points", points}, {"marks", marks}}.dump();
}

// The mutex is held throughout, except inside the waits, which release it, and around poll.
void Panel::poll_loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Both times start at now, so the first turn with a stream open polls at once and in full.
    Clock::time_point next = Clock::now(), next_full = next;
    while (!stopping_) {
        if (streams_ == 0) {
            // No page looks: the instrument is left to the other clients.
            wake_poll_.wait(lock, [&] { return stopping_ || streams_ > 0; });
            continue;
        }
        if (!refresh_ && Clock::now() < next) {
            // A refresh cuts the wait short. Closed streams do not; they are noticed when the wait
            // ends.
            wake_poll_.wait_until(lock, next, [&] { return stopping_ || refresh_; });
            continue;
        }
        Clock::time_point began = Clock::now();
        bool full = refresh_ || began >= next_full;
        // Cleared before the poll, so a change made while it runs sets the flag again and gets a
        // full read of its own.
        refresh_ = false;
        // poll locks the mutex itself, and std::mutex cannot be locked twice by one thread.
        // Streams and controls also stay free while the link is busy.
        lock.unlock();
        poll(full);
        lock.lock();
        Clock::time_point ended = Clock::now();
        // Counted from the start: a poll of 0.3 s is followed by a pause of 0.7 s, one of 1.4 s by
        // the next poll at once.
        next = began + 1s;
        // Counted from the end: a full read of 0.2 s puts the next 5 s later (0.2 x 25), one of
        // 0.02 s would give 0.5 s and is raised to 1 s.
        if (full)
            next_full = ended + std::max<Clock::duration>(1s, (ended - began) * slow_share);
    }
}

// Works in three steps: decides under the mutex what to read, reads in one turn of the gateway
// without it, then merges and publishes under it again. The results travel in locals, so a read
// that fails halfway leaves no part of itself in the members.
void Panel::poll(bool full) {
    bool need_identity = false, running = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The identity is read once and kept until a failed poll empties it.
        need_identity = identity_.empty();
        // In a sweep or list the mode is read on each poll, not just the full ones, so the end of
        // a ramp shows without waiting for the next full read. Before the first settings arrive,
        // contains is false.
        running = settings_.contains("mode") && settings_["mode"] != "fixed";
    }
    std::string identity, detail, fault;
    Json output, settings, status, progress;
    try {
        gateway_.run([&](Session &s) {
            Capture c(s, "http");
            try {
                if (need_identity) {
                    show_identity(s);
                    identity = c.take().at("identification").get<std::string>();
                }
                show_output(s);
                output = c.take().at("output");
                if (full || running) {
                    show_mode(s);
                    settings = c.take();
                    if (settings["mode"] == "list") {
                        show_list(s);
                        progress = c.take();
                    }
                }
                if (full) {
                    show_range(s);
                    show_sense(s);
                    // Range and sense join the mode at the top level; limit, delta, divider and
                    // sweep each get a key of their own, where equal field names cannot collide.
                    settings.update(c.take());
                    show_limit(s);
                    settings["limit"] = c.take();
                    show_delta(s, -1);
                    settings["delta"] = c.take();
                    show_divider(s);
                    settings["divider"] = c.take();
                    show_sweep(s);
                    settings["sweep"] = c.take();
                    show_status(s);
                    Json registers = c.take();
                    status = {{"lights", status_lights(s, registers)},
                              {"standard_event", standard_events(registers)}};
                }
            } catch (const DriverError &e) {
                detail = own_detail(e); // the library's detail is the job's thread's
                throw;
            }
        });
    } catch (const DriverError &e) {
        fault = failure_text(e, detail);
    } catch (const std::exception &e) {
        fault = e.what();
    }

    std::lock_guard<std::mutex> lock(mutex_);
    double now = now_ms();
    // Written after a good poll too, where it is empty, so an old fault goes away with the first
    // success.
    fault_ = fault;
    if (!fault.empty()) {
        // Nothing is shown as held that was not read: the read-out empties.
        identity_.clear();
        output_ = nullptr;
        progress_ = nullptr;
    } else {
        if (!identity.empty())
            identity_ = identity;
        output_ = output;
        // Reached by good polls only, so a failure leaves a gap in the plot, not a made-up value.
        points_.push_back({now, output.at("value").get<double>(), output.at("unit")});
        if (!settings.empty()) {
            // A poll that read just the mode replaces that key and keeps the range, limits and the
            // rest from the last full read.
            Json merged = settings_.is_object() ? settings_ : Json::object();
            merged.update(settings);
            settings_ = merged;
        }
        if (!status.empty())
            status_ = status;
        // Progress belongs to list mode: it is replaced while the mode is list and dropped once it
        // is another.
        if (settings_.contains("mode") && settings_["mode"] == "list" && !progress.empty())
            progress_ = progress;
        else if (!settings_.contains("mode") || settings_["mode"] != "list")
            progress_ = nullptr;
    }
    // Points are appended as time passes, so the oldest is in front and the loop can stop at the
    // first one young enough. This runs after a failed poll as well.
    while (!points_.empty() && points_.front().time < now - history_ms)
        points_.pop_front();
    while (!marks_.empty() && marks_.front().time < now - history_ms)
        marks_.pop_front();
    publish();
}

// The caller holds mutex_, as poll does; locking it here would deadlock.
void Panel::publish() {
    Json errors = Json::array();
    for (const Logged &e : errors_)
        errors.push_back({{"time", e.time}, {"number", e.number}, {"text", e.text}});
    Json link = {{"name", gateway_.link_name()},
                 {"up", gateway_.link_up() && fault_.empty()},
                 {"model", model_name(gateway_.model())}};
    // A negative address stands for none, and the key is then left out.
    if (gateway_.gpib_address() >= 0)
        link["gpib"] = gateway_.gpib_address();
    Json state = {{"time", now_ms()},      {"link", link},      {"identity", identity_},
                  {"fault", fault_},       {"output", output_}, {"settings", settings_},
                  {"progress", progress_}, {"status", status_}, {"errors", errors}};
    Json marks = Json::array();
    for (const Point &p : marks_)
        marks.push_back({p.time, p.value, p.unit});
    state["marks"] = marks;
    // After a failed poll this is still the last good point, recognisable by its own time. With no
    // points left the key is missing.
    if (!points_.empty())
        state["point"] = {points_.back().time, points_.back().value, points_.back().unit};
    // Text and number change under one lock, so next_state cannot pair a new version with an old
    // state.
    state_ = state.dump();
    ++version_;
    wake_streams_.notify_all();
}

// Locks mutex_ itself, so it must be called without it. Entries of one call share one time, and
// the oldest go first: 48 kept plus 5 new drops 3.
void Panel::log_entries(const std::vector<QueueEntry> &entries) {
    std::lock_guard<std::mutex> lock(mutex_);
    double now = now_ms();
    for (const QueueEntry &e : entries)
        errors_.push_back({now, e.number, e.text});
    while (errors_.size() > max_errors)
        errors_.pop_front();
}

// Turns a control's name and fields into the words of a tool command and gives them to run. Bad
// fields throw UsageError and become a 400 before the gateway is asked for a turn; an unknown name
// gives 404.
ControlResult Panel::control(const std::string &name, const std::string &text) {
    if (options_.read_only)
        return answer(403, {{"ok", false},
                            {"message", "the panel is served read-only (--read-only): "
                                        "nothing is changed"}});
    Json body;
    try {
        // An empty body counts as an empty object, for controls without fields such as "zero" and
        // "errors".
        body = Json::parse(text.empty() ? std::string("{}") : text);
    } catch (const Json::exception &) {
        return answer(400, {{"ok", false}, {"message", "the request's body is no JSON object"}});
    }
    // Texts like 5 or [1] parse well but hold no fields to look up.
    if (!body.is_object())
        return answer(400, {{"ok", false}, {"message", "the request's body is no JSON object"}});
    using Words = std::vector<std::string>;
    try {
        if (name == "output") {
            // A value of "5" with the unit "V" becomes the words output 5 V.
            Words w = {"output", number_field(body, "value"), word_field(body, "unit", unit_words)};
            return run(name, [w](Session &) { return w; });
        }
        if (name == "zero")
            // In its unit: the one the instrument holds now, read in the same turn.
            return run(name, [](Session &s) {
                int unit = no_int;
                double value = no_double();
                check(rk7153_GetConfigOutputStatus(s.handle, &unit, &value),
                      "rk7153_GetConfigOutputStatus");
                need_value(s, written(value) && written(unit), "rk7153_GetConfigOutputStatus",
                           "sour:volt?");
                return Words{"output", "0", unit_name(unit)};
            });
        Words w;
        if (name == "range")
            w = {"range", word_field(body, "range", {"auto", "300mV", "3V", "30V", "60V"})};
        else if (name == "sense")
            w = {"sense", word_field(body, "sense", {"internal", "external"})};
        else if (name == "mode")
            w = {"mode", word_field(body, "mode", {"fixed", "sweep", "list"})};
        else if (name == "limit")
            w = {"limit", int_field(body, "voltage"), "V", int_field(body, "current"), "mA"};
        else if (name == "sweep") {
            std::string dwell = text_field(body, "dwell");
            // Called for its check; the text goes on unchanged as the word after --dwell.
            parse_dwell(dwell);
            w = {"sweep",
                 "set",
                 number_field(body, "start"),
                 number_field(body, "stop"),
                 number_field(body, "step"),
                 word_field(body, "unit", unit_words),
                 "--dwell",
                 dwell,
                 "--count",
                 int_field(body, "count"),
                 "--wave",
                 word_field(body, "wave", {"sawtooth", "triangle"})};
        } else if (name == "run")
            w = {word_field(body, "ramp", {"sweep", "list"}),
                 word_field(body, "action", {"start", "stop"})};
        else if (name == "store" || name == "recall")
            w = {"memory", name, int_field(body, "memory")};
        else if (name == "errors")
            w = {"errors"};
        else if (name == "list")
            return upload(body);
        else if (name == "raw") {
            if (!options_.allow_raw)
                return answer(403, {{"ok", false},
                                    {"message", "raw SCPI lines are refused: the server was "
                                                "started without --allow-raw"}});
            std::string line = text_field(body, "line");
            // A line break inside the text would make several lines of one. The cast matters where
            // char is signed: bytes from 0x80 up would count as negative and be refused.
            for (char c : line)
                if (static_cast<unsigned char>(c) < 0x20)
                    throw UsageError("a line holds no control characters");
            // A question mark anywhere makes it a query, whose answer is read: "*IDN?" becomes
            // query -- *IDN?. The "--" keeps a line that begins with a dash from being taken for
            // an option.
            bool query = line.find('?') != std::string::npos;
            w = {query ? "query" : "send", "--", line};
        } else
            return answer(404, {{"ok", false}, {"message", "no control " + name}});
        return run(name, [w](Session &) { return w; });
    } catch (const UsageError &e) {
        return answer(400, {{"ok", false}, {"message", e.what()}});
    }
}

ControlResult Panel::upload(const Json &body) {
    std::string csv = text_field(body, "csv");
    std::string file = body.contains("file") && body["file"].is_string()
                           ? body["file"].get<std::string>()
                           : std::string("the file");
    // Checked before the file is made, so a refused field costs no temporary file.
    std::string count = int_field(body, "count");
    std::string wave = word_field(body, "wave", {"sawtooth", "triangle"});
    // Must outlive run, which reads the points from this path while parsing.
    UploadFile upload(csv);
    std::string path = upload.path();
    ControlResult r = run("list", [=](Session &) {
        return std::vector<std::string>{"list", "upload", path, "--wave", wave, "--count", count};
    });
    // Messages name the file as the user chose it.
    r.body = replace_all(r.body, path, file);
    return r;
}

// Runs one command in a turn of the gateway and makes the answer: 200 done, 400 words refused, 422
// or 502 a driver error, 500 another failure. words_of is called inside the turn, so what it reads
// from the session still holds when the action runs.
ControlResult Panel::run(const std::string &name, const WordsOf &words_of) {
    Json result;
    std::vector<QueueEntry> earlier;
    std::string detail;
    // Set when the words were refused and the action did not run. It is answered after the turn,
    // without a refresh.
    std::optional<std::string> usage;
    bool changed = false;
    try {
        gateway_.run([&](Session &s) {
            std::vector<std::string> words = words_of(s);
            Cli cli;
            build_cli(cli);
            cli.link.model = s.model;
            // CLI11 takes the words last first. Nothing is sent when they do not parse:
            // a list's points are all read and checked here.
            std::vector<std::string> args(words.rbegin(), words.rend());
            try {
                cli.app.parse(args);
            } catch (const CLI::ParseError &e) {
                usage = e.what();
                return;
            } catch (const UsageError &e) {
                usage = e.what();
                return;
            }
            if (!cli.action) {
                usage = "no change given";
                return;
            }
            // Needs at least one word, which each control supplies. The session's command is the
            // tool's word, so "zero" runs as "output".
            Capture c(s, words.front());
            changed = true;
            try {
                cli.action(s);
            } catch (const DriverError &e) {
                // Copied out while the session is still ours; the log is written after the turn.
                earlier = s.earlier;
                detail = own_detail(e);
                throw;
            }
            earlier = s.earlier;
            result = c.take();
        });
    } catch (const DriverError &e) {
        // Earlier entries go in before the refusals, which keeps the log in order.
        log_entries(earlier);
        log_entries(e.refusals);
        Json body = {{"ok", false}, {"message", failure_text(e, detail)}};
        // The answer names the first refusal; the log gets them all.
        if (!e.refusals.empty()) {
            body["number"] = e.refusals.front().number;
            body["text"] = e.refusals.front().text;
        }
        // An action may have changed something before it failed, so the settings are read anew.
        refresh();
        // 502 is for a failed call with no refusal from the instrument. With a refusal such as
        // -222 it is 422, even if the status is nonzero.
        return answer(e.status != 0 && e.refusals.empty() ? 502 : 422, body);
    } catch (const std::exception &e) {
        refresh();
        return answer(500, {{"ok", false}, {"message", e.what()}});
    }
    if (usage)
        return answer(400, {{"ok", false}, {"message", *usage}});
    log_entries(earlier);
    if (name == "errors" && result.contains("errors")) {
        // Here the queue's entries are the command's result, so they are copied to the panel's log
        // from there.
        std::vector<QueueEntry> read;
        for (const Json &e : result["errors"])
            read.push_back({e.at("number").get<int>(), e.at("text").get<std::string>()});
        log_entries(read);
    }
    if (changed && (name == "output" || name == "zero") && result.contains("asked")) {
        // The mark shows the value asked for, not the one read back; for "zero" that is 0 in the
        // unit just read.
        const Json &asked = result["asked"]["output"];
        std::lock_guard<std::mutex> lock(mutex_);
        marks_.push_back({now_ms(), asked.at("value").get<double>(), asked.at("unit")});
    }
    // Marks and log entries reach the pages with the poll this brings on, since publish is called
    // from there. The lock above has to be released first, as refresh takes it too.
    refresh();
    return answer(200, {{"ok", true}, {"result", result}});
}

void Panel::refresh() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With no stream open the flag simply stays set, and the first poll after a page opens is
        // a full one.
        refresh_ = true;
    }
    wake_poll_.notify_all();
}

} // namespace tool::serve
