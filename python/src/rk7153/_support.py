"""Small helpers shared by the package's modules: the loaded library, the
lock around every call, the log, and the conversions of arguments and
outputs."""

from __future__ import annotations

import ctypes
import logging
import math
import threading
from collections import namedtuple

from . import _errors, ffi

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, List, Optional, Tuple, Type, TypeVar

    E = TypeVar("E")

_c_int = ctypes.c_int
_c_double = ctypes.c_double
_byref = ctypes.byref

_INT_MIN = -(2**31)
_INT_MAX = 2**31 - 1
# Outputs are pre-filled so that one the call left unwritten is told apart.
_UNSET = _INT_MIN
_NAN = float("nan")

# Held around the validity check of a handle and its call, and around every
# open and close, so a handle that another thread closes and hands out again
# cannot reach the other instrument.
_LOCK = threading.Lock()

_library: Optional[Any] = None

# Each library call at DEBUG; silent unless the application configures logging.
_LOG = logging.getLogger("rk7153")
_LOG.addHandler(logging.NullHandler())
_DEBUG = logging.DEBUG


def _shown(argument: object) -> str:
    if isinstance(argument, ctypes.Array):
        return repr(_decode(argument))
    if isinstance(argument, bytes):
        return repr(argument.decode("latin-1"))
    if isinstance(argument, (ctypes.c_int, ctypes.c_double)):
        return "->%r" % argument.value  # an output, as the call left it
    return repr(argument)


def _log_call(function: str, arguments: Tuple[object, ...], status: int) -> None:
    """Logs a call made: its C name, its arguments (the handle first) and its status."""
    _LOG.debug("%s(%s) returned %d", function, ", ".join(_shown(a) for a in arguments), status)


def _lib() -> Any:
    assert _library is not None, "no connection was ever opened"
    return _library


def _output(ctype: Any) -> Any:
    """A fresh output for a parameter of ctypes type ctype (a pointer, or
    c_char_p for a text), filled so that one the call left unwritten is told
    apart."""
    if ctype is ctypes.c_char_p:
        return _buffer()
    return ctypes.c_double(_NAN) if ctype._type_ is ctypes.c_double else ctypes.c_int(_UNSET)


def _run(function: str, arguments: List[Any], outputs: List[Any]) -> int:
    """One call of the loaded library, logged: its inputs (the handle first)
    and then its outputs, which it writes. Called with _LOCK held."""
    pointers = [o if isinstance(o, ctypes.Array) else _byref(o) for o in outputs]
    status = int(getattr(_lib(), function)(*arguments, *pointers))
    if _LOG.isEnabledFor(_DEBUG):
        _log_call(function, (*arguments, *outputs), status)
    return status


def _buffer() -> Any:
    return ctypes.create_string_buffer(ffi.RK7153_ANSWER_SIZE)


def _decode(buffer: Any) -> str:
    # .value stops at the NUL and never reads past the array; latin-1 maps
    # every byte, so an odd answer cannot raise.
    return str(buffer.value.decode("latin-1"))


def _wrong_type(method: str, name: str, expected: str, value: object) -> TypeError:
    return TypeError("%s() argument '%s' must be %s, not %s" % (method, name, expected, type(value).__name__))


def _int(value: object, name: str, method: str, function: str) -> int:
    if type(value) is not int:
        # An int subclass (an enum, bool) or an integer type of another
        # library; never a float, which ctypes would cut.
        index = getattr(type(value), "__index__", None)
        if index is None:
            raise _wrong_type(method, name, "int", value)
        value = index(value)
    assert isinstance(value, int)
    if not _INT_MIN <= value <= _INT_MAX:
        # ctypes would wrap it into another, valid-looking value.
        raise _errors.ArgumentError(
            function, None, "%s %d is outside the range of a C int (nothing sent)" % (name, value), parameter=name
        )
    return value


def _float(value: object, name: str, method: str, function: str) -> float:
    if type(value) is float:
        return value
    if isinstance(value, (str, bytes)) or not hasattr(type(value), "__float__"):
        raise _wrong_type(method, name, "float", value)
    try:
        return float(value)  # type: ignore[arg-type]
    except OverflowError:
        raise _errors.ArgumentError(
            function, None, "%s %d is too large for a C double (nothing sent)" % (name, value), parameter=name  # type: ignore[str-format]
        ) from None


def _decimal(value: float) -> str:
    # 4e-07 as 0.0000004: the value as the caller wrote it, without an exponent.
    from decimal import Decimal  # only for a refusal's text

    return format(Decimal(repr(value)), "f")


def _six_decimals(value: float, unit: Optional[int], name: str, function: str) -> float:
    """value, when the "%f" of the command carries it unchanged; else refused
    unsent. A value outside the finite numbers is left to the library's
    range check."""
    if math.isfinite(value) and not math.isclose(float("%f" % value), value, rel_tol=1e-12, abs_tol=1e-12):
        what = _decimal(value) if unit is None else "%s %s" % (_decimal(value), _unit_word(unit))
        if unit is None:
            what = "%s %s" % (name, what)
        raise _errors.ArgumentError(
            function, None, "%s cannot be sent: the command carries six decimals" % what, parameter=name
        )
    return value


# The words of the tool, by Unit value.
UNIT_WORDS = ("uV", "mV", "V", "uA", "mA", "degC", "degF", "K")


def _unit_word(unit: int) -> str:
    return UNIT_WORDS[unit] if 0 <= unit < len(UNIT_WORDS) else "(unit %d)" % unit


def _str(value: object, name: str, method: str, function: str) -> bytes:
    if not isinstance(value, str):
        raise _wrong_type(method, name, "str", value)
    if "\0" in value:
        # ctypes would cut the text at the NUL and send the rest unseen.
        raise _errors.ArgumentError(function, None, "%s holds a NUL character (nothing sent)" % name, parameter=name)
    try:
        return value.encode("latin-1")
    except UnicodeEncodeError as e:
        raise _errors.ArgumentError(
            function, None, "%s holds %r, which has no byte on the line (nothing sent)" % (name, e.object[e.start]),
            parameter=name,
        ) from None


def _unwritten(function: str, name: str) -> _errors.AnswerError:
    return _errors.AnswerError(function, 0, "the answer left %s unwritten" % name)


def _out_int(value: int, name: str, function: str) -> int:
    if value == _UNSET:
        raise _unwritten(function, name)
    return value


def _out_float(value: float, name: str, function: str) -> float:
    if value != value:  # still the NaN it was filled with
        raise _unwritten(function, name)
    return value


def _out_enum(cls: Type[E], value: int, name: str, function: str) -> E:
    if value == _UNSET:
        raise _unwritten(function, name)
    try:
        return cls(value)  # type: ignore[call-arg]
    except ValueError:
        return value  # type: ignore[return-value]


def _maybe_enum(cls: Type[E], value: int) -> Optional[E]:
    return None if value == _UNSET else _out_enum(cls, value, "", "")


def _record(name: str, fields: str) -> Any:
    cls = namedtuple(name, fields)  # type: ignore[misc]
    cls.__module__ = "rk7153"
    return cls
