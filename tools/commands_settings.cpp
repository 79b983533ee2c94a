// display, lock, access, memory.
#include <cstring>

#include "cli.h"
#include "rk7153.h"
#include "shows.h"

namespace tool {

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

const char *const access_queries[20] = {
    "acc:lang?",      "acc:sour?",     "acc:ramp?", "acc:swe:conf?", "acc:list:conf?",
    "acc:delt?",      "acc:stor?",     "acc:rec?",  "acc:sens?",     "acc:prot?",
    "acc:rang?",      "acc:div?",      "acc:tco?",  "acc:refj?",     "acc:scal?",
    "acc:conf:stor?", "acc:conf:rec?", "acc:comm?", "acc:cont?",     "acc:stat?"};

void read_access(Session &s, int (&r)[20]) {
    for (int &v : r)
        v = no_int;
    check(rk7153_GetConfigDeviceAccess(s.handle, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6],
                                       &r[7], &r[8], &r[9], &r[10], &r[11], &r[12], &r[13], &r[14],
                                       &r[15], &r[16], &r[17], &r[18], &r[19]),
          "rk7153_GetConfigDeviceAccess");
    for (int i = 0; i < 20; ++i)
        need_value(s, written(r[i]), "rk7153_GetConfigDeviceAccess", access_queries[i]);
}

void show_memory(Session &s, int n) {
    int u1 = no_int, u2 = no_int;
    double v1 = no_double(), v2 = no_double();
    check(rk7153_GetStoreOutputValue(s.handle, n, &u1, &v1, &u2, &v2),
          "rk7153_GetStoreOutputValue");
    std::string query = "sour:stor? " + std::to_string(n);
    need_value(s, written(v1) && written(v2), "rk7153_GetStoreOutputValue", query.c_str());
    s.out.integer("memory", n);
    s.out.open_list("values");
    s.out.value("", v1, unit_name(u1));
    s.out.value("", v2, unit_name(u2));
    s.out.close();
}

} // namespace

void show_contrast(Session &s) {
    double c = no_double();
    check(rk7153_GetConfigDisplayContrast(s.handle, &c), "rk7153_GetConfigDisplayContrast");
    need_value(s, written(c), "rk7153_GetConfigDisplayContrast", ":DISP:CONT?");
    s.out.number("contrast", c);
}

void show_lock(Session &s) {
    int v = no_int;
    check(rk7153_GetLockSystemKeyboard(s.handle, &v), "rk7153_GetLockSystemKeyboard");
    need_value(s, written(v), "rk7153_GetLockSystemKeyboard", "SYST:KLOC?");
    s.out.word("lock", name_of(switches, v));
}

void show_access(Session &s) {
    int r[20];
    read_access(s, r);
    for (int i = 0; i < 20; ++i)
        s.out.integer(access_names[i], r[i]);
}

void show_label(Session &s, int n) {
    char answer[RK7153_ANSWER_SIZE] = "";
    check(rk7153_GetMemoryLabel(s.handle, n, answer), "rk7153_GetMemoryLabel");
    s.out.word(std::to_string(n), std::string(answer, strnlen(answer, sizeof answer)));
}

