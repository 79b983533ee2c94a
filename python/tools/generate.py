#!/usr/bin/env python3
"""Writes the package's generated modules from the C header.

    python3 python/tools/generate.py           # rewrite src/rk7153/ffi.py and _generated.py
    python3 python/tools/generate.py --check   # exit 1 when either is out of date

ffi.py holds the raw ctypes declarations (every constant, every function's
argument and result types); _generated.py the enums and the Calibrator
methods with their type hints and docstrings. Both are committed, and a test
regenerates them, so the package cannot drift from the header.
"""

import argparse
import keyword
import os
import re
import sys
import textwrap
from typing import Dict, List, NamedTuple, Optional, Tuple

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE = os.path.join(HERE, "..", "src", "rk7153")
HEADER = os.path.join(HERE, "..", "..", "include", "rk7153.h")

# Selector families by macro prefix: enum class name.
ENUM_PREFIXES = {
    "MODEL": "Model",
    "UNIT": "Unit",
    "FORMAT": "DataFormat",
    "WAVE": "Waveform",
    "MODE": "Mode",
    "RAMP": "RampRun",
    "STEP": "RampStep",
    "RANGE": "Range",
    "SENSE": "Sense",
    "DELTA": None,  # two families share the prefix, split by member below
    "TC": "Thermocouple",
    "SCALE": "Scale",
    "RJ": "ReferenceJunction",
    "DISPLAY": "DisplayMenu",
}
DELTA_MEMBERS = {
    "VOLTAGE": "DeltaQuantity",
    "CURRENT": "DeltaQuantity",
    "TEMPERATURE": "DeltaQuantity",
    "SUBTRACT": "DeltaDirection",
    "ADD": "DeltaDirection",
}
ENUM_DOCS = {
    "Model": "Model variant: chooses the bounds of values; never sent.",
    "Unit": "Unit selector of values.",
    "DataFormat": "Serial data format: data bits, parity, stop bits.",
    "Waveform": "Waveform of a sweep or list run.",
    "Mode": "Output mode.",
    "RampRun": "Start or stop of the ramp run.",
    "RampStep": "Direction of a manual ramp step.",
    "Range": "Voltage range; TOP is 60 V on the 60 V model, else 30 V.",
    "Sense": "Sense input of the voltage level control.",
    "DeltaQuantity": "Quantity of a delta step.",
    "DeltaDirection": "Direction in which the delta is applied.",
    "Thermocouple": "Thermocouple type.",
    "Scale": "Temperature scale.",
    "ReferenceJunction": "Reference junction mode.",
    "DisplayMenu": "Display menu.",
    "Status": "Status codes shared by every function.",
}
# Codes that mean the same for every function; the per-function argument
# codes (-2 and below) share values and stay plain constants.
STATUS_PATTERN = re.compile(r"^(SUCCESS|ERR_FIRST_ARGUMENT|ERR_[A-Z]+.*|SERIAL_.*)$")
PER_FUNCTION_CODES = re.compile(r"^ERR_(COEFFICIENT\d|LABEL)$")
PLAIN_CONSTANTS = re.compile(r"^(SYSTEM_ERROR_MAX_QUERIES|MAX_COMMAND_LENGTH|ANSWER_SIZE|VERSION_.*)$")
NOT_CONSTANTS = {"CALL", "API", "H"}

