"""Small helpers shared by the generated methods and the core: the loaded
library, the lock around every call, and the conversions of arguments and
outputs."""

import ctypes
import math
import operator
import threading
from typing import Any, Optional

from . import ffi

_c_int = ctypes.c_int
_c_double = ctypes.c_double
_byref = ctypes.byref
_index = operator.index

# Outputs are pre-filled so that one the call left unwritten is told apart.
_UNSET = -(2**31)
_NAN = math.nan

# Held around the validity check of a handle and its call, and around every
# open and close, so a handle that another thread closes and hands out again
# cannot reach the other instrument.
_LOCK = threading.Lock()

_library: Optional[Any] = None


def _lib() -> Any:
    assert _library is not None, "no connection was ever opened"
    return _library


def _buffer() -> Any:
    return ctypes.create_string_buffer(ffi.RK7153_ANSWER_SIZE)


def _decode(buffer: Any) -> str:
    # .value stops at the NUL and never reads past the array; latin-1 maps
    # every byte, so an odd answer cannot raise.
    return str(buffer.value.decode("latin-1"))


def _text(value: str) -> bytes:
    if not isinstance(value, str):
        raise TypeError("expected str, not %s" % type(value).__name__)
    if "\0" in value:
        # ctypes would cut the text at the NUL and send the rest unseen.
        raise ValueError("text holds a NUL character")
    return value.encode("latin-1")


def _integer(value: int) -> Optional[int]:
    return None if value == _UNSET else value


def _number(value: float) -> Optional[float]:
    return None if math.isnan(value) else value


def _selector(cls: Any, value: int) -> Any:
    if value == _UNSET:
        return None
    try:
        return cls(value)
    except ValueError:
        return value
