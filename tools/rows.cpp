/*
 * Turns tables of rows into CLI11 subcommands, with add_rows and add_row calling each other to
 * descend into nested tables. The callbacks run during the parse and only store a function in
 * cli.action; main calls it later, once the link is open. They hold references to cli and the
 * rows, so both must outlive the parse.
 */
#include "rows.h"

namespace tool {

namespace {

void add_row(Cli &cli, CLI::App *parent, const Row &row) {
    CLI::App *sub = parent->add_subcommand(row.name, row.description);
    // "memory store" in messages: the path below the program.
    std::string name = parent == &cli.app ? row.name : parent->get_name() + " " + row.name;
    // Static because the callback keeps a pointer to it after this function returns.
    static const std::vector<std::string> none;
    const std::vector<std::string> *words = &none;
    if (row.words.name)
        words = &positional(cli, sub, row.words.name, row.words.usage, row.words.help,
                            row.words.min, row.words.max);
    // The callback and the bound options keep this address, so the container must not move its
    // elements as later rows are added.
    Options *options = &cli.options.emplace_back();
    if (row.options)
        row.options(sub, *options);
    if (!row.subs.empty()) {
        // With a getter the subcommand may stand alone; without one exactly one nested subcommand
        // is required.
        sub->require_subcommand(row.get ? 0 : 1, 1);
        if (row.get)
            // Runs after the subcommand's own callback, which sets the action.
            sub->callback([&cli, &row] {
                if (!cli.action)
                    cli.action = getter(row.get, row.bare);
            });
        add_rows(cli, sub, row.subs);
    } else {
        // The words are read through the pointer because they are filled in only when the parse
        // runs. A row without a getter goes to set even with no words.
        sub->callback([&cli, &row, words, options, name] {
            if (words->empty() && row.get) {
                cli.action = getter(row.get, row.bare);
                return;
            }
            parsing(name, [&] { cli.action = row.set(Given{*words, cli.link.model, *options}); });
        });
    }
    // Set last, so the subcommands do not inherit it.
    if (row.footer)
        sub->footer(row.footer);
}

} // namespace

void add_rows(Cli &cli, CLI::App *parent, std::span<const Row> rows) {
    for (const Row &row : rows)
        add_row(cli, parent, row);
}

Run set_selector(const Given &g, const char *name, Words words, int(RK7153_CALL *set)(int, int),
                 const char *call, Show show) {
    // Looked up during the parse, so an unknown word fails before the link opens. The row must
    // demand at least one word, as words[0] is read unchecked.
    int v = lookup(words, g.words[0], name);
    return setter(
        call, [=](Session &s) { check(set(s.handle, v), call); },
        [=](Output &o) { o.word(name, name_of(words, v)); }, show);
}

} // namespace tool
