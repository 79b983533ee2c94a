// A family of subcommands as a table of rows: each row names a subcommand,
// its help, its words, what it reads without words and how its words become
// a change. The parser, --help, the man page and the completion are all built
// from the rows (add_rows), so a subcommand is described in one place.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "cli.h"
#include "rk7153.h"

namespace tool {

// What one run of a subcommand does on the open link.
using Run = std::function<int(Session &)>;

// What the parse of a row's words sees.
struct Given {
    const std::vector<std::string> &words;
    int model; // -1: RK7153_MODEL was bad, reported before the link opens
    const Options &options;
};

// The positional words of a subcommand.
struct Arguments {
    const char *name;  // nullptr: the subcommand takes none
    const char *usage; // their shape in the usage line: "VALUE UNIT"
    const char *help;
    int min, max; // how many; max -1: no bound
};

struct Row {
    const char *name;
    const char *description;
    Arguments words;
    // What it reads when given no words (bare: a lone datum without its key);
    // nullptr: the words always go to set.
    void (*get)(Session &) = nullptr;
    bool bare = true;
    // The words parsed into what runs; throws UsageError.
    Run (*set)(const Given &) = nullptr;
    // Adds the subcommand's options, bound to the Options given.
    void (*options)(CLI::App *sub, Options &o) = nullptr;
    // Its own subcommands; with get, giving none reads.
    std::span<const Row> subs = {};
    const char *footer = nullptr;
};

// Adds the rows as subcommands of parent.
void add_rows(Cli &cli, CLI::App *parent, std::span<const Row> rows);

// A setting that is one selector word (mode, sense, lock): set with the word.
Run set_selector(const Given &g, const char *name, Words words, int(RK7153_CALL *set)(int, int),
                 const char *call, Show show);

} // namespace tool
