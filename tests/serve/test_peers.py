"""Clients nobody here wrote: pyvisa with pyvisa-py, and lxi-tools in raw mode."""

import shutil
import subprocess

import pytest

from helpers import WAIT


def test_pyvisa_socket(serve):
    pyvisa = pytest.importorskip("pyvisa")
    srv = serve()
    rm = pyvisa.ResourceManager("@py")
    inst = rm.open_resource("TCPIP::127.0.0.1::%d::SOCKET" % srv.port, read_termination="\n",
                            write_termination="\n", timeout=2000)
    try:
        assert inst.query("*IDN?").startswith("SIMCAL,RK7153-30,")
        inst.write("SOUR:VOLT 1.5V")
        assert inst.query("SOUR:VOLT?") == "1.500000V"
        inst.write("SOUR:VOLT 99999V")
        assert inst.query("SYST:ERR?").startswith("-222,")
    finally:
        inst.close()
        rm.close()


@pytest.mark.skipif(not shutil.which("lxi"), reason="lxi-tools not installed")
def test_lxi_raw(serve):
    srv = serve()
    r = subprocess.run(["lxi", "scpi", "--raw", "--address", "127.0.0.1", "--port", str(srv.port),
                        "*IDN?"], capture_output=True, text=True, timeout=WAIT)
    assert r.returncode == 0, r.stderr
    assert r.stdout.startswith("SIMCAL,RK7153-30,")
