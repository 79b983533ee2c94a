# Runs pyserial's RFC 2217 server example on a pseudo-terminal, which has no
# modem lines: the server's ioctls for them would fail, so they do nothing.
# Arguments: the server script, then its own arguments.
import runpy
import sys

import serial.serialposix as posix

for name in ("_update_dtr_state", "_update_rts_state", "_update_break_state"):
    setattr(posix.Serial, name, lambda self: None)
for name in ("cts", "dsr", "ri", "cd"):
    setattr(posix.Serial, name, property(lambda self: False))
sys.argv = sys.argv[1:]
runpy.run_path(sys.argv[0], run_name="__main__")