# Arguments whose name alone does not tell the selector.
SELECTOR_OVERRIDES = {
    ("SetConfigOutputMode", "mode"): "Mode",
    ("GetConfigOutputMode", "mode"): "Mode",
    ("SetConfigRjType", "mode"): "ReferenceJunction",
    ("GetConfigRjType", "mode"): "ReferenceJunction",
    ("SetConfigDisplayMode", "mode"): "DisplayMenu",
    ("SetRampStart", "run"): "RampRun",
    ("SetRampStep", "direction"): "RampStep",
    ("SetAddDeltaValue", "direction"): "DeltaDirection",
    ("GetConfigDeltaValue", "quantity"): "DeltaQuantity",
    ("SetConfigRangeMode", "range"): "Range",
    ("GetConfigRangeMode", "range"): "Range",
    ("SetConfigSense", "sense"): "Sense",
    ("GetConfigSense", "sense"): "Sense",
}
SELECTOR_NAMES = {
    "modelVariant": "Model",
    "dataFormat": "DataFormat",
    "waveform": "Waveform",
    "type": "Thermocouple",
    "scale": "Scale",
}
AMBIGUOUS = {"mode", "run", "direction", "quantity", "range", "sense"}
# Their int arguments are access rights (0 or 1), whatever their names.
NO_SELECTORS = {"SetConfigDeviceAccess", "GetConfigDeviceAccess"}

# Functions that return a result code instead of a status: the codes in
# their set are returned, every other non-zero code is raised.
RETURNS_CODE = {
    "GetSystemError": "error_number",
    "CheckErrorStatusOutput": "problem",
    "CheckErrorStatusSource": "problem",
    "CheckErrorStatusTemp": "problem",
}
# A getter's codes below those of its checked inputs say its answer was not
# understood. Its inputs are checked in order, but for these:
CHECKED_INPUTS = {"GetConfigListRamp2": 0, "receive_scpi": 2}

# Outputs that a successful call may leave unwritten, beyond plain numbers
# (every number output is, unless its answer always gives one).
SELECTOR_MAY_STAY = {("GetRjTempValueMan", "unit")}
NUMBERS_ALWAYS_WRITTEN = re.compile(r"^Read\w+Reg$")

NOT_METHODS = {"InitSerial", "InitGpib", "close"}

CTYPES = {
    "int": "c_int",
    "double": "c_double",
    "const char *": "c_char_p",
    "int *": "POINTER(c_int)",
    "double *": "POINTER(c_double)",
    "char *": "c_char_p",
}


class Param(NamedTuple):
    ctype: str  # "int", "double *", ...
    name: str

    @property
    def is_output(self) -> bool:
        return self.ctype in ("int *", "double *", "char *")

    @property
    def py_name(self) -> str:
        name = snake(self.name)
        return name + "_" if keyword.iskeyword(name) else name


class Function(NamedTuple):
    name: str  # C name
    params: List[Param]
    doc: str


class Header(NamedTuple):
    constants: List[Tuple[str, str]]  # (name without RK7153_, value text)
    functions: List[Function]


def snake(name: str) -> str:
    return re.sub(r"(?<=[a-z0-9])([A-Z])", r"_\1", name).lower()


def clean_comment(raw: str) -> str:
    """The text of a C or Doxygen comment, markers and tags made plain."""
    body = raw
    if body.startswith("//"):
        body = re.sub(r"^//[/!<]?\s?", "", body, flags=re.M)
    else:
        body = re.sub(r"^/\*[*!<]?", "", body)
        body = re.sub(r"\*/$", "", body)
    lines = []
    for line in body.split("\n"):
        line = re.sub(r"^\s*\*( |$)", "", line.rstrip())
        lines.append(line.rstrip())
    text = "\n".join(lines).strip("\n")
    text = re.sub(r"^\s*[@\\](brief|details)\s*", "", text, flags=re.M)
    text = re.sub(r"^\s*[@\\]param(\[\w+\])?\s+(\w+)\s*", lambda m: "%s: " % snake(m.group(2)), text, flags=re.M)
    text = re.sub(r"^\s*[@\\]returns?\s*", "Returns: ", text, flags=re.M)
    text = re.sub(r"^\s*[@\\](retval)\s+(\S+)\s*", r"  \2: ", text, flags=re.M)
    text = re.sub(r"^\s*[@\\](note|warning|see|sa)\s+", lambda m: m.group(1).capitalize() + ": ", text, flags=re.M)
    text = re.sub(r"^\s*[@\\](ingroup|defgroup|addtogroup|name|file|\{|\})\b.*$", "", text, flags=re.M)
    text = re.sub(r"[@\\](ref|c|p|a|b|e|em)\s+", "", text)
    text = re.sub(r"\n{3,}", "\n\n", text)
    return textwrap.dedent(text).strip()


