"""The library loader, Calibrator (with the checks of check_errors: the error
queue and the read-back), list_resources() and the open functions."""

from __future__ import annotations

import ctypes
import io
import os
import re
import struct
import sys
import warnings

from . import _support, ffi
from ._errors import (
    AnswerError,
    ArgumentError,
    CheckError,
    ErrorQueueWarning,
    GpibError,
    InstrumentError,
    LibraryError,
    LinkError,
    LinkInUseError,
    LinkTimeoutError,
    NotOpenError,
    ReadBackError,
    RefusedError,
    Rk7153Error,
    SerialPortError,
)
from ._generated import ANSWER_CODES_FROM, DataFormat, DeltaQuantity, Model, Status, Unit, _Methods
from ._support import _DEBUG, _LOCK, _LOG, _NAN, _UNSET, _buffer, _byref, _c_int, _decode, _float, _int, _log_call, _str, _unit_word

TYPE_CHECKING = False
if TYPE_CHECKING:
    from types import TracebackType
    from typing import Any, Callable, Dict, List, NamedTuple, Optional, Sequence, Tuple, Type, Union

    # (setter value, setter unit or None, getter value, getter unit or None)
    Pair = Tuple[str, Optional[str], str, Optional[str]]

    class ErrorEntry(NamedTuple):
        """One entry of the instrument's error queue."""

        number: int
        text: str

else:
    ErrorEntry = _support._record("ErrorEntry", "number text")

SERIAL = "serial"
GPIB = "gpib"


def _error_class(status: int, function: str = "") -> Type[Rk7153Error]:
    if -100 < status <= ANSWER_CODES_FROM.get(function, -100):
        return AnswerError
    if status == ffi.RK7153_ERR_READ:
        return LinkTimeoutError
    if status in (ffi.RK7153_ERR_NAK, ffi.RK7153_ERR_EOT):
        return RefusedError
    if status == ffi.RK7153_ERR_WRITE:
        return LinkError
    if 220 <= status <= 239:
        return GpibError
    if -109 <= status <= -101:
        return SerialPortError
    if -100 < status < 0:
        return ArgumentError
    return Rk7153Error


# ---- The library ------------------------------------------------------------


def _platform() -> Tuple[str, int]:
    """The system ("nt", "darwin", "posix") and the interpreter's pointer bits."""
    system = "nt" if os.name == "nt" else "darwin" if sys.platform == "darwin" else "posix"
    return system, struct.calcsize("P") * 8


def _beside_names() -> Tuple[str, ...]:
    system, bits = _platform()
    if system == "nt":
        # One wheel may carry both DLLs: the one that fits this interpreter first.
        return ("win%d/rk7153.dll" % bits, "rk7153.dll")
    if system == "darwin":
        return ("librk7153.dylib",)
    return ("librk7153.so.1", "librk7153.so")


def find_library() -> str:
    """The library to load: RK7153_LIBRARY when set, else one beside the
    package (on Windows win64/rk7153.dll for a 64-bit Python, win32/rk7153.dll
    for a 32-bit one, then rk7153.dll), else the name the system loader
    searches for. LibraryError when none is found on Windows."""
    configured = os.environ.get("RK7153_LIBRARY")
    if configured:
        return configured
    here = os.path.dirname(os.path.abspath(__file__))
    for name in _beside_names():
        path = os.path.join(here, *name.split("/"))
        if os.path.isfile(path):
            return path
    system = _platform()[0]
    if system != "nt":
        # The loader's own search (LD_LIBRARY_PATH, its cache, the system
        # directories) finds the library by its SONAME.
        return "librk7153.dylib" if system == "darwin" else "librk7153.so.1"
    import ctypes.util  # searches PATH, which LoadLibrary of a bare name does not

    found = ctypes.util.find_library("rk7153")
    if found:
        return found
    raise LibraryError(
        "rk7153.dll not found: set RK7153_LIBRARY to its path, put it beside the package "
        "(%s) or in a folder on PATH" % here
    )


