"""The library loader, the exceptions, Calibrator and the open functions."""

import ctypes
import ctypes.util
import os
import struct
import sys
from types import TracebackType
from typing import Any, Dict, Optional, Tuple, Type

from . import _support, ffi
from ._generated import ANSWER_CODES_FROM, DataFormat, Status, _Methods
from ._support import _LOCK, _buffer, _byref, _c_int, _decode, _index, _text

SERIAL = "serial"
GPIB = "gpib"

# ---- Exceptions -------------------------------------------------------------


class LibraryError(OSError):
    """librk7153 could not be found or loaded, or lacks functions."""


class Rk7153Error(Exception):
    """A call returned a non-zero status.

    status is the code, function the C name of the call, text the code's
    meaning and detail the library's account of this failure ("" when it has
    none)."""

    def __init__(self, function: str, status: int, text: str, detail: str = "") -> None:
        self.function = function
        self.status = status
        self.text = text
        self.detail = detail
        message = "%s returned %d: %s" % (function, status, text)
        if detail and detail not in message:
            message += " (%s)" % detail
        super().__init__(message)

    def __reduce__(self) -> Any:
        # So it survives pickling, e.g. out of a multiprocessing worker.
        return (type(self), (self.function, self.status, self.text, self.detail))


class ArgumentError(Rk7153Error, ValueError):
    """A negative code above -100: an argument out of range (nothing sent,
    unless the function's documentation says otherwise)."""


class AnswerError(Rk7153Error):
    """A getter's answer held none of the keywords or units it expects."""


class LinkError(Rk7153Error):
    """The connection failed: writing, reading, the port or the GPIB device."""


class LinkTimeoutError(LinkError):
    """231: no answer in time, or the read failed."""


class RefusedError(LinkError):
    """300 or 301: the instrument refused the line (NAK) or had nothing to
    answer (EOT)."""


class SerialPortError(LinkError):
    """-101 .. -109: the COM port could not be opened or closed."""


class GpibError(LinkError):
    """220 .. 237 (but 230 and 231): no free slot, no device or library, the
    address or the end-of-string mode refused, or the handle not open."""


class NotOpenError(Rk7153Error):
    """The Calibrator was closed, or another connection has taken its link
    (an open of the serial link moves every handle to it, and back)."""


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


def _beside_names() -> Tuple[str, ...]:
    if os.name == "nt":
        return ("rk7153.dll",)
    if sys.platform == "darwin":
        return ("librk7153.dylib",)
    return ("librk7153.so", "librk7153.so.1")