DECL = re.compile(r"RK7153_API\s+int\s+RK7153_CALL\s+(rk7153_\w+)\s*\(([^)]*)\)\s*;")
DEFINE = re.compile(r"^\s*#\s*define\s+RK7153_(\w+)\b[ \t]*(.*)$", re.M)
COMMENT = re.compile(r"/\*.*?\*/|//[^\n]*", re.S)


def parse_header(text: str) -> Header:
    comments = [(m.start(), m.end(), m.group(0)) for m in COMMENT.finditer(text)]
    by_end = {end: (start, body) for start, end, body in comments}
    # Blank out comments so declarations and defines are found in code only.
    code = COMMENT.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)

    constants = []
    for m in DEFINE.finditer(code):
        name, value = m.group(1), m.group(2).strip()
        if name in NOT_CONSTANTS or not value:
            continue
        number = re.fullmatch(r"\(?\s*(-?\s*\d+)\s*\)?", value)
        string = re.fullmatch(r'"[^"\\]*"', value)
        if number:
            constants.append((name, str(int(number.group(1).replace(" ", "")))))
        elif string:
            constants.append((name, value))
        elif value.startswith("__") or "RK7153_" in value:
            continue  # calling convention, export marker or derived macro
        else:
            raise SystemExit("unexpected value of RK7153_%s: %s" % (name, value))

    functions = []
    for m in DECL.finditer(code):
        params = []
        for part in m.group(2).split(","):
            part = " ".join(part.split())
            if part in ("void", ""):
                continue
            pm = re.fullmatch(r"(const )?(int|double|char)\s*(\*?)\s*(\w+)", part)
            if not pm:
                raise SystemExit("%s: cannot read parameter %r" % (m.group(1), part))
            ctype = (pm.group(1) or "") + pm.group(2) + (" *" if pm.group(3) else "")
            if ctype not in CTYPES:
                raise SystemExit("%s: unsupported parameter type %r" % (m.group(1), ctype))
            params.append(Param(ctype, pm.group(4)))
        functions.append(Function(m.group(1), params, doc_before(text, m.start(), by_end)))
    return Header(constants, functions)


def doc_before(text: str, pos: int, by_end: Dict[int, Tuple[int, str]]) -> str:
    """The comments directly above a declaration (no blank line between)."""
    parts = []
    while True:
        k = pos
        while k > 0 and text[k - 1] in " \t\r\n":
            k -= 1
        if text.count("\n", k, pos) > 1 or k not in by_end:
            break
        start, body = by_end[k]
        if body.lstrip("/* \n").startswith("----"):
            break  # a section banner
        parts.insert(0, clean_comment(body))
        pos = start
    return "\n".join(parts)


def enum_of(function: str, param: str) -> Optional[str]:
    short = function[len("rk7153_"):]
    if short in NO_SELECTORS:
        return None
    if (short, param) in SELECTOR_OVERRIDES:
        return SELECTOR_OVERRIDES[(short, param)]
    if param in AMBIGUOUS:
        raise SystemExit("%s: which selector is %r? add it to SELECTOR_OVERRIDES" % (function, param))
    if param == "unit" or re.fullmatch(r"\w*Unit|unit\d", param):
        return "Unit"
    return SELECTOR_NAMES.get(param)


def enums(header: Header) -> Dict[str, List[Tuple[str, str]]]:
    out: Dict[str, List[Tuple[str, str]]] = {}
    for name, value in header.constants:
        if value.startswith('"'):
            continue
        prefix, _, rest = name.partition("_")
        if prefix in ENUM_PREFIXES:
            cls = ENUM_PREFIXES[prefix] or DELTA_MEMBERS.get(rest)
            if cls is None:
                raise SystemExit("RK7153_%s: which enum? extend DELTA_MEMBERS" % name)
            member = rest if rest[0].isalpha() else name
        elif PER_FUNCTION_CODES.match(name) or PLAIN_CONSTANTS.match(name):
            continue
        elif STATUS_PATTERN.match(name):
            cls, member = "Status", name
        else:
            raise SystemExit("RK7153_%s: unknown family; extend the tables of generate.py" % name)
        out.setdefault(cls, []).append((member, value))
    return out


