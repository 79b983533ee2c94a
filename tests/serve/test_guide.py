"""The commands of doc/guide/serving.md, run as written but for the device
(the simulator's), the port (a free one, read from the log) and the address
(loopback: tests stay there)."""

import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys

import pytest

from helpers import WAIT, Client, Server

PAGE = pathlib.Path(os.environ["RK7153_SOURCE_DIR"]) / "doc" / "guide" / "serving.md"
MARK = "<!-- run by tests/serve/test_guide.py -->"


def blocks(kind):
    """The bodies of the page's ```kind blocks, with the mark line before each."""
    found = re.findall(r"^([^\n]*)\n```" + kind + r"\n(.*?)^```$", PAGE.read_text(), re.M | re.S)
    return [(mark.strip(), body) for mark, body in found]


def commands():
    lines = []
    for mark, body in blocks("sh"):
        if mark == MARK:
            lines += [line.split("#")[0].strip().rstrip("&").strip()
                      for line in body.splitlines() if line.strip()]
    return lines


def server_for(words, device):
    """A server run as the guide's line says, on the simulator and loopback."""
    serve_at = words.index("serve")
    link = [device if w == "/dev/ttyUSB0" else w for w in words[1:serve_at]]
    args = words[serve_at + 1:]
    if "--scpi-raw" in args:
        i = args.index("--scpi-raw") + 1
        args[i] = "127.0.0.1:0"
    else:
        args = ["--scpi-raw", "127.0.0.1:0", *args]
    return Server(link, args, env={"RK7153_GPIB_LIBRARY": os.environ["RK7153_GPIB_SIM"]})


def test_the_pages_commands(sim):
    lines = commands()
    assert lines, "no block of the page is marked as run here"
    servers = []
    try:
        for line in lines:
            words = shlex.split(line)
            if words[0] == "rk7153":
                # The page's servers are alternatives: one at a time on the device.
                if servers:
                    assert servers[-1].stop() == 0
                srv = server_for(words, sim)
                servers.append(srv)
                with Client(srv.port) as c:
                    if "--allow" in words:
                        # 127.0.0.1 is outside the lab's network: refused.
                        assert c.closed()
                    elif "--read-only" in words:
                        c.send("SOUR:VOLT 1V")
                        assert c.query("SYST:ERR?") == '-203,"Command protected"'
                    else:
                        assert c.query("*IDN?").startswith("SIMCAL,")
            elif words[0] == "lxi":
                if not shutil.which("lxi"):
                    continue
                r = subprocess.run(words + ["--port", str(servers[-1].port)],
                                   capture_output=True, text=True, timeout=WAIT)
                assert r.returncode == 0 and r.stdout.startswith("SIMCAL,"), r.stderr
            else:
                pytest.fail("a command the test does not know: " + line)
        assert any("refused: peer not allowed" in l for s in servers for l in s.lines)
    finally:
        for srv in servers:
            assert srv.stop() == 0


def test_the_pages_python(serve):
    pytest.importorskip("pyvisa")
    (_, code), = blocks("python")
    srv = serve()
    r = subprocess.run([sys.executable, "-c", code.replace("5025", str(srv.port))],
                       capture_output=True, text=True, timeout=WAIT)
    assert r.returncode == 0, r.stderr
    identity, error = r.stdout.splitlines()
    assert identity.startswith("SIMCAL,") and error == '0,"No error"', r.stdout