def find_library() -> str:
    """The library to load: RK7153_LIBRARY when set, else one beside the
    package, else the name the system loader knows. LibraryError when there
    is none."""
    configured = os.environ.get("RK7153_LIBRARY")
    if configured:
        return configured
    here = os.path.dirname(os.path.abspath(__file__))
    for name in _beside_names():
        path = os.path.join(here, name)
        if os.path.isfile(path):
            return path
    found = ctypes.util.find_library("rk7153")
    if found:
        return found
    raise LibraryError(
        "librk7153 not found: set RK7153_LIBRARY to its path, put it beside the package "
        "(%s) or install it where the system loader finds it" % here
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
        if os.name == "nt":
            if struct.calcsize("P") != 4:
                raise LibraryError(
                    "rk7153.dll is a 32-bit DLL and this Python is %d-bit: "
                    "use a 32-bit Python" % (struct.calcsize("P") * 8)
                )
            loader: Any = getattr(ctypes, "WinDLL")  # its functions are __stdcall
        else:
            loader = ctypes.CDLL
        try:
            lib = loader(path)
        except OSError as e:
            raise LibraryError("cannot load %s: %s" % (path, e)) from e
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
    if lib.rk7153_error_message(int(status), buffer, len(buffer)) != 0:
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
    status = lib.rk7153_trace(None if not path else _text(path))
    if status:
        raise _error("rk7153_trace", status)


def _error(function: str, status: int) -> Rk7153Error:
    # Asked at once, in the failing thread: the detail is per thread.
    return _error_class(status, function)(function, status, error_message(status), last_error())


# ---- Connections ------------------------------------------------------------

# (link, handle): the token of the connection open there. A token that is no
# longer there marks a closed (or replaced) connection.
_open: Dict[Tuple[str, int], object] = {}
# The link the library's last open selected; it serves every handle.
_link: Dict[str, Optional[str]] = {"current": None}


class Calibrator(_Methods):
    """One open connection; get it from open_serial() or open_gpib().

    Use it as a context manager, or call close(). Safe to share between
    threads: the library serialises the calls."""

    def __init__(self, link: str, handle: int, where: int, token: object) -> None:
        self._link = link
        self._h = handle
        self._where = where
        self._token = token

    @property
    def handle(self) -> int:
        """The library's instrument handle."""
        return self._h

    @property
    def link(self) -> str:
        """"serial" or "gpib"."""
        return self._link

    @property
    def closed(self) -> bool:
        return _open.get((self._link, self._h)) is not self._token

    def __repr__(self) -> str:
        where = ("COM%d" if self._link == SERIAL else "GPIB %d") % self._where
        return "<rk7153.Calibrator %s handle %d%s>" % (where, self._h, " closed" if self.closed else "")

    def __enter__(self) -> "Calibrator":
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
        return NotOpenError(function, status, why)

    # Called with _LOCK held.
    def _handle(self, function: str) -> int:
        if _open.get((self._link, self._h)) is not self._token:
            raise self._not_open(function, "the connection is closed")
        if _link["current"] != self._link:
            raise self._not_open(
                function,
                "the %s link was opened since; every handle now uses it" % _link["current"],
            )
        return self._h

    def _raise(self, function: str, status: int) -> None:
        raise _error(function, status)

    def _returns_code(self, function: str, kind: str, *args: Any) -> int:
        with _LOCK:
            h = self._handle(function)
            code = int(getattr(_support._lib(), function)(h, *args))
        if kind == "problem":
            if code == 0:
                return code
            if 310 <= code <= 323:
                return Status(code) if code in Status._value2member_map_ else code
        elif code not in (-1, ffi.RK7153_ERR_WRITE, ffi.RK7153_ERR_READ, ffi.RK7153_ERR_NAK, ffi.RK7153_ERR_EOT):
            return code  # the instrument's error number
        raise _error(function, code)

    def close(self) -> None:
        """Closes the connection; closing a closed one does nothing."""
        with _LOCK:
            key = (self._link, self._h)
            if _open.get(key) is not self._token:
                return
            self._handle("rk7153_close")
            status = _support._lib().rk7153_close(self._h)
            # Whatever the outcome, the handle is not this connection's any more.
            del _open[key]
        if status:
            raise _error("rk7153_close", status)


def _opened(link: str, handle: int, where: int, reuse: bool) -> Calibrator:
    key = (link, handle)
    token = _open.get(key) if reuse else None
    if token is None:
        token = object()
        _open[key] = token
    return Calibrator(link, handle, where, token)


def open_serial(
    port: int,
    baud: int = 9600,
    data_format: int = DataFormat.FORMAT_8N1,
    reset: bool = False,
) -> Calibrator:
    """Opens COM port `port` (1 to 4; RK7153_COM<port> names its device) at
    `baud` (300 to 38400) with `data_format` (a DataFormat). With reset, waits
    one second and sends "*RST". Raises Rk7153Error when the open fails.

    The serial link has one connection: an open replaces the one before, and
    makes every GPIB connection wait until the next open_gpib()."""
    lib = _loaded()
    h = _c_int(0)
    with _LOCK:
        _link["current"] = SERIAL  # the library switches at the start, even if it then fails
        _open.pop((SERIAL, 1), None)
        status = lib.rk7153_InitSerial(
            _index(port), _index(baud), _index(data_format), 1 if reset else 0, _byref(h)
        )
        if status == 0:
            calibrator = _opened(SERIAL, h.value, _index(port), reuse=False)
    if status:
        raise _error("rk7153_InitSerial", status)
    return calibrator


def open_gpib(address: int, reset: bool = False) -> Calibrator:
    """Opens the calibrator at GPIB primary address `address` (0 to 31) on
    board 0; RK7153_GPIB_LIBRARY names the GPIB library. With reset, waits
    one second and sends "*RST". Raises Rk7153Error when the open fails.

    An address that is open already gives a Calibrator on the same
    connection; closing either closes both."""
    lib = _loaded()
    h = _c_int(0)
    with _LOCK:
        _link["current"] = GPIB
        status = lib.rk7153_InitGpib(_index(address), 1 if reset else 0, _byref(h))
        if status == 0:
            calibrator = _opened(GPIB, h.value, _index(address), reuse=True)
    if status:
        raise _error("rk7153_InitGpib", status)
    return calibrator