void settings_commands(Cli &cli) {
    CLI::App *display = command(cli, "display",
                                "Choose the display menu, set the contrast, or read the "
                                "contrast.");
    auto &dw =
        positional(cli, display, "display", "MENU|contrast VALUE",
                   "MENU (dx, rjtemp, ut, u0, source, pt100), or contrast VALUE (0-1)", 0, 2);
    display->callback([&cli, &dw] {
        if (dw.empty() || (dw.size() == 1 && dw[0] == "contrast")) {
            cli.action = getter(show_contrast, false);
            return;
        }
        if (dw[0] == "contrast") {
            double c = 0;
            parsing("display", [&] {
                c = parse_number(dw[1], "the contrast");
                need_sendable(c, -1);
            });
            const char *call = "rk7153_SetConfigDisplayContrast";
            cli.action = setter(
                call,
                [=](Session &s) { check(rk7153_SetConfigDisplayContrast(s.handle, c), call); },
                [=](Output &o) { o.number("contrast", c); }, show_contrast);
            return;
        }
        int menu = 0;
        parsing("display", [&] {
            menu = lookup(menus, dw[0], "display menu");
            expect_all_used(dw, 1);
        });
        const char *call = "rk7153_SetConfigDisplayMode";
        // The instrument has no query for its menu: nothing to read back.
        cli.action = setter(
            call, [=](Session &s) { check(rk7153_SetConfigDisplayMode(s.handle, menu), call); },
            [=](Output &o) { o.word("menu", name_of(menus, menu)); });
    });

    CLI::App *lock = command(cli, "lock", "Lock or release the front-panel keyboard, or read it.");
    auto &kw = positional(cli, lock, "lock", "LOCK", "on or off", 0, 1);
    lock->callback([&cli, &kw] {
        if (kw.empty()) {
            cli.action = getter(show_lock);
            return;
        }
        int v = 0;
        parsing("lock", [&] { v = lookup(switches, kw[0], "lock"); });
        const char *call = "rk7153_SetLockSystemKeyboard";
        cli.action = setter(
            call, [=](Session &s) { check(rk7153_SetLockSystemKeyboard(s.handle, v), call); },
            [=](Output &o) { o.word("lock", name_of(switches, v)); }, show_lock);
    });

    CLI::App *access =
        command(cli, "access", "Set front-panel access rights (NAME=0|1), or read all twenty.");
    std::string names;
    for (const char *n : access_names)
        names += (names.empty() ? "" : ", ") + std::string(n);
    access->footer("Rights: " + names +
                   "; all sets every one. The others keep their values "
                   "(read first, then all twenty are written).");
    auto &aw = positional(cli, access, "right", "NAME=0|1...", "NAME=0|1 (or on|off), e.g. store=0",
                          0, -1);
    access->callback([&cli, &aw] {
        if (aw.empty()) {
            cli.action = getter(show_access, false);
            return;
        }
        std::vector<std::pair<int, int>> changes; // index (-1 all), value
        parsing("access", [&] {
            for (const std::string &w : aw) {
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
        });
        const char *call = "rk7153_SetConfigDeviceAccess";
        cli.action = setter(
            call,
            [=](Session &s) {
                int r[20];
                read_access(s, r);
                for (auto [index, value] : changes)
                    for (int i = 0; i < 20; ++i)
                        if (index == -1 || index == i)
                            r[i] = value;
                check(rk7153_SetConfigDeviceAccess(s.handle, r[0], r[1], r[2], r[3], r[4], r[5],
                                                   r[6], r[7], r[8], r[9], r[10], r[11], r[12],
                                                   r[13], r[14], r[15], r[16], r[17], r[18], r[19]),
                      call);
            },
            [=](Output &o) {
                for (auto [index, value] : changes)
                    for (int i = 0; i < 20; ++i)
                        if (index == -1 || index == i)
                            o.integer(access_names[i], value);
            },
            show_access);
    });

    CLI::App *memory = command(cli, "memory", "Store, recall and label the value memories.");
    memory->require_subcommand(1);
    CLI::App *store = memory->add_subcommand(
        "store", "Store the present output value in memory N (0-99), or write two values.");
    auto &sw = positional(cli, store, "args", "N [VALUE1 UNIT1 VALUE2 UNIT2]",
                          "Memory 0-99, and two values to write (e.g. 3 1 V 2 V)", 1, 5);
    store->callback([&cli, &sw] {
        int n = 0;
        Quantity a{}, b{};
        bool values = sw.size() > 1;
        parsing("memory store", [&] {
            n = parse_int(sw[0], "the memory number");
            if (!values)
                return;
            size_t used = 0;
            a = parse_quantity(std::span(sw).subspan(1), used, units);
            b = whole_quantity(sw, 1 + used, units);
            need_sendable(a.value, a.unit);
            need_sendable(b.value, b.unit);
        });
        cli.action = setter(
            values ? "rk7153_SetStoreIdOutputValue" : "rk7153_SetStoreOutputValue",
            [=](Session &s) {
                if (values)
                    check_model(rk7153_SetStoreIdOutputValue(s.handle, n, a.unit, a.value, b.unit,
                                                             b.value, s.model),
                                "rk7153_SetStoreIdOutputValue", s);
                else
                    check(rk7153_SetStoreOutputValue(s.handle, n), "rk7153_SetStoreOutputValue");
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
    });
    CLI::App *recall = memory->add_subcommand("recall", "Read the two values of memory N.");
    auto &rw = positional(cli, recall, "N", "N", "Memory number 0-99", 1, 1);
    recall->callback([&cli, &rw] {
        int n = 0;
        parsing("memory recall", [&] { n = parse_int(rw[0], "the memory number"); });
        cli.action = getter([n](Session &s) { show_memory(s, n); }, false);
    });
    CLI::App *label = memory->add_subcommand("label", "Write the label N (1-33), or read it.");
    auto &lw =
        positional(cli, label, "args", "N [TEXT...]", "Label 1-33, and the text to write", 1, -1);
    label->callback([&cli, &lw] {
        int n = 0;
        parsing("memory label", [&] { n = parse_int(lw[0], "the label number"); });
        std::string text = join(std::vector<std::string>(lw.begin() + 1, lw.end()));
        if (lw.size() == 1) {
            cli.action = getter([n](Session &s) { show_label(s, n); });
            return;
        }
        const char *call = "rk7153_SetMemoryLabel";
        cli.action = setter(
            call,
            [=](Session &s) { check(rk7153_SetMemoryLabel(s.handle, n, text.c_str()), call); },
            [=](Output &o) { o.word(std::to_string(n), text); },
            [n](Session &s) { show_label(s, n); });
    });
}

} // namespace tool
