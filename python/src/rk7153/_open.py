"""The open functions: open(), open_serial() and open_gpib(), the model of
a connection, the settings an open passes to the library, and the refusal
of an open that would close or take over an open connection."""

from __future__ import annotations

import os

from ._calibrator import Calibrator
from ._connections import GPIB, SERIAL, _forget, _link, _names, _open
from ._errors import ArgumentError, LinkInUseError
from ._generated import DataFormat, Model
from ._library import _error, _loaded
from ._resources import _parse_resource
from ._support import _LOCK, _c_int, _float, _int, _run
from .cal import _safe_value
from .cal import make_safe as _make_safe

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Dict, List, Optional, Tuple, Union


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


def _pass_setting(name: str, value: Optional[str]) -> None:
    """Passes one setting to the library for its next open; None takes it
    back to the environment's value. By call, never through this process's
    environment, which another thread may be reading. Called with _LOCK held."""
    function = "rk7153_set_setting"
    status = _run(function, [name.encode("ascii"), None if value is None else os.fsencode(value)], [])
    if status:
        raise _error(function, status)


class _Settings:
    """Settings passed to the library for one open only, then taken back to
    the environment's values."""

    def __init__(self, settings: Dict[str, str]) -> None:
        self.settings = settings
        self.passed: List[str] = []

    def __enter__(self) -> None:
        try:
            for name, value in self.settings.items():
                _pass_setting(name, value)
                self.passed.append(name)
        except BaseException:
            self.__exit__()
            raise

    def __exit__(self, *exc: object) -> None:
        for name in self.passed:
            _pass_setting(name, None)
        self.passed = []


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
    safe: Optional[Tuple[float, Union[int, str]]] = None,
    adapter: Optional[str] = None,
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
      5 on board 0 (RK7153_GPIB_LIBRARY names the GPIB library), or with
      adapter ("prologix:/dev/ttyUSB0", "prologix:COM5",
      "prologix://HOST[:PORT]") through a GPIB adapter of the ++ command set
      on that serial port or TCP address; the package sets
      RK7153_GPIB_ADAPTER in its own process for the duration of the open.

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

    safe=(0, "V") (a value and a Unit or its word): used as a context
    manager, the calibrator sets the output to it, verified, on leaving the
    block, an exception or KeyboardInterrupt included.

    Raises ArgumentError for a resource or argument it cannot take,
    LinkInUseError, and the library's error when the open fails."""
    link, number, device = _parse_resource(resource)
    safe_value = None if safe is None else _safe_value(safe, _model(model, "open"))
    if link == GPIB:
        calibrator = _open_gpib(number, reset, model, check_errors, replace, resource.strip(), timeout, adapter)
    else:
        if adapter is not None:
            raise ArgumentError(
                "rk7153_InitSerial", None, "adapter goes with a GPIB resource, not %r (nothing opened)" % resource, parameter="adapter"
            )
        calibrator = _open_serial(number, device, baud, data_format, reset, model, timeout, check_errors, replace, resource.strip())
    if safe_value is not None:
        calibrator.__class__ = _SafeCalibrator
        calibrator._safe = safe_value  # type: ignore[attr-defined]
    return calibrator


class _SafeCalibrator(Calibrator):
    """A Calibrator that puts the safe value back when its block ends."""

    _safe: Tuple[float, int]

    def __exit__(self, *exc: object) -> None:
        try:
            if not self.closed:
                _make_safe(self, self._safe)
        finally:
            self.close()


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
    _loaded()
    h = _c_int(0)
    with _LOCK:
        _in_use(SERIAL, function, where, replace)
        _link["current"], _link["by"] = SERIAL, where  # the library switches at the start, even if it then fails
        with _Settings(settings):
            status = _run(function, [port, baud, data_format, 1 if reset else 0], [h])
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
    adapter: Optional[str] = None,
) -> Calibrator:
    function = "rk7153_InitGpib"
    address = _int(address, "address", "open_gpib", function)
    connection_model = _model(model, function)
    settings: Dict[str, str] = {}
    if timeout is not None:
        settings["RK7153_GPIB_TIMEOUT"] = _seconds(timeout, function)
    if adapter is not None:
        if not isinstance(adapter, str) or "\0" in adapter:
            raise ArgumentError(function, None, "adapter %r is not a text without NUL (nothing opened)" % (adapter,), parameter="adapter")
        settings["RK7153_GPIB_ADAPTER"] = adapter
    _loaded()
    h = _c_int(0)
    with _LOCK:
        _in_use(GPIB, function, where, replace)
        _link["current"], _link["by"] = GPIB, where
        with _Settings(settings):
            status = _run(function, [address, 1 if reset else 0], [h])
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
