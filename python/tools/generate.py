#!/usr/bin/env python3
"""Writes the package's generated modules from the C header.

    python3 python/tools/generate.py           # rewrite src/rk7153/ffi.py, _generated.py and __init__.py
    python3 python/tools/generate.py --check   # exit 1 when one is out of date

ffi.py holds the raw ctypes declarations (every constant, every function's
argument and result types); _generated.py the enums and the Calibrator
methods with their type hints and docstrings; __init__.py the package's
names. All are committed, and a test regenerates them, so the package cannot
drift from the header. header_parser.py reads the header; write_ffi.py,
write_methods.py (with docstrings.py and method_tables.py) and write_init.py
write the modules.
"""

import argparse
import os
import sys
from typing import Dict

from header_parser import ENUM_PREFIXES, Param, enums, parse_header, snake
from write_ffi import write_ffi
from write_init import write_init
from write_methods import records, write_methods

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE = os.path.join(HERE, "..", "src", "rk7153")
HEADER = os.path.join(HERE, "..", "..", "include", "rk7153.h")

# The generator's tests reach the parser through this module.
__all__ = ["ENUM_PREFIXES", "Param", "generate", "main", "parse_header", "snake"]


def generate(header_text: str) -> Dict[str, str]:
    header = parse_header(header_text)
    return {
        "ffi.py": write_ffi(header),
        "_generated.py": write_methods(header, enums(header)),
        "__init__.py": write_init(enums(header), records(header)),
    }


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true", help="only compare; exit 1 when out of date")
    parser.add_argument("--header", default=HEADER)
    parser.add_argument("--out", default=PACKAGE)
    args = parser.parse_args()
    with open(args.header, encoding="utf-8") as f:
        files = generate(f.read())
    stale = []
    for name, text in files.items():
        path = os.path.join(args.out, name)
        old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
        if old != text:
            stale.append(name)
            if not args.check:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
    if args.check and stale:
        print("out of date: %s (run python/tools/generate.py)" % ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