def write_ffi(header: Header) -> str:
    out = [
        '"""Raw ctypes declarations of librk7153: every constant of rk7153.h and every',
        "function's argument and result types.",
        "",
        "Generated from include/rk7153.h by python/tools/generate.py; do not edit.",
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


def without_handle(doc: str) -> str:
    """The doc without the handle parameter's entry, which a method has not."""
    out, skipping = [], False
    for line in doc.split("\n"):
        if line.startswith("instr_handle:"):
            skipping = True
            continue
        if skipping and line.startswith(" "):
            continue
        skipping = False
        out.append(line)
    return "\n".join(out)


def indent_doc(doc: str, extra: List[str]) -> List[str]:
    lines = doc.replace("\\", "\\\\").replace('"""', '\\"\\"\\"').split("\n") + extra
    while lines and not lines[0].strip():
        lines.pop(0)
    body = ['        """' + lines[0]] + [("        " + l).rstrip() for l in lines[1:]] + ['        """']
    return body


def write_methods(header: Header, families: Dict[str, List[Tuple[str, str]]]) -> str:
    out = [
        '"""Enums and Calibrator methods of the rk7153 package.',
        "",
        "Generated from include/rk7153.h by python/tools/generate.py; do not edit.",
        '"""',
        "",
        "import enum",
        "from typing import Dict, Optional, Tuple, Union",
        "",
        "from ._support import (",
        "    _LOCK,",
        "    _NAN,",
        "    _UNSET,",
        "    _buffer,",
        "    _byref,",
        "    _c_double,",
        "    _c_int,",
        "    _decode,",
        "    _index,",
        "    _integer,",
        "    _lib,",
        "    _number,",
        "    _selector,",
        "    _text,",
        ")",
        "",
        "",
    ]
    for cls, members in families.items():
        out += ["class %s(enum.IntEnum):" % cls, '    """%s"""' % ENUM_DOCS.get(cls, cls), ""]
        for member, value in members:
            out.append("    %s = %s" % (member, value))
        out += ["", ""]
    out += [
        "class _Methods:",
        '    """Every function of the library that takes an instrument handle."""',
        "",
        "    def _returns_code(self, name: str, kind: str, *args: object) -> int:",
        "        raise NotImplementedError",
        "",
        "    def _raise(self, name: str, status: int) -> None:",
        "        raise NotImplementedError",
        "",
        "    def _handle(self, name: str) -> int:",
        "        raise NotImplementedError",
        "",
    ]
    answers = []
    for f in header.functions:
        short = f.name[len("rk7153_"):]
        if short in NOT_METHODS or not f.params or f.params[0] != Param("int", "instrHandle"):
            continue
        out += method(f, short)
        ins = [p for p in f.params[1:] if not p.is_output]
        if len(ins) < len(f.params) - 1 and short not in RETURNS_CODE:
            answers.append('    "%s": %d,' % (f.name, -2 - CHECKED_INPUTS.get(short, len(ins))))
    out += [
        "",
        "# Per getter: its negative codes from this one down (above -100) mean an",
        "# answer without the keywords or units it expects.",
        "ANSWER_CODES_FROM: Dict[str, int] = {",
        *answers,
        "}",
    ]
    return "\n".join(out) + "\n"


def method(f: Function, short: str) -> List[str]:
    ins = [p for p in f.params[1:] if not p.is_output]
    outs = [p for p in f.params[1:] if p.is_output]
    args = []
    for p in ins:
        hint = {"int": "int", "double": "float", "const char *": "str"}[p.ctype]
        enum_cls = enum_of(f.name, p.name) if p.ctype == "int" else None
        if enum_cls:
            hint = "Union[%s, int]" % enum_cls  # the enum says which; a plain int does too
        args.append("%s: %s" % (p.py_name, hint))
    results = []  # (hint, expression)
    prep = []
    call_args = ["h"]
    for p in f.params[1:]:
        if not p.is_output:
            if p.ctype == "const char *":
                call_args.append("_text(%s)" % p.py_name)
            elif p.ctype == "double":
                call_args.append(p.py_name)  # ctypes takes int and float, refuses the rest
            else:
                call_args.append("_index(%s)" % p.py_name)  # an int, never a truncated float
            continue
        var = "_" + p.py_name
        if p.ctype == "char *":
            prep.append("%s = _buffer()" % var)
            call_args.append(var)
            results.append(("str", "_decode(%s)" % var))
            continue
        if p.ctype == "double *":
            prep.append("%s = _c_double(_NAN)" % var)
            call_args.append("_byref(%s)" % var)
            results.append(("Optional[float]", "_number(%s.value)" % var))
            continue
        prep.append("%s = _c_int(_UNSET)" % var)
        call_args.append("_byref(%s)" % var)
        enum_cls = enum_of(f.name, p.name)
        if enum_cls:
            if (short, p.name) in SELECTOR_MAY_STAY:
                results.append(("Optional[%s]" % enum_cls, "_selector(%s, %s.value)" % (enum_cls, var)))
            else:
                results.append((enum_cls, "_selector(%s, %s.value)" % (enum_cls, var)))
        elif NUMBERS_ALWAYS_WRITTEN.match(short):
            results.append(("int", "%s.value" % var))
        else:
            results.append(("Optional[int]", "_integer(%s.value)" % var))
    name = snake(short)
    if short in RETURNS_CODE:
        ret = "int"
    elif not results:
        ret = "None"
    elif len(results) == 1:
        ret = results[0][0]
    else:
        ret = "Tuple[%s]" % ", ".join(r[0] for r in results)
    lines = ["    def %s(%s) -> %s:" % (name, ", ".join(["self"] + args), ret)]
    extra = ["", "Calls %s." % f.name]
    if short in RETURNS_CODE:
        extra.append(
            "Returns the instrument's error number (0: none)."
            if RETURNS_CODE[short] == "error_number"
            else "Returns the problem code (0: none), as a Status member."
        )
        extra.append("Raises Rk7153Error for a link status.")
    elif results:
        extra.append(
            "Returns %s%s." % ("" if len(results) == 1 else "(", ", ".join(p.py_name for p in outs) + ("" if len(results) == 1 else ")"))
        )
        if any(r[0].startswith("Optional") for r in results):
            extra.append("None stands for an output that the answer left unwritten.")
        extra.append("Raises Rk7153Error when the status is not 0.")
    else:
        extra.append("Raises Rk7153Error when the status is not 0.")
    lines += indent_doc(without_handle(f.doc) or f.name, extra)
    if short in RETURNS_CODE:
        lines.append('        return self._returns_code("%s", "%s"%s)' % (f.name, RETURNS_CODE[short], "".join(", " + a for a in call_args[1:])))
        lines.append("")
        return lines
    lines += ["        " + p for p in prep]
    lines.append("        with _LOCK:")
    lines.append('            h = self._handle("%s")' % f.name)
    lines.append("            status = _lib().%s(%s)" % (f.name, ", ".join(call_args)))
    lines.append("        if status:")
    lines.append('            self._raise("%s", status)' % f.name)
    if len(results) == 1:
        lines.append("        result: %s = %s" % results[0])
        lines.append("        return result")
    elif results:
        lines.append("        return (%s)" % ", ".join(r[1] for r in results))
    lines.append("")
    return lines


def generate(header_text: str) -> Dict[str, str]:
    header = parse_header(header_text)
    return {
        "ffi.py": write_ffi(header),
        "_generated.py": write_methods(header, enums(header)),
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
