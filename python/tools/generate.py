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
# The doubles the library sends with "%f" (six decimals), each with its unit
# argument (None: a plain number); a value those cannot carry is refused unsent.
SIX_DECIMALS: Dict[str, Dict[str, Optional[str]]] = {
    "SetConfigOutputStatus": {"value": "unit"},
    "SetConfigRamp1": {"dwellSeconds": None, "stepWidth": "unit", "startValue": "unit", "stopValue": "unit"},
    "SetConfigListRamp2": {"value": "unit", "dwellSeconds": None},
    "SetConfigDeltaValue": {"delta": "unit"},
    "SetConfigVoltageDiv": {"factor": None},
    "SetRjTempValueMan": {"temperature": "unit"},
    "SetConfigDisplayContrast": {"contrast": None},
    "SetStoreIdOutputValue": {"value1": "unit1", "value2": "unit2"},
}
# Setters whose doubles the library formats in its own way.
FORMATTED_OTHERWISE = {"SetConfigCoefficient"}
# The setters whose values check_errors reads back (_READ_BACKS of _read_back.py).
READ_BACKS = {
    "SetConfigOutputStatus", "SetConfigRamp1", "SetConfigListRamp2", "SetConfigDeltaValue",
    "SetConfigVoltageDiv", "SetRjTempValueMan", "SetConfigDisplayContrast", "SetStoreIdOutputValue",
}
# Besides the Set* functions, the calls that change the instrument: check_errors
# reads its error queue after them.
CHANGES = {"send_scpi", "ResetQuestOperStEnReg"}
# Where the header speaks of C buffers, the method's own words.
DESCRIPTIONS = {
    "receive_scpi": "Sends a query line as given and reads its answer.\n\nSends query, as given, followed "
    "by a line feed and returns the answer without the instrument's CR LF. On the serial link an "
    "answer longer than 99 characters is cut to its first 97, and the rest of its frame is read and "
    "dropped, so the next exchange starts in step.",
}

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
    # The reference's own commands, as the ALIASES of doc/Doxyfile.in expand them.
    text = re.sub(r"[@\\]status\{(-?\d+)\}", r"\1", text)
    text = re.sub(r"[@\\]linkstatus\b", "a link status (230, 231, 300, 301)", text)
    text = re.sub(r"\s*[@\\]anchor\s+\S+", "", text)
    text = re.sub(r'[@\\]ref\s+\S+\s+"([^"]*)"', r"\1", text)
    text = re.sub(r"`(RK7153_\w*\*)`", r"\1", text)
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


def split_doc(doc: str, f: Function) -> Tuple[List[str], Dict[str, str], str]:
    """The description lines, each parameter's text and the return text of a
    cleaned comment."""
    names = {p.py_name for p in f.params} | {snake(p.name) for p in f.params}
    desc: List[str] = []
    entries: Dict[str, List[str]] = {}
    returns: List[str] = []
    current: Optional[List[str]] = None
    for line in doc.split("\n"):
        m = re.match(r"^(\w+): (.*)$", line)
        if m and m.group(1) in names:
            current = entries.setdefault(m.group(1), [])
            current.append(m.group(2))
        elif line.startswith("Returns: "):
            current = returns
            returns.append(line[len("Returns: "):])
        elif current is not None and line.startswith(" "):
            current.append(line.strip())
        else:
            current = None
            desc.append(line)
    while desc and not desc[-1].strip():
        desc.pop()
    return desc, {k: " ".join(v) for k, v in entries.items()}, " ".join(returns)


