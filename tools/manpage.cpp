// The man page, written from the options, descriptions and footers that
// --help shows, so the two never disagree.
#include <cctype>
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
        // The \& prints nothing, so a line such as ".trace on" shows its dot instead of being read
        // as a request. Text is taken to start a line; when a caller places it mid-line, the extra
        // \& does no harm.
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

// A footer: paragraphs split at blank lines; indented lines kept as they
// are. At the top level a paragraph "Exit status: ..." becomes its section.
void paragraphs(const std::string &text, std::ostream &out, bool top = false) {
    static const char *const sections[] = {"Exit status:", "Environment:", "Files:", "Examples:"};
    std::istringstream in(text);
    std::string line;
    bool literal = false, start = true;
    while (std::getline(in, line)) {
        // A blank line ends a literal block along with the paragraph, so each .nf gets its .fi.
        if (line.empty()) {
            if (literal)
                out << ".fi\n";
            literal = false;
            start = true;
            continue;
        }
        if (start) {
            std::string title;
            for (const char *s : sections)
                if (top && line.rfind(s, 0) == 0)
                    title = s;
            if (!title.empty()) {
                // The title loses its colon and goes to upper case: "Exit status: 0 on success"
                // writes .SH EXIT STATUS and leaves "0 on success" in line as the section's first
                // text.
                std::string upper;
                for (char c : title.substr(0, title.size() - 1))
                    upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                out << ".SH " << upper << "\n";
                line = line.substr(title.size());
                line.erase(0, line.find_first_not_of(' '));
            } else {
                out << ".PP\n";
            }
            start = false;
            // The title stood alone on its line. The body starts on the next one, and since start
            // is already false no .PP comes between.
            if (line.empty())
                continue;
        }
        // Two leading spaces mark a literal line. The switches are written only where the state
        // changes, so a run of indented lines shares one block.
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

// The type without the validator's text CLI11 appends ("N:INT in [1 - 4]").
std::string type_of(const CLI::Option *o) {
    std::string type = o->get_type_name();
    return type.substr(0, type.find(':'));
}

// An empty type, TEXT or INT says too little, so the argument's own name stands in. Brackets mark
// one that may be left out: an optional TEXT argument named query becomes [query].
std::string shape_of(const CLI::Option *o) {
    std::string shape = type_of(o);
    if (shape.empty() || shape == "TEXT" || shape == "INT")
        shape = o->get_name(true);
    return o->get_required() ? shape : "[" + shape + "]";
}

// The font escapes are added after roff() has run, because it would turn their backslashes into
// printed ones.
std::string option_label(const CLI::Option *o) {
    if (!o->nonpositional())
        return "\\fI" + roff(shape_of(o)) + "\\fR";
    std::string names = o->get_name(false, true);
    std::string type = type_of(o);
    // An expected maximum of 0 is a flag, which has no value to show.
    if (o->get_expected_max() == 0 || type.empty())
        return "\\fB" + roff(names) + "\\fR";
    return "\\fB" + roff(names) + "\\fR \\fI" + roff(type) + "\\fR";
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

// Recurses into nested subcommands and hands the name down unescaped, so roff() escapes each
// heading just once: b under a is headed "a b".
void command(const CLI::App &app, const std::string &prefix, std::ostream &out) {
    std::string name = prefix.empty() ? app.get_name() : prefix + " " + app.get_name();
    std::string heading = name;
    bool has_options = false;
    for (const CLI::Option *o : app.get_options()) {
        if (o == app.get_help_ptr())
            continue;
        if (o->nonpositional())
            has_options = true;
        else
            heading += " " + shape_of(o);
    }
    if (has_options)
        heading += " [OPTIONS]";
    out << ".SS \"" << roff(heading) << "\"\n" << roff(app.get_description()) << "\n";
    // A heading longer than the name means positionals were found, and these need the block even
    // when there are no options.
    if (has_options || heading != name) {
        out << ".RS\n";
        options(app, out);
        out << ".RE\n";
    }
    if (!app.get_footer().empty())
        paragraphs(app.get_footer(), out);
    // The filter that accepts everything selects the declared subcommands. Without one CLI11
    // returns those parsed from a command line, and the generator parses none.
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
    // The footer's sections (exit status, environment, ...) follow the commands.
    std::string footer = app.get_footer();
    // Without this heading the result is npos: substr then takes the whole footer, and no tail is
    // written at the end.
    size_t first_section = footer.find("\n\nExit status:");
    paragraphs(footer.substr(0, first_section), out);
    out << ".SH OPTIONS\n";
    options(app, out);
    out << ".TP\n\\fB\\-h, \\-\\-help\\fR\nPrint the help of the program or of a command.\n";
    out << ".SH COMMANDS\n";
    for (const CLI::App *sub : app.get_subcommands([](const CLI::App *) { return true; }))
        command(*sub, "", out);
    // Skipping the two newlines puts the title at the start of the first line, where paragraphs()
    // looks for it.
    if (first_section != std::string::npos)
        paragraphs(footer.substr(first_section + 2), out, true);
}

} // namespace tool