def load_library(path: Optional[str] = None) -> Any:
    """Loads the library (find_library() when path is None), declares its
    functions and makes it the one every Calibrator uses. Loading happens
    at the first open by itself; call this to choose the file or to fail
    early. Another library than the one in use is refused while a
    connection is open."""
    with _LOCK:
        if path is None and _support._library is not None:
            return _support._library
        path = path or find_library()
        # WinDLL: the 32-bit DLL's functions are __stdcall (64-bit has one convention).
        loader: Any = getattr(ctypes, "WinDLL") if os.name == "nt" else ctypes.CDLL
        try:
            lib = loader(path)
        except OSError as e:
            hint = "" if os.environ.get("RK7153_LIBRARY") else " (set RK7153_LIBRARY to the library's path)"
            raise LibraryError("cannot load %s: %s%s" % (path, e, hint)) from e
        missing = ffi.declare(lib)
        if missing:
            raise LibraryError("%s lacks %s: it does not match this package" % (path, ", ".join(missing)))
        current = _support._library
        if current is not None and current._handle != lib._handle and _open:
            # The open handles belong to the library in use; in another one
            # the same numbers name other connections.
            raise LibraryError("cannot load %s: close every connection of the library in use first" % path)
        _support._library = lib
        return lib


def _loaded() -> Any:
    return _support._library if _support._library is not None else load_library()


def error_message(status: int) -> str:
    """The library's text for a status code."""
    lib = _loaded()
    buffer = _buffer()
    if lib.rk7153_error_message(_int(status, "status", "error_message", "rk7153_error_message"), buffer, len(buffer)) != 0:
        return "status %d" % status
    return _decode(buffer)


def last_error() -> str:
    """The detail of this thread's last failed call ("" when none failed)."""
    lib = _loaded()
    buffer = ctypes.create_string_buffer(512)
    if lib.rk7153_last_error(buffer, len(buffer)) != 0:
        return ""
    return _decode(buffer)


def trace(path: Optional[str]) -> None:
    """Switches the communication trace: None or "" off, "stderr", or a file
    to append to."""
    lib = _loaded()
    argument = None if not path else _str(path, "path", "trace", "rk7153_trace")
    status = lib.rk7153_trace(argument)
    if _LOG.isEnabledFor(_DEBUG):
        _log_call("rk7153_trace", (argument,), status)
    if status:
        raise _error("rk7153_trace", status)


def _error(function: str, status: int) -> Rk7153Error:
    # Asked at once, in the failing thread: the detail is per thread.
    return _error_class(status, function)(function, status, error_message(status), last_error())


# ---- The read-back of the value setters (check_errors) -----------------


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


def _read_back(setter: str, handle: int, arguments: Sequence[Any], raise_error: Callable[[str, int], None]) -> None:
    """Reads back what setter sent (its arguments, in the C order without the
    handle) and raises ReadBackError for a value the instrument does not hold;
    a failed read is raised by raise_error. Called with the lock held."""
    found = _READ_BACKS.get(setter)
    if found is None:
        return
    getter, inputs, pairs = found
    names = [name for name, _ in ffi.FUNCTIONS[setter][1:]]
    given = dict(zip(names, arguments))
    outputs: Dict[str, Any] = {}
    call: List[Any] = [handle] + list(inputs(given))
    shown: List[Any] = list(call)
    for name, ctype in ffi.FUNCTIONS[getter][len(call):]:
        outputs[name] = ctypes.c_double(_NAN) if ctype._type_ is ctypes.c_double else ctypes.c_int(_UNSET)
        call.append(_byref(outputs[name]))
        shown.append(outputs[name])
    status = int(getattr(_support._lib(), getter)(*call))
    if _LOG.isEnabledFor(_DEBUG):
        _log_call(getter, tuple(shown), status)
    if status:
        raise_error(getter, status)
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


# ---- Resources --------------------------------------------------------------


def list_resources() -> Tuple[str, ...]:
    """The resources of this machine, nothing opened: on Linux the entries of
    /dev/serial/by-id, /dev/ttyUSB*, /dev/ttyACM* and the /dev/ttyS* the
    kernel knows as real ports; on Windows the COM ports the system names
    (\\\\.\\COMn); then each of COM1 to COM4 that an RK7153_COMn setting
    names. GPIB addresses are not listed: finding them takes an exchange
    with each."""
    ports = _windows_ports() if os.name == "nt" else _posix_ports("/dev", "/sys/class/tty")
    configured = ["COM%d" % n for n in range(1, 5) if os.environ.get("RK7153_COM%d" % n)]
    return tuple(ports + configured)


