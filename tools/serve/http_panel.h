// What the front panel shows and does, apart from HTTP: one poll of the
// instrument a second for all the pages together, through the gateway's
// queue, and the controls, each run as the tool runs its subcommand.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "frontend.h"

namespace tool::serve {

class Gateway;

// A control's answer: the HTTP status and a JSON body.
struct ControlResult {
    int status;
    std::string body;
};

class Panel {
  public:
    Panel(Gateway &gateway, const ServeOptions &options);
    ~Panel();
    Panel(const Panel &) = delete;
    Panel &operator=(const Panel &) = delete;

    void start();
    // Ends the poll and wakes every event stream, which then ends.
    void stop();

    // An event stream opens or closes; the poll runs only while one is open.
    void stream_opened();
    void stream_closed();
    // Waits (at most `wait`) for a state newer than `seen`; writes it to
    // `state` and moves `seen` on. False once stopped.
    bool next_state(uint64_t &seen, std::string &state, std::chrono::milliseconds wait);
    // The read-back output and the set-points asked, of the last ten minutes.
    std::string history() const;
    // Sleeps at most `wait`; false once stopped.
    bool pause(std::chrono::milliseconds wait);

    // Runs the control `name` with its JSON body (the names in http_panel.cpp).
    ControlResult control(const std::string &name, const std::string &body);

  private:
    struct Point {
        double time; // ms since the epoch
        double value;
        std::string unit;
    };
    struct Logged {
        double time;
        int number;
        std::string text;
    };

    void poll_loop();
    void poll(bool full);
    void publish(); // with the mutex held
    void log_entries(const std::vector<QueueEntry> &entries);
    // Polls everything at once, so the read-out shows what a change left.
    void refresh();
    // The words of a tool's subcommand, made on the link's turn.
    using WordsOf = std::function<std::vector<std::string>(Session &)>;
    // Parses the words as the tool does and runs the subcommand in one job.
    ControlResult run(const std::string &name, const WordsOf &words_of);
    ControlResult upload(const nlohmann::ordered_json &body);

    Gateway &gateway_;
    const ServeOptions options_;

    mutable std::mutex mutex_;
    std::condition_variable wake_poll_, wake_streams_;
    bool stopping_ = false;
    bool refresh_ = true; // poll everything next, not only the output
    int streams_ = 0;
    uint64_t version_ = 0;
    std::string state_; // the last state, as JSON
    std::string identity_;
    std::string fault_; // why the last poll failed; "" when it did not
    nlohmann::ordered_json output_, settings_, status_, progress_;
    std::deque<Point> points_, marks_;
    std::deque<Logged> errors_;
    std::thread thread_;
};

} // namespace tool::serve
