// Writes rk7153.1 (or, with --bash-completion, the completion script) at build time.
#include <cstring>
#include <iostream>

#include "cli.h"

int main(int argc, char **argv) {
    tool::Cli cli;
    tool::build_cli(cli);
    if (argc > 1 && std::strcmp(argv[1], "--bash-completion") == 0)
        tool::write_bash_completion(cli.app, std::cout);
    else
        tool::write_man_page(cli.app, std::cout);
    return std::cout.good() ? 0 : 1;
}
