// What the announcements need of the VXI-11 frontend.
#pragma once

#include "frontend.h"

namespace tool::serve {

// The port a DNS-SD announcement of VXI-11 names: 111 when a portmapper
// answers there for the core channel (clients ask it first), else the core
// channel's own.
int vxi11_announced_port(const Frontend &frontend);

} // namespace tool::serve
