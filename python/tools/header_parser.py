"""Reads include/rk7153.h: its constants, its functions with their
parameters, the comment above each, and the families of selector values."""

import keyword
import re
import textwrap
from typing import Dict, List, NamedTuple, Tuple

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
# Codes that mean the same for every function; the per-function argument
# codes (-2 and below) share values and stay plain constants.
STATUS_PATTERN = re.compile(r"^(SUCCESS|ERR_FIRST_ARGUMENT|ERR_[A-Z]+.*|SERIAL_.*)$")
PER_FUNCTION_CODES = re.compile(r"^ERR_(COEFFICIENT\d|LABEL)$")
PLAIN_CONSTANTS = re.compile(r"^(SYSTEM_ERROR_MAX_QUERIES|MAX_COMMAND_LENGTH|ANSWER_SIZE|VERSION_.*)$")
NOT_CONSTANTS = {"CALL", "API", "H"}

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
    parts: List[str] = []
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
            raise SystemExit("RK7153_%s: unknown family; extend the tables of header_parser.py" % name)
        out.setdefault(cls, []).append((member, value))
    return out
