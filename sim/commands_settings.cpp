// Display, keyboard, front-panel access rights, value memories and labels.
#include "commands.h"
#include "scpi.h"

namespace {

// Stores the display, keyboard-lock, access-right, memory and label settings in the shared State
// and answers the queries for them. The table at the end pairs a command pattern with its handler
// and, where one handler serves several commands, with the number that tells them apart. Apart
// from set_label, a setter parses into local variables, passes the done check and only then writes
// the State, so a refused command leaves the old setting in place.
const std::vector<const char *> menus = {"DX", "RJTEMP", "UT", "U0", "SOURce", "PT100"};

void set_menu(State &s, Args &a, int) {
    int m;
    // The index into menus is what gets stored, and get_menu uses it to index its own list of
    // short names. Both lists must keep the same order: SOURce is 4 here and "SOUR" is 4 there.
    if (take_choice(s, a, menus, m) && done(s, a))
        s.menu = m;
}

void get_menu(State &s, Args &a, int) {
    static const char *const names[6] = {"DX", "RJTEMP", "UT", "U0", "SOUR", "PT100"};
    if (done(s, a))
        s.answer(names[s.menu]);
}

void set_contrast(State &s, Args &a, int) {
    double c;
    if (!take_number(s, a, c) || !done(s, a))
        return;
    // The range is tested after done, so -222, the SCPI code for data out of range, is pushed only
    // for a command that is otherwise complete. The old contrast stays.
    if (!within(c, 0.0, 1.0)) {
        s.push_error(-222);
        return;
    }
    s.contrast = c;
}

void get_contrast(State &s, Args &a, int) {
    if (done(s, a))
        s.answer(scpi::fixed6(s.contrast));
}

void set_keyboard_lock(State &s, Args &a, int) {
    int on;
    if (take_bool(s, a, on) && done(s, a))
        s.kloc = on;
}

void get_keyboard_lock(State &s, Args &a, int) {
    if (done(s, a))
        s.answer(std::to_string(s.kloc));
}

// Param: the item of the access rights, 0 to 19.
void set_access(State &s, Args &a, int item) {
    int v;
    // The item comes from the command table and is not checked here, so access needs at least 20
    // entries for the items 0 to 19.
    if (take_bool(s, a, v) && done(s, a))
        s.access[static_cast<size_t>(item)] = v;
}

void get_access(State &s, Args &a, int item) {
    if (done(s, a))
        s.answer(std::to_string(s.access[static_cast<size_t>(item)]));
}

// The output value, with the delta of its quantity as the second value.
void store_output(State &s, Args &a, int) {
    int n;
    if (!take_int(s, a, 0, 99, n) || !done(s, a))
        return;
    // The unit of the set-point picks the delta: a set-point in volts is stored with
    // delta[VOLTAGE]. Both are copies, so later changes of the output or the delta do not alter
    // the memory.
    s.memories[static_cast<size_t>(n)] =
        Memory{s.setpoint, s.delta[static_cast<size_t>(family_of(s.setpoint.unit))]};
}

void get_memory(State &s, Args &a, int) {
    int n;
    if (!take_int(s, a, 0, 99, n) || !done(s, a))
        return;
    const Memory &m = s.memories[static_cast<size_t>(n)];
    s.answer(value_text(m.first.number, m.first.unit) + "," +
             value_text(m.second.number, m.second.unit));
}

void store_values(State &s, Args &a, int family) {
    int n;
    Memory m;
    // Both values go into a local Memory first. If the second one is missing or out of capability,
    // the slot keeps its old pair instead of ending up half written.
    if (!take_int(s, a, 0, 99, n) || !take_value(s, a, family, m.first) ||
        !take_value(s, a, family, m.second) || !done(s, a) || !s.in_capability(m.first) ||
        !s.in_capability(m.second))
        return;
    s.memories[static_cast<size_t>(n)] = m;
}

// The label comes first and may hold blanks: the number follows the last comma.
void set_label(State &s, Args &a, int) {
    // This works on the raw text because a comma inside the label would split it into several
    // tokens. For "A,B",5 the last comma gives the label "A,B" and the number 5.
    size_t comma = a.raw.rfind(',');
    if (comma == std::string::npos) {
        s.push_error(-109);
        return;
    }
    std::string label = scpi::trim(a.raw.substr(0, comma));
    // Only a matching pair of quotes is removed, so "Oven" with its quotes shrinks from 6
    // characters to 4. The size test keeps a lone quote mark, which is its own front and back,
    // from being taken for a pair.
    if (label.size() >= 2 && (label.front() == '"' || label.front() == '\'') &&
        label.back() == label.front())
        label = label.substr(1, label.size() - 2);
    // The text after the comma is wrapped as a one-token argument list read from position 0, so
    // that take_int can parse and check it like a normal argument.
    Args number{a.raw.substr(comma + 1), {scpi::trim(a.raw.substr(comma + 1))}, 0};
    int n;
    if (!take_int(s, number, 1, 33, n))
        return;
    if (label.empty()) {
        s.push_error(-109);
        return;
    }
    // The length is measured after trimming and removing the quotes, so 32 characters inside
    // quotes still fit.
    if (label.size() > 32) {
        s.push_error(-223);
        return;
    }
    // Numbers run from 1 to 33 and index the labels without subtracting one, so labels needs at
    // least 34 entries.
    s.labels[static_cast<size_t>(n)] = label;
}

void get_label(State &s, Args &a, int) {
    int n;
    if (take_int(s, a, 1, 33, n) && done(s, a))
        s.answer(s.labels[static_cast<size_t>(n)]);
}

} // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<Command> &settings_commands() {
    // An access item appears twice, once for the setter and once for the query, and both rows must
    // carry the same number or the query would report another right.
    static const std::vector<Command> table = {
        {"DISPlay:MENU", set_menu},
        {"DISPlay:MENU?", get_menu},
        {"DISPlay:CONTrast", set_contrast},
        {"DISPlay:CONTrast?", get_contrast},
        {"SYSTem:KLOCk", set_keyboard_lock},
        {"SYSTem:KLOCk?", get_keyboard_lock},

        {"ACCess:LANGuage", set_access, 0},
        {"ACCess:LANGuage?", get_access, 0},
        {"ACCess:SOURce", set_access, 1},
        {"ACCess:SOURce?", get_access, 1},
        {"ACCess:RAMP", set_access, 2},
        {"ACCess:RAMP?", get_access, 2},
        {"ACCess:SWEep:CONFig", set_access, 3},
        {"ACCess:SWEep:CONFig?", get_access, 3},
        {"ACCess:LIST:CONFig", set_access, 4},
        {"ACCess:LIST:CONFig?", get_access, 4},
        {"ACCess:DELTa", set_access, 5},
        {"ACCess:DELTa?", get_access, 5},
        {"ACCess:STORe", set_access, 6},
        {"ACCess:STORe?", get_access, 6},
        {"ACCess:RECall", set_access, 7},
        {"ACCess:RECall?", get_access, 7},
        {"ACCess:SENSe", set_access, 8},
        {"ACCess:SENSe?", get_access, 8},
        {"ACCess:PROTection", set_access, 9},
        {"ACCess:PROTection?", get_access, 9},
        {"ACCess:RANGe", set_access, 10},
        {"ACCess:RANGe?", get_access, 10},
        {"ACCess:DIVider", set_access, 11},
        {"ACCess:DIVider?", get_access, 11},
        {"ACCess:TCOuple", set_access, 12},
        {"ACCess:TCOuple?", get_access, 12},
        {"ACCess:REFJunction", set_access, 13},
        {"ACCess:REFJunction?", get_access, 13},
        {"ACCess:SCALe", set_access, 14},
        {"ACCess:SCALe?", get_access, 14},
        {"ACCess:CONFig:STORe", set_access, 15},
        {"ACCess:CONFig:STORe?", get_access, 15},
        {"ACCess:CONFig:RECall", set_access, 16},
        {"ACCess:CONFig:RECall?", get_access, 16},
        {"ACCess:COMMunicate", set_access, 17},
        {"ACCess:COMMunicate?", get_access, 17},
        {"ACCess:CONTrast", set_access, 18},
        {"ACCess:CONTrast?", get_access, 18},
        {"ACCess:STATus", set_access, 19},
        {"ACCess:STATus?", get_access, 19},

        {"[SOURce]:STORe", store_output},
        {"[SOURce]:STORe?", get_memory},
        {"[SOURce]:STORe:VOLTage", store_values, VOLTAGE},
        {"[SOURce]:STORe:CURRent", store_values, CURRENT},
        {"[SOURce]:STORe:TCOuple", store_values, TEMPERATURE},
        {"MEMory:STATe:DEFine", set_label},
        {"MEMory:STATe:NAME?", get_label},
    };
    return table;
}
