"""The connections the package holds open, and the link the library serves
them on. Read and changed with _support._LOCK held."""

from __future__ import annotations

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Dict, Optional, Tuple

SERIAL = "serial"
GPIB = "gpib"

# (link, handle): the token of the connection open there. A token that is no
# longer there marks a closed (or replaced) connection.
_open: Dict[Tuple[str, int], object] = {}
# Why a connection's token went away, by token.
_why: Dict[object, str] = {}
# The link the library's last open selected; it serves every handle.
_link: Dict[str, Optional[str]] = {"current": None, "by": None}
# The description of each open connection, by key.
_names: Dict[Tuple[str, int], str] = {}


def _forget(key: Tuple[str, int], why: str) -> None:
    token = _open.pop(key, None)
    _names.pop(key, None)
    if token is not None:
        _why[token] = why