def pythonize(text: str, f: Function, families: Dict[str, List[Tuple[str, str]]]) -> str:
    """C spellings in a comment made those of the package."""
    for p in f.params:
        if p.py_name != p.name:
            text = re.sub(r"\b%s\b" % p.name, p.py_name, text)
    text = re.sub(r"(?<![\w\"`*])\*(?=[a-z])", "", text)  # *value: the output, not a pointer
    # (class, member): K is a unit and a thermocouple type.
    members = {(cls, member) for cls, items in families.items() for member, _ in items}
    prefixes = {prefix: cls for prefix, cls in ENUM_PREFIXES.items() if cls}

    def constant(m: "re.Match[str]") -> str:
        name = m.group(1)
        if m.group(2):
            cls = prefixes.get(name)
            return "a %s" % cls if cls else m.group(0)
        if name in ("MAX_COMMAND_LENGTH", "ANSWER_SIZE"):
            return "rk7153." + name
        prefix, _, rest = name.partition("_")
        if prefix in ENUM_PREFIXES:
            cls = ENUM_PREFIXES[prefix] or DELTA_MEMBERS.get(rest)
            member = rest if rest[:1].isalpha() else name
            if cls and (cls, member) in members:
                return "%s.%s" % (cls, member)
        return m.group(0)

    text = re.sub(r"\bRK7153_([A-Z0-9]+(?:_[A-Z0-9]+)*)(_\*)?", constant, text)
    opens = {"InitSerial": "open_serial", "InitGpib": "open_gpib"}
    text = re.sub(r"\brk7153_(\w+)(\(\))?", lambda m: "%s()" % opens.get(m.group(1), snake(m.group(1))), text)
    text = text.replace("(nothing sent in either case)", "(nothing sent)")
    return text


def status_codes(text: str) -> str:
    """The codes a failure may carry, without those a method cannot meet
    (the handle, a NULL pointer)."""
    text = text.rstrip(".")
    clauses = [c.strip() for c in re.split(r";\s+", text)]
    out = []
    for c in clauses:
        c = re.sub(r"^or\s+", "", c)
        c = re.sub(r"^0,\s+(or\s+)?", "", c)
        c = re.sub(r" NULL or ", " ", c)
        c = re.sub(r"\bNULL, ", "", c)
        if c in ("0", "") or "NULL" in c or re.match(r"^-1 (for a bad )?handle", c):
            continue
        c = re.sub(r"^-1 for a bad handle,?\s*(or\s+)?", "", c)
        c = re.sub(r",?\s*-1 for a bad handle", "", c)
        out.append(c)
    return "; ".join(out)


def result_class(short: str) -> str:
    return re.sub(r"^(Get|Read|Check)", "", short)


def doc_lines(paragraphs: List[Tuple[str, str]]) -> List[str]:
    """(heading or "", text) pairs as indented docstring lines."""
    out: List[str] = []
    for heading, text in paragraphs:
        if heading:
            out += ["", heading + ":"]
            for line in text.split("\n"):
                wrapped = textwrap.wrap(line, 92, initial_indent="    ", subsequent_indent="        ")
                out += wrapped or [""]
        else:
            if out:
                out.append("")
            for para in text.split("\n"):
                out += textwrap.wrap(para, 96) or [""]
    return out


