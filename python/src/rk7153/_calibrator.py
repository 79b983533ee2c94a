"""The Calibrator: one open connection, the road of each of its library
calls (the lock, the handle's check, the log, the error raised), and the
checks of check_errors (the error queue before and after a change, and the
read-back)."""

from __future__ import annotations

import ctypes
import re
import warnings

from . import _audit, _support, ffi
from ._connections import SERIAL, _forget, _link, _open, _why
from ._errors import CheckError, ErrorQueueWarning, InstrumentError, NotOpenError
from ._generated import SIX_DECIMALS, Model, Status, _Methods
from ._library import _error
from ._read_back import _READ_BACKS, _read_back
from ._support import _LOCK, _buffer, _decode, _float, _int, _output, _run, _six_decimals, _str

TYPE_CHECKING = False
if TYPE_CHECKING:
    from types import TracebackType
    from typing import Any, Callable, Dict, List, NamedTuple, Optional, Tuple, Type

    class ErrorEntry(NamedTuple):
        """One entry of the instrument's error queue."""

        number: int
        text: str

else:
    ErrorEntry = _support._record("ErrorEntry", "number text")


class Calibrator(_Methods):
    """One open connection; get it from open(), open_serial() or open_gpib().

    Use it as a context manager, or call close(). Safe to share between
    threads: the library serialises the calls. query() and write() are
    receive_scpi() and send_scpi()."""

    def __init__(self, link: str, handle: int, where: str, token: object, model: int, check_errors: bool) -> None:
        self._link = link
        self._h = handle
        self._where = where
        self._token = token
        self._model = model
        self._check_errors = check_errors
        self._earlier: List[ErrorEntry] = []

    @property
    def handle(self) -> int:
        """The library's instrument handle."""
        return self._h

    @property
    def link(self) -> str:
        """"serial" or "gpib"."""
        return self._link

    @property
    def resource(self) -> str:
        """What was opened: a COM port, a device, an address or GPIB0::n::INSTR."""
        return self._where

    @property
    def model(self) -> Model:
        """The model the setters assume when given none."""
        return Model(self._model) if self._model in (0, 1) else Model.MODEL_30V_52MA

    @property
    def check_errors(self) -> bool:
        """Whether each change is followed by a read of the instrument's error queue."""
        return self._check_errors

    @property
    def closed(self) -> bool:
        return _open.get((self._link, self._h)) is not self._token

    def __repr__(self) -> str:
        return "<rk7153.Calibrator %s handle %d%s>" % (self._where, self._h, " closed" if self.closed else "")

    def __enter__(self) -> Calibrator:
        return self

    def __exit__(
        self,
        kind: Optional[Type[BaseException]],
        value: Optional[BaseException],
        tb: Optional[TracebackType],
    ) -> None:
        self.close()

    def _not_open(self, function: str, why: str) -> NotOpenError:
        status = ffi.RK7153_SERIAL_NOT_OPEN if self._link == SERIAL else ffi.RK7153_ERR_GPIB_NOT_OPEN
        return NotOpenError(function, status, "%s: %s" % (self._where, why))

    # Called with _LOCK held.
    def _handle(self, function: str) -> int:
        if _open.get((self._link, self._h)) is not self._token:
            raise self._not_open(function, _why.get(self._token, "the connection is closed"))
        if _link["current"] != self._link:
            raise self._not_open(
                function,
                "the %s link was opened since (%s); every handle now uses it, until this link is opened again"
                % (_link["current"], _link["by"]),
            )
        return self._h

    # The road of every generated method: the inputs checked in the C order
    # (nothing is sent when one is refused), then the call with the lock held.
    def _call(self, function: str, method: str, **inputs: object) -> Tuple[Any, ...]:
        """Calls function with inputs; returns the values of its outputs."""
        arguments = _checked(function, method, inputs)
        outputs = [_output(ctype) for _, ctype in ffi.FUNCTIONS[function][1 + len(arguments) :]]
        with _LOCK:
            status = _run(function, [self._handle(function), *arguments], outputs)
        if status:
            raise _error(function, status)
        return tuple(_decode(o) if isinstance(o, ctypes.Array) else o.value for o in outputs)

    def _change(self, function: str, method: str, **inputs: object) -> None:
        """Calls function, a change of the instrument, with inputs; with
        check_errors the error queue is read before and after it and its
        values are read back."""
        arguments = _checked(function, method, inputs)
        audited = _audit.ready()
        status = 0
        try:
            with _LOCK:
                h = self._handle(function)
                if self._check_errors:
                    self._before_change(function, h)
                status = _run(function, [h, *arguments], [])
                if not status and self._check_errors:
                    self._check_change(function, h, tuple(arguments))
            if status:
                raise _error(function, status)
        except Exception as e:
            if audited:
                errors = getattr(e, "errors", None)
                _audit.change(self._where, function, dict(inputs), None, status, errors[0] if errors else None, str(e))
            raise
        if audited:
            _audit.change(self._where, function, dict(inputs), _held(function, self._h, arguments), 0)

    def _returns_code(self, function: str, kind: str) -> int:
        with _LOCK:
            code = _run(function, [self._handle(function)], [])
        if kind == "problem":
            if code == 0:
                return code
            if 310 <= code <= 323:
                return Status(code) if code in Status._value2member_map_ else code
        elif code not in (-1, ffi.RK7153_ERR_WRITE, ffi.RK7153_ERR_READ, ffi.RK7153_ERR_NAK, ffi.RK7153_ERR_EOT):
            return code  # the instrument's error number
        raise _error(function, code)

    # Called with _LOCK held.
    def _drain(self, handle: int, function: str) -> List[ErrorEntry]:
        entries: List[ErrorEntry] = []
        answer = _buffer()
        # The library's own bound on the queue, whatever the instrument answers.
        for _ in range(ffi.RK7153_SYSTEM_ERROR_MAX_QUERIES):
            status = _run("rk7153_receive_scpi", [handle, b"SYSTEM:ERROR?"], [answer])
            if status:
                raise _error("rk7153_receive_scpi", status)
            text = _decode(answer)
            entry = _parse_error(text)
            if entry is None:
                # A cut or garbled answer may have been a refusal: never "no error".
                raise CheckError(function, "the error queue's answer held no number: %r" % text, text)
            if entry.number == 0:
                break
            entries.append(entry)
        return entries

    # Called with _LOCK held, before a change: what the queue holds is older
    # than the change, so it is told (a warning, and earlier_errors), not
    # blamed on it.
    def _before_change(self, function: str, handle: int) -> None:
        entries = self._drain(handle, function)
        self._earlier = entries
        if entries:
            warnings.warn(
                ErrorQueueWarning(
                    "before this change the error queue held: %s" % "; ".join("%d %s" % e for e in entries),
                    [(e.number, e.text) for e in entries],
                ),
                stacklevel=4,  # the caller of the method
            )

    # Called with _LOCK held, after a change that returned 0.
    def _check_change(self, function: str, handle: int, arguments: Tuple[Any, ...]) -> None:
        entries = self._drain(handle, function)
        if entries:
            raise InstrumentError(function, entries[0].number, entries[0].text, [(e.number, e.text) for e in entries])
        _read_back(function, handle, arguments)

    @property
    def earlier_errors(self) -> List[ErrorEntry]:
        """With check_errors: what the error queue held before the last change
        (read empty then, and warned of as ErrorQueueWarning); [] when it held
        nothing."""
        return list(self._earlier)

    def errors(self) -> List[ErrorEntry]:
        """Reads the instrument's error queue empty ("SYSTEM:ERROR?" until it
        answers 0, at most 100 times) and returns its entries, oldest first,
        as (number, text) named tuples; [] when it held none.

        Raises CheckError for an answer without a number, LinkError when an
        exchange fails, NotOpenError when closed."""
        with _LOCK:
            return self._drain(self._handle("rk7153_receive_scpi"), "rk7153_receive_scpi")

    def run(
        self,
        points: Any,
        measure: Optional[Callable[..., float]] = None,
        settle: float = 2,
        record: Optional[str] = None,
        safe: Optional[Tuple[float, Any]] = (0, "V"),
    ) -> Any:
        """A calibration run of the plan on this calibrator: rk7153.cal.run()."""
        from . import cal

        return cal.run(self, points, measure, settle, record, safe)

    def query(self, query: str) -> str:
        """receive_scpi(): sends a query line as given and returns its answer."""
        return self.receive_scpi(query)

    def write(self, command: str) -> None:
        """send_scpi(): sends a command line as given."""
        self.send_scpi(command)

    def close(self) -> None:
        """Closes the connection; closing a closed one does nothing."""
        with _LOCK:
            key = (self._link, self._h)
            if _open.get(key) is not self._token:
                return
            self._handle("rk7153_close")
            status = _run("rk7153_close", [self._h], [])
            # Whatever the outcome, the handle is not this connection's any more.
            _forget(key, "the connection is closed")
        if status:
            raise _error("rk7153_close", status)


