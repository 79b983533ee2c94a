#!/usr/bin/env python3
"""A short session with the calibrator through the rk7153 package.

Usage: python3 python_demo.py [RESOURCE] [LIBRARY]

RESOURCE is what rk7153.open() takes: a device path (/dev/ttyUSB0, the
simulator's terminal), COM1 (the default; RK7153_COM1 names its device),
socket://HOST:PORT, GPIB0::5::INSTR, ... LIBRARY is the path of
librk7153.so (rk7153.dll on Windows); without it the package looks in
RK7153_LIBRARY, beside itself, then where the system loader looks. An
argument that names a regular file is the library.
"""

import os
import sys

try:
    import rk7153
except ImportError:  # not installed: the package of this source tree
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python", "src"))
    import rk7153

from rk7153 import Unit


def main() -> int:
    resource = "COM1"
    for argument in sys.argv[1:]:
        if os.path.isfile(argument):
            rk7153.load_library(argument)
        else:
            resource = argument
    try:
        # check_errors: a value the instrument refuses raises InstrumentError.
        with rk7153.open(resource, baud=9600, reset=True, check_errors=True) as cal:
            print(cal.query("*IDN?"))
            cal.set_config_output_status(Unit.V, 5.0)  # the connection's model (RK7153_MODEL)
            output = cal.get_config_output_status()
            print("output", output.value, output.unit)
            errors = cal.errors()
            print("error queue:", errors or "empty")
            return 1 if errors else 0
    except (rk7153.Rk7153Error, rk7153.LibraryError) as e:
        print(e, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
