"""Writes ffi.py: the raw ctypes declarations of every constant and
function of the header."""

from header_parser import CTYPES, Header


def write_ffi(header: Header) -> str:
    out = [
        "# Generated from include/rk7153.h by python/tools/generate.py; do not edit.",
        '"""Raw ctypes declarations of librk7153: every constant of rk7153.h and every',
        "function's argument and result types. declare() sets them on a loaded",
        "library; FUNCTIONS lists each function's parameters in the C order.",
        '"""',
        "",
        "from ctypes import POINTER, c_char_p, c_double, c_int",
        "from typing import Any, Dict, List, Tuple",
        "",
    ]
    for name, value in header.constants:
        out.append("RK7153_%s = %s" % (name, value))
    out += ["", "# name: ((parameter name, ctypes type), ...); every function returns a C int.", "FUNCTIONS: Dict[str, Tuple[Tuple[str, Any], ...]] = {"]
    for f in header.functions:
        params = "".join('("%s", %s), ' % (p.name, CTYPES[p.ctype]) for p in f.params)
        out.append('    "%s": (%s),' % (f.name, params.rstrip(" ")))
    out += [
        "}",
        "",
        "",
        "def declare(lib: Any) -> List[str]:",
        '    """Sets argtypes and restype of every function the library has; returns',
        '    the names of those it lacks."""',
        "    missing = []",
        "    for name, params in FUNCTIONS.items():",
        "        try:",
        "            function = getattr(lib, name)",
        "        except AttributeError:",
        "            missing.append(name)",
        "            continue",
        "        function.argtypes = [ctype for _, ctype in params]",
        "        function.restype = c_int",
        "    return missing",
        "",
    ]
    return "\n".join(out)
