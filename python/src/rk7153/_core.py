"""The library loader, Calibrator and the open functions."""

from __future__ import annotations

import ctypes
import os
import struct
import sys

from . import _support, ffi
from ._errors import (
    AnswerError,
    ArgumentError,
    GpibError,
    InstrumentError,
    LibraryError,
    LinkError,
    LinkInUseError,
    LinkTimeoutError,
    NotOpenError,
    RefusedError,
    Rk7153Error,
    SerialPortError,
)
from ._generated import ANSWER_CODES_FROM, DataFormat, Model, Status, _Methods
from ._support import _LOCK, _buffer, _byref, _c_int, _decode, _float, _int, _str

TYPE_CHECKING = False
if TYPE_CHECKING:
    from types import TracebackType
    from typing import Any, Dict, List, NamedTuple, Optional, Tuple, Type, Union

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
    status = lib.rk7153_trace(None if not path else _str(path, "path", "trace", "rk7153_trace"))
    if status:
        raise _error("rk7153_trace", status)


def _error(function: str, status: int) -> Rk7153Error:
    # Asked at once, in the failing thread: the detail is per thread.
    return _error_class(status, function)(function, status, error_message(status), last_error())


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
        if kind == "problem":
            if code == 0:
                return code
            if 310 <= code <= 323:
                return Status(code) if code in Status._value2member_map_ else code
        elif code not in (-1, ffi.RK7153_ERR_WRITE, ffi.RK7153_ERR_READ, ffi.RK7153_ERR_NAK, ffi.RK7153_ERR_EOT):
            return code  # the instrument's error number
        raise _error(function, code)

    # Called with _LOCK held.
    def _drain(self, handle: int) -> List[ErrorEntry]:
        lib = _support._lib()
        entries: List[ErrorEntry] = []
        answer = _buffer()
        # The library's own bound on the queue, whatever the instrument answers.
        for _ in range(ffi.RK7153_SYSTEM_ERROR_MAX_QUERIES):
            status = lib.rk7153_receive_scpi(handle, b"SYSTEM:ERROR?", answer)
            if status:
                raise _error("rk7153_receive_scpi", status)
            entry = _parse_error(_decode(answer))
            if entry is None:
                break
            entries.append(entry)
        return entries

    # Called with _LOCK held, after a change that returned 0.
    def _check_queue(self, function: str, handle: int) -> None:
        entries = self._drain(handle)
        if entries:
            raise InstrumentError(function, entries[0].number, entries[0].text, [(e.number, e.text) for e in entries])

    def errors(self) -> List[ErrorEntry]:
        """Reads the instrument's error queue empty ("SYSTEM:ERROR?" until it
        answers 0, at most 100 times) and returns its entries, oldest first,
        as (number, text) named tuples; [] when it held none.

        Raises LinkError when an exchange fails, NotOpenError when closed."""
        with _LOCK:
            return self._drain(self._handle("rk7153_receive_scpi"))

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
            # Whatever the outcome, the handle is not this connection's any more.
            _forget(key, "the connection is closed")
        if status:
            raise _error("rk7153_close", status)


def _parse_error(answer: str) -> Optional[ErrorEntry]:
    """An entry of "SYSTEM:ERROR?" (`-222,"Data out of range"`); None for
    "no error" or an answer without a number, which ends the queue as the
    library's reading does."""
    number_text, _, text = answer.partition(",")
    try:
        number = int(number_text.strip())
    except ValueError:
        return None
    if number == 0:
        return None
    text = text.strip()
    if len(text) >= 2 and text[0] == text[-1] == '"':
        text = text[1:-1]
    return ErrorEntry(number, text)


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
    duration of the open. check_errors=True reads the instrument's error queue after every
    change and raises InstrumentError when it holds an error (the queue is
    read empty at the open). reset waits one second and sends "*RST".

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
        if not -4 <= status <= -1:
            # Past its argument checks the library has closed the port opened before.
            _forget((SERIAL, 1), "closed by the open of %s%s" % (where, " (replace=True)" if replace else ""))
        if status == 0:
            calibrator = _opened(SERIAL, h.value, where, False, connection_model, check_errors)
    if status:
        raise _error(function, status)
    _start(calibrator)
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
        if status == 0:
            calibrator = _opened(GPIB, h.value, where, True, connection_model, check_errors)
    if status:
        raise _error(function, status)
    _start(calibrator)
    return calibrator


def _seconds(timeout: object, function: str) -> str:
    seconds = _float(timeout, "timeout", "open", function)
    if not 0 < seconds < float("inf"):
        raise ArgumentError(function, None, "timeout %r is not a positive number of seconds" % timeout, parameter="timeout")
    return repr(seconds)


def _start(calibrator: Calibrator) -> None:
    if calibrator.check_errors:
        # What the queue held before is no change of this connection's.
        calibrator.errors()