def method(f: Function, short: str, families: Dict[str, List[Tuple[str, str]]]) -> Tuple[List[str], List[str], Dict[str, Optional[str]]]:
    """A method's lines, the lines of its result class (none for one output)
    and its doubles sent with six decimals (each with its unit's argument)."""
    ins = [p for p in f.params[1:] if not p.is_output]
    outs = [p for p in f.params[1:] if p.is_output]
    name = snake(short)
    model_param = next((p for p in ins if p.name == "modelVariant"), None)
    if model_param is not None and ins[-1] is not model_param:
        raise SystemExit("%s: modelVariant must be the last input to default to the connection's" % f.name)
    if any(p.is_output for p in f.params[1 : 1 + len(ins)]):
        raise SystemExit("%s: an output before an input; the calls take the inputs first" % f.name)
    args = []
    keywords = []
    for p in ins:
        if p.py_name in ("function", "method", "self"):
            raise SystemExit("%s: parameter %r is a name of the call's road" % (f.name, p.name))
        if p.ctype == "const char *":
            hint = "str"
        elif p.ctype == "double":
            hint = "float"
        else:
            hint = "int"
            enum_cls = enum_of(f.name, p.name)
            if enum_cls:
                hint = "Union[%s, int]" % enum_cls  # the enum says which; a plain int does too
        value = p.py_name
        if p is model_param:
            args.append("%s: Union[%s, int, None] = None" % (p.py_name, hint[len("Union["):-len(", int]")]))
            value = "self._model if %s is None else %s" % (p.py_name, p.py_name)
        else:
            args.append("%s: %s" % (p.py_name, hint))
        keywords.append("%s=%s" % (p.py_name, value))
    six: Dict[str, Optional[str]] = {}
    for p in ins:
        if p.ctype == "double" and short.startswith("Set") and short not in FORMATTED_OTHERWISE:
            if p.name not in SIX_DECIMALS.get(short, {}):
                raise SystemExit("%s: is %s sent with %%f? add it to SIX_DECIMALS or FORMATTED_OTHERWISE" % (f.name, p.name))
            unit = SIX_DECIMALS[short][p.name]
            six[p.py_name] = snake(unit) if unit else None

    results = []  # (field, hint, expression of the output's value in _<field>)
    for p in f.params[1:]:
        if not p.is_output:
            continue
        var = "_" + p.py_name
        if p.ctype == "char *":
            results.append((p.py_name, "str", var))
        elif p.ctype == "double *":
            results.append((p.py_name, "float", "_out_float(%s, %r, %r)" % (var, p.py_name, f.name)))
        else:
            enum_cls = enum_of(f.name, p.name)
            if enum_cls and (short, p.name) in SELECTOR_MAY_STAY:
                results.append((p.py_name, "Optional[%s]" % enum_cls, "_maybe_enum(%s, %s)" % (enum_cls, var)))
            elif enum_cls:
                results.append((p.py_name, enum_cls, "_out_enum(%s, %s, %r, %r)" % (enum_cls, var, p.py_name, f.name)))
            elif NUMBERS_ALWAYS_WRITTEN.match(short):
                results.append((p.py_name, "int", "int(%s)" % var))
            else:
                results.append((p.py_name, "int", "_out_int(%s, %r, %r)" % (var, p.py_name, f.name)))

    cls_name = result_class(short)
    if short in RETURNS_CODE:
        ret = "int"
    elif not results:
        ret = "None"
    elif len(results) == 1:
        ret = results[0][1]
    else:
        ret = cls_name
    setter = short in CHANGES or short.startswith("Set")

    # The docstring, for Python: arguments, what comes back, what is raised.
    desc, entries, returns = split_doc(without_handle(f.doc), f)
    py = lambda text: pythonize(text, f, families)  # noqa: E731
    description = DESCRIPTIONS.get(short) or py("\n".join(desc).strip()) or f.name
    paragraphs: List[Tuple[str, str]] = [("", description)]
    if ins:
        lines = []
        for p in ins:
            text = py(entries.get(p.py_name, entries.get(snake(p.name), "")))
            if p is model_param:
                text += " None: the connection's model."
            lines.append("%s: %s" % (p.py_name, text.strip()))
        paragraphs.append(("Args", "\n".join(lines)))
    if short in RETURNS_CODE:
        paragraphs.append(("Returns", py(status_codes(returns))))
    elif results:
        lines = []
        for field, hint, _ in results:
            text = py(entries.get(field, ""))
            text = re.sub(r"^Receives (the )?", "", text)
            text = re.sub(r";\s*at least rk7153\.ANSWER_SIZE characters", "", text)
            text = text[:1].upper() + text[1:]
            if hint.startswith("Optional"):
                text = text.rstrip(".") + "; None when the answer names none"
            lines.append("    %s: %s" % (field, text.rstrip(".") + "."))
        if len(results) == 1:
            paragraphs.append(("Returns", lines[0].partition(": ")[2]))
        else:
            paragraphs.append(("Returns", "%s, a named tuple:\n%s" % (cls_name, "\n".join(lines))))
    raises = []
    codes = status_codes(returns) if short not in RETURNS_CODE else ""
    if codes:
        raises.append("Rk7153Error: the call failed; its .status is one of: %s." % py(codes))
    elif short in RETURNS_CODE:
        raises.append("Rk7153Error: a link status (LinkError).")
    if ins:
        raises.append("ArgumentError: an argument outside its range (the status above) or outside a C int (nothing sent).")
    if short in SIX_DECIMALS:
        raises.append("ArgumentError: a value the command's six decimals cannot carry, such as 0.0000004 (nothing sent).")
    if ins:
        raises.append("TypeError: an argument of the wrong type (nothing sent).")
    if results and short not in RETURNS_CODE and not NUMBERS_ALWAYS_WRITTEN.match(short) and any(r[2].startswith("_out") for r in results):
        raises.append("AnswerError: the answer was not understood or left an output unwritten.")
    if setter:
        raises.append("InstrumentError: with check_errors, the instrument's error queue holds an error afterwards.")
        raises.append("CheckError: with check_errors, an answer of the error queue held no number.")
    if short in READ_BACKS:
        raises.append("ReadBackError: with check_errors, the value read back differs from the value sent.")
    raises.append("NotOpenError: the connection is closed.")
    paragraphs.append(("Raises", "\n".join(raises)))
    paragraphs.append(("", "Calls %s." % f.name))
    body = doc_lines(paragraphs)

    lines = ["    def %s(%s) -> %s:" % (name, ", ".join(["self"] + args), ret)]
    lines += indent_doc("\n".join(body), [])
    if short in RETURNS_CODE:
        lines.append('        return self._returns_code("%s", "%s")' % (f.name, RETURNS_CODE[short]))
        lines.append("")
        return lines, [], {}
    call = ", ".join(['"%s"' % f.name, '"%s"' % name] + keywords)
    if setter:
        if results:
            raise SystemExit("%s: a change with outputs; the change's road returns none" % f.name)
        lines.append("        self._change(%s)" % call)
    elif results:
        targets = ", ".join("_" + r[0] for r in results)
        lines.append("        %s = self._call(%s)" % (targets if len(results) > 1 else "(%s,)" % targets, call))
    else:
        lines.append("        self._call(%s)" % call)
    record: List[str] = []
    if len(results) == 1:
        lines.append("        result: %s = %s" % (results[0][1], results[0][2]))
        lines.append("        return result")
    elif results:
        lines.append("        return %s(%s)" % (cls_name, ", ".join(r[2] for r in results)))
        record = [
            cls_name,
            "    class %s(NamedTuple):" % cls_name,
            '        """What %s() returns."""' % name,
            "",
        ] + ["        %s: %s" % (r[0], r[1]) for r in results]
        record += ["", "else:", '    %s = _record("%s", "%s")' % (cls_name, cls_name, " ".join(r[0] for r in results)), ""]
    lines.append("")
    return lines, record, six


