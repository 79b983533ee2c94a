"""Calibration runs without the tool: the same plan checks and the same record
as `rk7153 run`.

    import rk7153
    from rk7153 import cal

    with rk7153.open("/dev/ttyUSB0", safe=(0, "V")) as c:
        for result in cal.run(c, "plan.csv", measure=read_dmm, settle=2, record="run.csv"):
            print(result.index, result.deviation, result.result)

Each point is set, the error queue read empty before and read after it, the
output read back and required to equal what was sent, and after its settle
time the output status checked (codes 310-315 fail it). Then measure (a
callable given the Point) gives the reading. Each point's Result is yielded
as it ends and its row written to the record. The output goes to the safe
value at the end, on a failure, on KeyboardInterrupt and when the caller
stops iterating, unless safe is None."""

from __future__ import annotations

import hashlib
import json
import math
import os
import re
import time

from . import _audit, _record
from ._errors import ArgumentError, Rk7153Error
from ._generated import Unit
from ._record import Row, number_text, shown, unit_word
from ._support import _LOCK, _run

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Callable, Dict, Iterator, List, NamedTuple, Optional, Sequence, Tuple, Union

    from ._calibrator import Calibrator

    class Point(NamedTuple):
        """One point of a plan."""

        index: int  # type: ignore[assignment]
        value: float
        unit: Unit
        settle: Optional[float]
        tolerance: Optional[float]
        label: str
        line: int

    class Result(NamedTuple):
        """One point as the record holds it."""

        time: str
        index: int  # type: ignore[assignment]
        label: str
        value: float
        unit: Unit
        read_back: str
        output_status: Optional[int]
        reading: Optional[float]
        deviation: Optional[float]
        tolerance: Optional[float]
        result: str
        error: str

else:
    from collections import namedtuple

    Point = namedtuple("Point", "index value unit settle tolerance label line")
    Result = namedtuple(
        "Result", "time index label value unit read_back output_status reading deviation tolerance result error"
    )
    Point.__module__ = Result.__module__ = "rk7153.cal"


class PlanError(ArgumentError):
    """A plan that cannot run, naming its file and line; nothing was sent."""

    def __init__(self, text: str) -> None:
        super().__init__("run", None, text)

    def __str__(self) -> str:
        return self.text

    def __reduce__(self) -> Any:
        return (type(self), (self.text,))


# The output bounds of each unit, the 60 V / 22 mA model then the other, as
# the header documents them for rk7153_SetConfigOutputStatus.
_BOUNDS = (
    ((-30000000.0, 30000000.0), (-30000000.0, 30000000.0)),
    ((-30000.0, 30000.0), (-30000.0, 30000.0)),
    ((-60.0, 60.0), (-30.0, 30.0)),
    ((-22000.0, 22000.0), (-52000.0, 52000.0)),
    ((-22.0, 22.0), (-52.0, 52.0)),
    ((-270.0, 2314.99), (-270.0, 2314.99)),
    ((-453.99, 4198.98), (-453.99, 4198.98)),
    ((3.15, 2588.14), (3.15, 2588.14)),
)
_COLUMNS = ("value", "unit", "settle", "tolerance", "label")
_UNIT_CHOICES = "uV, mV, V, uA, mA, degC, degF or K"
# The unit words the tool takes, any case.
_UNITS = {w.lower(): i for i, w in enumerate(_record.UNIT_WORDS)}
_UNITS.update({"\u00b5v".lower(): Unit.UV, "\u00b5a": Unit.UA})
_NUMBER = re.compile(r"\+?-?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")
_FIRST_NUMBER = re.compile(r"[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?")
MAX_SETTLE = 86400.0


def _unit(text: str) -> int:
    found = _UNITS.get(text.strip(" \t").lower())
    if found is None:
        raise PlanError("unknown unit '%s' (%s)" % (text, _UNIT_CHOICES))
    return int(found)


def _number(text: str, what: str) -> float:
    t = text.strip(" \t")
    if not _NUMBER.fullmatch(t) or t.startswith("+-"):
        raise PlanError("the %s '%s' is not a decimal number" % (what, text))
    v = float(t)
    if not math.isfinite(v):
        raise PlanError("the %s '%s' is not a decimal number" % (what, text))
    return v


