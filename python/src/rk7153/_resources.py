"""The resource strings open() takes, read into a link and a port or
address, and the resources of this machine (list_resources)."""

from __future__ import annotations

import ctypes
import io
import os

from ._connections import GPIB, SERIAL
from ._errors import ArgumentError

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import List, Optional, Tuple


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
