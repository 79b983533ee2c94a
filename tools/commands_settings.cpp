// display, lock, access, memory.
#include <cstring>

#include "rk7153.h"
#include "rows.h"
#include "shows.h"

namespace tool {

// The order is that of the arguments of the driver's access calls and of access_queries: index 6
// is "store" here and "acc:stor?" there. The names are also the keys of "access" in a snapshot, so
// renaming one makes apply refuse older files.
const char *const access_names[20] = {"language",      "source",
                                      "ramp",          "sweep-config",
                                      "list-config",   "delta",
                                      "store",         "recall",
                                      "sense",         "protection",
                                      "range",         "divider",
                                      "thermocouple",  "reference-junction",
                                      "scaling",       "config-store",
                                      "config-recall", "communication",
                                      "contrast",      "status"};

namespace {

// Entry i is the query that belongs to right i, handed to need_value when that right is checked.
const char *const access_queries[20] = {
    "acc:lang?",      "acc:sour?",     "acc:ramp?", "acc:swe:conf?", "acc:list:conf?",
    "acc:delt?",      "acc:stor?",     "acc:rec?",  "acc:sens?",     "acc:prot?",
    "acc:rang?",      "acc:div?",      "acc:tco?",  "acc:refj?",     "acc:scal?",
    "acc:conf:stor?", "acc:conf:rec?", "acc:comm?", "acc:cont?",     "acc:stat?"};

// Every element gets the no_int marker before the call, so a right the driver left unwritten can
// be told from a real 0 or 1. The array is taken by reference with its size, so an array of
// another length does not compile.
void read_access(Session &s, int (&r)[20]) {
    for (int &v : r)
        v = no_int;
    check(rk7153_GetConfigDeviceAccess(s.handle, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6],
                                       &r[7], &r[8], &r[9], &r[10], &r[11], &r[12], &r[13], &r[14],
                                       &r[15], &r[16], &r[17], &r[18], &r[19]),
          "rk7153_GetConfigDeviceAccess");
    // Each right is checked on its own, so that the query passed along is the one for the missing
    // value rather than a general name.
    for (int i = 0; i < 20; ++i)
        need_value(s, written(r[i]), "rk7153_GetConfigDeviceAccess", access_queries[i]);
}

// Serves both `memory recall` and the read-back after `memory store`, so both print the same
// members. A memory holds two values, each with its own unit.
void show_memory(Session &s, int n) {
    int u1 = no_int, u2 = no_int;
    double v1 = no_double(), v2 = no_double();
    check(rk7153_GetStoreOutputValue(s.handle, n, &u1, &v1, &u2, &v2),
          "rk7153_GetStoreOutputValue");
    // The query carries the memory number, so it is built here: n = 3 gives "sour:stor? 3".
    std::string query = "sour:stor? " + std::to_string(n);
    need_value(s, written(v1) && written(v2), "rk7153_GetStoreOutputValue", query.c_str());
    s.out.integer("memory", n);
    s.out.open_list("values");
    s.out.value("", v1, unit_name(u1));
    s.out.value("", v2, unit_name(u2));
    s.out.close();
}

} // namespace

// The marker from no_double goes in first; without it, a call that returned success but wrote
// nothing would print as a contrast. The snapshot uses this function too.
void show_contrast(Session &s) {
    double c = no_double();
    check(rk7153_GetConfigDisplayContrast(s.handle, &c), "rk7153_GetConfigDisplayContrast");
    need_value(s, written(c), "rk7153_GetConfigDisplayContrast", ":DISP:CONT?");
    s.out.number("contrast", c);
}

// The number is printed as a word from `switches`, the table that the lock command and apply also
// look words up in, so what is printed here can be read back.
void show_lock(Session &s) {
    int v = no_int;
    check(rk7153_GetLockSystemKeyboard(s.handle, &v), "rk7153_GetLockSystemKeyboard");
    need_value(s, written(v), "rk7153_GetLockSystemKeyboard", "SYST:KLOC?");
    s.out.word("lock", name_of(switches, v));
}

// Rights are printed as numbers, not as on or off, because apply reads them back with number().
void show_access(Session &s) {
    int r[20];
    read_access(s, r);
    for (int i = 0; i < 20; ++i)
        s.out.integer(access_names[i], r[i]);
}

// The label's number is its key, which is how apply finds it under "labels". The buffer starts
// zeroed, so an untouched one reads as an empty label, and strnlen keeps an answer that fills it
// without a terminator from being read past its end.
void show_label(Session &s, int n) {
    char answer[RK7153_ANSWER_SIZE] = "";
    check(rk7153_GetMemoryLabel(s.handle, n, answer), "rk7153_GetMemoryLabel");
    s.out.word(std::to_string(n), std::string(answer, strnlen(answer, sizeof answer)));
}