def _check_value(value: float, unit: int, model: int) -> None:
    what = "%s %s" % (number_text(value), unit_word(unit))
    if not abs(value) < 1e15:
        raise PlanError("the value %s cannot be sent: the command carries at most 15 digits before the point" % what)
    if float("%.6f" % value) != value:
        raise PlanError("the value %s cannot be sent: the command carries six decimals" % what)
    low, high = _BOUNDS[unit][0 if model == 1 else 1]
    if not low <= value <= high:
        raise PlanError(
            "the value %s is outside %s to %s %s, the bounds of the %s model (model= or RK7153_MODEL chooses)"
            % (what, number_text(low), number_text(high), unit_word(unit), "60V" if model == 1 else "30V")
        )


def _check_settle(seconds: float) -> None:
    if not 0 <= seconds <= MAX_SETTLE:
        raise PlanError("the settle time %s s is outside 0 to 86400 s" % number_text(seconds))


def _check_point(p: Point, model: int) -> None:
    _check_value(p.value, p.unit, model)
    if p.settle is not None:
        _check_settle(p.settle)
    if p.tolerance is not None and not (p.tolerance >= 0 and math.isfinite(p.tolerance)):
        raise PlanError("the tolerance %s is not a number of zero or more" % number_text(p.tolerance))


def _split_csv(line: str) -> List[str]:
    fields: List[str] = []
    field = ""
    quoted = was_quoted = False
    i = 0
    while i < len(line):
        c = line[i]
        if quoted:
            if c == '"' and line[i + 1 : i + 2] == '"':
                field += '"'
                i += 1
            elif c == '"':
                quoted = False
            else:
                field += c
        elif c == '"' and field.strip(" \t\r") == "":
            quoted = was_quoted = True
            field = ""
        elif c == ",":
            fields.append(field if was_quoted else field.strip(" \t\r"))
            field = ""
            was_quoted = False
        else:
            field += c
        i += 1
    if quoted:
        raise PlanError("a quoted field is not closed")
    fields.append(field if was_quoted else field.strip(" \t\r"))
    return fields


def _read_csv(text: str, model: int) -> List[Point]:
    order: List[int] = []
    points: List[Point] = []
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    for number, line in enumerate(lines, 1):
        t = line.strip(" \t\r")
        if not t or t.startswith("#"):
            continue
        try:
            fields = _split_csv(line)
            if not order:
                for f in fields:
                    if f not in _COLUMNS:
                        raise PlanError("unknown column '%s' (value, unit, settle, tolerance, label)" % f)
                    if _COLUMNS.index(f) in order:
                        raise PlanError("the column '%s' is named twice" % f)
                    order.append(_COLUMNS.index(f))
                if 0 not in order or 1 not in order:
                    raise PlanError("the header line names no value and unit columns")
                continue
            if len(fields) != len(order):
                raise PlanError("has %d fields, the header %d" % (len(fields), len(order)))
            got: Dict[str, Any] = {"value": 0.0, "unit": 0, "settle": None, "tolerance": None, "label": ""}
            for column, f in zip(order, fields):
                if column == 0:
                    got["value"] = _number(f, "value")
                elif column == 1:
                    got["unit"] = _unit(f)
                elif column == 2:
                    got["settle"] = _number(f, "settle time") if f else None
                elif column == 3:
                    got["tolerance"] = _number(f, "tolerance") if f else None
                else:
                    got["label"] = f
            p = Point(len(points) + 1, got["value"], Unit(got["unit"]), got["settle"], got["tolerance"], got["label"], number)
            _check_point(p, model)
            points.append(p)
        except PlanError as e:
            raise PlanError("line %d: %s" % (number, e.text)) from None
    if not order:
        raise PlanError("holds no header line (value,unit,settle,tolerance,label)")
    return points


def _no_constant(name: str) -> float:
    raise ValueError(name)


def _from_objects(items: Sequence[Any], model: int) -> List[Point]:
    points: List[Point] = []
    for number, e in enumerate(items, 1):
        try:
            if isinstance(e, (tuple, list)) and not isinstance(e, Point):
                e = dict(zip(_COLUMNS, e))
            elif isinstance(e, Point):
                e = {"value": e.value, "unit": unit_word(e.unit), "settle": e.settle, "tolerance": e.tolerance, "label": e.label}
                e = {k: v for k, v in e.items() if v is not None}
            if not isinstance(e, dict):
                raise PlanError("is not an object")
            for key in e:
                if key not in _COLUMNS:
                    raise PlanError("unknown member '%s' (value, unit, settle, tolerance, label)" % key)
            if "value" not in e or "unit" not in e:
                raise PlanError("needs a value and a unit")

            def num(key: str, what: str) -> float:
                v = e[key]
                if isinstance(v, bool) or not isinstance(v, (int, float)):
                    raise PlanError("the %s is not a number" % what)
                return float(v)

            value = num("value", "value")
            unit = e["unit"]
            if isinstance(unit, Unit):
                unit = unit_word(unit)
            if not isinstance(unit, str):
                raise PlanError("the unit is not a text")
            u = _unit(unit)
            settle = num("settle", "settle time") if "settle" in e else None
            tolerance = num("tolerance", "tolerance") if "tolerance" in e else None
            label = e.get("label", "")
            if not isinstance(label, str):
                raise PlanError("the label is not a text")
            p = Point(number, value, Unit(u), settle, tolerance, label, number)
            _check_point(p, model)
            points.append(p)
        except PlanError as ex:
            raise PlanError("point %d: %s" % (number, ex.text)) from None
    return points


