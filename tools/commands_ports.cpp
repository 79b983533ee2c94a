#include "cli.h"
namespace tool {
void port_commands(Cli &) {}
void write_bash_completion(const CLI::App &, std::ostream &) {}
} // namespace tool