def indent_doc(doc: str, extra: List[str]) -> List[str]:
    lines = doc.replace("\\", "\\\\").replace('"""', '\\"\\"\\"').split("\n") + extra
    while lines and not lines[0].strip():
        lines.pop(0)
    body = ['        """' + lines[0]] + [("        " + l).rstrip() for l in lines[1:]] + ['        """']
    return body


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


def records(header: Header) -> List[str]:
    """The names of the result records, one per method with several outputs."""
    out = []
    for f in header.functions:
        short = f.name[len("rk7153_"):]
        outs = [p for p in f.params[1:] if p.is_output]
        if short not in NOT_METHODS and short not in RETURNS_CODE and f.params[:1] == [Param("int", "instrHandle")] and len(outs) > 1:
            out.append(result_class(short))
    return out


def write_methods(header: Header, families: Dict[str, List[Tuple[str, str]]]) -> str:
    out = [
        "# Generated from include/rk7153.h by python/tools/generate.py; do not edit.",
        '"""Enums, result records and Calibrator methods of the rk7153 package: one',
        "enum per family of selector values, a named tuple per getter with several",
        "outputs, and a method per library function that takes an instrument handle.",
        '"""',
        "",
        "from __future__ import annotations",
        "",
        "import enum",
        "",
        "from ._support import UNIT_WORDS, _maybe_enum, _out_enum, _out_float, _out_int, _record",
        "",
        "TYPE_CHECKING = False",
        "if TYPE_CHECKING:  # the typing module costs time at import: for checkers only",
        "    from typing import Any, Dict, NamedTuple, Optional, Tuple, Union",
        "",
        "",
        "class _Enum(enum.IntEnum):",
        '    """An IntEnum that prints its name; format codes of numbers format the value."""',
        "",
        "    def __str__(self) -> str:",
        "        return self.name",
        "",
        "    def __format__(self, format_spec: str) -> str:",
        '        if format_spec and format_spec[-1] in "bcdeEfFgGnoxX%":',
        "            return format(int(self), format_spec)",
        "        return format(str(self), format_spec)",
        "",
        "",
    ]
    for cls, members in families.items():
        out += ["class %s(_Enum):" % cls, '    """%s"""' % ENUM_DOCS.get(cls, cls), ""]
        for member, value in members:
            out.append("    %s = %s" % (member, value))
        if cls == "Unit":
            # MV would read as megavolts: the tool's words.
            out += ["", "    def __str__(self) -> str:", "        return UNIT_WORDS[self]"]
        out += ["", ""]
    methods = [
        "class _Methods:",
        '    """Every function of the library that takes an instrument handle."""',
        "",
        "    _model: int",
        "    _check_errors: bool",
        "",
        "    def _returns_code(self, name: str, kind: str) -> int:",
        "        raise NotImplementedError",
        "",
        "    def _call(self, function: str, method: str, **inputs: object) -> Tuple[Any, ...]:",
        "        raise NotImplementedError",
        "",
        "    def _change(self, function: str, method: str, **inputs: object) -> None:",
        "        raise NotImplementedError",
        "",
    ]
    records: List[str] = []
    answers = []
    six_decimals: List[str] = []
    names: List[str] = []
    for f in header.functions:
        short = f.name[len("rk7153_"):]
        if short in NOT_METHODS or not f.params or f.params[0] != Param("int", "instrHandle"):
            continue
        lines, record, six = method(f, short, families)
        methods += lines
        if six:
            six_decimals.append('    "%s": {%s},' % (f.name, ", ".join('"%s": %s' % (k, '"%s"' % v if v else "None") for k, v in six.items())))
        if record:
            names.append(record[0])
            records += ["if TYPE_CHECKING:"] + record[1:] + [""]
        ins = [p for p in f.params[1:] if not p.is_output]
        if len(ins) < len(f.params) - 1 and short not in RETURNS_CODE:
            answers.append('    "%s": %d,' % (f.name, -2 - CHECKED_INPUTS.get(short, len(ins))))
    out += records
    out += ["# The result records, for the package's namespace.", "RECORDS = (%s)" % "".join('"%s", ' % n for n in names).rstrip(" "), "", ""]
    out += methods
    out += [
        "",
        "# Per getter: its negative codes from this one down (above -100) mean an",
        "# answer without the keywords or units it expects.",
        "ANSWER_CODES_FROM: Dict[str, int] = {",
        *answers,
        "}",
        "",
        "# Per setter: its doubles the command carries with six decimals (\"%f\"), each",
        "# with the argument of its unit (None: a plain number).",
        "SIX_DECIMALS: Dict[str, Dict[str, Optional[str]]] = {",
        *six_decimals,
        "}",
    ]
    return "\n".join(out) + "\n"