def read_plan(path: Union[str, "os.PathLike[str]"], model: int = 0) -> Tuple[List[Point], str]:
    """The points of a plan file (CSV, or JSON when its name ends in .json),
    checked for the model, and the file's SHA-256; raises PlanError naming
    the file and line."""
    name = os.fspath(path)
    try:
        with open(name, "rb") as f:
            data = f.read()
    except OSError:
        raise PlanError("%s: cannot be read" % name) from None
    digest = hashlib.sha256(data).hexdigest()
    try:
        if name.endswith(".json"):
            try:
                items = json.loads(data.decode("utf-8"), parse_constant=_no_constant)
            except ValueError:
                raise PlanError("is not valid JSON") from None
            if not isinstance(items, list):
                raise PlanError("is not a JSON list of points")
            points = _from_objects(items, model)
        else:
            points = _read_csv(data.decode("utf-8", "surrogateescape"), model)
    except PlanError as e:
        raise PlanError("%s %s" % (name, e.text)) from None
    if not points:
        raise PlanError("%s holds no points" % name)
    return points, digest


def check_plan(points: Union[str, "os.PathLike[str]", Sequence[Any]], model: int = 0) -> List[Point]:
    """The checked points of a plan file, or of a list of points (dicts with
    value, unit, settle, tolerance and label, or tuples in that order)."""
    if isinstance(points, (str, os.PathLike)):
        return read_plan(points, model)[0]
    checked = _from_objects(list(points), model)
    if not checked:
        raise PlanError("the plan holds no points")
    return checked


def _safe_value(safe: Any, model: int) -> Tuple[float, int]:
    value, unit = safe
    u = _unit(unit_word(unit) if isinstance(unit, int) else str(unit))
    v = float(value)
    try:
        _check_value(v, u, model)
    except PlanError as e:
        raise PlanError("safe: %s" % e.text) from None
    return v, u


def _set_verified(c: Calibrator, value: float, unit: int) -> str:
    """Sets the output, the error queue read empty before and read after it,
    and the value read back against what was sent; returns the read-back
    ("5.000000 V")."""
    function = "rk7153_SetConfigOutputStatus"
    audited = _audit.ready()
    status = 0
    error: Optional[Tuple[int, str]] = None
    detail = ""
    try:
        with _LOCK:
            h = c._handle(function)
            c._before_change(function, h)
            status = _run(function, [h, unit, value, c._model], [])
            if status:
                from ._library import _error

                raise _error(function, status)
            c._check_change(function, h, (unit, value, c._model))
        held_unit, held = c.get_config_output_status()
        return shown(held, int(held_unit))
    except Rk7153Error as e:
        errors = getattr(e, "errors", None)
        if errors:
            error = (errors[0][0], errors[0][1])
        detail = str(e)
        raise
    finally:
        if audited:
            holds: Optional[Dict[str, object]] = None
            try:
                u, v = c.get_config_output_status()
                holds = {"output": {"value": v, "unit": unit_word(int(u))}}
            except Rk7153Error:
                pass
            _audit.change(c.resource, function, {"output": {"value": value, "unit": unit_word(unit)}}, holds, status, error, detail)


def make_safe(c: Calibrator, safe: Any) -> str:
    """Sets the safe value (value, unit), verified."""
    value, unit = _safe_value(safe, int(c.model))
    return _set_verified(c, value, unit)


