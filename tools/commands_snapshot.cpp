#include "cli.h"
namespace tool {
void snapshot_commands(Cli &) {}
} // namespace tool
