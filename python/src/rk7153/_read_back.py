"""The read-back of the value setters under check_errors: the getter that
reads each setter's values back, and the comparison of what was sent with
what the calibrator holds, across units of one quantity."""

from __future__ import annotations


from . import ffi
from ._errors import ReadBackError
from ._generated import DeltaQuantity, Unit
from ._library import _error
from ._support import _UNSET, _output, _run, _unit_word

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple

    # (setter value, setter unit or None, getter value, getter unit or None)
    Pair = Tuple[str, Optional[str], str, Optional[str]]


def _quantity(unit: int) -> int:
    # The delta getter asks for the quantity the unit belongs to.
    if unit <= Unit.V:
        return DeltaQuantity.VOLTAGE
    return DeltaQuantity.CURRENT if unit <= Unit.MA else DeltaQuantity.TEMPERATURE


# Setter: (getter, its inputs from the setter's arguments, the values compared).
_READ_BACKS: Dict[str, Tuple[str, Callable[[Dict[str, Any]], List[int]], List[Pair]]] = {
    "rk7153_SetConfigOutputStatus": (
        "rk7153_GetConfigOutputStatus",
        lambda a: [],
        [("value", "unit", "value", "unit")],
    ),
    "rk7153_SetConfigDeltaValue": (
        "rk7153_GetConfigDeltaValue",
        lambda a: [_quantity(a["unit"])],
        [("delta", "unit", "delta", "unit")],
    ),
    "rk7153_SetConfigVoltageDiv": (
        "rk7153_GetConfigVoltageDivState",
        lambda a: [],
        [("factor", None, "factor", None)],
    ),
    "rk7153_SetRjTempValueMan": (
        "rk7153_GetRjTempValueMan",
        lambda a: [],
        [("temperature", "unit", "temperature", "unit")],
    ),
    "rk7153_SetConfigDisplayContrast": (
        "rk7153_GetConfigDisplayContrast",
        lambda a: [],
        [("contrast", None, "contrast", None)],
    ),
    "rk7153_SetConfigListRamp2": (
        "rk7153_GetConfigListRamp2",
        lambda a: [a["pointNumber"]],
        [("value", "unit", "value", "unit"), ("dwellSeconds", None, "dwellSeconds", None)],
    ),
    "rk7153_SetConfigRamp1": (
        "rk7153_GetConfigRamp1",
        lambda a: [],
        [
            ("dwellSeconds", None, "dwellSeconds", None),
            ("stepWidth", "unit", "stepWidth", "stepUnit"),
            ("startValue", "unit", "startValue", "startUnit"),
            ("stopValue", "unit", "stopValue", "stopUnit"),
        ],
    ),
    "rk7153_SetStoreIdOutputValue": (
        "rk7153_GetStoreOutputValue",
        lambda a: [a["memory"]],
        [("value1", "unit1", "value1", "unit1"), ("value2", "unit2", "value2", "unit2")],
    ),
}

# Each unit of voltage and current as (quantity, its size in volts or amperes).
_SCALE: Dict[int, Tuple[str, float]] = {Unit.UV: ("V", 1e-6), Unit.MV: ("V", 1e-3), Unit.V: ("V", 1.0), Unit.UA: ("A", 1e-6), Unit.MA: ("A", 1e-3)}
_TEMPERATURES = (Unit.DEGC, Unit.DEGF, Unit.K)


def _kelvin(value: float, unit: int) -> float:
    if unit == Unit.DEGC:
        return value + 273.15
    return (value - 32.0) * 5.0 / 9.0 + 273.15 if unit == Unit.DEGF else value


def _from_kelvin(value: float, unit: int) -> float:
    if unit == Unit.DEGC:
        return value - 273.15
    return (value - 273.15) * 9.0 / 5.0 + 32.0 if unit == Unit.DEGF else value


def _in_unit(value: float, held_unit: int, sent_unit: int) -> Optional[float]:
    """value, read back in held_unit, in sent_unit; None when the two are of
    different quantities."""
    if held_unit == sent_unit:
        return value
    if held_unit in _SCALE and sent_unit in _SCALE:
        (quantity, factor), (sent_quantity, sent_factor) = _SCALE[held_unit], _SCALE[sent_unit]
        return value * factor / sent_factor if quantity == sent_quantity else None
    if held_unit in _TEMPERATURES and sent_unit in _TEMPERATURES:
        return _from_kelvin(_kelvin(value, held_unit), sent_unit)
    return None


def _differs(sent: float, held: Optional[float]) -> bool:
    # Half a unit of the sixth decimal, and room for a unit's conversion.
    return held is None or not abs(held - sent) <= 5e-7 + 1e-12 * abs(sent)


def _read_back(setter: str, handle: int, arguments: Sequence[Any]) -> None:
    """Reads back what setter sent (its arguments, in the C order without the
    handle) and raises ReadBackError for a value the instrument does not hold;
    a failed read raises the getter's error. Called with the lock held."""
    found = _READ_BACKS.get(setter)
    if found is None:
        return
    getter, inputs, pairs = found
    names = [name for name, _ in ffi.FUNCTIONS[setter][1:]]
    given = dict(zip(names, arguments))
    call: List[Any] = [handle, *inputs(given)]
    outputs = {name: _output(ctype) for name, ctype in ffi.FUNCTIONS[getter][len(call) :]}
    status = _run(getter, call, list(outputs.values()))
    if status:
        raise _error(getter, status)
    for sent_name, sent_unit_name, held_name, held_unit_name in pairs:
        sent = float("%f" % given[sent_name])  # what the line carried
        value = outputs[held_name].value
        unit = given[sent_unit_name] if sent_unit_name else None
        held_unit = outputs[held_unit_name].value if held_unit_name else None
        if held_unit == _UNSET:
            held_unit = unit  # an answer without a unit: taken as the unit sent
        if value != value:
            held: Optional[float] = None
        elif unit is None or held_unit is None:
            held = value
        else:
            held = _in_unit(value, held_unit, unit)
        if not _differs(sent, held):
            continue
        word = "" if unit is None else _unit_word(unit)
        if value != value:
            holds = "nothing the read-back could read"
        elif held is None:
            holds = "%f %s" % (value, _unit_word(held_unit or 0))
        else:
            holds = ("%f %s" % (held, word)).rstrip()
        text = "sent %s, the calibrator holds %s" % (("%f %s" % (sent, word)).rstrip(), holds)
        if len(pairs) > 1:
            text = "%s: %s" % (_snake(sent_name), text)
        raise ReadBackError(setter, text, sent, held, word)


def _snake(name: str) -> str:
    return "".join("_" + c.lower() if c.isupper() else c for c in name)
