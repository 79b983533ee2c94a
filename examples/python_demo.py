#!/usr/bin/env python3
"""A short session with the calibrator on COM1 through the rk7153 package.

Usage: python3 python_demo.py [LIBRARY]

LIBRARY is the path of librk7153.so (rk7153.dll on Windows); without it the
package looks in RK7153_LIBRARY, beside itself, then where the system loader
looks. Set RK7153_COM1 to the port's device path, for instance the
simulator's pseudo-terminal.
"""

import os
import sys

try:
    import rk7153
except ImportError:  # not installed: the package of this source tree
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python", "src"))
    import rk7153

from rk7153 import Model, Unit


def main() -> int:
    if len(sys.argv) > 1:
        rk7153.load_library(sys.argv[1])
    try:
        with rk7153.open_serial(1, baud=9600, reset=True) as cal:
            print(cal.receive_scpi("*IDN?"))
            cal.set_config_output_status(Unit.V, 5.0, Model.MODEL_30V_52MA)
            unit, value = cal.get_config_output_status()
            print("output", value, unit.name)  # value None: the answer held no number
            error = cal.get_system_error()
            print("error queue:", error or "empty")
            return 1 if error else 0
    except (rk7153.Rk7153Error, rk7153.LibraryError) as e:
        print(e, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
