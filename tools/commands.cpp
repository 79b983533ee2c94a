/*
 * Builds the command-line grammar of the tool and ties its subcommands to the driver calls they
 * make. build_cli registers options and subcommands with CLI11; during parsing, the callback of
 * the chosen subcommand turns its words into checked values and stores a closure in cli.action.
 * That closure later receives a Session and does the driver work, so a usage error thrown in a
 * callback leaves no action stored. The variables CLI11 fills live in containers of Cli and are
 * captured by reference, while the stored closures capture copies. Results go to s.out as JSON
 * members and, mainly for reads, as text lines as well.
 */
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli.h"
#include "rk7153.h"
#include "words.h"

namespace tool {

namespace {

const char program_footer[] =
    "rk7153 opens one calibrator, runs one subcommand on it and closes it again; term keeps "
    "it open for a session. It is a program on the driver library like any other. The link "
    "options come before the subcommand. Without --gpib the tool opens COM port 1 (or the "
    "--serial port) at 9600 baud, 8N1; --device names its device, so no RK7153_COMn "
    "variable is needed. Values take their unit as a separate word or attached: 5 V, 5V, "
    "-2.5 mA, 100 degC. A subcommand without values reads the setting back.\n"
    "\n"
    "Exit status: 0 success; 1 the driver or the instrument failed (standard error gets the "
    "status text and the library's last-error detail); 2 a usage error.\n"
    "\n"
    "Environment: RK7153_COM1 to RK7153_COM4, RK7153_SERIAL_TIMEOUT, RK7153_GPIB_LIBRARY and "
    "RK7153_TRACE as the library reads them; --device and --timeout set the first two for "
    "this run. XDG_STATE_HOME: where the terminal keeps its history.\n"
    "\n"
    "Files: $XDG_STATE_HOME/rk7153/history (default ~/.local/state/rk7153/history), the "
    "terminal's history, readable by its owner only.\n"
    "\n"
    "Examples:\n"
    "  rk7153 --device /dev/ttyUSB0 query '*IDN?'\n"
    "  rk7153 --device rfc2217://rack-7.lab:4002 query '*IDN?'\n"
    "  rk7153 --gpib 5 output 5 V\n"
    "  rk7153 --json status\n"
    "  rk7153 --device /dev/ttyUSB0 list upload points.csv\n"
    "  echo 'SOUR:VOLT 1V' | rk7153 term";

// This text states the format that read_points accepts and that list read writes. A change to the
// field order, the header, the comment sign or the allowed words has to be made in both places.
const char list_footer[] =
    "A point list file is CSV, one point a line: value,unit,dwell, for example\n"
    "  value,unit,dwell\n"
    "  1.5,V,0:00:10\n"
    "  -250,mV,90.5\n"
    "The header line is optional; blank lines and lines starting with # are skipped. The "
    "unit is a word as elsewhere (uV, mV, V, uA, mA, degC, degF, K). The dwell time is "
    "H:M:S (hours 0-99, minutes 0-59, seconds 0-59.9) or plain seconds (90.5), held to a "
    "tenth of a second. A list has 2 to 30 points. read writes the same format.";

const char term_footer[] =
    "A line whose first word ends in ? (or that ends in ?) is a query and its answer is "
    "printed; any other line is sent as a command. Lines starting with a dot are the "
    "terminal's own: .help, .errors (drain and print the error queue), .trace on|off|FILE, "
    ".quit. On a terminal it offers line editing and history; Ctrl-D or .quit ends it with "
    "exit 0. With standard input not a terminal it reads the lines without a prompt, skips "
    "blank lines and lines starting with #, and stops at the first failure with exit 1 "
    "unless --keep-going is given (then the exit status is 1 if any line failed).";

// The access rights, in the argument order of the library's two functions.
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

// Passed to parse_quantity as the allowed units for limit, in place of the full units table,
// because the driver takes limits as whole volts and whole milliamperes and no scaling is done
// here.
const Word limit_unit_words[] = {{"V", RK7153_UNIT_V}, {"mA", RK7153_UNIT_MA}};
// "sub" is a second spelling of "subtract" with the same selector. The JSON output does not echo
// the typed word but reports "subtract" for both.
const Word delta_action_words[] = {
    {"add", RK7153_DELTA_ADD}, {"subtract", RK7153_DELTA_SUBTRACT}, {"sub", RK7153_DELTA_SUBTRACT}};
// These names become the start and stop subcommands of both sweep and list, and the numbers are
// passed to rk7153_SetRampStart unchanged.
const Word ramp_words[] = {{"stop", RK7153_RAMP_STOP}, {"start", RK7153_RAMP_START}};
// The numbers here are model numbers as given to --model, not range selectors. The range callback
// compares them with the chosen model and then uses RK7153_RANGE_TOP for either word.
const Word top_range_words[] = {{"30V", 0}, {"60V", 1}};

// Puts one space between words, so the shell words SOUR:VOLT and 1V become "SOUR:VOLT 1V". Spaces
// inside a quoted word are kept; runs of spaces between words were already lost in the shell.
std::string join(const std::vector<std::string> &words) {
    std::string out;
    for (const std::string &w : words)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

// Tests membership by trying the lookup and discarding the error. Callers use it to choose between
// the forms of a subcommand and then call lookup again for the number; that second call can pass
// an empty description because the word is known to be in the table.
bool is_word(Words words, const std::string &text) {
    try {
        lookup(words, text, "");
        return true;
    } catch (const UsageError &) {
        return false;
    }
}

// A transformer that turns a word into its selector number, for options.
CLI::Validator word_option(Words words, const char *what) {
    // CLI11 keeps this validator and runs it during parsing, after this function has returned. The
    // what pointer is copied as a pointer, so it must refer to text that lives that long, such as
    // a string literal.
    return CLI::Validator(
        [words, what](std::string &text) {
            try {
                // Overwrites the typed word with its number in decimal, which CLI11 then converts
                // into the int the option is bound to. An empty return value means success to
                // CLI11; a non-empty one is the error message, which is why the exception is
                // turned into a string below.
                text = std::to_string(lookup(words, text, what));
                return std::string();
            } catch (const UsageError &e) {
                return std::string(e.what());
            }
        },
        choices(words));
}

// The range check keeps name_of from being asked for a number outside 0 to 7. Reads start with
// unit = -1, so a unit that was not filled in gives an empty name here.
std::string unit_name(int unit) {
    return unit >= 0 && unit <= 7 ? name_of(units, unit) : std::string();
}

// Leaves out the unit and its space when the unit number has no name, so the line ends with the
// bare number.
std::string value_text(double value, int unit) {
    std::string u = unit_name(unit);
    return u.empty() ? fixed6(value) : fixed6(value) + " " + u;
}

// The "unit" member is absent, not empty, when the unit number has no name. A reader of the JSON
// has to allow for that.
JsonObject value_json(double value, int unit) {
    JsonObject o;
    o.add("value", value);
    if (!unit_name(unit).empty())
        o.add("unit", unit_name(unit));
    return o;
}

// Keeps the two outputs in step: the JSON gets a nested object with value and unit under the key,
// the text gets one line of key, number and unit.
void put_value(Output &out, const char *key, double value, int unit) {
    out.json.add(key, value_json(value, unit));
    out.line(std::string(key) + " " + value_text(value, unit));
}

void put_word(Output &out, const char *key, const std::string &word) {
    out.json.add(key, word);
    out.line(std::string(key) + " " + word);
}

// Shows a subcommand's words by their shape ("[VALUE UNIT]") in its usage line.
class Formatter : public CLI::Formatter {
  public:
    // CLI11 gives an option the type name TEXT or INT when none was set, as with N of memory
    // recall; the option's own name is shown in that case. Optional words get brackets: output
    // shows [VALUE UNIT], while the required words of query show as TEXT... without them.
    std::string make_option_usage(const CLI::Option *opt) const override {
        std::string shape = opt->get_type_name();
        if (shape.empty() || shape == "TEXT" || shape == "INT")
            shape = make_option_name(opt, true);
        return opt->get_required() ? shape : "[" + shape + "]";
    }
};

// The words of a subcommand: nothing, or the shapes `usage` names.
std::vector<std::string> &positional(Cli &cli, CLI::App *sub, const char *name, const char *usage,
                                     const char *help, int min, int max) {
    // CLI11 writes to this vector during parsing, and the callbacks read it through the returned
    // reference. The container in Cli must therefore keep its elements in place when later
    // subcommands add theirs; otherwise earlier references would dangle.
    std::vector<std::string> &words = cli.words.emplace_back();
    auto *opt = sub->add_option(name, words, help)->type_name(usage);
    // A negative max stands for no upper limit. CLI11 wants a number there, so its own constant
    // for an unbounded vector is used.
    if (max < 0)
        opt->expected(min, CLI::detail::expected_max_vector_size);
    else
        opt->expected(min, max);
    // Without this, a subcommand could reach its callback with no words. Callbacks registered with
    // a min of 1 or more, such as memory store and memory label, index the first word without
    // testing for it.
    if (min > 0)
        opt->required();
    return words;
}

// used is the count of words consumed from the start, so words[used] is the first one left over
// and is the one named in the message.
void expect_all_used(const std::vector<std::string> &words, size_t used) {
    if (used < words.size())
        throw UsageError("unexpected '" + words[used] + "'");
}

// parse_quantity counts its words from the start of the subspan, so from has to be added before
// checking for leftovers. For the words 3 1 V 2 V with from = 3, two words are used and 3 + 2 = 5
// equals the size, so nothing is left over.
Quantity whole_quantity(const std::vector<std::string> &words, size_t from, Words allowed) {
    size_t used = 0;
    Quantity q = parse_quantity(std::span(words).subspan(from), used, allowed);
    expect_all_used(words, from + used);
    return q;
}

// Runs a parse step that may throw UsageError as CLI11's own usage error.
template <typename F> void parsing(const char *name, F f) {
    // CLI11 knows its own exception types but not UsageError. After the conversion, a bad value
    // found in a callback leaves the parser the same way as a bad option does. Exceptions of other
    // types pass through unchanged.
    try {
        f();
    } catch (const UsageError &e) {
        throw CLI::ValidationError(name, e.what());
    }
}

CLI::App *command(Cli &cli, const char *name, const char *description) {
    return cli.app.add_subcommand(name, description);
}

// A setting that is one selector word: set with the word, read without one.
void selector_command(Cli &cli, const char *name, const char *description, const char *help,
                      Words words, int(RK7153_CALL *get)(int, int *), const char *get_name,
                      int(RK7153_CALL *set)(int, int), const char *set_name) {
    CLI::App *sub = command(cli, name, description);
    std::string shape;
    // The upper-cased name becomes the shape in the usage line, so mode shows as [MODE]. The cast
    // to unsigned char is needed because toupper is undefined for negative char values.
    for (const char *c = name; *c; ++c)
        shape += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    auto &w = positional(cli, sub, name, shape.c_str(), help, 0, 1);
    // The word vector is still empty when this callback is registered, so it is captured by
    // reference and looked at when parsing has filled it. The name pointers are captured as
    // pointers and must refer to string literals.
    sub->callback([&cli, &w, name, words, get, get_name, set, set_name] {
        if (w.empty()) {
            cli.action = [name, words, get, get_name](Session &s) {
                // Starts at -1 so that a value the driver left untouched is not mistaken for
                // selector 0.
                int v = -1;
                check(get(s.handle, &v), get_name);
                s.out.json.add(name, name_of(words, v));
                s.out.line(name_of(words, v));
                return 0;
            };
            return;
        }
        int v = 0;
        // The word is resolved during parsing, so an unknown one is a usage error and never
        // becomes a driver call. The stored closure keeps just the resulting number.
        parsing(name, [&] { v = lookup(words, w[0], name); });
        cli.action = [name, words, v, set, set_name](Session &s) {
            check(set(s.handle, v), set_name);
            // A set reports the selector it sent, under its table name, in JSON only. It prints no
            // text line and does not read the setting back.
            s.out.json.add(name, name_of(words, v));
            return 0;
        };
    });
}

// Gives its parent the subcommands start, stop, up and down. sweep and list both call it and end
// in the same driver functions, so which kind of run is started is not decided here but by the
// instrument's operating mode or state.
void add_ramp_steps(Cli &cli, CLI::App *parent) {
    for (const Word &w : ramp_words) {
        // Copied into a local so that the callback and the action capture a plain int.
        int run = w.value;
        parent
            ->add_subcommand(w.name,
                             run ? "Start the sweep or list run." : "Stop the sweep or list run.")
            ->callback([&cli, run] {
                cli.action = [run](Session &s) {
                    check(rk7153_SetRampStart(s.handle, run), "rk7153_SetRampStart");
                    s.out.json.add("run", run ? "start" : "stop");
                    return 0;
                };
            });
    }
    // Runs twice, with up = 1 and then up = 0, registering "up" before "down". The variable is
    // captured by value, so each callback keeps the direction of its own pass.
    for (int up = 1; up >= 0; --up)
        parent
            ->add_subcommand(up ? "up" : "down",
                             up ? "Move the run one step up." : "Move the run one step down.")
            ->callback([&cli, up] {
                cli.action = [up](Session &s) {
                    check(rk7153_SetRampStep(s.handle, up ? RK7153_STEP_UP : RK7153_STEP_DOWN),
                          "rk7153_SetRampStep");
                    s.out.json.add("step", up ? "up" : "down");
                    return 0;
                };
            });
}

void link_options(Cli &cli) {
    CLI::App &app = cli.app;
    LinkOptions &l = cli.link;
    // The pointers to the five serial options are kept because --gpib names them below as options
    // it cannot be combined with.
    auto *device = app.add_option("--device", l.device,
                                  "Serial device path, or a device server's "
                                  "socket://HOST:PORT or rfc2217://HOST:PORT, used as the COM "
                                  "port (the --serial port, 1 by default)")
                       ->type_name("PATH");
    auto *serial = app.add_option("--serial", l.serial, "COM port 1-4 as the library maps it")
                       ->check(CLI::Range(1, 4))
                       ->type_name("N")
                       ->capture_default_str();
    auto *baud = app.add_option("--baud", l.baud, "Baud rate, 300-38400")
                     ->check(CLI::Range(300, 38400))
                     ->type_name("B")
                     ->capture_default_str();
    // The transformer replaces a word from the formats table with its number before CLI11 stores
    // it, so l.format receives a number although the user types a word.
    auto *format =
        app.add_option("--format", l.format, "Data bits, parity and stop bits (default 8N1)")
            ->transform(word_option(formats, "format"))
            ->type_name("FORMAT");
    auto *timeout = app.add_option("--timeout", l.timeout,
                                   "Serial read time-out in seconds (GPIB reads end after 10 s)")
                        ->check(CLI::PositiveNumber)
                        ->type_name("SECONDS");
    // Each excludes makes CLI11 reject a command line that has both options, so --gpib 5 --baud
    // 9600 is a usage error. Just options given by the user count; the defaults of --serial and
    // --baud do not conflict. --reset, --trace, --json and --model can go with either link.
    app.add_option("--gpib", l.gpib, "GPIB primary address 0-31, in place of the serial link")
        ->check(CLI::Range(0, 31))
        ->type_name("ADDR")
        ->excludes(device)
        ->excludes(serial)
        ->excludes(baud)
        ->excludes(format)
        ->excludes(timeout);
    // The version is joined by string literal concatenation, so RK7153_TOOL_VERSION has to be a
    // string literal and not a number.
    app.set_version_flag("--version", "rk7153 " RK7153_TOOL_VERSION, "Print the version and exit");
    app.add_flag("--reset", l.reset, "Wait one second after opening, then send *RST");
    app.add_option("--trace", l.trace,
                   "Write the library's communication trace to FILE, or to standard error "
                   "for -")
        ->type_name("FILE|-");
    app.add_flag("-j,--json", l.json, "Machine-readable output: one JSON object");
    // The range callback reads this value during parsing, before there is a session. The stored
    // actions take the model from s.model and hand it to the setters that check bounds by model.
    app.add_option("--model", l.model,
                   "Model variant for the bounds the setters check: 0 the 30 V / 52 mA "
                   "model, 1 the 60 V / 22 mA model")
        ->check(CLI::Range(0, 1))
        ->type_name("0|1")
        ->capture_default_str();
}

void raw_commands(Cli &cli) {
    CLI::App *query = command(cli, "query", "Send a query and print its answer.");
    auto &qtext = positional(cli, query, "text", "TEXT...",
                             "The query, e.g. '*IDN?' (words are joined)", 1, -1);
    query->callback([&cli, &qtext] {
        // Unquoted words are joined again before sending, so query SOUR:VOLT? and query
        // 'SOUR:VOLT?' send the same text.
        std::string text = join(qtext);
        cli.action = [text](Session &s) {
            std::string answer = ask(s, text);
            s.out.json.add("query", text).add("answer", answer);
            s.out.line(answer);
            return 0;
        };
    });

    CLI::App *send = command(cli, "send", "Send a command; no answer is read.");
    auto &stext =
        positional(cli, send, "text", "TEXT...", "The command, e.g. 'SOUR:VOLT 1V'", 1, -1);
    // Works like query up to the joined text but reads nothing back. A query sent this way leaves
    // its answer unread on the link, so text that expects an answer belongs in query.
    send->callback([&cli, &stext] {
        std::string text = join(stext);
        cli.action = [text](Session &s) {
            check(rk7153_send_scpi(s.handle, text.c_str()), "rk7153_send_scpi");
            s.out.json.add("sent", text);
            return 0;
        };
    });

    command(cli, "reset", "Reset the instrument (*RST).")->callback([&cli] {
        cli.action = [](Session &s) {
            check(rk7153_send_scpi(s.handle, "*RST"), "rk7153_send_scpi");
            s.out.json.add("sent", "*RST");
            return 0;
        };
    });
}

// Registers the settings that shape the output: set-point, mode, range, limits, sense input, delta
// step and divider. Each has its read form and its set form under one name, told apart by whether
// words were given or, for delta, by what the words are.
void output_commands(Cli &cli) {
    CLI::App *output = command(cli, "output", "Set the output set-point, or read it.");
    auto &ow = positional(cli, output, "value", "VALUE UNIT",
                          "VALUE UNIT, e.g. 5 V, -2.5 mA, 100 degC", 0, 2);
    output->callback([&cli, &ow] {
        if (ow.empty()) {
            cli.action = [](Session &s) {
                // The -1 has no unit name, so if no unit were filled in the output would show the
                // number alone and not claim a unit.
                int unit = -1;
                double value = 0;
                check(rk7153_GetConfigOutputStatus(s.handle, &unit, &value),
                      "rk7153_GetConfigOutputStatus");
                // Assigns the whole JSON object instead of adding to it, so value and unit stand
                // at the top level. A member added before this line would be lost.
                s.out.json = value_json(value, unit);
                s.out.line(value_text(value, unit));
                return 0;
            };
            return;
        }
        Quantity q{};
        // Requires the quantity to use up all the words: output 5 V takes both words, output 5V
        // takes one, and output 5V 3 fails on the leftover 3.
        parsing("output", [&] { q = whole_quantity(ow, 0, units); });
        cli.action = [q](Session &s) {
            check(rk7153_SetConfigOutputStatus(s.handle, q.unit, q.value, s.model),
                  "rk7153_SetConfigOutputStatus");
            // Echoes the value that was requested, not one read back from the instrument.
            s.out.json = value_json(q.value, q.unit);
            return 0;
        };
    });

    selector_command(cli, "mode", "Set the operating mode, or read it.", "fixed, sweep or list",
                     modes, rk7153_GetConfigOutputMode, "rk7153_GetConfigOutputMode",
                     rk7153_SetConfigOutputMode, "rk7153_SetConfigOutputMode");
    CLI::App *range = command(cli, "range", "Set the voltage range, or read it.");
    auto &rw =
        positional(cli, range, "range", "RANGE",
                   "auto, 300mV, 3V, or the top range: 30V (--model 0), 60V (--model 1)", 0, 1);
    range->callback([&cli, &rw] {
        // Captures nothing, so it can be copied into the actions below and used after this
        // callback has returned.
        auto top_name = [](int model) { return model == 1 ? "60V" : "30V"; };
        if (rw.empty()) {
            cli.action = [top_name](Session &s) {
                int r = -1;
                check(rk7153_GetConfigRangeMode(s.handle, &r), "rk7153_GetConfigRangeMode");
                // The driver has one selector for the top range whichever model it is. The name
                // 30V or 60V comes from the session's model, so the read shows the right one only
                // if --model matches the instrument.
                std::string name = r == RK7153_RANGE_TOP ? top_name(s.model) : name_of(ranges, r);
                s.out.json.add("range", name);
                s.out.line(name);
                return 0;
            };
            return;
        }
        int r = 0;
        // Taken from the link options because no session exists during parsing. CLI11 has stored
        // the options by the time this callback runs.
        int model = cli.link.model;
        parsing("range", [&] {
            // With --model 0, the word 60V looks up as 1, which differs from 0, and the message
            // names 30V as the right word. With --model 1 the same word matches and selects
            // RK7153_RANGE_TOP. Words that are not in this small table go to the general ranges
            // table.
            if (is_word(Words(top_range_words), rw[0])) {
                if (lookup(Words(top_range_words), rw[0], "range") != (model == 1 ? 1 : 0))
                    throw UsageError(std::string("the top range of --model ") +
                                     std::to_string(model) + " is " + top_name(model));
                r = RK7153_RANGE_TOP;
            } else {
                r = lookup(ranges, rw[0], "range");
            }
        });
        cli.action = [r, top_name](Session &s) {
            check(rk7153_SetConfigRangeMode(s.handle, r, s.model), "rk7153_SetConfigRangeMode");
            // Mirrors the naming used by the read above, so setting and reading the top range
            // report the same word.
            s.out.json.add("range", r == RK7153_RANGE_TOP ? top_name(s.model) : name_of(ranges, r));
            return 0;
        };
    });

    CLI::App *limit = command(cli, "limit", "Set the voltage or current limit, or read both.");
    auto &lw = positional(cli, limit, "limit", "VALUE UNIT...",
                          "VALUE V (whole volts) and/or VALUE mA (whole milliamperes)", 0, 4);
    limit->callback([&cli, &lw] {
        if (lw.empty()) {
            cli.action = [](Session &s) {
                int v = 0, c = 0;
                check(rk7153_GetConfigOutputLimit(s.handle, &v, &c), "rk7153_GetConfigOutputLimit");
                s.out.json.add("voltage", v).add("current", c);
                s.out.line("voltage " + std::to_string(v) + " V");
                s.out.line("current " + std::to_string(c) + " mA");
                return 0;
            };
            return;
        }
        // Set apart from the values: a negative limit goes to the driver, which refuses it.
        bool has_volts = false, has_milliamps = false;
        int volts = 0, milliamps = 0;
        // Takes one or two quantities in either order. For limit 10 V 20 mA, at goes from 0 to 2
        // and then to 4, which ends the loop. If the same unit is given twice, the later value
        // replaces the earlier one.
        parsing("limit", [&] {
            size_t at = 0;
            while (at < lw.size()) {
                size_t used = 0;
                Quantity q =
                    parse_quantity(std::span(lw).subspan(at), used, Words(limit_unit_words));
                // The loop depends on parse_quantity either using at least one word or throwing; a
                // count of 0 would repeat the same word forever.
                at += used;
                // Has to come before the cast below, since converting a double outside the range
                // of int is undefined. NaN fails the first comparison because it is unequal to
                // itself, and infinity fails the second. A value such as -5 passes; 2.5 does not.
                if (q.value != std::floor(q.value) || std::fabs(q.value) > 1e6)
                    throw UsageError("limits are whole numbers: " + fixed6(q.value));
                bool is_volts = q.unit == RK7153_UNIT_V;
                (is_volts ? volts : milliamps) = static_cast<int>(q.value);
                (is_volts ? has_volts : has_milliamps) = true;
            }
        });
        cli.action = [has_volts, volts, has_milliamps, milliamps](Session &s) {
            // The two limits are separate driver calls, voltage first. If the current limit is
            // refused, the voltage limit has already been sent.
            if (has_volts) {
                check(rk7153_SetConfigOutputLimitV(s.handle, volts, s.model),
                      "rk7153_SetConfigOutputLimitV");
                s.out.json.add("voltage", volts);
            }
            if (has_milliamps) {
                check(rk7153_SetConfigOutputLimitC(s.handle, milliamps, s.model),
                      "rk7153_SetConfigOutputLimitC");
                s.out.json.add("current", milliamps);
            }
            return 0;
        };
    });

    selector_command(cli, "sense", "Choose the sense input, or read it.", "internal or external",
                     senses, rk7153_GetConfigSense, "rk7153_GetConfigSense", rk7153_SetConfigSense,
                     "rk7153_SetConfigSense");
    CLI::App *delta =
        command(cli, "delta", "Set the delta step, apply it (add, subtract), or read it.");
    auto &dw = positional(cli, delta, "delta", "VALUE UNIT|add|subtract|QUANTITY",
                          "VALUE UNIT to set; add or subtract to apply; voltage, current or "
                          "temperature to read one (all three without a word)",
                          0, 2);
    delta->callback([&cli, &dw] {
        // Three forms share these words and are tried in order: a quantity name or no word reads,
        // a single action word applies the step, and everything else is parsed as a new step. A
        // single word such as 5V is in neither table and so reaches the last form.
        std::vector<int> read;
        if (dw.empty())
            read = {RK7153_DELTA_VOLTAGE, RK7153_DELTA_CURRENT, RK7153_DELTA_TEMPERATURE};
        else if (dw.size() == 1 && is_word(delta_quantities, dw[0]))
            read = {lookup(delta_quantities, dw[0], "")};
        if (!read.empty()) {
            cli.action = [read](Session &s) {
                // Without a word this makes three driver calls, one for each quantity, and adds
                // one keyed entry for each. With a quantity name it makes a single call.
                for (int q : read) {
                    int unit = -1;
                    double v = 0;
                    check(rk7153_GetConfigDeltaValue(s.handle, q, &unit, &v),
                          "rk7153_GetConfigDeltaValue");
                    put_value(s.out, name_of(delta_quantities, q).c_str(), v, unit);
                }
                return 0;
            };
            return;
        }
        if (dw.size() == 1 && is_word(Words(delta_action_words), dw[0])) {
            int dir = lookup(Words(delta_action_words), dw[0], "");
            cli.action = [dir](Session &s) {
                check(rk7153_SetAddDeltaValue(s.handle, dir), "rk7153_SetAddDeltaValue");
                // Built from the selector and not from the typed word, so "sub" is reported as
                // "subtract".
                s.out.json.add("applied", dir == RK7153_DELTA_ADD ? "add" : "subtract");
                return 0;
            };
            return;
        }
        Quantity q{};
        parsing("delta", [&] { q = whole_quantity(dw, 0, units); });
        cli.action = [q](Session &s) {
            // Stores the step and does not apply it. Applying is a separate run with add or
            // subtract.
            check(rk7153_SetConfigDeltaValue(s.handle, q.unit, q.value, s.model),
                  "rk7153_SetConfigDeltaValue");
            s.out.json = value_json(q.value, q.unit);
            return 0;
        };
    });

    CLI::App *divider =
        command(cli, "divider", "Set the voltage divider's factor and/or switch it, or read it.");
    auto &vw = positional(cli, divider, "divider", "FACTOR|on|off...",
                          "FACTOR (1-1010) and/or on|off", 0, 2);
    divider->callback([&cli, &vw] {
        if (vw.empty()) {
            cli.action = [](Session &s) {
                int state = -1;
                double factor = 0;
                check(rk7153_GetConfigVoltageDivState(s.handle, &state, &factor),
                      "rk7153_GetConfigVoltageDivState");
                s.out.json.add("factor", factor).add("state", name_of(switches, state));
                s.out.line("factor " + fixed6(factor));
                s.out.line("state " + name_of(switches, state));
                return 0;
            };
            return;
        }
        bool has_factor = false;
        double factor = 0;
        int state = -1;
        // The factor and the switch word may come in either order: 100 on and on 100 give the same
        // result. Once a state is set, a second switch word is treated as a factor, so on off ends
        // in an error from parse_number and not in the last word winning.
        parsing("divider", [&] {
            for (const std::string &w : vw) {
                if (is_word(switches, w) && state == -1)
                    state = lookup(switches, w, "");
                else if (!has_factor)
                    factor = parse_number(w, "the divider factor"), has_factor = true;
                else
                    throw UsageError("unexpected '" + w + "'");
            }
        });
        cli.action = [has_factor, factor, state](Session &s) {
            // The factor goes out before the state, so divider 100 on has the new factor in place
            // when the divider is switched on. A state of -1 means no switch word was given, and
            // the switch is then left alone.
            if (has_factor) {
                check(rk7153_SetConfigVoltageDiv(s.handle, factor), "rk7153_SetConfigVoltageDiv");
                s.out.json.add("factor", factor);
            }
            if (state != -1) {
                check(rk7153_SetConfigVoltageDivState(s.handle, state),
                      "rk7153_SetConfigVoltageDivState");
                s.out.json.add("state", name_of(switches, state));
            }
            return 0;
        };
    });
}

// Registers tc and rj, the thermocouple settings and the reference junction. Both resolve
// temperature units through the temperature_units table, so electrical units are refused during
// parsing.
void thermo_commands(Cli &cli) {
    CLI::App *tc =
        command(cli, "tc", "Configure the thermocouple (type, scale, unit), or read it.");
    auto &tw = positional(cli, tc, "tc", "TYPE SCALE UNIT|UNIT",
                          "TYPE SCALE UNIT (e.g. K ITS90 degC), or a temperature unit alone", 0, 3);
    tc->callback([&cli, &tw] {
        if (tw.empty()) {
            cli.action = [](Session &s) {
                int unit = -1, type = -1, scale = -1;
                // The driver's order is unit, type, scale, while the command line and the output
                // use type, scale, unit. Keep the two apart when changing either; all three are
                // ints, so the compiler would not notice a swap.
                check(rk7153_GetConfigTc(s.handle, &unit, &type, &scale), "rk7153_GetConfigTc");
                put_word(s.out, "type", name_of(tc_types, type));
                put_word(s.out, "scale", name_of(scales, scale));
                put_word(s.out, "unit", unit_name(unit));
                return 0;
            };
            return;
        }
        // type stays at -1 when a unit is given alone, and the action uses that to pick the call
        // that changes just the unit. This needs the numbers in tc_types to be 0 or more.
        int type = -1, scale = -1, unit = -1;
        parsing("tc", [&] {
            // The number of words picks the form: one is a unit, three are type, scale and unit.
            // Two words, as in tc K degC, fit neither and are refused.
            if (tw.size() == 1) {
                unit = lookup(temperature_units, tw[0], "temperature unit");
            } else if (tw.size() == 3) {
                type = lookup(tc_types, tw[0], "thermocouple type");
                scale = lookup(scales, tw[1], "temperature scale");
                unit = lookup(temperature_units, tw[2], "temperature unit");
            } else {
                throw UsageError("give TYPE SCALE UNIT, or a temperature unit alone");
            }
        });
        cli.action = [type, scale, unit](Session &s) {
            if (type < 0) {
                check(rk7153_SetConfigTcUnit(s.handle, unit), "rk7153_SetConfigTcUnit");
            } else {
                check(rk7153_SetConfigTc(s.handle, unit, type, scale), "rk7153_SetConfigTc");
                s.out.json.add("type", name_of(tc_types, type))
                    .add("scale", name_of(scales, scale));
            }
            s.out.json.add("unit", unit_name(unit));
            return 0;
        };
    });

    CLI::App *rj = command(cli, "rj",
                           "Set the reference junction's mode or manual temperature, or read "
                           "them.");
    auto &jw = positional(cli, rj, "rj", "MODE|TEMPERATURE UNIT",
                          "manual or external; or TEMPERATURE UNIT (manual)", 0, 2);
    rj->callback([&cli, &jw] {
        if (jw.empty()) {
            cli.action = [](Session &s) {
                int mode = -1, munit = -1, unit = -1;
                double mtemp = 0, temp = 0;
                // All three reads are finished before the first output is added, so if one fails
                // no partial result has been put together. The manual temperature and the reported
                // temperature each come with their own unit.
                check(rk7153_GetConfigRjType(s.handle, &mode), "rk7153_GetConfigRjType");
                check(rk7153_GetRjTempValueMan(s.handle, &munit, &mtemp),
                      "rk7153_GetRjTempValueMan");
                check(rk7153_GetRjTempValue(s.handle, &unit, &temp), "rk7153_GetRjTempValue");
                put_word(s.out, "mode", name_of(rj_modes, mode));
                put_value(s.out, "manual", mtemp, munit);
                put_value(s.out, "temperature", temp, unit);
                return 0;
            };
            return;
        }
        // A single word from rj_modes sets the mode. Anything else has to parse as a temperature
        // with its unit, so a mode word followed by a second word is refused as a bad quantity.
        if (jw.size() == 1 && is_word(rj_modes, jw[0])) {
            int mode = lookup(rj_modes, jw[0], "");
            cli.action = [mode](Session &s) {
                check(rk7153_SetConfigRjType(s.handle, mode), "rk7153_SetConfigRjType");
                s.out.json.add("mode", name_of(rj_modes, mode));
                return 0;
            };
            return;
        }
        Quantity q{};
        parsing("rj", [&] { q = whole_quantity(jw, 0, temperature_units); });
        cli.action = [q](Session &s) {
            // Makes one call, for the manual temperature. No mode call goes with it, so to select
            // manual mode as well, run rj manual separately.
            check(rk7153_SetRjTempValueMan(s.handle, q.unit, q.value), "rk7153_SetRjTempValueMan");
            s.out.json.add("manual", value_json(q.value, q.unit));
            return 0;
        };
    });
}

void settings_commands(Cli &cli) {
    CLI::App *display = command(cli, "display",
                                "Choose the display menu, set the contrast, or read the "
                                "contrast.");
    auto &dw =
        positional(cli, display, "display", "MENU|contrast VALUE",
                   "MENU (dx, rjtemp, ut, u0, source, pt100), or contrast VALUE (0-1)", 0, 2);
    display->callback([&cli, &dw] {
        // display and display contrast both read the contrast. No form reads the menu back.
        if (dw.empty() || (dw.size() == 1 && dw[0] == "contrast")) {
            cli.action = [](Session &s) {
                double c = 0;
                check(rk7153_GetConfigDisplayContrast(s.handle, &c),
                      "rk7153_GetConfigDisplayContrast");
                s.out.json.add("contrast", c);
                s.out.line("contrast " + fixed6(c));
                return 0;
            };
            return;
        }
        // The one-word case was handled above and positional allows at most two words, so dw[1]
        // exists here.
        if (dw[0] == "contrast") {
            double c = 0;
            parsing("display", [&] { c = parse_number(dw[1], "the contrast"); });
            cli.action = [c](Session &s) {
                check(rk7153_SetConfigDisplayContrast(s.handle, c),
                      "rk7153_SetConfigDisplayContrast");
                s.out.json.add("contrast", c);
                return 0;
            };
            return;
        }
        int menu = 0;
        parsing("display", [&] {
            menu = lookup(menus, dw[0], "display menu");
            // Two words are allowed for the sake of contrast VALUE. A menu word takes no second
            // one, so dx 5 is refused with the 5 named.
            expect_all_used(dw, 1);
        });
        cli.action = [menu](Session &s) {
            check(rk7153_SetConfigDisplayMode(s.handle, menu), "rk7153_SetConfigDisplayMode");
            s.out.json.add("menu", name_of(menus, menu));
            return 0;
        };
    });

    selector_command(cli, "lock", "Lock or release the front-panel keyboard, or read it.",
                     "on or off", switches, rk7153_GetLockSystemKeyboard,
                     "rk7153_GetLockSystemKeyboard", rk7153_SetLockSystemKeyboard,
                     "rk7153_SetLockSystemKeyboard");
    CLI::App *access =
        command(cli, "access", "Set front-panel access rights (NAME=0|1), or read all twenty.");
    // The help text is built from access_names, so a renamed right shows up in the help without
    // another change.
    std::string names;
    for (const char *n : access_names)
        names += (names.empty() ? "" : ", ") + std::string(n);
    access->footer("Rights: " + names +
                   "; all sets every one. The others keep their values "
                   "(read first, then all twenty are written).");
    auto &aw = positional(cli, access, "right", "NAME=0|1...", "NAME=0|1 (or on|off), e.g. store=0",
                          0, -1);
    access->callback([&cli, &aw] {
        std::vector<std::pair<int, int>> changes; // index (-1 all), value
        // Splits each word at its first '='. For store=0 the name is "store", found at index 6,
        // and the pair (6, 0) is added. The value goes through the switches table, which is why on
        // and off work here too.
        parsing("access", [&] {
            for (const std::string &w : aw) {
                size_t eq = w.find('=');
                if (eq == std::string::npos)
                    throw UsageError("give NAME=0|1: '" + w + "'");
                std::string name = w.substr(0, eq);
                int value = lookup(switches, w.substr(eq + 1), "right");
                // -2 marks a name not found yet, -1 stands for "all", and 0 to 19 are positions in
                // access_names. The pairs are applied later, when the present rights are known.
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
        cli.action = [changes](Session &s) {
            int r[20] = {};
            // The read comes first even for a change, because the setter takes all twenty rights
            // at once and those not named must be written back unchanged. The position in r has to
            // match both the argument order here and the order of access_names.
            check(rk7153_GetConfigDeviceAccess(s.handle, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5],
                                               &r[6], &r[7], &r[8], &r[9], &r[10], &r[11], &r[12],
                                               &r[13], &r[14], &r[15], &r[16], &r[17], &r[18],
                                               &r[19]),
                  "rk7153_GetConfigDeviceAccess");
            if (!changes.empty()) {
                // Changes are applied in the order given, so a later one wins: all=0 store=1
                // leaves store as the one right set, while store=1 all=0 clears all twenty.
                for (auto [index, value] : changes)
                    for (int i = 0; i < 20; ++i)
                        if (index == -1 || index == i)
                            r[i] = value;
                check(rk7153_SetConfigDeviceAccess(s.handle, r[0], r[1], r[2], r[3], r[4], r[5],
                                                   r[6], r[7], r[8], r[9], r[10], r[11], r[12],
                                                   r[13], r[14], r[15], r[16], r[17], r[18], r[19]),
                      "rk7153_SetConfigDeviceAccess");
            }
            // The JSON carries all twenty rights after a change as well, with the values that were
            // sent and not read again. The text lines appear for a plain read only.
            for (int i = 0; i < 20; ++i) {
                s.out.json.add(access_names[i], r[i]);
                if (changes.empty())
                    s.out.line(std::string(access_names[i]) + " " + std::to_string(r[i]));
            }
            return 0;
        };
    });

    CLI::App *memory = command(cli, "memory", "Store, recall and label the value memories.");
    // memory does nothing without a subcommand, so exactly one of store, recall and label is
    // required. sweep and list differ: they show their configuration instead.
    memory->require_subcommand(1);
    CLI::App *store = memory->add_subcommand(
        "store", "Store the present output value in memory N (0-99), or write two values.");
    auto &sw = positional(cli, store, "args", "N [VALUE1 UNIT1 VALUE2 UNIT2]",
                          "Memory 0-99, and two values to write (e.g. 3 1 V 2 V)", 1, 5);
    store->callback([&cli, &sw] {
        int n = 0;
        Quantity a{}, b{};
        // A lone memory number stores the present output. Any further word means that two explicit
        // quantities must follow.
        bool values = sw.size() > 1;
        parsing("memory store", [&] {
            n = parse_int(sw[0], "the memory number");
            if (!values)
                return;
            // For the words 3 1 V 2 V, the first quantity starts at index 1 and uses two words, so
            // the second starts at 1 + 2 = 3 and must reach the end. With 3 1V 2V the first uses
            // one word and the second starts at 2. A single quantity fails because nothing is left
            // for the second.
            size_t used = 0;
            a = parse_quantity(std::span(sw).subspan(1), used, units);
            b = whole_quantity(sw, 1 + used, units);
        });
        cli.action = [n, a, b, values](Session &s) {
            if (values)
                check(rk7153_SetStoreIdOutputValue(s.handle, n, a.unit, a.value, b.unit, b.value,
                                                   s.model),
                      "rk7153_SetStoreIdOutputValue");
            else
                check(rk7153_SetStoreOutputValue(s.handle, n), "rk7153_SetStoreOutputValue");
            s.out.json.add("memory", n);
            // add_raw takes text that is already JSON, so the two objects are serialised with
            // str() first. Adding the array with add would pass it on as a plain string.
            if (values)
                s.out.json.add_raw("values", json_array({value_json(a.value, a.unit).str(),
                                                         value_json(b.value, b.unit).str()}));
            return 0;
        };
    });
    CLI::App *recall = memory->add_subcommand("recall", "Read the two values of memory N.");
    int &rn = cli.ints.emplace_back();
    recall->add_option("N", rn, "Memory number 0-99")->required();
    recall->callback([&cli, &rn] {
        // Copies the number once CLI11 has stored it, so the action does not depend on the
        // variable in cli.ints.
        int n = rn;
        cli.action = [n](Session &s) {
            int u1 = -1, u2 = -1;
            double v1 = 0, v2 = 0;
            check(rk7153_GetStoreOutputValue(s.handle, n, &u1, &v1, &u2, &v2),
                  "rk7153_GetStoreOutputValue");
            s.out.json.add("memory", n)
                .add_raw("values",
                         json_array({value_json(v1, u1).str(), value_json(v2, u2).str()}));
            s.out.line(value_text(v1, u1));
            s.out.line(value_text(v2, u2));
            return 0;
        };
    });
    CLI::App *label = memory->add_subcommand("label", "Write the label N (1-33), or read it.");
    auto &lw =
        positional(cli, label, "args", "N [TEXT...]", "Label 1-33, and the text to write", 1, -1);
    label->callback([&cli, &lw] {
        int n = 0;
        parsing("memory label", [&] { n = parse_int(lw[0], "the label number"); });
        // At least one word is required, so skipping the first is valid even when it is the only
        // one. The rest are joined with single spaces: label 3 zero point writes "zero point" to
        // label 3.
        std::string text = join(std::vector<std::string>(lw.begin() + 1, lw.end()));
        // Whether to write depends on the number of words, not on the joined text.
        bool write = lw.size() > 1;
        cli.action = [n, text, write](Session &s) {
            if (write) {
                check(rk7153_SetMemoryLabel(s.handle, n, text.c_str()), "rk7153_SetMemoryLabel");
                s.out.json.add("label", n).add("text", text);
                return 0;
            }
            char answer[RK7153_ANSWER_SIZE] = "";
            check(rk7153_GetMemoryLabel(s.handle, n, answer), "rk7153_GetMemoryLabel");
            // strnlen stops at the end of the buffer, so an answer that filled it without a
            // terminating zero would not be read past its end.
            std::string got(answer, strnlen(answer, sizeof answer));
            s.out.json.add("label", n).add("text", got);
            s.out.line(got);
            return 0;
        };
    });
}

void sweep_commands(Cli &cli) {
    CLI::App *sweep = command(cli, "sweep",
                              "Configure, run and step the sweep; without a subcommand, show "
                              "its configuration.");
    // Zero is allowed as well as one, so sweep alone is valid and reaches the callback that shows
    // the configuration.
    sweep->require_subcommand(0, 1);
    auto show = [](Session &s) {
        int wave = -1, count = 0, dh = 0, dm = 0, su = -1, au = -1, ou = -1;
        double ds = 0, step = 0, start = 0, stop = 0;
        // Step, start and stop come back each with its own unit, and the unit precedes the value
        // in each pair. The dwell time arrives as three separate numbers, which are put into a
        // Dwell below so that dwell_text can format them.
        check(rk7153_GetConfigRamp1(s.handle, &wave, &count, &dh, &dm, &ds, &su, &step, &au, &start,
                                    &ou, &stop),
              "rk7153_GetConfigRamp1");
        Dwell d{dh, dm, ds};
        put_word(s.out, "waveform", name_of(waves, wave));
        s.out.json.add("count", count);
        s.out.line("count " + std::to_string(count));
        put_word(s.out, "dwell", dwell_text(d));
        put_value(s.out, "start", start, au);
        put_value(s.out, "stop", stop, ou);
        put_value(s.out, "step", step, su);
        return 0;
    };
    // CLI11 runs the callback of a subcommand before that of its parent. When set, start, stop, up
    // or down was given, cli.action is already filled and must not be replaced; without the test
    // each of them would just show the configuration.
    sweep->callback([&cli, show] {
        if (!cli.action)
            cli.action = show;
    });
    CLI::App *set = sweep->add_subcommand("set", "Configure the sweep.");
    auto &sw = positional(cli, set, "values", "START STOP STEP UNIT",
                          "Start, stop and step width in one unit, e.g. 0 10 0.5 V", 4, 4);
    // The default is the selector number itself, since the transformer runs on typed words and not
    // on defaults. The reference into cli.ints must stay valid until parsing has ended.
    int &wave = cli.ints.emplace_back(RK7153_WAVE_SAWTOOTH);
    int &count = cli.ints.emplace_back(1);
    // Kept as text because it can be H:M:S or seconds. parse_dwell also handles the default "1",
    // which means one second.
    std::string &dwell = cli.texts.emplace_back("1");
    set->add_option("--wave", wave, "sawtooth or triangle (default sawtooth)")
        ->transform(word_option(waves, "waveform"))
        ->type_name("WAVE");
    set->add_option("--count", count, "Number of sweeps, 0-99")->capture_default_str();
    set->add_option("--dwell", dwell, "Dwell time of each step: H:M:S or seconds")
        ->capture_default_str();
    set->callback([&cli, &sw, &wave, &count, &dwell] {
        double start = 0, stop = 0, step = 0;
        int unit = 0;
        Dwell d{};
        // UNIT is the fourth word and applies to the three numbers before it: 0 10 0.5 V means
        // start 0 V, stop 10 V and step 0.5 V. The words are read in the order start, stop, step,
        // but the driver call below takes step first.
        parsing("sweep set", [&] {
            start = parse_number(sw[0], "the start value");
            stop = parse_number(sw[1], "the stop value");
            step = parse_number(sw[2], "the step width");
            unit = lookup(units, sw[3], "unit");
            d = parse_dwell(dwell);
        });
        // Plain copies for the closure below, which captures by value and runs after parsing.
        int w = wave, n = count;
        cli.action = [=](Session &s) {
            check(rk7153_SetConfigRamp1(s.handle, w, n, d.hours, d.minutes, d.seconds, unit, step,
                                        start, stop, s.model),
                  "rk7153_SetConfigRamp1");
            s.out.json.add("waveform", name_of(waves, w))
                .add("count", n)
                .add("dwell", dwell_text(d))
                .add("start", value_json(start, unit))
                .add("stop", value_json(stop, unit))
                .add("step", value_json(step, unit));
            return 0;
        };
    });
    // Adds start, stop, up and down next to set. Their callbacks fill cli.action, which the test
    // in the sweep callback depends on.
    add_ramp_steps(cli, sweep);
}

// One line of a point list. Each point carries its own unit and dwell time, so a list can mix
// units such as V and mV.
struct ListPoint {
    double value;
    int unit;
    Dwell dwell;
};

// Reads the whole list or throws UsageError; it never returns part of a list. Errors tied to a
// line start with path and line number, such as "points.csv:3: ". The number counts blank, comment
// and header lines too, so it matches what an editor shows.
std::vector<ListPoint> read_points(const std::string &path) {
    std::ifstream file;
    if (path != "-") {
        file.open(path);
        if (!file)
            throw UsageError("cannot read " + path + ": " + std::strerror(errno));
    }
    // in refers either to standard input or to the local file, which stays unopened for "-". Both
    // outlive the loop, so the rest of the function need not know which one it reads.
    std::istream &in = path == "-" ? std::cin : file;
    std::vector<ListPoint> points;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::string where = path + ":" + std::to_string(number) + ": ";
        // Spreadsheets save UTF-8 CSV with a byte order mark.
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        // getline removes the newline but leaves the carriage return of a CRLF file, which would
        // otherwise end up in the dwell field.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line[b] == '#')
            continue;
        std::vector<std::string> fields;
        std::stringstream ss(line);
        // A trailing comma adds no empty field, because getline finds nothing after it. So
        // 1.5,V,10, still has three fields, while 1.5,V, has two and is refused.
        for (std::string f; std::getline(ss, f, ',');)
            fields.push_back(f);
        std::string first = fields.empty() ? "" : fields[0];
        for (char &c : first)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A header is recognised only before the first point, by "value" anywhere in its first
        // field. Later on, such a line is parsed as a point and fails on its number.
        if (points.empty() && first.find("value") != std::string::npos)
            continue; // the header, in any case
        if (fields.size() != 3)
            throw UsageError(where + "a point is value,unit,dwell");
        // Tested before the point is added, so the 31st point is refused and the message names its
        // line.
        if (points.size() == 30)
            throw UsageError(where + "a list has at most 30 points");
        try {
            points.push_back({parse_number(fields[0], "the value"),
                              lookup(units, fields[1], "unit"), parse_dwell(fields[2])});
        } catch (const UsageError &e) {
            // Adds the position to the message from the field parsers, which know the text but not
            // the line it came from.
            throw UsageError(where + e.what());
        }
    }
    // The loop also ends on a read error. Without this test, a list cut short by one would pass as
    // complete if it already had two points.
    if (in.bad())
        throw UsageError("cannot read " + path);
    if (points.size() < 2)
        throw UsageError(path + ": a list needs at least 2 points");
    return points;
}

void list_commands(Cli &cli) {
    CLI::App *list = command(cli, "list",
                             "Upload, read back, run and step the point list; without a "
                             "subcommand, show its configuration.");
    list->footer(list_footer);
    // As with sweep, list alone is valid and shows the configuration.
    list->require_subcommand(0, 1);
    auto show = [](Session &s) {
        int point = 0, wave = -1, count = 0, n = 0;
        check(rk7153_GetConfigRamp2(s.handle, &point, &wave, &count, &n), "rk7153_GetConfigRamp2");
        put_word(s.out, "waveform", name_of(waves, wave));
        s.out.json.add("count", count).add("points", n).add("selected", point);
        s.out.line("count " + std::to_string(count));
        s.out.line("points " + std::to_string(n));
        s.out.line("selected " + std::to_string(point));
        return 0;
    };
    list->callback([&cli, show] {
        if (!cli.action)
            cli.action = show;
    });

    CLI::App *upload = list->add_subcommand("upload", "Upload a point list from a CSV file.");
    std::string &file = cli.texts.emplace_back();
    upload->add_option("FILE", file, "CSV file of value,unit,dwell lines; - for standard input")
        ->required();
    int &wave = cli.ints.emplace_back(RK7153_WAVE_SAWTOOTH);
    int &count = cli.ints.emplace_back(1);
    upload->add_option("--wave", wave, "sawtooth or triangle (default sawtooth)")
        ->transform(word_option(waves, "waveform"))
        ->type_name("WAVE");
    upload->add_option("--count", count, "Number of runs through the list, 0-99")
        ->capture_default_str();
    upload->callback([&cli, &file, &wave, &count] {
        std::vector<ListPoint> points;
        // The file, or standard input for "-", is read and checked in full while the command line
        // is parsed. A bad line anywhere in it therefore stops the upload before the first point
        // is sent.
        parsing("list upload", [&] { points = read_points(file); });
        int w = wave, c = count;
        cli.action = [points, w, c](Session &s) {
            int n = static_cast<int>(points.size());
            // Sets waveform, run count and number of points before the points themselves are
            // written, and selects point 1.
            check(rk7153_SetConfigRamp2(s.handle, w, c, n, 1), "rk7153_SetConfigRamp2");
            // The vector counts from 0 and the instrument's points from 1, hence i + 1. The points
            // go out one call at a time, so a failure part way leaves the earlier ones already
            // written.
            for (int i = 0; i < n; ++i) {
                const ListPoint &p = points[static_cast<size_t>(i)];
                check(rk7153_SetConfigListRamp2(s.handle, p.unit, i + 1, p.value, p.dwell.hours,
                                                p.dwell.minutes, p.dwell.seconds, s.model),
                      "rk7153_SetConfigListRamp2");
            }
            // Setting the points moved the selection; point 1 is where a run starts.
            check(rk7153_SetConfigRamp2(s.handle, w, c, n, 1), "rk7153_SetConfigRamp2");
            s.out.json.add("waveform", name_of(waves, w)).add("count", c).add("points", n);
            s.out.line("uploaded " + std::to_string(n) + " points");
            return 0;
        };
    });

    CLI::App *read = list->add_subcommand("read", "Read the point list back into a CSV file.");
    std::string &out = cli.texts.emplace_back("-");
    read->add_option("FILE", out, "CSV file to write; - (the default) for standard output");
    read->callback([&cli, &out] {
        std::string path = out;
        cli.action = [path](Session &s) {
            int selected = 0, wave = -1, count = 0, n = 0;
            // Besides the number of points, this supplies the waveform, count and selected point
            // that are needed to restore the selection after the loop.
            check(rk7153_GetConfigRamp2(s.handle, &selected, &wave, &count, &n),
                  "rk7153_GetConfigRamp2");
            if (n < 2 || n > 31)
                throw DriverError("the instrument reports " + std::to_string(n) + " list points",
                                  0);
            // read_points skips this header, so the text written here can be given to list upload
            // again.
            std::string csv = "value,unit,dwell\n";
            std::vector<std::string> items;
            for (int p = 1; p <= n; ++p) {
                int unit = -1;
                double value = 0;
                Dwell d{};
                check(rk7153_GetConfigListRamp2(s.handle, p, &unit, &value, &d.hours, &d.minutes,
                                                &d.seconds),
                      "rk7153_GetConfigListRamp2");
                csv += fixed6(value) + "," + unit_name(unit) + "," + dwell_text(d) + "\n";
                JsonObject o = value_json(value, unit);
                // The dwell time appears twice in the JSON: as the H:M:S text used in the CSV, and
                // as a number of seconds for programs.
                o.add("dwell", dwell_text(d)).add("dwell_seconds", dwell_seconds(d));
                items.push_back(o.str());
            }
            // Reading a point selects it; put the selection back.
            if (selected >= 1 && selected <= 31)
                check(rk7153_SetConfigRamp2(s.handle, wave, count, n, selected),
                      "rk7153_SetConfigRamp2");
            // The file is opened only after every point has been read, so a failed read does not
            // truncate an existing file.
            if (path != "-") {
                std::ofstream f(path, std::ios::trunc);
                f << csv;
                // Closing flushes the buffered text, and only then does the stream know whether it
                // was written. A failed open also leaves the stream in a failed state, so the
                // single test below covers opening, writing and flushing.
                f.close();
                if (!f)
                    throw std::runtime_error("cannot write " + path);
            } else if (!s.json) {
                std::cout << csv;
            }
            s.out.json.add("waveform", name_of(waves, wave))
                .add("count", count)
                .add_raw("points", json_array(items));
            return 0;
        };
    });
    add_ramp_steps(cli, list);
}

void status_commands(Cli &cli) {
    command(cli, "status", "Read every status register, decoded into named bits.")
        ->callback([&cli] {
            cli.action = [](Session &s) {
                // Holds one decoded register until all have been read. key names it in the JSON,
                // query is shown in the text line, and bits keeps the names in display order.
                struct Register {
                    const char *key, *query;
                    int value;
                    std::vector<std::pair<std::string, int>> bits;
                };
                std::vector<Register> regs;
                // v and b are reused for each register. That works because push_back stores their
                // present values before the next read overwrites them.
                int v = 0, b[6] = {};
                // Under IEEE 488.2, reading the standard event register with *ESR? also clears it.
                // Running status twice can therefore show events the first time that are gone the
                // second time.
                check(rk7153_ReadStdEventStatusReg(s.handle, &v, &b[0], &b[1], &b[2], &b[3], &b[4]),
                      "rk7153_ReadStdEventStatusReg");
                regs.push_back({"standard_event",
                                "*ESR?",
                                v,
                                {{"operation_complete", b[0]},
                                 {"query_error", b[1]},
                                 {"device_error", b[2]},
                                 {"execution_error", b[3]},
                                 {"command_error", b[4]}}});
                check(rk7153_ReadQuestStatusEventReg(s.handle, &v, &b[0], &b[1], &b[2], &b[3],
                                                     &b[4], &b[5]),
                      "rk7153_ReadQuestStatusEventReg");
                // The names give the bit's position in the register, while b holds the decoded
                // bits without gaps. So bit3 comes from b[2] and bit8 from b[4]; a new entry must
                // follow the driver's argument order and not the bit number.
                regs.push_back({"questionable_event",
                                "S:Q:E?",
                                v,
                                {{"bit0", b[0]},
                                 {"bit1", b[1]},
                                 {"bit3", b[2]},
                                 {"bit4", b[3]},
                                 {"bit8", b[4]},
                                 {"bit9", b[5]}}});
                check(rk7153_ReadQuestStatusTempReg(s.handle, &v, &b[0], &b[1], &b[2], &b[3]),
                      "rk7153_ReadQuestStatusTempReg");
                regs.push_back({"questionable_temperature",
                                "S:Q:T?",
                                v,
                                {{"bit0", b[0]}, {"bit1", b[1]}, {"bit2", b[2]}, {"bit3", b[3]}}});
                check(rk7153_ReadQuestStatusOutputReg(s.handle, &v, &b[0], &b[1], &b[2]),
                      "rk7153_ReadQuestStatusOutputReg");
                regs.push_back({"questionable_output",
                                "S:Q:S?",
                                v,
                                {{"bit0", b[0]}, {"bit3", b[1]}, {"bit4", b[2]}}});
                check(rk7153_ReadOperStatusCondReg(s.handle, &v, &b[0], &b[1]),
                      "rk7153_ReadOperStatusCondReg");
                regs.push_back(
                    {"operation_condition", "S:O:C?", v, {{"bit0", b[0]}, {"bit8", b[1]}}});
                check(rk7153_ReadOperStatusEventReg(s.handle, &v, &b[0], &b[1]),
                      "rk7153_ReadOperStatusEventReg");
                regs.push_back({"operation_event", "S:O:E?", v, {{"bit0", b[0]}, {"bit8", b[1]}}});
                for (const Register &r : regs) {
                    JsonObject o;
                    o.add("value", r.value);
                    std::string set;
                    // Collects the names of the set bits for the text line, each with a leading
                    // space. With the first and last bits of the standard event register set, this
                    // gives " operation_complete command_error".
                    for (const auto &[name, bit] : r.bits) {
                        o.add(name, bit != 0);
                        if (bit)
                            set += " " + name;
                    }
                    s.out.json.add(r.key, o);
                    char head[96];
                    // The fixed widths line up the columns: 25 + 1 + 7 + 1 + 5 + 1 = 40
                    // characters, well within the buffer. The longest key,
                    // questionable_temperature, has 24. A longer one would shift its line, and
                    // snprintf would cut it off at the buffer's end.
                    std::snprintf(head, sizeof head, "%-25s %-7s %5d ", r.key, r.query, r.value);
                    s.out.line(head + (set.empty() ? std::string(" -") : set));
                }
                return 0;
            };
        });

    command(cli, "errors", "Drain the instrument's error queue; print each entry.")
        ->callback([&cli] {
            cli.action = [](Session &s) {
                std::vector<std::string> items;
                for (const QueueEntry &e : drain_errors(s)) {
                    items.push_back(JsonObject().add("number", e.number).add("text", e.text).str());
                    s.out.line(std::to_string(e.number) + " " + e.text);
                }
                // An empty queue still prints one text line, while the JSON gets an empty array.
                if (items.empty())
                    s.out.line("0 No error");
                s.out.json.add_raw("errors", json_array(items));
                return 0;
            };
        });
}

void terminal_command(Cli &cli) {
    CLI::App *term = command(cli, "term", "Interactive SCPI terminal (or a script from a pipe).");
    term->footer(term_footer);
    // An int and not a bool because cli.ints provides the storage. CLI11 counts how often a flag
    // is given when it is bound to an int, so the callback tests for non-zero and not for 1.
    int &keep_going = cli.ints.emplace_back(0);
    term->add_flag("--keep-going", keep_going,
                   "From a pipe: go on after a failed line (exit 1 at the end)");
    term->callback([&cli, &keep_going] {
        bool k = keep_going != 0;
        cli.action = [k](Session &s) {
            // The terminal decides the exit status, so its result is passed on; the other actions
            // in this program text return 0. s.json is cleared after the call and not before, so
            // run_terminal still sees the setting the user chose.
            int rc = run_terminal(s, k);
            s.json = false; // the terminal printed its answers as they came
            return rc;
        };
    });
}

} // namespace

// Must be called before parsing, with a Cli that stays alive and in place while the command line
// is parsed and the action is taken, because the callbacks registered here hold references to it.
void build_cli(Cli &cli) {
    // CLI11 copies the formatter and the fallthrough setting from parent to subcommand when the
    // subcommand is created. Both are therefore set before the registration calls; set afterwards,
    // they would reach the main program alone.
    cli.app.formatter(std::make_shared<Formatter>());
    cli.app.require_subcommand(1);
    // Lets an option that a subcommand does not know pass up to the main program, so output 5 V
    // --json works as well as --json output 5 V.
    cli.app.fallthrough();
    link_options(cli);
    raw_commands(cli);
    output_commands(cli);
    thermo_commands(cli);
    settings_commands(cli);
    sweep_commands(cli);
    list_commands(cli);
    status_commands(cli);
    terminal_command(cli);
    // Set last, so the subcommands do not inherit it.
    cli.app.footer(program_footer);
}

} // namespace tool
