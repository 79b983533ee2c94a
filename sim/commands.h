// The command table: one row per command, its header pattern as the
// instrument documents it (long form in mixed case, optional nodes in
// brackets, alternatives after '|', a query ending in '?'), the function
// that serves it and that function's parameter.
#pragma once

#include <vector>

#include "state.h"

using Handler = void (*)(State &, Args &, int);

struct Command {
    const char *path;
    Handler handler;
    int param = 0;
};

// The status byte of *STB? and of a serial poll.
int status_byte(const State &s);

// One table for each family of the driver.
const std::vector<Command> &common_commands();   // *RST, *IDN?, status registers, error queue
const std::vector<Command> &source_commands();   // set-point, mode, sweep, list, range, delta
const std::vector<Command> &thermo_commands();   // thermocouple, reference junction, Pt100
const std::vector<Command> &settings_commands(); // display, keyboard, access, memories
