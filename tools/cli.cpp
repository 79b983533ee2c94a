/*
 * Builds the command-line parser and the pieces its subcommands share. build_cli sets the parser's
 * general behaviour, adds the link options and then lets each command group register itself
 * through command and positional. CLI11 stores parsed values straight into the Cli object, so that
 * object has to outlive the parsing and the running of a command. getter and setter turn callbacks
 * into functions that take a Session and return exit code 0, with failures leaving as exceptions;
 * setter also checks the error queue and compares the read-back with what was sent.
 */
#include "cli.h"

#include <cctype>
#include <strings.h>
#include <utility>

#include "os.h"
#include "rk7153.h"

namespace tool {

namespace {

// The parts that differ per build come from os.cpp.
std::string program_footer() {
    const std::string dev = help_example_device;
    return std::string(
               "rk7153 opens one calibrator, runs one subcommand on it and closes it again; "
               "term keeps it open for a session. It is a program on the driver library like "
               "any other. The link options come before the subcommand. Without --gpib the "
               "tool opens COM port 1 (or the --serial port) at 9600 baud, 8N1; --device "
               "names its device, so no RK7153_COMn variable is needed. Values take their unit "
               "as a separate word or attached: 5 V, 5V, -2.5 mA, 100 degC; numbers are "
               "decimal. A subcommand without values reads the setting back.\n"
               "\n"
               "A subcommand that changes the instrument empties its error queue first (what "
               "it held is printed as a warning, with --json kept as earlier_errors), reads it "
               "afterwards and fails when the instrument refused the change, with the "
               "instrument's own number and text; an answer of the queue without a number "
               "fails too. Then it reads the setting back and fails when that differs from "
               "what was sent (compared in the unit sent, to the sixth decimal). --no-check "
               "skips these reads (with --json the setting is still read back and compared). "
               "A value is sent with six decimals: one they cannot carry (0.0000004 V) is a "
               "usage error. With --json a change prints what was asked (asked) beside what "
               "the instrument holds afterwards, read back.\n"
               "\n"
               "Exit status: 0 success; 1 the driver or the instrument failed, or an answer "
               "held no value (standard error gets one line: the library's detail, else the "
               "status text; with --json a JSON object with function, status, text, detail "
               "and the instrument's error); 2 a usage error.\n"
               "\n"
               "Environment: RK7153_COM1 to RK7153_COM4, RK7153_SERIAL_TIMEOUT, "
               "RK7153_GPIB_TIMEOUT, RK7153_GPIB_LIBRARY and RK7153_TRACE as the library reads "
               "them; --device and --timeout set them for this run. RK7153_MODEL: the model "
               "when --model is not given (60V, 30V, 1 or 0; default 30V).") +
           help_history +
           "\n"
           "\n"
           "Examples:\n"
           "  rk7153 --device " +
           dev +
           " query '*IDN?'\n"
           "  rk7153 --device rfc2217://rack-7.lab:4002 query '*IDN?'\n"
           "  rk7153 --gpib 5 output 5 V\n"
           "  rk7153 --json status\n"
           "  rk7153 --device " +
           dev +
           " list upload points.csv\n"
           "  rk7153 --json snapshot > bench.json; rk7153 apply bench.json\n"
           "  echo 'SOUR:VOLT 1V' | rk7153 term";
}

// The GPIB device's longest time-out; 1 ms is the shortest worth a read.
constexpr double min_timeout = 0.001, max_timeout = 1000;

// Shows a subcommand's words by their shape ("[VALUE UNIT]") in its usage line.
class Formatter : public CLI::Formatter {
  public:
    std::string make_option_usage(const CLI::Option *opt) const override {
        // TEXT and INT are CLI11's own type names and say nothing about the words expected, so the
        // option's name stands in for them. An optional argument with the shape VALUE UNIT shows
        // as [VALUE UNIT], a required one without the brackets.
        std::string shape = opt->get_type_name();
        if (shape.empty() || shape == "TEXT" || shape == "INT")
            shape = make_option_name(opt, true);
        return opt->get_required() ? shape : "[" + shape + "]";
    }
};

void link_options(Cli &cli) {
    CLI::App &app = cli.app;
    LinkOptions &l = cli.link;
    // The serial-only options are kept in variables so that --gpib can exclude them below.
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
    // The transform replaces the word with its number as text before CLI11 converts it for
    // l.format.
    auto *format =
        app.add_option("--format", l.format, "Data bits, parity and stop bits (default 8N1)")
            ->transform(word_option(formats, "format"))
            ->type_name("FORMAT");
    app.add_option("--timeout", l.timeout,
                   "Read time-out in seconds, 0.001 to 1000: of the serial link (default 5), or "
                   "of the GPIB device (default 10)")
        ->check(CLI::Validator(
            [](std::string &text) {
                // CLI11 takes an empty string as success and any other text as the error. Text
                // that does not parse leaves v at 0, which is below min_timeout, so it ends in the
                // same message as a number out of range.
                double v = 0;
                try {
                    v = parse_number(text, "--timeout");
                } catch (const UsageError &) {
                    v = 0;
                }
                if (v >= min_timeout && v <= max_timeout)
                    return std::string();
                return std::string("takes seconds from 0.001 to 1000");
            },
            "0.001-1000"))
        ->type_name("SECONDS");
    // Only options actually given on the command line conflict; the defaults of --serial and
    // --baud do not. --timeout is left out of the exclusions because it applies to both kinds of
    // link.
    app.add_option("--gpib", l.gpib, "GPIB primary address 0-31, in place of the serial link")
        ->check(CLI::Range(0, 31))
        ->type_name("ADDR")
        ->excludes(device)
        ->excludes(serial)
        ->excludes(baud)
        ->excludes(format);
    app.set_version_flag("--version", "rk7153 " RK7153_TOOL_VERSION, "Print the version and exit");
    app.add_flag("--reset", l.reset, "Wait one second after opening, then send *RST");
    app.add_flag("--no-check", l.no_check,
                 "Do not read the error queue before and after a change, nor the setting back "
                 "(a refusal then goes unseen)");
    app.add_option("--trace", l.trace,
                   "Write the library's communication trace to FILE, or to standard error "
                   "for -")
        ->type_name("FILE|-");
    app.add_flag("-j,--json", l.json, "Machine-readable output: one JSON object");
    app.add_option("--model", l.model,
                   "Model whose bounds the setters check: 30V (or 0) the 30 V / 52 mA model, "
                   "60V (or 1) the 60 V / 22 mA model (default RK7153_MODEL, else 30V)")
        ->transform(CLI::Validator(
            [](std::string &text) {
                // A negative result means the word is no model. Otherwise the text is rewritten as
                // the model's number, which CLI11 then stores in l.model.
                int m = parse_model(text);
                if (m < 0)
                    return std::string("--model takes 60V, 30V, 1 or 0");
                text = std::to_string(m);
                return std::string();
            },
            "60V|30V|1|0"))
        ->type_name("MODEL");
}

} // namespace

CLI::App *command(Cli &cli, const char *name, const char *description) {
    return cli.app.add_subcommand(name, description);
}

std::vector<std::string> &positional(Cli &cli, CLI::App *sub, const char *name, const char *usage,
                                     const char *help, int min, int max) {
    // Both the CLI11 option and the caller keep this reference, so cli.words must be a container
    // whose elements stay in place as more are added.
    std::vector<std::string> &words = cli.words.emplace_back();
    auto *opt = sub->add_option(name, words, help)->type_name(usage);
    // A negative max means no upper limit on the number of words.
    if (max < 0)
        opt->expected(min, CLI::detail::expected_max_vector_size);
    else
        opt->expected(min, max);
    // With min 0 the argument may be left out altogether, and the returned vector is then empty.
    if (min > 0)
        opt->required();
    return words;
}

CLI::Validator word_option(Words words, const char *what) {
    return CLI::Validator(
        [words, what](std::string &text) {
            try {
                // The word becomes its number in place, so the option can be bound to an integer.
                // lookup reports an unknown word by throwing, while CLI11 expects the message as
                // the returned string.
                text = std::to_string(lookup(words, text, what));
                return std::string();
            } catch (const UsageError &e) {
                return std::string(e.what());
            }
        },
        choices(words));
}

std::string join(const std::vector<std::string> &words) {
    std::string out;
    for (const std::string &w : words)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

// The exception from lookup serves as the "no"; its message is dropped, hence the empty name.
bool is_word(Words words, const std::string &text) {
    try {
        lookup(words, text, "");
        return true;
    } catch (const UsageError &) {
        return false;
    }
}

void expect_all_used(const std::vector<std::string> &words, size_t used) {
    // used is the index of the first word left over: with three words and used 2, the message
    // names words[2]. When used equals the size, nothing is left.
    if (used < words.size())
        throw UsageError("unexpected '" + words[used] + "'");
}

Quantity whole_quantity(const std::vector<std::string> &words, size_t from, Words allowed) {
    size_t used = 0;
    // from must not exceed words.size(), as subspan requires. used counts from the start of the
    // subspan, so from is added back: with from 1 and two words used, three words are fully
    // consumed.
    Quantity q = parse_quantity(std::span(words).subspan(from), used, allowed);
    expect_all_used(words, from + used);
    return q;
}

std::string unit_name(int unit) {
    // Outside 0 to 7 the name is empty rather than an error, so a message about a bad unit can
    // still be put together.
    return unit >= 0 && unit <= 7 ? name_of(units, unit) : std::string();
}

std::function<int(Session &)> getter(Show show, bool bare) {
    return [show, bare](Session &s) {
        s.out.bare = bare;
        show(s);
        return 0;
    };
}

namespace {

// The first datum asked that the read-back holds otherwise, as the failure
// names it ("sent 1.500000 V, the calibrator holds 1.400000 V"); "" if none.
std::string read_back_differs(const std::vector<Datum> &sent, const std::vector<Datum> &held) {
    // Data are paired by path, and a sent value whose path the read-back lacks is passed over, not
    // counted as a difference.
    for (const Datum &a : sent)
        for (const Datum &b : held) {
            if (a.path != b.path)
                continue;
            // Numbers are compared together with their units by holds_sent; texts ignore case, so
            // "on" matches "ON". A number against a text counts as different.
            bool same = a.is_number && b.is_number
                            ? holds_sent(a.value, a.unit, b.value, b.unit)
                            : !a.is_number && !b.is_number &&
                                  strcasecmp(a.text.c_str(), b.text.c_str()) == 0;
            if (!same)
                return "sent " + a.text + ", the calibrator holds " + b.text;
        }
    return {};
}

} // namespace

void need_sendable(double value, int unit) {
    std::string why = unsendable(value, unit_name(unit).c_str());
    if (!why.empty())
        throw UsageError(why);
}

std::function<int(Session &)> setter(const char *call, Action set,
                                     std::function<void(Output &)> asked, Show show) {
    return [call, set, asked, show](Session &s) {
        // Must come before the change: errors already queued would otherwise be taken for a
        // refusal of this one.
        read_earlier_errors(s);
        set(s);
        // Throws when the change was refused, so nothing below runs and the asked values are not
        // printed.
        verify(s, call);
        // A separate copy of what was asked, used only for the comparison. With --json the
        // callback runs a second time to print the same values inside the asked object.
        Output sent;
        if (asked)
            asked(sent);
        if (s.json) {
            if (!s.earlier.empty())
                put_entries(s.out, "earlier_errors", s.earlier);
            if (asked) {
                s.out.open("asked");
                asked(s.out);
                s.out.close();
            }
        }
        // The read-back is part of the check; with --json it is also printed.
        if (!show || !(s.check || s.json))
            return 0;
        // With --json, s.out already holds the earlier errors and the asked values. Remembering
        // its size lets the comparison start at the first datum the read-back adds; with 3 data
        // present, it starts at index 3.
        size_t from = s.out.data().size();
        // Without --json the read-back must not be printed, so show writes into this empty output,
        // swapped in for the session's own.
        Output quiet;
        if (!s.json)
            std::swap(s.out, quiet);
        try {
            show(s);
        } catch (...) {
            // Swapped back before the exception leaves, so the caller finds the session's own
            // output in place.
            if (!s.json)
                std::swap(s.out, quiet);
            throw;
        }
        if (!s.json)
            std::swap(s.out, quiet);
        // After the second swap, quiet holds the read-back alone and is compared from its start;
        // s.out is compared from the index saved above.
        const std::vector<Datum> &all = (s.json ? s.out : quiet).data();
        std::string differs = read_back_differs(
            sent.data(), std::vector<Datum>(all.begin() + (s.json ? from : 0), all.end()));
        // Status 0 marks a failure found by comparing, not one returned by the driver.
        if (!differs.empty())
            throw DriverError(call, 0, differs, "");
        return 0;
    };
}

void build_cli(Cli &cli) {
    // CLI11 subcommands copy the formatter and the fallthrough setting from their parent when they
    // are created, so both are set before any command is added.
    cli.app.formatter(std::make_shared<Formatter>());
    // Exactly one subcommand has to be given.
    cli.app.require_subcommand(1);
    // Lets a link option written after the subcommand, such as a trailing --json, reach the main
    // parser.
    cli.app.fallthrough();
    try {
        // A bad default must not stop the parser from being built; a --model on the command line
        // still replaces the -1.
        cli.link.model = default_model();
    } catch (const std::invalid_argument &) {
        cli.link.model = -1; // reported when the command line is read
    }
    link_options(cli);
    raw_commands(cli);
    source_commands(cli);
    thermo_commands(cli);
    settings_commands(cli);
    ramp_commands(cli);
    status_commands(cli);
    snapshot_commands(cli);
    port_commands(cli);
    serve_command(cli);
    completion_command(cli);
    // Set last, so the subcommands do not inherit it.
    cli.app.footer(program_footer());
}

} // namespace tool