def _held(function: str, handle: int, arguments: List[Any]) -> Optional[Dict[str, object]]:
    """For the audit trail: what the setter's getter reads after it; None
    when it has none or the read fails."""
    found = _READ_BACKS.get(function)
    if found is None:
        return None
    getter, inputs, _ = found
    given = dict(zip([name for name, _ in ffi.FUNCTIONS[function][1:]], arguments))
    call: List[Any] = [handle, *inputs(given)]
    outputs = {name: _output(ctype) for name, ctype in ffi.FUNCTIONS[getter][len(call) :]}
    with _LOCK:
        status = _run(getter, call, list(outputs.values()))
    return None if status else {name: o.value for name, o in outputs.items()}


def _parse_error(answer: str) -> Optional[ErrorEntry]:
    """An entry of "SYSTEM:ERROR?" (`-222,"Data out of range"`), number 0 for
    "no error"; None for an answer that starts with no number."""
    found = _ENTRY.match(answer)
    if found is None:
        return None
    text = found.group(2).strip()
    if len(text) >= 2 and text[0] == text[-1] == '"':
        text = text[1:-1]
    return ErrorEntry(int(found.group(1)), text)


_ENTRY = re.compile(r"\s*([+-]?[0-9]+)\s*,?(.*)", re.S)


# An input's check by its C type.
_CHECKS: Dict[Any, Callable[[object, str, str, str], Any]] = {ctypes.c_int: _int, ctypes.c_double: _float, ctypes.c_char_p: _str}


def _checked(function: str, method: str, inputs: Dict[str, object]) -> List[Any]:
    """The inputs of a call (by the method's names, in the C order) as the
    library takes them; raises for one it cannot take."""
    names = list(inputs)
    checked = [_CHECKS[ctype](inputs[name], name, method, function) for name, (_, ctype) in zip(names, ffi.FUNCTIONS[function][1:])]
    given = dict(zip(names, checked))
    for name, unit in SIX_DECIMALS.get(function, {}).items():
        _six_decimals(given[name], None if unit is None else given[unit], name, function)
    return checked