def _entries(folder: str, prefix: str) -> List[str]:
    try:
        names = os.listdir(folder)
    except OSError:
        return []
    # Sorted by their bytes, as the tool sorts them.
    return sorted((folder + "/" + n for n in names if n.startswith(prefix)), key=os.fsencode)


def _real_uart(sys_tty: str, path: str) -> bool:
    # The 8250 driver makes ttyS0-3 whether the hardware is there or not; the
    # port type (0: unknown) tells a real one, without opening it.
    try:
        with io.open(os.path.join(sys_tty, os.path.basename(path), "type"), encoding="ascii") as f:
            return int(f.read().split()[0]) != 0
    except (OSError, ValueError, IndexError):
        return False


def _posix_ports(dev: str, sys_tty: str) -> List[str]:
    out = _entries(dev + "/serial/by-id", "")
    for prefix in ("ttyUSB", "ttyACM", "ttyS"):
        out += [p for p in _entries(dev, prefix) if prefix != "ttyS" or _real_uart(sys_tty, p)]
    return out


def _windows_ports() -> List[str]:
    query = getattr(ctypes, "windll").kernel32.QueryDosDeviceW
    target = ctypes.create_unicode_buffer(512)
    return ["\\\\.\\COM%d" % n for n in range(1, 257) if query("COM%d" % n, target, len(target)) != 0]


# ---- Settings of a connection -----------------------------------------------

_MODEL_NAMES = {"60V": Model.MODEL_60V_22MA, "30V": Model.MODEL_30V_52MA, "1": Model.MODEL_60V_22MA, "0": Model.MODEL_30V_52MA}


def _model(model: Union[Model, int, str, None], function: str) -> int:
    """The model of a connection: the argument, else RK7153_MODEL, else the
    default the tool shares."""
    source = "model"
    if model is None:
        model = os.environ.get("RK7153_MODEL") or None
        source = "RK7153_MODEL"
        if model is None:
            return int(Model.MODEL_30V_52MA)  # RK7153_MODEL_DEFAULT
    if isinstance(model, str):
        found = _MODEL_NAMES.get(model.strip().upper())
        if found is None:
            raise ArgumentError(
                function, None, "%s %r is not a model: 60V, 30V, 1 or 0 (nothing opened)" % (source, model), parameter="model"
            )
        return int(found)
    value = _int(model, "model", "open", function)
    if value not in (0, 1):
        raise ArgumentError(function, None, "model %d is not a model: 0 or 1 (nothing opened)" % value, parameter="model")
    return value


# ---- Connections ------------------------------------------------------------

# (link, handle): the token of the connection open there. A token that is no
# longer there marks a closed (or replaced) connection.
_open: Dict[Tuple[str, int], object] = {}
# Why a connection's token went away, by token.
_why: Dict[object, str] = {}
# The link the library's last open selected; it serves every handle.
_link: Dict[str, Optional[str]] = {"current": None, "by": None}
# The description of each open connection, by key.
_names: Dict[Tuple[str, int], str] = {}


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

    def _raise(self, function: str, status: int) -> None:
        raise _error(function, status)

    def _returns_code(self, function: str, kind: str) -> int:
        with _LOCK:
            h = self._handle(function)
            code = int(getattr(_support._lib(), function)(h))
            if _LOG.isEnabledFor(_DEBUG):
                _log_call(function, (h,), code)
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
        lib = _support._lib()
        entries: List[ErrorEntry] = []
        answer = _buffer()
        # The library's own bound on the queue, whatever the instrument answers.
        for _ in range(ffi.RK7153_SYSTEM_ERROR_MAX_QUERIES):
            status = lib.rk7153_receive_scpi(handle, b"SYSTEM:ERROR?", answer)
            if _LOG.isEnabledFor(_DEBUG):
                _log_call("rk7153_receive_scpi", (handle, b"SYSTEM:ERROR?", answer), status)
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
                stacklevel=3,
            )

    # Called with _LOCK held, after a change that returned 0.
    def _check_change(self, function: str, handle: int, arguments: Tuple[Any, ...]) -> None:
        entries = self._drain(handle, function)
        if entries:
            raise InstrumentError(function, entries[0].number, entries[0].text, [(e.number, e.text) for e in entries])
        _read_back(function, handle, arguments, self._raise)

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
            status = _support._lib().rk7153_close(self._h)
            if _LOG.isEnabledFor(_DEBUG):
                _log_call("rk7153_close", (self._h,), status)
            # Whatever the outcome, the handle is not this connection's any more.
            _forget(key, "the connection is closed")
        if status:
            raise _error("rk7153_close", status)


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


