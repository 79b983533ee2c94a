"""The record of a calibration run, byte for byte as the tool's `rk7153 run
--record` writes it: a header naming the instrument, the link and the plan,
then one row a point, written and flushed as the point ends. CSV, or JSON
lines when the file's name ends in .jsonl."""

from __future__ import annotations

import datetime
import decimal
import os
import socket

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import IO, List, Optional, Sequence, Tuple

    # (key, text, kind): kind "text", "number" or "absent"
    Field = Tuple[str, str, str]

UNIT_WORDS = ("uV", "mV", "V", "uA", "mA", "degC", "degF", "K")
COLUMNS = "time,index,label,value,unit,read_back,output_status,reading,deviation,tolerance,result,error"
_NAME = "rk7153 run"


def fixed6(value: float) -> str:
    return "%f" % value


def reading_text(value: float) -> str:
    return "%.9g" % value


def number_text(value: float) -> str:
    """As short as reads back the same, without an exponent up to 20
    characters: 0.0000004, 40, 1e+308 (the tool's form in its messages)."""
    shortest = repr(float(value))
    if "inf" in shortest or "nan" in shortest:
        return shortest
    fixed = format(decimal.Decimal(shortest), "f")
    if "." in fixed:
        fixed = fixed.rstrip("0").rstrip(".")
    if len(fixed) <= 20:
        return fixed
    mantissa, _, exponent = ("%r" % float(value)).partition("e")
    if not exponent:
        # repr gave a fixed form; the scientific one of the same digits.
        digits = decimal.Decimal(shortest).normalize()
        sign, ds, exp = digits.as_tuple()
        text = "".join(map(str, ds))
        e = len(ds) - 1 + int(exp)
        mantissa = ("-" if sign else "") + text[0] + ("." + text[1:] if len(text) > 1 else "")
        return "%se%s%02d" % (mantissa, "-" if e < 0 else "+", abs(e))
    return shortest


def unit_word(unit: int) -> str:
    return UNIT_WORDS[unit] if 0 <= unit < len(UNIT_WORDS) else str(unit)


def shown(value: float, unit: int) -> str:
    return "%s %s" % (fixed6(value), unit_word(unit))


def utc_now() -> str:
    """2027-01-04T12:00:00.123Z"""
    now = datetime.datetime.now(datetime.timezone.utc)
    return now.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (now.microsecond // 1000)


def user_name() -> str:
    try:
        import pwd

        return pwd.getpwuid(os.geteuid()).pw_name
    except (ImportError, KeyError):
        return os.environ.get("USERNAME") or os.environ.get("USER") or ""


def host_name() -> str:
    return socket.gethostname()


def _bytes(text: str) -> bytes:
    return text.encode("utf-8", "surrogateescape")


def json_string(text: str) -> str:
    """A JSON string as the tool writes it: bytes outside printable ASCII as
    \\u00XX, one per byte."""
    out = ['"']
    for b in _bytes(text):
        c = chr(b)
        if c in '"\\':
            out.append("\\" + c)
        elif c == "\n":
            out.append("\\n")
        elif c == "\r":
            out.append("\\r")
        elif c == "\t":
            out.append("\\t")
        elif b < 0x20 or b >= 0x7F:
            out.append("\\u%04X" % b)
        else:
            out.append(c)
    out.append('"')
    return "".join(out)


def _csv_field(text: str) -> str:
    if not any(c in text for c in ',"\r\n'):
        return text
    return '"' + text.replace('"', '""') + '"'


def _json_line(fields: Sequence[Field], first: Optional[str] = None) -> str:
    parts = [] if first is None else ['"record":' + json_string(first)]
    for key, text, kind in fields:
        value = "null" if kind == "absent" else text if kind == "number" else json_string(text)
        parts.append(json_string(key) + ":" + value)
    return "{" + ",".join(parts) + "}\n"


class Row:
    """One row's values, as the tool's RecordRow."""

    def __init__(self, index: int, label: str, value: float, unit: int, tolerance: Optional[float]) -> None:
        self.time = ""
        self.index = index
        self.label = label
        self.value = value
        self.unit = unit
        self.read_back = ""
        self.output_status = ""
        self.reading: Optional[float] = None
        self.tolerance = tolerance
        self.result = ""
        self.error = ""

    @property
    def deviation(self) -> Optional[float]:
        return None if self.reading is None else self.reading - self.value

    def fields(self) -> List[Field]:
        def number(v: Optional[float], exact: bool) -> Tuple[str, str]:
            if v is None:
                return "", "absent"
            return (number_text(v) if exact else reading_text(v)), "number"

        def text(v: str) -> Tuple[str, str]:
            return v, "absent" if v == "" else "text"

        return [
            ("time", self.time, "text"),
            ("index", str(self.index), "number"),
            ("label", self.label, "text"),
            ("value", fixed6(self.value), "number"),
            ("unit", unit_word(self.unit), "text"),
            ("read_back", *text(self.read_back)),
            ("output_status", self.output_status, "absent" if self.output_status == "" else "number"),
            ("reading", *number(self.reading, False)),
            ("deviation", *number(self.deviation, False)),
            ("tolerance", *number(self.tolerance, True)),
            ("result", self.result, "text"),
            ("error", *text(self.error)),
        ]


class Record:
    """The record file: the header at open, a row at each write, flushed."""

    def __init__(self, path: str, header: Sequence[Tuple[str, str]]) -> None:
        self.path = path
        self.jsonl = str(path).endswith(".jsonl")
        self.file: IO[bytes] = open(path, "wb")
        fields = [(k, v, "text") for k, v in header]
        if self.jsonl:
            self._put(_json_line(fields, _NAME))
        else:
            line = "# " + _NAME + "".join("," + _csv_field("%s=%s" % (k, v)) for k, v in header)
            self._put(line + "\n" + COLUMNS + "\n")

    def _put(self, text: str) -> None:
        self.file.write(_bytes(text))
        self.file.flush()

    def write(self, row: Row) -> None:
        fields = row.fields()
        if self.jsonl:
            self._put(_json_line(fields))
        else:
            self._put(",".join(_csv_field(text) for _, text, _ in fields) + "\n")

    def close(self) -> None:
        self.file.close()
