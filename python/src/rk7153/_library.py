"""The library loader: which file to load, its loading and declaration,
and the library's own texts for a status (error_message, last_error) and
its trace switch."""

from __future__ import annotations

import ctypes
import os
import struct
import sys

from . import _connections, _support, ffi
from ._errors import (
    AnswerError,
    ArgumentError,
    GpibError,
    LibraryError,
    LinkError,
    LinkTimeoutError,
    RefusedError,
    Rk7153Error,
    SerialPortError,
)
from ._generated import ANSWER_CODES_FROM
from ._support import _DEBUG, _LOCK, _LOG, _buffer, _decode, _int, _log_call, _str

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Optional, Tuple, Type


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
        if current is not None and current._handle != lib._handle and _connections._open:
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