def _forget(key: Tuple[str, int], why: str) -> None:
    token = _open.pop(key, None)
    _names.pop(key, None)
    if token is not None:
        _why[token] = why


def _in_use(link: str, function: str, where: str, replace: bool) -> None:
    """Refuses an open that would close or take over an open connection,
    unless replace."""
    current = _link["current"]
    if link == SERIAL:
        # The library serves one serial port: its open closes the one before,
        # and takes every GPIB handle onto the serial link.
        taken = [key for key in _open if key[0] == SERIAL or current == GPIB]
    else:
        # Connections the other link has taken already lose nothing more.
        taken = [key for key in _open if key[0] == SERIAL and current == SERIAL]
    if not taken:
        return
    if not replace:
        names = ", ".join(_names.get(key, "%s handle %d" % key) for key in taken)
        raise LinkInUseError(
            function,
            None,
            "opening %s would %s %s: close it first, or pass replace=True (nothing opened)"
            % (where, "close" if link == SERIAL and taken[0][0] == SERIAL else "take over", names),
            connection=names,
        )


def _opened(link: str, handle: int, where: str, reuse: bool, model: int, check_errors: bool) -> Calibrator:
    key = (link, handle)
    token = _open.get(key) if reuse else None
    if token is None:
        token = object()
        _open[key] = token
        _names[key] = where
    return Calibrator(link, handle, where, token, model, check_errors)


class _Environment:
    """Settings the library reads at the open, set for this process during
    the open only (then restored)."""

    def __init__(self, settings: Dict[str, str]) -> None:
        self.settings = settings
        self.saved: Dict[str, Optional[str]] = {}

    def __enter__(self) -> None:
        for name, value in self.settings.items():
            self.saved[name] = os.environ.get(name)
            os.environ[name] = value

    def __exit__(self, *exc: object) -> None:
        for name, value in self.saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value


def _com_device(number: int) -> str:
    # The device the library gives port n by default, for ports it does not number.
    return "\\\\.\\COM%d" % number if os.name == "nt" else "/dev/ttyS%d" % (number - 1)


def _parse_resource(resource: str) -> Tuple[str, int, Optional[str]]:
    """(link, port or address, device or None) of a resource string."""
    if not isinstance(resource, str):
        raise TypeError("open() argument 'resource' must be str, not %s" % type(resource).__name__)
    text = resource.strip()
    upper = text.upper()

    def refuse(why: str) -> ArgumentError:
        return ArgumentError("open", None, "resource %r: %s (nothing opened)" % (resource, why), parameter="resource")

    def number(digits: str, what: str) -> int:
        if not digits.isdigit() or not digits.isascii():
            raise refuse("%s %r is not a number" % (what, digits))
        return int(digits)

    if upper.startswith("GPIB") and "::" in text:
        parts = text.split("::")
        board = parts[0][4:]
        if board and number(board, "board") != 0:
            raise refuse("the library drives GPIB board 0 only")
        rest = [p.upper() for p in parts[2:]]
        if rest and rest[-1] == "INSTR":
            rest.pop()
        if rest:
            raise refuse("secondary addresses are not supported")
        return GPIB, number(parts[1], "address"), None
    if upper.startswith("GPIB:"):
        return GPIB, number(text[5:].strip(), "address"), None
    if upper.startswith("ASRL"):
        parts = text.split("::")
        if len(parts) > 2 or (len(parts) == 2 and parts[1].upper() != "INSTR"):
            raise refuse("expected ASRL<port or device>::INSTR")
        body = parts[0][4:]
        if body.isdigit():
            text, upper = "COM" + body, "COM" + body
        elif body.upper().startswith("COM") and body[3:].isdigit():
            text, upper = body, body.upper()
        elif body:
            return SERIAL, 1, body
        else:
            raise refuse("no port or device")
    if upper.startswith("COM") and text[3:].isdigit():
        n = int(text[3:])
        if n < 1:
            raise refuse("COM ports count from 1")
        # Ports 1 to 4 are the library's own, with their RK7153_COMn settings.
        return (SERIAL, n, None) if n <= 4 else (SERIAL, 1, _com_device(n))
    if upper.startswith(("SOCKET://", "RFC2217://")):
        return SERIAL, 1, text
    if "/" in text or "\\" in text:
        return SERIAL, 1, text
    raise refuse("expected a device path, COMn, socket://HOST:PORT, rfc2217://HOST:PORT, GPIB0::n::INSTR, gpib:n or ASRL...::INSTR")


