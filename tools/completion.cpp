// rk7153 completion bash: the completion script, from the command-line
// definition itself, so it knows every subcommand and option.
#include <iostream>
#include <map>
#include <set>

#include "cli.h"

namespace tool {

namespace {

// Writes a bash completion script from the command-line definition. walk first visits the command
// tree and fills two maps: one Node per subcommand path, and the value type of each long option
// that takes a value. write_bash_completion then prints these maps as case branches, and the
// completion command runs it without an instrument.
struct Node {
    std::string words;  // subcommands and options offered
    bool files = false; // a FILE or PATH argument
};

void walk(const CLI::App &app, const std::string &path, std::map<std::string, Node> &nodes,
          std::map<std::string, std::string> &values) {
    // The root's path is empty and a nested one looks like "/memory/store". The reference stays
    // valid through the recursion because inserting into a std::map does not move its other nodes.
    Node &node = nodes[path];
    for (const CLI::Option *o : app.get_options()) {
        // Left out here because the writer adds --help to every path itself.
        if (o == app.get_help_ptr())
            continue;
        if (!o->nonpositional()) {
            std::string type = o->get_type_name();
            node.files = node.files || type.find("FILE") != std::string::npos;
            continue;
        }
        for (const std::string &name : o->get_lnames())
            node.words += " --" + name;
        // Flags take no value and have a maximum of 0.
        if (o->get_expected_max() > 0) {
            std::string choices = o->get_type_name();
            // Drops a leading type name, so "TEXT:8N1, 8E1" becomes "8N1, 8E1". Without a colon,
            // find gives npos, npos + 1 wraps to 0 and the whole text stays.
            choices = choices.substr(choices.find(':') + 1);
            for (const std::string &name : o->get_lnames())
                values["--" + name] = choices;
        }
    }
    // The filter matters: without one, CLI11 returns only the subcommands that were parsed.
    for (const CLI::App *sub : app.get_subcommands([](const CLI::App *) { return true; })) {
        node.words += " " + sub->get_name();
        walk(*sub, path + "/" + sub->get_name(), nodes, values);
    }
}

// The words an option's value may be, from its type name ("8N1, 8E1" or "60V|30V|1|0").
std::string value_words(const std::string &type) {
    std::string out;
    for (char c : type.substr(type.find(':') + 1))
        out += c == ',' || c == '|' ? ' ' : c;
    return out;
}

} // namespace

void write_bash_completion(const CLI::App &app, std::ostream &out) {
    std::map<std::string, Node> nodes;
    std::map<std::string, std::string> values;
    walk(app, "", nodes, values);
    out << "# bash completion for rk7153\n"
           "_rk7153() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    local path= i w\n"
           "    COMPREPLY=()\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        w=${COMP_WORDS[i]}\n"
           "        case $w in\n";
    // The script skips the word after each of these options, so that an option's value is not
    // mistaken for a subcommand.
    std::string takes;
    for (const auto &[name, type] : values)
        takes += (takes.empty() ? "" : "|") + name;
    out << "        " << takes << ") ((i++)); continue ;;\n"
        << "        esac\n"
        << "        case $path/$w in\n";
    // The path grows only when the longer one is known, so other words leave it as it is. The root
    // is left out because no word leads to it.
    std::string known;
    for (const auto &[path, node] : nodes)
        if (!path.empty())
            known += (known.empty() ? "" : "|") + path;
    out << "        " << known << ") path=$path/$w ;;\n"
        << "        esac\n"
        << "    done\n"
        << "    case $prev in\n";
    for (const auto &[name, type] : values) {
        // Files get name completion, lists get their words, and other values get no suggestions.
        if (type.find("FILE") != std::string::npos || type.rfind("PATH", 0) == 0)
            out << "    " << name << ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
        else if (type.find(',') != std::string::npos || type.find('|') != std::string::npos)
            out << "    " << name << ") COMPREPLY=($(compgen -W \"" << value_words(type)
                << "\" -- \"$cur\")); return ;;\n";
        else
            out << "    " << name << ") return ;;\n";
    }
    out << "    esac\n"
        << "    local words=\n"
        << "    case $path in\n";
    for (const auto &[path, node] : nodes) {
        // words starts with a space, which is cut off; an empty string needs position 0, as
        // substr(1) would throw.
        out << "    \"" << path << "\") words=\"" << node.words.substr(node.words.empty() ? 0 : 1)
            << " --help\"";
        if (node.files)
            out << "; COMPREPLY=($(compgen -f -- \"$cur\"))";
        out << " ;;\n";
    }
    out << "    esac\n"
        << "    COMPREPLY+=($(compgen -W \"$words\" -- \"$cur\"))\n"
        << "}\n"
        << "complete -F _rk7153 rk7153\n";
}

void completion_command(Cli &cli) {
    CLI::App *completion = command(cli, "completion", "Print the shell completion script (bash).");
    CLI::App *bash = completion->add_subcommand(
        "bash", "The bash completion script: source it, or install it as the tools "
                "component does, in bash-completion's completions folder.");
    completion->require_subcommand(1);
    bash->callback([&cli] {
        // Setting offline and not action makes main run this without opening the link.
        cli.offline = [&cli](Session &) {
            write_bash_completion(cli.app, std::cout);
            return 0;
        };
    });
}

} // namespace tool
