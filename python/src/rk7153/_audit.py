"""The audit trail: one JSON line per change of the instrument, appended to
RK7153_AUDIT (or the file audit() names) with one write per line, so that
several programs, the rk7153 tool among them, can share a file."""

from __future__ import annotations

import os
import threading

from ._record import host_name, json_string, user_name, utc_now

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Dict, Optional, Tuple

_state: Dict[str, Any] = {"path": None, "fd": None, "opened": None}
_lock = threading.Lock()


def audit(path: Optional[str]) -> None:
    """Appends the audit trail to path from now on (None: back to RK7153_AUDIT)."""
    with _lock:
        _state["path"] = None if path is None else os.fspath(path)


def _path() -> str:
    return _state["path"] or os.environ.get("RK7153_AUDIT") or ""


def _fd() -> Optional[int]:
    """The trail's descriptor, opened for appending; None without a trail.
    Raises OSError when it cannot be opened: no change goes unrecorded."""
    path = _path()
    if not path:
        return None
    with _lock:
        if _state["opened"] != path:
            if _state["fd"] is not None:
                os.close(_state["fd"])
                _state["fd"] = None
            _state["fd"] = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT | getattr(os, "O_CLOEXEC", 0), 0o644)
            _state["opened"] = path
        return _state["fd"]  # type: ignore[no-any-return]


def ready() -> bool:
    """Before a change: whether it is audited (opening the trail)."""
    return _fd() is not None


def _json(value: object) -> str:
    if value is None:
        return "null"
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return "%d" % value  # an enum as its number
    if isinstance(value, float):
        return repr(value) if value == value and abs(value) != float("inf") else "null"
    if isinstance(value, dict):
        return "{" + ",".join(json_string(str(k)) + ":" + _json(v) for k, v in value.items()) + "}"
    if isinstance(value, (list, tuple)):
        return "[" + ",".join(_json(v) for v in value) + "]"
    return json_string(str(value))


def change(
    resource: str,
    call: str,
    asked: Dict[str, object],
    holds: Optional[Dict[str, object]],
    status: int,
    error: Optional[Tuple[int, str]] = None,
    detail: str = "",
) -> None:
    """Appends one change's line: what was asked, what the instrument holds
    after it (None: not read), its status and the instrument's error."""
    fd = _fd()
    if fd is None:
        return
    line = "{" + ",".join(
        [
            '"time":' + json_string(utc_now()),
            '"user":' + json_string(user_name()),
            '"host":' + json_string(host_name()),
            '"pid":%d' % os.getpid(),
            '"program":"python"',
            '"resource":' + json_string(resource),
            '"call":' + json_string(call),
            '"asked":' + _json(asked),
            '"holds":' + _json(holds),
            '"status":%d' % status,
            '"ok":' + ("true" if status == 0 and error is None and not detail else "false"),
            '"instrument_error":' + ("null" if error is None else '{"number":%d,"text":%s}' % (error[0], json_string(error[1]))),
            '"detail":' + json_string(detail),
        ]
    ) + "}\n"
    data = line.encode("utf-8", "surrogateescape")
    # One write: lines of programs sharing the file never interleave.
    if os.write(fd, data) != len(data):
        raise OSError("the audit trail %s could not be written whole" % _path())