def open(
    resource: str,
    *,
    baud: int = 9600,
    data_format: Union[DataFormat, int] = DataFormat.FORMAT_8N1,
    model: Union[Model, int, str, None] = None,
    timeout: Optional[float] = None,
    check_errors: bool = False,
    reset: bool = False,
    replace: bool = False,
) -> Calibrator:
    """Opens the calibrator at resource:

    - a device path ("/dev/ttyUSB0", r"\\\\.\\COM12"), "COM3", a serial device
      server ("socket://HOST:PORT", "rfc2217://HOST:PORT") or
      "ASRL/dev/ttyUSB0::INSTR" / "ASRL3::INSTR": the serial link, at baud
      (300 to 38400) with data_format (a DataFormat). COM1 to COM4 are the
      library's ports 1 to 4 (RK7153_COMn still names their devices); for any
      other resource the package sets RK7153_COM1 in its own process for the
      duration of the open, then restores it.
    - "GPIB0::5::INSTR", "GPIB::5", "gpib:5": the GPIB link, primary address
      5 on board 0 (RK7153_GPIB_LIBRARY names the GPIB library).

    model (a Model, 0, 1, "60V" or "30V") is what the setters assume when
    given none; default RK7153_MODEL (60V, 30V, 1 or 0), else the 30 V /
    52 mA model. timeout is the serial read time-out in seconds (default
    RK7153_SERIAL_TIMEOUT, else 5), or the GPIB device's (default
    RK7153_GPIB_TIMEOUT, else 10; the library rounds it up to the bus's next
    time-out step); the package sets that setting in its own process for the
    duration of the open. check_errors=True reads the instrument's error queue
    empty before every change (what it held is warned of as ErrorQueueWarning
    and kept in earlier_errors) and after it, and raises InstrumentError when
    the change left an error, CheckError when an answer of the queue holds no
    number, and ReadBackError when a value setter's read-back differs from
    what was sent. reset waits one second and sends "*RST".

    The library serves one serial port, and an open of one link takes every
    handle onto it: an open that would close or take over an open connection
    raises LinkInUseError, unless replace=True (the connection closed so then
    says why in its next error).

    Raises ArgumentError for a resource or argument it cannot take,
    LinkInUseError, and the library's error when the open fails."""
    link, number, device = _parse_resource(resource)
    if link == GPIB:
        return _open_gpib(number, reset, model, check_errors, replace, resource.strip(), timeout)
    return _open_serial(number, device, baud, data_format, reset, model, timeout, check_errors, replace, resource.strip())


def open_serial(
    port: Union[int, str],
    baud: int = 9600,
    data_format: Union[DataFormat, int] = DataFormat.FORMAT_8N1,
    reset: bool = False,
    *,
    model: Union[Model, int, str, None] = None,
    timeout: Optional[float] = None,
    check_errors: bool = False,
    replace: bool = False,
) -> Calibrator:
    """Opens COM port `port` (1 to 4; RK7153_COM<port> names its device), or
    the serial device or resource `port` names ("/dev/ttyUSB0", "COM12",
    "socket://HOST:PORT": see open()), at `baud` with `data_format`.

    The other arguments are open()'s."""
    if isinstance(port, str):
        link, number, device = _parse_resource(port)
        if link != SERIAL:
            raise ArgumentError("rk7153_InitSerial", None, "port %r is not a serial resource" % port, parameter="port")
        return _open_serial(number, device, baud, data_format, reset, model, timeout, check_errors, replace, port.strip())
    number = _int(port, "port", "open_serial", "rk7153_InitSerial")
    return _open_serial(number, None, baud, data_format, reset, model, timeout, check_errors, replace, "COM%d" % number)


