// The man page, written from the options, descriptions and footers that
// --help shows, so the two never disagree.
#include <ostream>
#include <sstream>
#include <string>

#include "cli.h"

namespace tool {

namespace {

// Escapes text for roff: backslashes, minus signs, and lines that would
// start with a control character.
std::string roff(const std::string &text) {
    std::string out;
    bool line_start = true;
    for (char c : text) {
        if (line_start && (c == '.' || c == '\''))
            out += "\\&";
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        line_start = c == '\n';
    }
    return out;
}

// A footer: paragraphs split at blank lines; indented lines kept as they are.
void paragraphs(const std::string &text, std::ostream &out) {
    std::istringstream in(text);
    std::string line;
    bool literal = false;
    out << ".PP\n";
    while (std::getline(in, line)) {
        if (line.empty()) {
            if (literal)
                out << ".fi\n";
            literal = false;
            out << ".PP\n";
            continue;
        }
        bool indented = line.rfind("  ", 0) == 0;
        if (indented && !literal)
            out << ".nf\n";
        if (!indented && literal)
            out << ".fi\n";
        literal = indented;
        out << roff(line) << "\n";
    }
    if (literal)
        out << ".fi\n";
}

std::string option_label(const CLI::Option *o) {
    if (o->nonpositional()) {
        std::string names = o->get_name(false, true);
        std::string type = o->get_type_name();
        if (o->get_expected_max() == 0 || type.empty())
            return "\\fB" + roff(names) + "\\fR";
        return "\\fB" + roff(names) + "\\fR \\fI" + roff(type) + "\\fR";
    }
    return "\\fI" + roff(o->get_name(true)) + "\\fR";
}

void options(const CLI::App &app, std::ostream &out) {
    for (const CLI::Option *o : app.get_options()) {
        if (o == app.get_help_ptr())
            continue;
        out << ".TP\n" << option_label(o) << "\n" << roff(o->get_description());
        if (!o->get_default_str().empty())
            out << " (default " << roff(o->get_default_str()) << ")";
        out << "\n";
    }
}

void command(const CLI::App &app, const std::string &prefix, std::ostream &out) {
    std::string name = prefix.empty() ? app.get_name() : prefix + " " + app.get_name();
    out << ".SS \"" << roff(name) << "\"\n" << roff(app.get_description()) << "\n";
    if (!app.get_options().empty()) {
        out << ".RS\n";
        options(app, out);
        out << ".RE\n";
    }
    if (!app.get_footer().empty())
        paragraphs(app.get_footer(), out);
    for (const CLI::App *sub : app.get_subcommands([](const CLI::App *) { return true; }))
        command(*sub, name, out);
}

} // namespace

void write_man_page(const CLI::App &app, std::ostream &out) {
    out << ".TH RK7153 1 \"\" \"rk7153 " RK7153_TOOL_VERSION "\" \"User Commands\"\n"
        << ".SH NAME\nrk7153 \\- " << roff(app.get_description()) << "\n"
        << ".SH SYNOPSIS\n.B rk7153\n[\\fIlink options\\fR] \\fIcommand\\fR "
           "[\\fIarguments\\fR]\n"
        << ".SH DESCRIPTION\n";
    paragraphs(app.get_footer(), out);
    out << ".SH OPTIONS\n";
    options(app, out);
    out << ".TP\n\\fB\\-h, \\-\\-help\\fR\nPrint the help of the program or of a command.\n";
    out << ".SH COMMANDS\n";
    for (const CLI::App *sub : app.get_subcommands([](const CLI::App *) { return true; }))
        command(*sub, "", out);
}

} // namespace tool
