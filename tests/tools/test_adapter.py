"""The tool through a GPIB adapter: --adapter with --gpib, and ports
--gpib-scan through the adapter, against rk7153-sim --prologix on its
pseudo-terminal and over TCP."""

import os
import subprocess

import pytest

from helpers import TOOL, WAIT, simulator

ADAPTER = ("--prologix", "--gpib-address", "5", "--gpib-address", "7")


def run(*args):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("RK7153_COM", "RK7153_GPIB_A"))}
    return subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=WAIT, env=env)


@pytest.mark.parametrize("tcp", [False, True], ids=["pty", "tcp"])
def test_commands_through_the_adapter(tcp):
    args = ADAPTER + (("--listen", "127.0.0.1:0") if tcp else ())
    with simulator(args=args) as port:
        adapter = "prologix://" + port[len("socket://"):] if tcp else "prologix:" + port
        out = run("--adapter", adapter, "--gpib", "5", "query", "*IDN?")
        assert out.returncode == 0 and out.stdout.startswith("SIMCAL,RK7153-30,"), out.stderr
        assert run("--adapter", adapter, "--gpib", "7", "output", "2.5", "V").returncode == 0
        assert run("--adapter", adapter, "--gpib", "7", "output").stdout == "2.500000 V\n"
        assert run("--adapter", adapter, "--gpib", "5", "output").stdout == "0.000000 V\n"
        # An address with nobody there: the read's failure, within the time-out.
        nobody = run("--adapter", adapter, "--timeout", "0.2", "--gpib", "9", "query", "*IDN?")
        assert nobody.returncode == 1 and "(231)" in nobody.stderr


def test_gpib_scan_through_the_adapter(tmp_path):
    link = str(tmp_path / "adapter")
    with simulator(args=ADAPTER + ("--link", link)):
        scan = run("--adapter", "prologix:" + link, "--timeout", "0.05", "ports", "--probe",
                   "--gpib-scan")
    assert scan.returncode == 0, scan.stderr
    answered = [line for line in scan.stdout.splitlines() if "SIMCAL," in line]
    assert [line.split()[:2] for line in answered] == [["GPIB", "5"], ["GPIB", "7"]]


def test_gpib_scan_without_an_adapter_says_why_once():
    # A calibrator's serial port: no adapter answers there.
    with simulator() as port:
        scan = run("--adapter", "prologix:" + port, "--timeout", "0.2", "ports", "--probe",
                   "--gpib-scan")
    assert scan.returncode == 1
    assert scan.stdout.splitlines() == [f"GPIB no adapter answers on {port}"]
    assert scan.stderr == "rk7153: ports: nothing answered\n"


def test_adapter_option_is_the_gpib_links():
    refused = run("--adapter", "prologix:/dev/ttyUSB0", "--device", "/dev/ttyS0", "status")
    assert refused.returncode == 2
    bad = run("--adapter", "/dev/ttyUSB0", "--gpib", "5", "status")
    assert bad.returncode == 1 and "prologix:PORT" in bad.stderr
