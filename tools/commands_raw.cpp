// query, send, reset and the terminal: SCPI lines as the user writes them.
#include "cli.h"
#include "os.h"
#include "rk7153.h"
#include "shows.h"

namespace tool {

namespace {

// The terminal itself is run_terminal, called from the callback below; a change of its rules needs
// a change of this text.
std::string term_footer() {
    return std::string(
               "A line whose first word ends in ? (or that ends in ?) is a query and its answer is "
               "printed; any other line is sent as a command, and then the error queue is read: a "
               "refusal is shown after the line (unless --no-check). Lines starting with a dot are "
               "the "
               "terminal's own: .help, .errors (drain and print the error queue), .trace "
               "on|off|FILE, "
               ".quit. A line has at most 256 bytes. ") +
           help_term_lines +
           " With standard input not a terminal it reads the lines without a "
           "prompt, skips blank lines and lines starting with #, and stops at the first failure or "
           "refusal with exit 1 unless --keep-going is given (then the exit status is 1 if any "
           "line "
           "failed).";
}

} // namespace

void show_identity(Session &s) {
    s.out.word("identification", ask(s, "*IDN?"));
}

void raw_commands(Cli &cli) {
    CLI::App *query = command(cli, "query", "Send a query and print its answer.");
    // At least one word and no upper limit. The storage belongs to cli, so the reference still
    // holds when the callback runs.
    auto &qtext = positional(cli, query, "text", "TEXT...",
                             "The query, e.g. '*IDN?' (words are joined)", 1, -1);
    query->callback([&cli, &qtext] {
        std::string text = join(qtext);
        cli.action = [text](Session &s) {
            // Asked before anything is printed, so a failed query leaves no half of an answer.
            // bare drops the key of the lone answer; with --json the query stands beside it.
            std::string answer = ask(s, text);
            s.out.bare = true;
            if (s.json)
                s.out.word("query", text);
            s.out.word("answer", answer);
            return 0;
        };
    });

    CLI::App *send = command(cli, "send", "Send a command; the error queue is read afterwards.");
    auto &stext =
        positional(cli, send, "text", "TEXT...", "The command, e.g. 'SOUR:VOLT 1V'", 1, -1);
    // Goes through setter, so errors queued earlier are emptied first and a refusal read
    // afterwards belongs to this text. What the command changes is not known here, so no Show is
    // passed and no setting is read back.
    send->callback([&cli, &stext] {
        std::string text = join(stext);
        const char *call = "rk7153_send_scpi";
        cli.action = setter(
            call, [=](Session &s) { check(rk7153_send_scpi(s.handle, text.c_str()), call); },
            [=](Output &o) { o.word("sent", text); });
    });

    // Takes the same path as send with a fixed text, so a refusal of *RST is reported too.
    command(cli, "reset", "Reset the instrument (*RST).")->callback([&cli] {
        const char *call = "rk7153_send_scpi";
        cli.action = setter(
            call, [=](Session &s) { check(rk7153_send_scpi(s.handle, "*RST"), call); },
            [=](Output &o) { o.word("sent", "*RST"); });
    });

    CLI::App *term = command(cli, "term", "Interactive SCPI terminal (or a script from a pipe).");
    term->footer(term_footer());
    int &keep_going = cli.ints.emplace_back(0);
    term->add_flag("--keep-going", keep_going,
                   "From a pipe: go on after a failed line (exit 1 at the end)");
    term->callback([&cli, &keep_going] {
        // CLI11 counts how often a flag is given, hence the test against 0.
        bool k = keep_going != 0;
        cli.action = [k](Session &s) {
            int rc = run_terminal(s, k);
            s.json = false; // the terminal printed its answers as they came
            return rc;
        };
    });
}

} // namespace tool
