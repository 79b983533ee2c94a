"""Snapshot and apply, the port list, shell completion, and a build without the tool's
libraries."""

import json
import os
import shutil
import subprocess

import pytest

from helpers import TOOL, WAIT, ok, run, serial, simulator

VOLATILE = {"time", "status", "errors"}  # read-only, and reading them changes them


def test_snapshot_round_trip(sim, tmp_path):
    ok(serial(sim, "memory", "label", "3", "BENCH"))
    before = json.loads(ok(serial(sim, "--json", "snapshot")))
    assert before["output"] == {"value": 0, "unit": "V"} and before["labels"]["3"] == "BENCH"
    assert before["identification"].startswith("SIMCAL,") and before["time"].endswith("Z")
    saved = tmp_path / "bench.json"
    saved.write_text(json.dumps(before))
    for change in (["output", "2.5", "mA"], ["limit", "10", "V", "20", "mA"], ["sense", "ext"],
                   ["tc", "J", "IPTS68", "K"], ["rj", "25", "degC"], ["divider", "10", "on"],
                   ["memory", "label", "3", "OTHER"], ["access", "store=0"], ["mode", "sweep"],
                   ["sweep", "set", "1", "2", "0.5", "V", "--dwell", "3"], ["display", "contrast", "0.25"]):
        ok(serial(sim, *change))
    changed = json.loads(ok(serial(sim, "--json", "snapshot")))
    assert {k for k in before if before[k] != changed[k]} - VOLATILE == \
        {"output", "limit", "sense", "tc", "rj", "divider", "labels", "access", "mode", "sweep",
         "contrast"}
    ok(serial(sim, "apply", str(saved)))
    after = json.loads(ok(serial(sim, "--json", "snapshot")))
    assert {k: v for k, v in after.items() if k not in VOLATILE} == \
        {k: v for k, v in before.items() if k not in VOLATILE}
    text = ok(serial(sim, "snapshot"))
    assert "\nlimit voltage 32.000000 V\n" in text and "\nlabels 3 BENCH\n" in text


def test_apply_refuses_a_bad_file_before_sending(sim, tmp_path):
    ok(serial(sim, "output", "1", "V"))
    for content, message in [("{", "not JSON"), ('{"output": {"value": 2, "unit": "V"}, "x": 1}',
                                                 "unknown member 'x'"),
                             ('{"output": {"value": "2", "unit": "V"}}', "not a number")]:
        path = tmp_path / "bad.json"
        path.write_text(content)
        result = serial(sim, "apply", str(path))
        assert result.returncode == 2 and message in result.stderr, result.stderr
    assert ok(serial(sim, "output")) == "1.000000 V\n"


def test_apply_stops_at_a_refusal(tmp_path):
    with simulator(args=("--model", "60V")) as device:
        path = tmp_path / "snap.json"
        path.write_text('{"output": {"value": 40, "unit": "mA"}, "sense": "external"}')
        result = serial(device, "apply", str(path))
        assert result.returncode == 1
        assert result.stderr == ("rk7153: apply: output: the calibrator refused it: "
                                 "-222 Data out of range\n")
        assert ok(serial(device, "sense")) == "internal\n"


def in_a_bare_machine(script):
    """Runs script as root in a mount namespace, /dev and /sys/class/tty made anew."""
    if os.geteuid() != 0 or not shutil.which("unshare"):
        pytest.skip("needs root and unshare")
    probe = subprocess.run(["unshare", "--mount", "true"], capture_output=True)
    if probe.returncode != 0:
        pytest.skip("no mount namespaces here")
    setup = ("mount --make-rprivate / && mount -t tmpfs none /sys/class/tty && "
             "mount -t tmpfs none /dev && ")
    return subprocess.run(["unshare", "--mount", "sh", "-c", setup + script],
                          capture_output=True, text=True, timeout=WAIT,
                          env={k: v for k, v in os.environ.items()
                               if not k.startswith("RK7153_COM")})


def test_ports_on_a_machine_without_real_ports():
    # ttyS0 is the 8250 driver's placeholder (type 0); ttyUSB0 is plugged in.
    result = in_a_bare_machine(
        "touch /dev/ttyS0 /dev/ttyS1 /dev/ttyUSB0 && mkdir -p /sys/class/tty/ttyS0 "
        "/dev/serial/by-id && echo 0 > /sys/class/tty/ttyS0/type && "
        "ln -s ../../ttyUSB0 /dev/serial/by-id/usb-Maker_Cable-if00 && "
        f"{TOOL} ports && RK7153_COM2=/dev/ttyUSB0 {TOOL} --json ports")
    assert result.returncode == 0, result.stderr
    text, js = result.stdout.split("\n{")
    assert text.splitlines() == [
        "/dev/serial/by-id/usb-Maker_Cable-if00 /dev/ttyUSB0",
        "/dev/ttyUSB0",
        "COM1 /dev/ttyS0 default", "COM2 /dev/ttyS1 default",
        "COM3 /dev/ttyS2 default", "COM4 /dev/ttyS3 default"]
    listed = json.loads("{" + js)
    assert listed["com"][1] == {"port": "COM2", "device": "/dev/ttyUSB0", "from": "RK7153_COM2"}


def test_ports_probe(sim):
    out = ok(run("--device", sim, "ports", "--probe"))
    assert out.startswith(f"COM1 {sim} SIMCAL,")
    nothing = run("ports", "--probe", env={f"RK7153_COM{n}": "" for n in range(1, 5)})
    assert nothing.returncode == 1 and "nothing answered" in nothing.stderr
    scan = run("--timeout", "0.2", "ports", "--probe", "--gpib-scan",
               env={"RK7153_GPIB_LIBRARY": os.environ["RK7153_GPIB_SIM"],
                    **{f"RK7153_COM{n}": "" for n in range(1, 5)}})
    assert scan.returncode == 0 and "GPIB 1 SIMCAL," in scan.stdout


def test_bash_completion():
    script = ok(run("completion", "bash"))
    def complete(*words):
        line = " ".join(f"'{w}'" for w in words)
        return subprocess.run(
            ["bash", "-c", f"{script}\nCOMP_WORDS=(rk7153 {line}); COMP_CWORD={len(words)}; "
                           "_rk7153; echo \"${COMPREPLY[*]}\""],
            capture_output=True, text=True, timeout=WAIT).stdout.split()
    assert complete("mem") == ["memory"]
    assert complete("--model", "60V", "memory", "st") == ["store"]
    assert complete("--model", "") == ["60V", "30V", "1", "0"]
    assert "--keep-going" in complete("term", "--")


@pytest.mark.parametrize("tools, ok_expected", [("AUTO", True), ("ON", False)])
def test_configure_without_cli11(tmp_path, tools, ok_expected):
    result = subprocess.run(
        ["cmake", "-S", os.environ["RK7153_SOURCE_DIR"], "-B", str(tmp_path / "build"),
         "-DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON", f"-DRK7153_BUILD_TOOLS={tools}",
         "-DRK7153_BUILD_TESTS=OFF", "-DRK7153_BUILD_DOC=OFF"],
        capture_output=True, text=True, timeout=300)
    assert (result.returncode == 0) == ok_expected, result.stderr
    said = " ".join((result.stdout + result.stderr).split())
    assert ("rk7153 tool " + ("is not built: it " if ok_expected else "") + "needs CLI11, libedit"
            " and nlohmann-json (Debian packages libcli11-dev, libedit-dev, nlohmann-json3-dev"
            " and pkgconf)") in said