def run(
    calibrator: Calibrator,
    points: Union[str, "os.PathLike[str]", Sequence[Any]],
    measure: Optional[Callable[[Point], float]] = None,
    settle: float = 2,
    record: Optional[Union[str, "os.PathLike[str]"]] = None,
    safe: Optional[Tuple[float, Union[Unit, int, str]]] = (0, Unit.V),
) -> Iterator[Result]:
    """Runs the plan (a plan file's path, or a list of points) on the
    calibrator, yielding each point's Result as it ends. The whole plan is
    checked first (PlanError, nothing sent). A failed point is recorded,
    the output made safe, and its error raised; out of tolerance is a
    Result with result "fail". safe=None leaves the output at the end."""
    model = int(calibrator.model)
    _check_settle_argument(settle)
    plan_path = ""
    digest = ""
    if isinstance(points, (str, os.PathLike)):
        plan_path = os.fspath(points)
        plan, digest = read_plan(plan_path, model)
    else:
        plan = check_plan(points, model)
    safe_value = None if safe is None else _safe_value(safe, model)
    return _run_points(calibrator, plan, plan_path, digest, measure, settle, record, safe_value)


def _check_settle_argument(settle: float) -> None:
    if isinstance(settle, bool) or not isinstance(settle, (int, float)):
        raise ArgumentError("run", None, "settle must be a number of seconds")
    try:
        _check_settle(float(settle))
    except PlanError as e:
        raise ArgumentError("run", None, e.text) from None


def _judge(row: Row) -> None:
    row.result = "done"
    if row.reading is not None and row.tolerance is not None:
        deviation = row.reading - row.value
        within = abs(deviation) <= row.tolerance + 1e-12 * max(abs(row.value), abs(row.reading))
        row.result = "pass" if within else "fail"


def _result(row: Row) -> Result:
    return Result(
        row.time,
        row.index,
        row.label,
        row.value,
        Unit(row.unit),
        row.read_back,
        int(row.output_status) if row.output_status else None,
        row.reading,
        row.deviation,
        row.tolerance,
        row.result,
        row.error,
    )


def _reading(value: object) -> float:
    if isinstance(value, str):
        found = _FIRST_NUMBER.search(value)
        if found is None:
            raise ValueError("the reading %r holds no number" % value)
        value = float(found.group(0))
    if isinstance(value, bool) or not isinstance(value, (int, float)) or not math.isfinite(value):
        raise ValueError("the reading %r is not a finite number" % (value,))
    return float(value)


def _run_points(
    c: Calibrator,
    plan: List[Point],
    plan_path: str,
    digest: str,
    measure: Optional[Callable[[Point], float]],
    settle: float,
    record_path: Optional[Union[str, "os.PathLike[str]"]],
    safe: Optional[Tuple[float, int]],
) -> Iterator[Result]:
    from . import ffi

    record = None
    if record_path is not None:
        header = [
            ("identification", c.query("*IDN?")),
            ("link", c.resource),
            ("model", "60V" if int(c.model) == 1 else "30V"),
            ("plan", plan_path),
            ("plan_sha256", digest),
            ("version", ffi.RK7153_VERSION_STRING),
            ("user", _record.user_name()),
            ("host", _record.host_name()),
            ("started", _record.utc_now()),
        ]
        record = _record.Record(os.fspath(record_path), header)
    try:
        for p in plan:
            row = Row(p.index, p.label, p.value, int(p.unit), p.tolerance)
            try:
                _set_verified(c, p.value, int(p.unit))
                unit, value = c.get_config_output_status()
                row.read_back = shown(value, int(unit))
                time.sleep(settle if p.settle is None else p.settle)
                code = c.check_error_status_output()
                row.output_status = str(int(code))
                if code:
                    raise Rk7153Error("rk7153_CheckErrorStatusOutput", int(code), _status_text(int(code)))
                if measure is not None:
                    row.reading = _reading(measure(p))
                _judge(row)
            except Exception as e:
                row.result = "error"
                errors = getattr(e, "errors", None)
                row.error = ("%d %s" % errors[0]) if errors else str(e)
                row.error = row.error.replace("\n", " ").replace("\r", " ")
                row.time = _record.utc_now()
                if record is not None:
                    record.write(row)
                raise
            row.time = _record.utc_now()
            if record is not None:
                record.write(row)
            yield _result(row)
    finally:
        # Safe at the end, whatever ended the run: the last point, a failure,
        # KeyboardInterrupt, or the caller's stopping.
        try:
            if safe is not None:
                row = Row(0, "safe", safe[0], safe[1], None)
                try:
                    row.read_back = _set_verified(c, safe[0], safe[1])
                    row.read_back = shown(safe[0], safe[1])
                    row.result = "safe"
                except Exception as e:
                    row.result = "error"
                    row.error = str(e).replace("\n", " ")
                    raise
                finally:
                    row.time = _record.utc_now()
                    if record is not None:
                        record.write(row)
        finally:
            if record is not None:
                record.close()


def _status_text(code: int) -> str:
    from ._library import error_message

    return error_message(code)
