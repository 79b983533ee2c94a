// What the driver closes when the library is unloaded without rk7153_close:
// its serial or network port and every GPIB device, so their locks go too.
#include "core/gpib_link.h"
#include "core/serial_link.h"
#include "core/state.h"
#include "platform/unload.h"

namespace {

// Runs under the system's loader lock and without the front door's lock: a
// call still running in another thread is the program's fault. It only closes.
void close_everything() {
    // One serial connection at a time: the open closes any other.
    rk7153_close_instr_serial(rk7153_serial_port);
    for (int slot = 1; slot < RK7153_GPIB_SLOTS; ++slot)
        if (rk7153_gpib_table[slot].device != 0)
            rk7153_close_instr_gpib(slot);
}

const bool registered = (plat_at_unload(close_everything), true);

} // namespace
