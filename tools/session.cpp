/*
 * Turns failing library calls, caught signals and the instrument's refusals into exceptions, and
 * prints those failures. Around a change, read_earlier_errors empties the error queue, the library
 * call goes through check or check_model, and verify drains the queue again, so what verify finds
 * belongs to the change. Both drains go through drain_errors, which queries with ask and reads
 * each answer with parse_queue_entry. The signal handler shares two flags with the rest: caught,
 * which check_signal tests, and idle_handle, which waiting_for_input sets.
 */
#include "session.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <strings.h>

#include "os.h"
#include "rk7153.h"

namespace tool {

int parse_model(const std::string &text) {
    if (text == "1" || strcasecmp(text.c_str(), "60V") == 0)
        return RK7153_MODEL_60V_22MA;
    if (text == "0" || strcasecmp(text.c_str(), "30V") == 0)
        return RK7153_MODEL_30V_52MA;
    return -1;
}

const char *model_name(int model) {
    return model == RK7153_MODEL_60V_22MA ? "60V" : "30V";
}

int default_model() {
    const char *env = std::getenv("RK7153_MODEL");
    // A variable set to the empty string counts as unset, not as a bad model.
    if (!env || !*env)
        return RK7153_MODEL_DEFAULT;
    int model = parse_model(env);
    if (model < 0)
        throw std::invalid_argument(std::string("RK7153_MODEL is '") + env +
                                    "'; it takes 60V, 30V, 1 or 0");
    return model;
}

namespace {

// Shared between the handler and normal code, hence volatile sig_atomic_t. A caught signal stays
// here, so each later check throws again, until take_signal clears it.
volatile std::sig_atomic_t caught = 0;
volatile std::sig_atomic_t idle_handle = 0;

void on_signal(int signo) {
    caught = signo;
    // During a call the number is only recorded and check throws later. During a wait nothing
    // would look at it, so the port is closed here; raising again under the default action makes
    // the process end by that signal.
    if (idle_handle > 0 && signo != SIGINT) {
        rk7153_close(idle_handle);
        signal(signo, SIG_DFL);
        raise(signo);
    }
}

} // namespace

void install_signal_handlers() {
    catch_signals(on_signal);
}

void waiting_for_input(int handle, bool sigint_ends) {
    // Set before caught is read: a signal landing in between is then handled by on_signal or seen
    // below. The other order would leave a gap where it is missed.
    idle_handle = handle;
    if (handle == 0 || caught == 0)
        return;
    // Caught before the handler knew of the wait: the wait would never end.
    int signo = caught;
    if (signo == SIGINT && !sigint_ends) {
        caught = 0;
        return;
    }
    // Once Interrupted is on its way, a second signal must not make the handler close this handle.
    idle_handle = 0;
    throw Interrupted(signo);
}

int take_signal() {
    int signo = caught;
    caught = 0;
    return signo;
}

void check_signal() {
    if (caught != 0)
        throw Interrupted(caught);
}

void check(int status, const char *call) {
    // The signal goes first, so a call cut short by it ends as Interrupted and not as a driver
    // failure. A call that succeeded throws as well if a signal came meanwhile.
    check_signal();
    if (status != 0)
        throw DriverError(call, status);
}

void check_model(int status, const char *call, const Session &s) {
    check_signal();
    if (status == 0)
        return;
    DriverError e(call, status);
    // Negative codes past the handle's are the argument checks, bounds among them.
    if (status < -1 && status > -100)
        e.model = s.model;
    throw e;
}

namespace {

// "-113 Undefined header; -222 Data out of range"
std::string entries_text(const std::vector<QueueEntry> &entries) {
    std::string what;
    for (const QueueEntry &e : entries)
        what += (what.empty() ? "" : "; ") + std::to_string(e.number) + " " + e.text;
    return what;
}

} // namespace

std::string earlier_text(const std::vector<QueueEntry> &entries) {
    return "before this change the error queue held: " + entries_text(entries);
}

void put_entries(Output &out, const char *key, const std::vector<QueueEntry> &entries) {
    out.open_list(key);
    for (const QueueEntry &e : entries) {
        out.open_item();
        out.integer("number", e.number);
        out.word("text", e.text);
        out.close();
    }
    out.close();
}

void read_earlier_errors(Session &s) {
    // Cleared even with --no-check, so entries from a previous change cannot show up in this one's
    // report.
    s.earlier.clear();
    if (!s.check)
        return;
    s.earlier = drain_errors(s);
    if (!s.earlier.empty() && !s.json)
        std::fprintf(stderr, "rk7153: warning: %s\n", earlier_text(s.earlier).c_str());
}

void verify(Session &s, const char *call) {
    if (!s.check)
        return;
    std::vector<QueueEntry> entries = drain_errors(s);
    if (entries.empty())
        return;
    // Status 0 says that the library call itself succeeded; own_detail and report_failure then use
    // the message and detail given here. The refusals keep the entries as numbers and texts for
    // the JSON form.
    DriverError e(call, 0, "the calibrator refused it", entries_text(entries));
    e.refusals = entries;
    throw e;
}

void need_value(Session &s, bool written, const char *call, const char *query) {
    if (written)
        return;
    // The library keeps no copy of the answer: ask again to show what it was.
    std::string raw;
    // A failure of the second query must not replace the one being reported. Interrupted is no
    // DriverError and still passes.
    try {
        raw = ask(s, query);
    } catch (const DriverError &) {
        raw = "(no answer to a second query)";
    }
    throw DriverError(call, 0, "the answer held no value",
                      std::string(query) + " answered " + json_string(raw));
}

std::string own_detail(const DriverError &e) {
    if (!e.detail.empty() || e.status == 0)
        return e.detail;
    std::string detail = last_error_detail();
    // Appended, not "(" + ...: GCC 12 takes that for an overlapping copy.
    std::string tail(1, '(');
    tail += std::to_string(e.status);
    tail += ')';
    // The library's last detail may stem from another call. For rk7153_close and status -3 it must
    // start with "rk7153_close:" and end with "(-3)". The length test comes before the
    // subtraction, which would wrap for a shorter text.
    if (detail.rfind(e.function + ":", 0) != 0 || detail.size() < tail.size() ||
        detail.compare(detail.size() - tail.size(), tail.size(), tail) != 0)
        return {};
    return detail;
}

void report_failure(const Session &s, const DriverError &e) {
    std::string detail = own_detail(e);
    std::string text = !e.message.empty() ? e.message
                       : e.status != 0    ? status_text(e.status)
                                          : std::string(e.what());
    std::string bounds;
    if (e.model >= 0)
        bounds = std::string("the bounds of the ") + model_name(e.model) +
                 " model (--model or RK7153_MODEL chooses)";
    if (s.json) {
        Output o;
        o.word("command", s.command);
        o.word("function", e.function);
        o.integer("status", e.status);
        o.word("text", text);
        o.word("detail", detail);
        if (!e.item.empty())
            o.word("item", e.item);
        if (!bounds.empty())
            o.word("model", model_name(e.model));
        // Only the first refusal becomes the instrument_error; the detail lists them all.
        if (!e.refusals.empty()) {
            o.open("instrument_error");
            o.integer("number", e.refusals.front().number);
            o.word("text", e.refusals.front().text);
            o.close();
        }
        if (!s.earlier.empty())
            put_entries(o, "earlier_errors", s.earlier);
        std::fprintf(stderr, "%s\n", o.json().c_str());
        return;
    }
    std::string line = "rk7153: ";
    if (!e.item.empty())
        line += (s.command.empty() ? "" : s.command + ": ") + e.item + ": ";
    // A library detail that own_detail accepted already names function and status, so it stands
    // alone. With command apply, item limit and a refusal the line reads "rk7153: apply: limit:
    // the calibrator refused it: -222 Data out of range".
    if (!e.item.empty() && (!e.refusals.empty() || e.status == 0))
        line += text + (detail.empty() ? "" : ": " + detail);
    else if (!e.refusals.empty() || e.status == 0)
        line += (s.command.empty() ? e.function : s.command) + ": " + text +
                (detail.empty() ? "" : ": " + detail);
    else if (!detail.empty())
        line += detail;
    else
        line += e.function + ": " + text + " (status " + std::to_string(e.status) + ")";
    if (!bounds.empty())
        line += "; " + bounds;
    std::fprintf(stderr, "%s\n", line.c_str());
}

namespace {

// Through the library's call: the environment stays as the tool was given it.
void set_setting(const char *name, const char *value) {
    check(rk7153_set_setting(name, value), "rk7153_set_setting");
}

void set_setting(const char *name, double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", seconds);
    set_setting(name, text);
}

} // namespace

void open_link(const LinkOptions &o, Session &s) {
    s.model = o.model;
    s.json = o.json;
    s.check = !o.no_check;
    s.trace = o.trace;
    if (!o.trace.empty() && set_trace(o.trace) != 0)
        throw DriverError("cannot write the trace to " + o.trace, 0);
    // A GPIB address of 0 or more wins over the serial options. On either link the settings are
    // made before the Init call that opens it.
    if (o.gpib >= 0) {
        if (o.timeout > 0)
            set_setting("RK7153_GPIB_TIMEOUT", o.timeout);
        if (!o.adapter.empty())
            set_setting("RK7153_GPIB_ADAPTER", o.adapter.c_str());
        check(rk7153_InitGpib(o.gpib, o.reset ? 1 : 0, &s.handle), "rk7153_InitGpib");
        return;
    }
    // The port number is part of the setting's name: serial 2 puts the device into RK7153_COM2.
    if (!o.device.empty() && o.serial >= 1 && o.serial <= 4)
        set_setting(("RK7153_COM" + std::to_string(o.serial)).c_str(), o.device.c_str());
    if (o.timeout > 0)
        set_setting("RK7153_SERIAL_TIMEOUT", o.timeout);
    check(rk7153_InitSerial(o.serial, o.baud, o.format, o.reset ? 1 : 0, &s.handle),
          "rk7153_InitSerial");
}

int close_link(Session &s) {
    if (s.handle <= 0)
        return 0;
    int status = rk7153_close(s.handle);
    // Forgotten even if the close failed, so a second close_link returns 0 without touching the
    // library.
    s.handle = 0;
    return status;
}

std::string ask(Session &s, const std::string &query) {
    char answer[RK7153_ANSWER_SIZE] = "";
    check(rk7153_receive_scpi(s.handle, query.c_str(), answer), "rk7153_receive_scpi");
    // strnlen stops at the buffer's end, should the answer fill it without a terminator.
    return std::string(answer, strnlen(answer, sizeof answer));
}

bool parse_queue_entry(const std::string &answer, QueueEntry &entry) {
    // -113,"Undefined header"
    const char *start = answer.c_str();
    while (*start == ' ' || *start == '\t')
        ++start;
    char *end = nullptr;
    // strtol sets errno on overflow but does not reset it on success. The INT_MIN and INT_MAX
    // tests matter where long is wider than int.
    errno = 0;
    long number = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE || number < INT_MIN || number > INT_MAX)
        return false;
    std::string text = end;
    size_t b = text.find_first_not_of(" \t");
    text = b == std::string::npos ? "" : text.substr(b);
    if (!text.empty() && text.front() != ',')
        return false; // "0junk"
    // Skips the comma and blanks on both sides of it. A bare "0" arrives here with an empty text
    // and is a valid entry.
    b = text.find_first_not_of(", \t");
    text = b == std::string::npos ? "" : text.substr(b);
    // Quotes go only as a pair; the size test keeps a lone quote from counting as both.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    entry = {static_cast<int>(number), text};
    return true;
}

std::vector<QueueEntry> drain_errors(Session &s) {
    const char query[] = "SYSTEM:ERROR?";
    std::vector<QueueEntry> entries;
    // Number 0 marks the empty queue and is not stored, so two entries take three queries. The
    // bound ends the loop for an instrument that never reports 0; the entries read so far are then
    // returned.
    for (int i = 0; i < RK7153_SYSTEM_ERROR_MAX_QUERIES; ++i) {
        std::string answer = ask(s, query);
        QueueEntry e{};
        if (!parse_queue_entry(answer, e))
            throw DriverError("rk7153_receive_scpi", 0, "the error queue's answer held no number",
                              std::string(query) + " answered " + json_string(answer));
        if (e.number == 0)
            break;
        entries.push_back(e);
    }
    return entries;
}

} // namespace tool