namespace {

Run set_display(const Given &g) {
    const std::vector<std::string> &w = g.words;
    if (w.size() == 1 && w[0] == "contrast")
        return getter(show_contrast, false);
    if (w[0] == "contrast") {
        double c = parse_number(w[1], "the contrast");
        need_sendable(c, -1);
        return setter(
            "rk7153_SetConfigDisplayContrast",
            [=](Session &s) { CHECKED(rk7153_SetConfigDisplayContrast, s.handle, c); },
            [=](Output &o) { o.number("contrast", c); }, show_contrast);
    }
    int menu = lookup(menus, w[0], "display menu");
    expect_all_used(w, 1);
    // The instrument has no query for its menu: nothing to read back.
    return setter(
        "rk7153_SetConfigDisplayMode",
        [=](Session &s) { CHECKED(rk7153_SetConfigDisplayMode, s.handle, menu); },
        [=](Output &o) { o.word("menu", name_of(menus, menu)); });
}

Run set_lock(const Given &g) {
    return set_selector(g, "lock", switches, rk7153_SetLockSystemKeyboard,
                        "rk7153_SetLockSystemKeyboard", show_lock);
}

Run set_access(const Given &g) {
    std::vector<std::pair<int, int>> changes; // index (-1 all), value
    for (const std::string &w : g.words) {
        size_t eq = w.find('=');
        if (eq == std::string::npos)
            throw UsageError("give NAME=0|1: '" + w + "'");
        std::string name = w.substr(0, eq);
        int value = lookup(switches, w.substr(eq + 1), "right");
        int index = -2;
        if (name == "all")
            index = -1;
        for (int i = 0; i < 20; ++i)
            if (name == access_names[i])
                index = i;
        if (index == -2)
            throw UsageError("unknown access right '" + name + "'");
        changes.emplace_back(index, value);
    }
    return setter(
        "rk7153_SetConfigDeviceAccess",
        [=](Session &s) {
            int r[20];
            read_access(s, r);
            for (auto [index, value] : changes)
                for (int i = 0; i < 20; ++i)
                    if (index == -1 || index == i)
                        r[i] = value;
            CHECKED(rk7153_SetConfigDeviceAccess, s.handle, r[0], r[1], r[2], r[3], r[4], r[5],
                    r[6], r[7], r[8], r[9], r[10], r[11], r[12], r[13], r[14], r[15], r[16], r[17],
                    r[18], r[19]);
        },
        [=](Output &o) {
            for (auto [index, value] : changes)
                for (int i = 0; i < 20; ++i)
                    if (index == -1 || index == i)
                        o.integer(access_names[i], value);
        },
        show_access);
}

Run set_store(const Given &g) {
    const std::vector<std::string> &w = g.words;
    Quantity a{}, b{};
    bool values = w.size() > 1;
    int n = parse_int(w[0], "the memory number");
    if (values) {
        size_t used = 0;
        a = parse_quantity(std::span(w).subspan(1), used, units);
        b = whole_quantity(w, 1 + used, units);
        need_sendable(a.value, a.unit);
        need_sendable(b.value, b.unit);
    }
    return setter(
        values ? "rk7153_SetStoreIdOutputValue" : "rk7153_SetStoreOutputValue",
        [=](Session &s) {
            if (values)
                CHECKED_MODEL(s, rk7153_SetStoreIdOutputValue, s.handle, n, a.unit, a.value, b.unit,
                              b.value, s.model);
            else
                CHECKED(rk7153_SetStoreOutputValue, s.handle, n);
        },
        [=](Output &o) {
            o.integer("memory", n);
            if (values) {
                o.open_list("values");
                o.value("", a.value, unit_name(a.unit));
                o.value("", b.value, unit_name(b.unit));
                o.close();
            }
        },
        [n](Session &s) { show_memory(s, n); });
}

Run recall(const Given &g) {
    int n = parse_int(g.words[0], "the memory number");
    return getter([n](Session &s) { show_memory(s, n); }, false);
}

Run set_label(const Given &g) {
    const std::vector<std::string> &w = g.words;
    int n = parse_int(w[0], "the label number");
    if (w.size() == 1)
        return getter([n](Session &s) { show_label(s, n); });
    std::string text = join(std::vector<std::string>(w.begin() + 1, w.end()));
    return setter(
        "rk7153_SetMemoryLabel",
        [=](Session &s) { CHECKED(rk7153_SetMemoryLabel, s.handle, n, text.c_str()); },
        [=](Output &o) { o.word(std::to_string(n), text); }, [n](Session &s) { show_label(s, n); });
}

std::string rights_footer() {
    std::string names;
    for (const char *n : access_names)
        names += (names.empty() ? "" : ", ") + std::string(n);
    return "Rights: " + names +
           "; all sets every one. The others keep their values "
           "(read first, then all twenty are written).";
}

const std::string access_footer = rights_footer();

const Row memory_rows[] = {
    {"store",
     "Store the present output value in memory N (0-99), or write two values.",
     {"args", "N [VALUE1 UNIT1 VALUE2 UNIT2]",
      "Memory 0-99, and two values to write (e.g. 3 1 V 2 V)", 1, 5},
     nullptr,
     true,
     set_store},
    {"recall",
     "Read the two values of memory N.",
     {"N", "N", "Memory number 0-99", 1, 1},
     nullptr,
     true,
     recall},
    {"label",
     "Write the label N (1-33), or read it.",
     {"args", "N [TEXT...]", "Label 1-33, and the text to write", 1, -1},
     nullptr,
     true,
     set_label},
};

const Row rows[] = {
    {"display",
     "Choose the display menu, set the contrast, or read the contrast.",
     {"display", "MENU|contrast VALUE",
      "MENU (dx, rjtemp, ut, u0, source, pt100), or contrast VALUE (0-1)", 0, 2},
     show_contrast,
     false,
     set_display},
    {"lock",
     "Lock or release the front-panel keyboard, or read it.",
     {"lock", "LOCK", "on or off", 0, 1},
     show_lock,
     true,
     set_lock},
    {"access",
     "Set front-panel access rights (NAME=0|1), or read all twenty.",
     {"right", "NAME=0|1...", "NAME=0|1 (or on|off), e.g. store=0", 0, -1},
     show_access,
     false,
     set_access,
     nullptr,
     {},
     access_footer.c_str()},
    {"memory",
     "Store, recall and label the value memories.",
     {},
     nullptr,
     true,
     nullptr,
     nullptr,
     memory_rows},
};

} // namespace

void settings_commands(Cli &cli) {
    add_rows(cli, &cli.app, rows);
}

} // namespace tool
