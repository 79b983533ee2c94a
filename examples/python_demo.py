#!/usr/bin/env python3
"""A short session with the calibrator on COM1, from Python through ctypes.

Usage: python3 python_demo.py [LIBRARY]

LIBRARY is the path of librk7153.so (rk7153.dll on Windows); without it the
RK7153_LIBRARY variable is used, else the newest loadable one in the build
folders of the source tree. Set RK7153_COM1 to the port's device path, for
instance the simulator's pseudo-terminal.
"""

import ctypes
import glob
import os
import sys

UNIT_V = 2
MODEL_30V_52MA = 0
FORMAT_8N1 = 0
UNIT_NAMES = ["uV", "mV", "V", "uA", "mA", "degC", "degF", "K"]

_int, _double = ctypes.c_int, ctypes.c_double
_int_p, _double_p = ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_double)
SIGNATURES = {
    "rk7153_InitSerial": [_int, _int, _int, _int, _int_p],
    "rk7153_SetConfigOutputStatus": [_int, _int, _double, _int],
    "rk7153_GetConfigOutputStatus": [_int, _int_p, _double_p],
    "rk7153_GetSystemError": [_int],
    "rk7153_close": [_int],
}


def load(path):
    """The library with the functions used here declared; OSError or
    AttributeError when it cannot be loaded or lacks one of them."""
    # The 32-bit DLL exports __stdcall functions; everywhere else there is one convention.
    lib = ctypes.WinDLL(path) if os.name == "nt" else ctypes.CDLL(path)
    for name, argtypes in SIGNATURES.items():
        function = getattr(lib, name)
        function.argtypes = argtypes
        function.restype = ctypes.c_int
    return lib


def find_library():
    """The path given, else RK7153_LIBRARY, else the newest usable build."""
    if len(sys.argv) > 1:
        return sys.argv[1], load(sys.argv[1])
    if os.environ.get("RK7153_LIBRARY"):
        return os.environ["RK7153_LIBRARY"], load(os.environ["RK7153_LIBRARY"])
    name = "rk7153.dll" if os.name == "nt" else "librk7153.so"
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    candidates = glob.glob(os.path.join(top, "build*", name))
    for candidate in sorted(candidates, key=os.path.getmtime, reverse=True):
        with open(candidate, "rb") as f:
            # A sanitizer build cannot be loaded into a plain interpreter.
            if b"libasan" in f.read():
                continue
        try:
            return candidate, load(candidate)
        except (OSError, AttributeError):
            continue
    sys.exit("librk7153 not found: give its path or set RK7153_LIBRARY")


def main():
    path, lib = find_library()
    print("library", path, flush=True)
    failures = 0

    def step(what, status):
        nonlocal failures
        print("%-44s status %d" % (what, status), flush=True)
        if status != 0:
            failures += 1
        return status

    handle = ctypes.c_int(0)
    if step("open COM1, 9600 baud, 8N1, with reset",
            lib.rk7153_InitSerial(1, 9600, FORMAT_8N1, 1, ctypes.byref(handle))) != 0:
        return 1
    h = handle.value

    step("set output to 5 V", lib.rk7153_SetConfigOutputStatus(h, UNIT_V, 5.0, MODEL_30V_52MA))

    unit, value = ctypes.c_int(-1), ctypes.c_double(0.0)
    if step("read output back",
            lib.rk7153_GetConfigOutputStatus(h, ctypes.byref(unit), ctypes.byref(value))) == 0:
        name = UNIT_NAMES[unit.value] if 0 <= unit.value < len(UNIT_NAMES) else "?"
        print("    output %f %s" % (value.value, name), flush=True)

    # The result is the oldest error number of the instrument (0: none) or a link status.
    error = lib.rk7153_GetSystemError(h)
    print("%-44s result %d" % ("read the error queue", error), flush=True)
    if error != 0:
        failures += 1

    step("close", lib.rk7153_close(h))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
