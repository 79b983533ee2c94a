// The command line of rk7153: link options and subcommands, one small
// function over the public API each. The help text built here is also the
// source of the man page.
#pragma once

#include <CLI/CLI.hpp>

#include <deque>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "session.h"

namespace tool {

struct Cli {
    CLI::App app{"Command-line tool and SCPI terminal for the RK7153 precision DC calibrator.",
                 "rk7153"};
    LinkOptions link;
    // Set while the command line is parsed; run once the link is open.
    std::function<int(Session &)> action;
    // Storage for the words of every subcommand (CLI11 keeps references).
    std::deque<std::vector<std::string>> words;
    std::deque<std::string> texts;
    std::deque<int> ints;
};

void build_cli(Cli &cli);
// The man page, in roff, from the same options and texts as --help.
void write_man_page(const CLI::App &app, std::ostream &out);

} // namespace tool