# The hand-written names of the package, by module.
HAND_WRITTEN = {
    "GPIB": "_connections",
    "SERIAL": "_connections",
    "Calibrator": "_calibrator",
    "ErrorEntry": "_calibrator",
    "error_message": "_library",
    "find_library": "_library",
    "last_error": "_library",
    "load_library": "_library",
    "trace": "_library",
    "list_resources": "_resources",
    "open": "_open",
    "open_gpib": "_open",
    "open_serial": "_open",
}
ERROR_NAMES = [
    "AnswerError", "ArgumentError", "CheckError", "ErrorQueueWarning", "GpibError", "InstrumentError",
    "LibraryError", "LinkError", "LinkInUseError", "LinkTimeoutError", "NotOpenError", "ReadBackError",
    "RefusedError", "Rk7153Error", "SerialPortError",
]

FFI_NAMES = {"ANSWER_SIZE": "RK7153_ANSWER_SIZE", "MAX_COMMAND_LENGTH": "RK7153_MAX_COMMAND_LENGTH", "__version__": "RK7153_VERSION_STRING"}


def write_init(families: Dict[str, List[Tuple[str, str]]], records: List[str]) -> str:
    generated = sorted(list(families) + records)
    every = sorted(
        [n for n in HAND_WRITTEN if n != "open"] + ERROR_NAMES + generated + [n for n in FFI_NAMES if n != "__version__"] + ["ffi"],
        key=str.lower,
    )

    def imports(module: str, names: List[str]) -> List[str]:
        # "name as name": re-exported for strict checkers, open() too, which __all__ leaves out.
        return ["    from %s import (" % module] + ["        %s as %s," % (n, n) for n in sorted(names)] + ["    )"]

    out = [
        "# Generated by python/tools/generate.py; do not edit.",
        '"""Remote control of the RK7153 precision DC calibrator through librk7153.',
        "",
        "    import rk7153",
        "",
        '    with rk7153.open("/dev/ttyUSB0", model="30V", check_errors=True) as cal:',
        "        cal.set_config_output_status(rk7153.Unit.V, 5.0)",
        "        unit, value = cal.get_config_output_status()",
        "",
        "rk7153.open() takes a device path, COMn, socket:// and rfc2217:// addresses,",
        "GPIB0::5::INSTR, gpib:5 and ASRL...::INSTR. Every library function that",
        "takes an instrument handle is a Calibrator method, named in snake_case",
        "without the prefix; outputs are returned (a named tuple when there are",
        "several), and a failure raises an Rk7153Error. rk7153.ffi holds the raw",
        "ctypes declarations. rk7153.list_resources() lists the serial ports",
        "open() takes. The logging logger \"rk7153\" logs each library call at",
        "DEBUG (function, arguments, status); it is silent until logging is set up.",
        '"""',
        "",
        "TYPE_CHECKING = False",
        "if TYPE_CHECKING:",
        "    from . import ffi as ffi",
    ]
    for module in sorted(set(HAND_WRITTEN.values())):
        out += imports("." + module, [n for n, m in HAND_WRITTEN.items() if m == module])
    out += imports("._errors", ERROR_NAMES) + imports("._generated", generated)
    out += ["    ANSWER_SIZE: int", "    MAX_COMMAND_LENGTH: int", "    __version__: str", ""]
    out += ["# Loaded at first use, so that the import costs next to nothing.", "_WHERE = {"]
    for n in sorted(HAND_WRITTEN):
        out.append('    "%s": "%s",' % (n, HAND_WRITTEN[n]))
    for n in sorted(ERROR_NAMES):
        out.append('    "%s": "_errors",' % n)
    for n in generated:
        out.append('    "%s": "_generated",' % n)
    out += ["}", "_FFI = {"] + ['    "%s": "%s",' % kv for kv in sorted(FFI_NAMES.items())] + ["}", ""]
    out += ["# Not open: a star import would hide the built-in open().", "__all__ = ["] + ['    "%s",' % n for n in every] + ["]", ""]
    out += [
        "",
        "if not TYPE_CHECKING:",
        "",
        "    def __getattr__(name):",
        "        import importlib",
        "",
        "        if name == \"ffi\":",
        "            return importlib.import_module(\".ffi\", __name__)",
        "        if name in _FFI:",
        "            value = getattr(importlib.import_module(\".ffi\", __name__), _FFI[name])",
        "        elif name in _WHERE:",
        "            value = getattr(importlib.import_module(\".\" + _WHERE[name], __name__), name)",
        "        else:",
        '            raise AttributeError("module %r has no attribute %r" % (__name__, name))',
        "        globals()[name] = value",
        "        return value",
        "",
        "    def __dir__():",
        "        return sorted(set(globals()) | set(__all__))",
        "",
    ]
    return "\n".join(out)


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
