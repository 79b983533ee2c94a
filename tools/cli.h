// The command line of rk7153: link options and subcommands, each family a
// table of rows (rows.h) in a file of its own, over the public API. The help
// text built here is also the source of the man page and the completion.
#pragma once

#include <CLI/CLI.hpp>

#include <deque>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "session.h"
#include "words.h"

namespace tool {

// The values of a subcommand's options, where CLI11 writes them (rows.h).
struct Options {
    int wave = 0;
    int count = 1;
    std::string dwell;
    std::string file;
    int with_events = 0; // flags: how often given
    int memories = 0;
};

struct Cli {
    CLI::App app{"Command-line tool and SCPI terminal for the RK7153 precision DC calibrator.",
                 "rk7153"};
    LinkOptions link;
    // Set while the command line is parsed; run once the link is open.
    std::function<int(Session &)> action;
    // Set by the subcommands that need no instrument (ports, completion).
    std::function<int(Session &)> offline;
    // Storage for the words of every subcommand (CLI11 keeps references).
    std::deque<std::vector<std::string>> words;
    std::deque<std::string> texts;
    std::deque<int> ints;
    std::deque<Options> options;
};

void build_cli(Cli &cli);
// The man page, in roff, from the same options and texts as --help.
void write_man_page(const CLI::App &app, std::ostream &out);
// The bash completion script, from the same definitions.
void write_bash_completion(const CLI::App &app, std::ostream &out);

// The families of subcommands.
void raw_commands(Cli &cli);
void source_commands(Cli &cli);
void ramp_commands(Cli &cli);
void thermo_commands(Cli &cli);
void settings_commands(Cli &cli);
void status_commands(Cli &cli);
void snapshot_commands(Cli &cli);
void port_commands(Cli &cli);
void completion_command(Cli &cli);
void serve_command(Cli &cli); // serve/commands_serve.cpp

// What a getter prints, also the read-back of a setter and part of a snapshot.
using Show = std::function<void(Session &)>;
// A getter: bare prints a lone datum without its key.
std::function<int(Session &)> getter(Show show, bool bare = true);
// A change: the error queue emptied, set, the error queue read, then what
// the instrument holds now read back and held against what was asked (a
// difference fails); with --json what was asked is printed beside it.
std::function<int(Session &)> setter(const char *call, Action set,
                                     std::function<void(Output &)> asked, Show show = {});

// Helpers of the families.
CLI::App *command(Cli &cli, const char *name, const char *description);
std::vector<std::string> &positional(Cli &cli, CLI::App *sub, const char *name, const char *usage,
                                     const char *help, int min, int max);
CLI::Validator word_option(Words words, const char *what);
std::string join(const std::vector<std::string> &words);
bool is_word(Words words, const std::string &text);
void expect_all_used(const std::vector<std::string> &words, size_t used);
Quantity whole_quantity(const std::vector<std::string> &words, size_t from, Words allowed);
std::string unit_name(int unit);
// Throws UsageError when the driver's six decimals cannot carry the value (unit -1: none).
void need_sendable(double value, int unit);

// Runs a parse step that may throw UsageError as CLI11's own usage error.
template <typename F> void parsing(const std::string &name, F f) {
    try {
        f();
    } catch (const UsageError &e) {
        throw CLI::ValidationError(name, e.what());
    }
}

} // namespace tool
