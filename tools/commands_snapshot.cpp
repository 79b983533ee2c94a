// snapshot and apply: every setting the driver reads, and the two commands.
#include <ctime>

#include "os.h"
#include "progress.h"
#include "rk7153.h"
#include "rows.h"
#include "shows.h"
#include "snapshot.h"

namespace tool {

namespace {

// Prints the instrument's settings as one document and turns such a document back into settings.
// Snapshot builds a table of named parts, most of them show functions shared with the single
// commands, and runs them in order on one session, with a progress step for each. Apply goes the
// other way in two stages: the file is read and planned first, and only the Run it returns touches
// the session.
const char apply_footer[] =
    "FILE is a JSON snapshot (rk7153 --json snapshot). The whole file is checked first: every "
    "member at every depth, every value against the model's bounds and the driver's ranges; "
    "when any part is bad nothing is sent. Its settings are then written in an order the "
    "instrument takes (thermocouple, limits, output and range, sense, divider, delta, "
    "reference junction, Pt100 coefficients, sweep, point list, mode, contrast, memories, "
    "labels, access rights, keyboard lock), each checked against the error queue as any "
    "change is; a member that is missing is left as it is. When the instrument refuses one, "
    "the failure names what was written before it and what the refused setting reads back "
    "as. identification, time, status, errors and cleared are read-only and skipped.";

const char snapshot_footer[] =
    "The snapshot only reads: the condition registers, not the event registers or the error "
    "queue, which reading empties (--with-events adds them, and says they were cleared). The "
    "point list is read point by point and its selection put back.";

// The pattern ends in a literal Z, so tm has to hold UTC, never local time. The text is 20
// characters, as in 2024-01-02T03:04:05Z, and fits buf with its terminator.
std::string utc_now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    utc_time(t, tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// Wraps a show function so that what it prints lands inside a section called key. The lambda keeps
// the pointer, not a copy of the text, so key must outlive the returned Show; the string literals
// used here do.
Show in_section(const char *key, Show show) {
    return [key, show](Session &s) {
        s.out.open(key);
        show(s);
        s.out.close();
    };
}

} // namespace

// Position i names c[i] in show_pt100, so this order has to follow the order of the driver's
// arguments.
const char *const coefficient_names[5] = {"c1", "c2", "c3", "c4", "c5"};

void show_pt100(Session &s) {
    double c[5];
    // Each value starts at the mark that written() tests for, so a call that succeeds without
    // filling one in is noticed instead of printing a made-up number.
    for (double &v : c)
        v = no_double();
    const char *call = "rk7153_GetConfigCoefficient";
    check(rk7153_GetConfigCoefficient(s.handle, &c[0], &c[1], &c[2], &c[3], &c[4]), call);
    need_value(s, written(c[0]) && written(c[1]) && written(c[2]) && written(c[3]) && written(c[4]),
               call, "scal:pt100?");
    for (int i = 0; i < 5; ++i)
        s.out.number(coefficient_names[i], c[i]);
}

// One query returns both values of a memory. For n = 7 the query named in a failure is "sour:stor?
// 7", and the two values go into a list called "7", without names of their own.
void show_memory_values(Session &s, int n) {
    int u1 = no_int, u2 = no_int;
    double v1 = no_double(), v2 = no_double();
    const char *call = "rk7153_GetStoreOutputValue";
    check(rk7153_GetStoreOutputValue(s.handle, n, &u1, &v1, &u2, &v2), call);
    std::string query = "sour:stor? " + std::to_string(n);
    need_value(s, written(v1) && written(v2), call, query.c_str());
    s.out.open_list(std::to_string(n));
    s.out.value("", v1, unit_name(u1));
    s.out.value("", v2, unit_name(u2));
    s.out.close();
}

namespace {

// The registers reading leaves as they were.
void show_conditions(Session &s) {
    // The flags are packed while the printed names give the place in the register: for the output
    // register b[1] is bit3 and b[2] is bit4. The array is reused, so after the second call b[3]
    // still belongs to the temperature register and must not be printed.
    int v = 0, b[4] = {};
    check(rk7153_ReadQuestStatusTempReg(s.handle, &v, &b[0], &b[1], &b[2], &b[3]),
          "rk7153_ReadQuestStatusTempReg");
    s.out.bits("questionable_temperature", "S:Q:T?", v,
               {{"bit0", b[0]}, {"bit1", b[1]}, {"bit2", b[2]}, {"bit3", b[3]}});
    check(rk7153_ReadQuestStatusOutputReg(s.handle, &v, &b[0], &b[1], &b[2]),
          "rk7153_ReadQuestStatusOutputReg");
    s.out.bits("questionable_output", "S:Q:S?", v,
               {{"bit0", b[0]}, {"bit3", b[1]}, {"bit4", b[2]}});
    check(rk7153_ReadOperStatusCondReg(s.handle, &v, &b[0], &b[1]), "rk7153_ReadOperStatusCondReg");
    s.out.bits("operation_condition", "S:O:C?", v, {{"bit0", b[0]}, {"bit8", b[1]}});
}

void snapshot(Session &s, bool events, bool memories) {
    struct Part {
        const char *name;
        Show show;
    };
    // The table's order is the order of the output. Shows that print several members are wrapped
    // in a section, which keeps the reference junction's "mode", for example, apart from the
    // top-level "mode".
    std::vector<Part> parts = {
        {"time", [](Session &t) { t.out.word("time", utc_now()); }},
        {"identification", show_identity},
        {"output", show_output},
        {"mode", show_mode},
        {"range", show_range},
        {"limit", in_section("limit", show_limit)},
        {"sense", show_sense},
        {"delta", in_section("delta", [](Session &t) { show_delta(t, -1); })},
        {"divider", in_section("divider", show_divider)},
        {"tc", in_section("tc", show_tc)},
        {"rj", in_section("rj", show_rj)},
        {"pt100", in_section("pt100", show_pt100)},
        {"sweep", in_section("sweep", show_sweep)},
        {"list", in_section("list", show_list_points)},
        {"contrast", show_contrast},
        {"lock", show_lock},
        {"access", in_section("access", show_access)},
        {"labels", in_section("labels",
                              [](Session &t) {
                                  // Labels count from 1 to 33, unlike the memories below, which
                                  // start at 0.
                                  for (int n = 1; n <= 33; ++n)
                                      show_label(t, n);
                              })},
        {"status", in_section("status", events ? Show(show_status) : Show(show_conditions))},
    };
    // These reads empty what they report, so they are made only on request, and the document then
    // says so itself.
    if (events) {
        parts.push_back({"errors", show_errors});
        parts.push_back({"cleared", [](Session &t) {
                             t.out.word("cleared", "the event registers and the error queue, "
                                                   "emptied by reading them");
                         }});
    }
    // Built after the optional parts are added, because the total is taken from the table's size:
    // 19 steps as a rule, 21 with events, and memory_count more with memories.
    Progress progress(s, "snapshot",
                      static_cast<int>(parts.size()) + (memories ? memory_count : 0));
    for (const Part &part : parts) {
        progress.step(part.name);
        part.show(s);
    }
    // Without the flag the member is absent, not empty; apply leaves alone whatever is absent.
    if (!memories)
        return;
    s.out.open("memories");
    for (int n = 0; n < memory_count; ++n) {
        progress.step("memory " + std::to_string(n));
        show_memory_values(s, n);
    }
    s.out.close();
}

void snapshot_options(CLI::App *sub, Options &o) {
    sub->add_flag("--with-events", o.with_events,
                  "Also read the event registers and the error queue, which reading clears");
    sub->add_flag("--memories", o.memories, "Also read the value memories 0-99 (100 queries)");
}

Run take_snapshot(const Given &g) {
    // Copied out of g, so the Run holds no reference to it when it is called later.
    bool events = g.options.with_events != 0, memories = g.options.memories != 0;
    return getter([events, memories](Session &s) { snapshot(s, events, memories); }, false);
}

void apply_options(CLI::App *sub, Options &o) {
    sub->add_option("FILE", o.file, "The snapshot; - for standard input")->required();
}

Run apply(const Given &g) {
    if (g.model < 0)
        return {}; // the tool ends on the model before it opens the link
    const std::string &file = g.options.file;
    nlohmann::json j = read_snapshot(file); // its messages name the file
    std::vector<Step> steps;
    // All planning happens here, before there is a session: an exception means no Run is returned
    // and so nothing is sent. Only UsageError is caught, to put the file's name in front; it stays
    // a UsageError for the caller.
    try {
        steps = plan(j, g.model);
    } catch (const UsageError &e) {
        throw UsageError(file + ": " + e.what());
    }
    // The plan is captured by value, since the local vector is gone by the time the Run is called.
    return [steps](Session &s) { return apply_steps(s, steps); };
}

const Row rows[] = {
    {"snapshot",
     "Print every setting the driver can read, with the time: for calibration records and for "
     "restoring a bench (apply).",
     {},
     nullptr,
     false,
     take_snapshot,
     snapshot_options,
     {},
     snapshot_footer},
    {"apply",
     "Set what a JSON snapshot holds.",
     {},
     nullptr,
     true,
     apply,
     apply_options,
     {},
     apply_footer},
};

} // namespace

void snapshot_commands(Cli &cli) {
    add_rows(cli, &cli.app, rows);
}

} // namespace tool
