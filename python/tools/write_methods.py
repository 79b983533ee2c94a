"""Writes _generated.py: the enums, the result records and a Calibrator
method per function that takes an instrument handle."""

import re
from typing import Dict, List, NamedTuple, Optional, Tuple

from docstrings import method_doc
from header_parser import Function, Header, Param, snake
from method_tables import (
    AMBIGUOUS,
    CHANGES,
    CHECKED_INPUTS,
    FORMATTED_OTHERWISE,
    NO_SELECTORS,
    NOT_METHODS,
    NUMBERS_ALWAYS_WRITTEN,
    RETURNS_CODE,
    SELECTOR_MAY_STAY,
    SELECTOR_NAMES,
    SELECTOR_OVERRIDES,
    SIX_DECIMALS,
)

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


def result_class(short: str) -> str:
    return re.sub(r"^(Get|Read|Check)", "", short)


class Result(NamedTuple):
    """One output of a method, as it returns it."""

    field: str
    hint: str
    expression: str  # of the output's value, held in _<field>
    checked: bool  # raises AnswerError when the call left it unwritten


def result(f: Function, short: str, p: Param) -> Result:
    var = "_" + p.py_name
    if p.ctype == "char *":
        return Result(p.py_name, "str", var, False)
    if p.ctype == "double *":
        return Result(p.py_name, "float", "_out_float(%s, %r, %r)" % (var, p.py_name, f.name), True)
    enum_cls = enum_of(f.name, p.name)
    if enum_cls and (short, p.name) in SELECTOR_MAY_STAY:
        return Result(p.py_name, "Optional[%s]" % enum_cls, "_maybe_enum(%s, %s)" % (enum_cls, var), False)
    if enum_cls:
        return Result(p.py_name, enum_cls, "_out_enum(%s, %s, %r, %r)" % (enum_cls, var, p.py_name, f.name), True)
    if NUMBERS_ALWAYS_WRITTEN.match(short):
        return Result(p.py_name, "int", "int(%s)" % var, False)
    return Result(p.py_name, "int", "_out_int(%s, %r, %r)" % (var, p.py_name, f.name), True)


def argument(f: Function, p: Param, is_model: bool) -> Tuple[str, str]:
    """A parameter's declaration in the signature, and its keyword in the call."""
    if p.py_name in ("function", "method", "self"):
        raise SystemExit("%s: parameter %r is a name of the call's road" % (f.name, p.name))
    hint = {"const char *": "str", "double": "float"}.get(p.ctype, "int")
    enum_cls = enum_of(f.name, p.name) if hint == "int" else None
    if is_model:
        return "%s: Union[%s, int, None] = None" % (p.py_name, enum_cls), "%s=self._model if %s is None else %s" % ((p.py_name,) * 3)
    if enum_cls:
        hint = "Union[%s, int]" % enum_cls  # the enum says which; a plain int does too
    return "%s: %s" % (p.py_name, hint), "%s=%s" % (p.py_name, p.py_name)


def six_decimals(f: Function, short: str, ins: List[Param]) -> Dict[str, Optional[str]]:
    """The doubles a setter sends with "%f", each with its unit's argument."""
    six: Dict[str, Optional[str]] = {}
    for p in ins:
        if p.ctype == "double" and short.startswith("Set") and short not in FORMATTED_OTHERWISE:
            if p.name not in SIX_DECIMALS.get(short, {}):
                raise SystemExit("%s: is %s sent with %%f? add it to SIX_DECIMALS or FORMATTED_OTHERWISE" % (f.name, p.name))
            unit = SIX_DECIMALS[short][p.name]
            six[p.py_name] = snake(unit) if unit else None
    return six


def method(f: Function, short: str, families: Dict[str, List[Tuple[str, str]]]) -> Tuple[List[str], List[str]]:
    """A method's lines, and the lines of its result class (none for one output)."""
    ins = [p for p in f.params[1:] if not p.is_output]
    name = snake(short)
    model_param = next((p for p in ins if p.name == "modelVariant"), None)
    if model_param is not None and ins[-1] is not model_param:
        raise SystemExit("%s: modelVariant must be the last input to default to the connection's" % f.name)
    if any(p.is_output for p in f.params[1 : 1 + len(ins)]):
        raise SystemExit("%s: an output before an input; the calls take the inputs first" % f.name)
    args, keywords = zip(*[argument(f, p, p is model_param) for p in ins]) if ins else ((), ())
    results = [result(f, short, p) for p in f.params[1:] if p.is_output]
    setter = short in CHANGES or short.startswith("Set")
    if setter and results:
        raise SystemExit("%s: a change with outputs; the change's road returns none" % f.name)
    cls_name = result_class(short)
    if short in RETURNS_CODE:
        ret = "int"
    elif not results:
        ret = "None"
    else:
        ret = results[0].hint if len(results) == 1 else cls_name

    lines = ["    def %s(%s) -> %s:" % (name, ", ".join(["self", *args]), ret)]
    lines += method_doc(f, short, families, ins, model_param, results, cls_name, setter)
    record: List[str] = []
    call = ", ".join(['"%s"' % f.name, '"%s"' % name, *keywords])
    targets = ", ".join("_" + r.field for r in results)
    if short in RETURNS_CODE:
        lines.append('        return self._returns_code("%s", "%s")' % (f.name, RETURNS_CODE[short]))
    elif setter:
        lines.append("        self._change(%s)" % call)
    elif not results:
        lines.append("        self._call(%s)" % call)
    elif len(results) == 1:
        lines.append("        (%s,) = self._call(%s)" % (targets, call))
        lines.append("        result: %s = %s" % (results[0].hint, results[0].expression))
        lines.append("        return result")
    else:
        lines.append("        %s = self._call(%s)" % (targets, call))
        lines.append("        return %s(%s)" % (cls_name, ", ".join(r.expression for r in results)))
        record = [
            cls_name,
            "    class %s(NamedTuple):" % cls_name,
            '        """What %s() returns."""' % name,
            "",
        ] + ["        %s: %s" % (r.field, r.hint) for r in results]
        record.append('    %s = _record("%s", "%s")' % (cls_name, cls_name, " ".join(r.field for r in results)))
    lines.append("")
    return lines, record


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
    classes: List[str] = []
    made: List[str] = []
    answers = []
    six_lines: List[str] = []
    names: List[str] = []
    for f in header.functions:
        short = f.name[len("rk7153_"):]
        if short in NOT_METHODS or not f.params or f.params[0] != Param("int", "instrHandle"):
            continue
        lines, record = method(f, short, families)
        methods += lines
        six = six_decimals(f, short, [p for p in f.params[1:] if not p.is_output])
        if six:
            six_lines.append('    "%s": {%s},' % (f.name, ", ".join('"%s": %s' % (k, '"%s"' % v if v else "None") for k, v in six.items())))
        if record:
            names.append(record[0])
            classes += record[1:-1] + [""]
            made.append(record[-1])
        ins = [p for p in f.params[1:] if not p.is_output]
        if len(ins) < len(f.params) - 1 and short not in RETURNS_CODE:
            answers.append('    "%s": %d,' % (f.name, -2 - CHECKED_INPUTS.get(short, len(ins))))
    # The records as classes for the checkers, as named tuples at run time.
    out += ["if TYPE_CHECKING:"] + classes + ["else:"] + made + ["", ""]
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
        *six_lines,
        "}",
    ]
    return "\n".join(out) + "\n"
