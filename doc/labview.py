#!/usr/bin/env python3
"""Writes the LabVIEW page of the API reference from the public header.

Usage: labview.py HEADER PAGE          writes PAGE
       labview.py --check HEADER PAGE  fails when PAGE is not what HEADER gives

For each function of the header the page gives the settings of a Call Library
Function Node. A parameter type the page has no setting for stops the script,
so a new kind of argument cannot go out undocumented.
"""

import re
import sys
from pathlib import Path

PROTOTYPE = re.compile(r"/\*\*((?:(?!\*/).)*)\*/\s*RK7153_API\s+int\s+RK7153_CALL\s+(\w+)\s*\((.*?)\)\s*;", re.S)
GROUP = re.compile(r"@defgroup\s+(\w+)\s+(.*)")
PARAM = re.compile(r"^\s*((?:const\s+)?(?:int|double|char)\s*\*?)\s*(\w+)\s*$")

# (type, data type, how it is passed) in the Parameters tab, for each C type.
NUMERIC = {
    "int": ("Numeric", "Signed 32-bit Integer", "Value"),
    "int *": ("Numeric", "Signed 32-bit Integer", "Pointer to Value"),
    "double": ("Numeric", "8-byte Double", "Value"),
    "double *": ("Numeric", "8-byte Double", "Pointer to Value"),
}


def c_type(text):
    return re.sub(r"\s*\*", " *", " ".join(text.split()))


def node_setting(ctype, name, param_names, doc):
    """The Parameters-tab row of one argument: (type, data type, pass, minimum size)."""
    if ctype in NUMERIC:
        return NUMERIC[ctype] + ("",)
    if ctype == "const char *":
        return ("String", "C String Pointer", "text in", "")
    if ctype == "char *":
        # The caller's array: sized by an argument of its own, or RK7153_ANSWER_SIZE.
        if "size" in param_names:
            return ("String", "C String Pointer", "text out", "`size`")
        if re.search(r"@param\[out\]\s+" + name + r"\b[^@]*RK7153_ANSWER_SIZE", doc):
            return ("String", "C String Pointer", "text out", "100 (`RK7153_ANSWER_SIZE`)")
    raise ValueError(f"no LabVIEW setting for argument '{ctype} {name}'")


def functions(header):
    """(group title, name, brief, [(C type, name, setting)]) of each function, in header order."""
    groups = [(m.start(), m.group(2).strip()) for m in GROUP.finditer(header)]
    result = []
    for match in PROTOTYPE.finditer(header):
        doc, name, args = match.groups()
        group = [title for start, title in groups if start < match.start()]
        brief = re.search(r"@brief\s+(.*?)\s*(?:\n\s*\*\s*\n|$)", doc, re.S)
        brief = " ".join(re.sub(r"^\s*\*", " ", brief.group(1), flags=re.M).split()) if brief else ""
        params = []
        for arg in args.split(","):
            parsed = PARAM.match(arg)
            if not parsed:
                raise ValueError(f"{name}: cannot read the argument '{arg.strip()}'")
            params.append((c_type(parsed.group(1)), parsed.group(2)))
        names = [pname for _, pname in params]
        rows = [(ctype, pname, node_setting(ctype, pname, names, doc)) for ctype, pname in params]
        result.append((group[-1] if group else "", name, brief, rows))
    if not result:
        raise ValueError("the header declares no function")
    return result


INTRODUCTION = """\
# LabVIEW {#labview}

A LabVIEW program calls the driver DLL with one Call Library Function Node per function. This
page gives the node's settings for every function of the header; it is generated from
`rk7153.h`, so it names the same arguments in the same order.

## The settings every node shares

| Tab, setting | Value |
|--------------|-------|
| Function, Library name or path | `bin\\rk7153.dll` of the zip of LabVIEW's width: `rk7153-VERSION-win32.zip` for 32-bit LabVIEW, `rk7153-VERSION-win64.zip` for 64-bit |
| Function, Function name | the function's name as the header spells it (the DLL exports the names undecorated) |
| Function, Thread | Run in any thread |
| Function, Calling convention | stdcall (WINAPI) in 32-bit LabVIEW; C in 64-bit LabVIEW |
| Parameters, return type | Numeric, Signed 32-bit Integer: the status code, 0 on success |

The calling convention follows the DLL: the 32-bit DLL's functions are `__stdcall`, and 64-bit
Windows has one convention, which LabVIEW calls C. A node set to the wrong one in 32-bit LabVIEW
corrupts the stack.

"Run in any thread" is safe: the driver is thread-safe, and nodes that run at once wait for each
other, so exchanges with the instrument never interleave. A node waits at most for the time-outs
of its exchanges (and for the call of another node that runs at that moment). One exception:
rk7153_last_error() reports the failure of the calling thread, and LabVIEW may run two nodes set
to "Run in any thread" on different threads. To read the detail of a failure, set both the
failing node and the node of rk7153_last_error() to "Run in UI thread"; the status code and
rk7153_error_message() need no such care.

How each kind of argument is set in the Parameters tab:

| C type | Type | Data type or format | Pass |
|--------|------|---------------------|------|
| `int` | Numeric | Signed 32-bit Integer | Value |
| `int *` | Numeric | Signed 32-bit Integer | Pointer to Value |
| `double` | Numeric | 8-byte Double | Value |
| `double *` | Numeric | 8-byte Double | Pointer to Value |
| `const char *` | String | C String Pointer | text in: the text wired in |
| `char *` | String | C String Pointer, with a Minimum size | text out: the text the function writes |

A text the function writes goes into an array the caller provides: set the string's Minimum size
in the node (100, `RK7153_ANSWER_SIZE`, for an answer or a label; the `size` argument where the
function takes one, and wire the same number to `size`). LabVIEW then passes a buffer of that
size and returns the text up to its NUL. An array of U8 passed as Array Data Pointer with the
same Minimum size works too. A C string cannot be NULL from LabVIEW: to pass NULL where a
function takes it (rk7153_set_setting() returns a setting to the environment's value), set that
argument to Numeric, Unsigned Pointer-sized Integer, by Value, and wire 0.

## The functions
"""


def render(header):
    out = [INTRODUCTION]
    group = None
    for title, name, brief, rows in functions(header):
        if title != group:
            out.append(f"\n### {title}\n")
            group = title
        out.append(f"\n#### {name}\n\n{name}(): {brief}\n\n")
        out.append("| Argument | C type | Type | Data type or format | Pass | Minimum size |\n")
        out.append("|----------|--------|------|---------------------|------|--------------|\n")
        out.append("| return type | `int` | Numeric | Signed 32-bit Integer | Value | |\n")
        for ctype, pname, (kind, data, passed, size) in rows:
            out.append(f"| `{pname}` | `{ctype}` | {kind} | {data} | {passed} | {size} |\n")
    return "".join(out)


def main(argv):
    check = argv[1:2] == ["--check"]
    args = argv[2:] if check else argv[1:]
    if len(args) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    header, page = Path(args[0]), Path(args[1])
    try:
        text = render(header.read_text(encoding="utf-8"))
    except ValueError as error:
        print(f"labview.py: {header}: {error}", file=sys.stderr)
        return 1
    if check:
        if not page.is_file() or page.read_text(encoding="utf-8") != text:
            print(f"labview.py: {page} is not what {header} gives: run doc/labview.py {header} {page}",
                  file=sys.stderr)
            return 1
        return 0
    page.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
