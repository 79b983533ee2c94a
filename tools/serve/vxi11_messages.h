// The rules of a VXI-11 link's messages (vxi11::Messages), the raw socket's.
#pragma once

#include "frontend.h"
#include "vxi11_device.h"

namespace tool::serve::vxi11 {

MessagesFactory messages_factory(const ServeOptions &options);

} // namespace tool::serve::vxi11