def open_gpib(
    address: Union[int, str],
    reset: bool = False,
    *,
    model: Union[Model, int, str, None] = None,
    timeout: Optional[float] = None,
    check_errors: bool = False,
    replace: bool = False,
) -> Calibrator:
    """Opens the calibrator at GPIB primary address `address` (0 to 31, or
    "GPIB0::5::INSTR" / "gpib:5") on board 0; RK7153_GPIB_LIBRARY names the
    GPIB library. An address that is open already gives a Calibrator on the
    same connection; closing either closes both.

    The other arguments are open()'s."""
    if isinstance(address, str):
        link, number, _ = _parse_resource(address)
        if link != GPIB:
            raise ArgumentError("rk7153_InitGpib", None, "address %r is not a GPIB resource" % address, parameter="address")
        return _open_gpib(number, reset, model, check_errors, replace, address.strip(), timeout)
    number = _int(address, "address", "open_gpib", "rk7153_InitGpib")
    return _open_gpib(number, reset, model, check_errors, replace, "GPIB0::%d::INSTR" % number, timeout)


def _open_serial(
    port: int,
    device: Optional[str],
    baud: object,
    data_format: object,
    reset: bool,
    model: Union[Model, int, str, None],
    timeout: Optional[float],
    check_errors: bool,
    replace: bool,
    where: str,
) -> Calibrator:
    function = "rk7153_InitSerial"
    port = _int(port, "port", "open_serial", function)
    baud = _int(baud, "baud", "open_serial", function)
    data_format = _int(data_format, "data_format", "open_serial", function)
    connection_model = _model(model, function)
    settings: Dict[str, str] = {}
    if device is not None:
        if "\0" in device:
            raise ArgumentError(function, None, "the device holds a NUL character (nothing opened)", parameter="port")
        settings["RK7153_COM%d" % port] = device
    if timeout is not None:
        settings["RK7153_SERIAL_TIMEOUT"] = _seconds(timeout, function)
    lib = _loaded()
    h = _c_int(0)
    with _LOCK:
        _in_use(SERIAL, function, where, replace)
        _link["current"], _link["by"] = SERIAL, where  # the library switches at the start, even if it then fails
        with _Environment(settings):
            status = lib.rk7153_InitSerial(port, baud, data_format, 1 if reset else 0, _byref(h))
        if _LOG.isEnabledFor(_DEBUG):
            _log_call(function, (port, baud, data_format, 1 if reset else 0, h), status)
        if not -4 <= status <= -1:
            # Past its argument checks the library has closed the port opened before.
            _forget((SERIAL, 1), "closed by the open of %s%s" % (where, " (replace=True)" if replace else ""))
        if status == 0:
            calibrator = _opened(SERIAL, h.value, where, False, connection_model, check_errors)
    if status:
        raise _error(function, status)
    return calibrator


def _open_gpib(
    address: int,
    reset: bool,
    model: Union[Model, int, str, None],
    check_errors: bool,
    replace: bool,
    where: str,
    timeout: Optional[float] = None,
) -> Calibrator:
    function = "rk7153_InitGpib"
    address = _int(address, "address", "open_gpib", function)
    connection_model = _model(model, function)
    settings: Dict[str, str] = {}
    if timeout is not None:
        settings["RK7153_GPIB_TIMEOUT"] = _seconds(timeout, function)
    lib = _loaded()
    h = _c_int(0)
    with _LOCK:
        _in_use(GPIB, function, where, replace)
        _link["current"], _link["by"] = GPIB, where
        with _Environment(settings):
            status = lib.rk7153_InitGpib(address, 1 if reset else 0, _byref(h))
        if _LOG.isEnabledFor(_DEBUG):
            _log_call(function, (address, 1 if reset else 0, h), status)
        if status == 0:
            calibrator = _opened(GPIB, h.value, where, True, connection_model, check_errors)
    if status:
        raise _error(function, status)
    return calibrator


def _seconds(timeout: object, function: str) -> str:
    seconds = _float(timeout, "timeout", "open", function)
    if not 0 < seconds < float("inf"):
        raise ArgumentError(function, None, "timeout %r is not a positive number of seconds" % timeout, parameter="timeout")
    return repr(seconds)
