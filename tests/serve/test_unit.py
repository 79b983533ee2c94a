"""The systemd unit and its options file: systemd takes the unit, and its
command line, as systemd expands it, serves."""

import os
import pathlib
import re
import shlex
import shutil
import subprocess

import pytest

from helpers import TOOL, Client, Server

DEBIAN = pathlib.Path(os.environ["RK7153_SOURCE_DIR"]) / "debian" / "rk7153-tools"
UNIT = DEBIAN / "rk7153-serve@.service"
DEFAULTS = DEBIAN / "rk7153-serve.default"


@pytest.mark.skipif(not shutil.which("systemd-analyze"), reason="no systemd-analyze")
def test_systemd_takes_the_unit(tmp_path):
    text = UNIT.read_text().replace("/usr/bin/rk7153", TOOL)
    instance = tmp_path / "rk7153-serve@ttyS0.service"
    instance.write_text(text)
    r = subprocess.run(["systemd-analyze", "verify", "--man=no", str(instance)],
                       capture_output=True, text=True, timeout=60)
    assert r.returncode == 0 and r.stdout + r.stderr == "", r.stdout + r.stderr


def expand(command, variables, instance):
    """ExecStart as systemd runs it: %I the instance, an unquoted $NAME split
    into words (none when empty)."""
    words = []
    for word in shlex.split(command.replace("%I", instance)):
        m = re.fullmatch(r"\$(\w+)", word)
        words += variables.get(m.group(1), "").split() if m else [word]
    return words


def test_the_units_command_line_serves(sim):
    exec_start = re.search(r"^ExecStart=(.*)$", UNIT.read_text(), re.M).group(1)
    variables = dict(re.findall(r'^(\w+)="(.*)"$', DEFAULTS.read_text(), re.M))
    assert set(variables) == {"RK7153_LINK_OPTIONS", "RK7153_SERVE_OPTIONS"}
    # As an administrator would set it in /etc/default/rk7153-serve.
    variables.update(RK7153_LINK_OPTIONS="--timeout 1", RK7153_SERVE_OPTIONS="--scpi-raw 127.0.0.1:0")
    words = expand(exec_start, variables, sim[len("/dev/"):])
    assert words[0] == "/usr/bin/rk7153"
    serve_at = words.index("serve")
    srv = Server(words[1:serve_at], words[serve_at + 1:])
    try:
        with Client(srv.port) as c:
            assert c.query("*IDN?").startswith("SIMCAL,")
    finally:
        assert srv.stop() == 0
