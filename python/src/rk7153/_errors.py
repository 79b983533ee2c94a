"""The package's exceptions."""

from __future__ import annotations

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, List, Optional, Tuple


def _detail_beyond(detail: str, function: str, status: Optional[int], text: str) -> str:
    # The library's detail repeats the function and the code, often the text:
    # keep what it adds.
    if detail.startswith(function + ": "):
        detail = detail[len(function) + 2 :]
    if status is not None and detail.endswith(" (%d)" % status):
        detail = detail[: -len(" (%d)" % status)]
    detail = detail.strip()
    return "" if not detail or detail in text else detail


class LibraryError(OSError):
    """librk7153 could not be found or loaded, or lacks functions."""


class Rk7153Error(Exception):
    """A call failed.

    function is the C name of the call, status the code it returned (None
    when the package refused before calling it), text the code's meaning and
    detail the library's account of this failure ("" when it has none)."""

    def __init__(self, function: str, status: Optional[int], text: str, detail: str = "") -> None:
        self.function = function
        self.status = status
        self.text = text
        self.detail = detail
        if status is None:
            message = "%s: %s" % (function, text)
        else:
            message = "%s returned %d: %s" % (function, status, text)
        extra = _detail_beyond(detail, function, status, text)
        if extra:
            message += "; " + extra
        super().__init__(message)

    def __reduce__(self) -> Any:
        # So it survives pickling, e.g. out of a multiprocessing worker.
        return (type(self), (self.function, self.status, self.text, self.detail))


class ArgumentError(Rk7153Error, ValueError):
    """An argument out of range: a negative code above -100 from the library,
    or refused by the package before the call (status None; parameter names
    it). Nothing was sent, unless the function's documentation says
    otherwise."""

    def __init__(
        self, function: str, status: Optional[int], text: str, detail: str = "", parameter: Optional[str] = None
    ) -> None:
        super().__init__(function, status, text, detail)
        self.parameter = parameter

    def __reduce__(self) -> Any:
        return (type(self), (self.function, self.status, self.text, self.detail, self.parameter))


class AnswerError(Rk7153Error):
    """A getter's answer held none of the keywords or units it expects, or
    left one of the outputs unwritten (status 0)."""


class LinkError(Rk7153Error):
    """The connection failed: writing, reading, the port or the GPIB device."""


class LinkTimeoutError(LinkError):
    """231: no answer in time, the read failed, or (from a status register or
    error-queue call) the answer held no number."""


class RefusedError(LinkError):
    """300 or 301: the instrument refused the line (NAK) or had nothing to
    answer (EOT)."""


class SerialPortError(LinkError):
    """-101 .. -109: the COM port could not be opened or closed."""


class GpibError(LinkError):
    """220 .. 237 (but 230 and 231): no free slot, no device or library, the
    address or the end-of-string mode refused, or the handle not open."""


class NotOpenError(Rk7153Error):
    """The Calibrator was closed or replaced, or an open of the other link has
    taken its handle (the library moves every handle to the link opened
    last); the text says which."""


class LinkInUseError(Rk7153Error):
    """An open would close or take over a connection that is open: pass
    replace=True to open anyway. connection is the open Calibrator's
    description."""

    def __init__(self, function: str, status: Optional[int], text: str, detail: str = "", connection: str = "") -> None:
        super().__init__(function, status, text, detail)
        self.connection = connection

    def __reduce__(self) -> Any:
        return (type(self), (self.function, self.status, self.text, self.detail, self.connection))


class InstrumentError(Rk7153Error):
    """The instrument refused a change: its error queue held an error after
    the call (check_errors=True). number and text are the first entry,
    errors every entry read; status is None (the call itself returned 0)."""

    def __init__(self, function: str, number: int, text: str, errors: Optional[List[Tuple[int, str]]] = None) -> None:
        self.number = number
        self.errors = list(errors) if errors else [(number, text)]
        more = len(self.errors) - 1
        super().__init__(
            function,
            None,
            "the instrument refused: %d, %s%s" % (number, text, " (and %d more)" % more if more else ""),
        )
        self.text = text

    def __reduce__(self) -> Any:
        return (type(self), (self.function, self.number, self.text, self.errors))


class CheckError(Rk7153Error):
    """With check_errors, a change could not be confirmed: the error queue's
    answer held no number (answer is it, raw), so nothing tells whether the
    instrument refused. status is None."""

    def __init__(self, function: str, text: str, answer: str = "") -> None:
        super().__init__(function, None, text)
        self.answer = answer

    def __reduce__(self) -> Any:
        return (type(self), (self.function, self.text, self.answer))


class ReadBackError(CheckError):
    """With check_errors, the instrument holds another value than the one a
    setter sent. sent is the value the command carried, held the read-back
    in the unit sent (None when it is of another quantity); unit is the
    unit's word ("" for a plain number)."""

    def __init__(self, function: str, text: str, sent: float, held: Optional[float], unit: str = "") -> None:
        super().__init__(function, text)
        self.sent = sent
        self.held = held
        self.unit = unit

    def __reduce__(self) -> Any:
        return (type(self), (self.function, self.text, self.sent, self.held, self.unit))


class ErrorQueueWarning(UserWarning):
    """With check_errors, the error queue held entries before a change: they
    are older than the change and not its refusal. errors holds them as
    (number, text) pairs."""

    def __init__(self, message: str, errors: Optional[List[Tuple[int, str]]] = None) -> None:
        super().__init__(message)
        self.errors = list(errors) if errors else []
