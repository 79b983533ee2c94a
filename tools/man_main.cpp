// Writes rk7153.1 at build time.
#include <iostream>

#include "cli.h"

int main() {
    tool::Cli cli;
    tool::build_cli(cli);
    tool::write_man_page(cli.app, std::cout);
    return std::cout.good() ? 0 : 1;
}
