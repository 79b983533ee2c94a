"""A success means the calibrator did it: refusals, answers without a value,
one model, failures on one line, bounded input."""

import json
import os
import pwd
import re
import signal
import subprocess
import time

import pytest

from helpers import (TOOL, WAIT, Pty, as_user, gpib, ok, rewriting_relay, run, serial,
                     simulator)


@pytest.fixture
def sim60():
    """The 60 V / 22 mA model, while the tool keeps its 30 V default: the
    driver's bounds pass 40 mA, the instrument refuses it."""
    with simulator(args=("--model", "60V")) as device:
        yield device


@pytest.mark.parametrize("args, stdin, message", [
    (["output", "40", "mA"], "", "rk7153: output: the calibrator refused it: -222 Data out of range\n"),
    (["send", "FOO"], "", "rk7153: send: the calibrator refused it: -113 Undefined header\n"),
    (["term"], "FOO\n*IDN?\n", "rk7153: term: the calibrator refused it: -113 Undefined header\n"),
])
def test_a_refused_change_fails(sim60, args, stdin, message):
    ok(serial(sim60, "output", "1", "V"))
    refused = serial(sim60, *args, stdin=stdin)
    assert refused.returncode == 1
    assert refused.stderr == message
    assert refused.stdout == ""  # the script stopped at the refusal
    assert ok(serial(sim60, "output")) == "1.000000 V\n"
    assert ok(serial(sim60, "errors")) == "0 No error\n"  # the check took the entry


def test_refusals_with_json_and_without_the_check(sim60):
    refused = serial(sim60, "--json", "output", "40", "mA")
    assert refused.returncode == 1 and refused.stdout == ""
    failure = json.loads(refused.stderr)
    assert failure["command"] == "output"
    assert failure["function"] == "rk7153_SetConfigOutputStatus"
    assert failure["instrument_error"] == {"number": -222, "text": "Data out of range"}
    # --no-check: the tool does not look, and says so by succeeding silently.
    assert ok(serial(sim60, "--no-check", "output", "40", "mA")) == ""
    assert json.loads(ok(serial(sim60, "--json", "errors")))["errors"][0]["number"] == -222


@pytest.mark.parametrize("args", [["limit"], ["divider"], ["display"], ["lock"]])
def test_an_answer_without_a_value_is_not_printed(args):
    # Every answer is garbage without a digit: the library leaves the outputs unwritten.
    result = gpib(*args, env={"GPIBSIM_FAULTS": "garbage@5:-1"})
    assert result.returncode == 1
    assert result.stdout == ""
    assert "the answer held no value" in result.stderr
    assert re.search(r'answered "#+"', result.stderr), result.stderr
    assert len(result.stderr.splitlines()) == 1


def test_one_model_for_the_tool_and_the_simulators(tmp_path):
    # No --model anywhere: the simulators and the tool agree on the 30 V model.
    with simulator(args=()) as device:
        assert "RK7153-30" in ok(serial(device, "query", "*IDN?"))
        ok(serial(device, "output", "40", "mA"))  # inside 52 mA for both
    assert "RK7153-30" in ok(gpib("query", "*IDN?"))
    # RK7153_MODEL moves both.
    env = dict(os.environ, RK7153_MODEL="60V")
    with simulator(args=(), env=env) as device:
        assert "RK7153-60" in ok(serial(device, "query", "*IDN?", env=env))
        ok(serial(device, "output", "40", "V", env=env))
        too_much = serial(device, "output", "40", "mA", env=env)
        assert too_much.returncode == 1 and "the bounds of the 60V model" in too_much.stderr
    assert "RK7153-60" in ok(gpib("query", "*IDN?", env={"RK7153_MODEL": "60V"}))
    bad = run("--device", str(tmp_path / "x"), "status", env={"RK7153_MODEL": "90V"})
    assert bad.returncode == 2 and "RK7153_MODEL" in bad.stderr


def test_a_failure_is_one_line_or_one_json_object(tmp_path):
    missing = str(tmp_path / "no-such-tty")
    text = run("--device", missing, "query", "*IDN?")
    assert text.returncode == 1
    assert text.stderr.splitlines() == [
        f"rk7153: rk7153_InitSerial: cannot open {missing} (RK7153_COM1): "
        "No such file or directory (-102)"]
    failure = json.loads(run("--json", "--device", missing, "query", "*IDN?").stderr)
    assert failure["function"] == "rk7153_InitSerial" and failure["status"] == -102
    assert failure["text"] and missing in failure["detail"]


@pytest.mark.parametrize("content, message", [
    (None, "/dev/zero:1: a line has at most 256 bytes"),
    (b"1.5\0junk,V,5\n2,V,5\n", "points.csv:1: not a number for the value: '1.5\\x00junk'"),
    (b"0x10,V,5\n2,V,5\n", "points.csv:1: not a number for the value: '0x10'"),
])
def test_point_list_input_is_bounded_and_decimal(sim, tmp_path, content, message):
    path = "/dev/zero"
    if content is not None:
        path = tmp_path / "points.csv"
        path.write_bytes(content)
    result = serial(sim, "list", "upload", str(path))
    assert result.returncode == 2
    assert message in result.stderr


def test_a_terminal_script_line_is_bounded(sim):
    result = serial(sim, "term", stdin="*IDN?\n" + "X" * 300 + "\n*IDN?\n")
    assert result.returncode == 2
    assert "line 2: a line has at most 256 bytes" in result.stderr
    assert result.stdout.count("SIMCAL") == 1


@pytest.mark.parametrize("setting, option, code", [
    (None, None, 13), ("2", None, 12), ("0.5", None, 11), ("5000", None, 17),
    ("junk", None, 13), (None, "3", 12),
])
def test_gpib_time_out(tmp_path, setting, option, code):
    trace = tmp_path / "gpib.trace"
    env = {"GPIBSIM_TRACE": str(trace)}
    if setting is not None:
        env["RK7153_GPIB_TIMEOUT"] = setting
    ok(gpib(*(["--timeout", option] if option else []), "query", "*IDN?", env=env))
    assert f"ibdev(0, 0, 0, {code}, 1, 0)" in trace.read_text()


def test_ctrl_c_in_the_terminal_drops_the_line(sim, tmp_path):
    env = dict(os.environ, TERM="xterm", XDG_STATE_HOME=str(tmp_path))
    term = Pty([TOOL, "--device", sim, "--timeout", "1", "term"], env)
    try:
        term.expect(b"rk7153> ")
        term.send(b"*IDN")
        term.expect(b"*IDN")
        term.send(b"\x03")  # drops "*IDN"
        term.expect(b"rk7153> ", 2)
        term.send(b"*OPC?\r")  # "*IDN*OPC?" would get no answer
        term.expect(b"\r\n1\r\n")
        term.expect(b"rk7153> ", 3)
        term.send(b"\x03")
        term.expect(b"rk7153> ", 4)
        assert term.proc.poll() is None
        term.send(b"\x03")  # twice on an empty line
        assert term.exit_code() == 0
    finally:
        term.close()


def test_a_signal_closes_the_port(sim, tmp_path):
    trace = tmp_path / "trace"
    proc = subprocess.Popen([TOOL, "--device", sim, "--trace", str(trace), "term"],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        proc.stdin.write("*IDN?\n")
        proc.stdin.flush()
        assert proc.stdout.readline().startswith("SIMCAL,")
        proc.send_signal(signal.SIGTERM)
        assert proc.wait(WAIT) == -signal.SIGTERM
    finally:
        proc.kill()
        proc.wait(WAIT)
    assert "rk7153_close" in trace.read_text()


def test_the_simulator_serves_a_user_after_a_killed_client():
    user = pwd.getpwnam("nobody") if os.geteuid() == 0 else None
    with simulator(user) as device:
        client = subprocess.Popen([TOOL, "--device", device, "term"], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True, preexec_fn=as_user(user))
        try:
            client.stdin.write("*IDN?\n")
            client.stdin.flush()
            assert client.stdout.readline().startswith("SIMCAL,")
            client.kill()  # no close: its exclusive use stays on the terminal
            client.wait(WAIT)
        finally:
            client.kill()
            client.wait(WAIT)
        # The simulator sees the close as soon as it is scheduled; give it that moment.
        deadline = time.monotonic() + 5
        while True:
            after = serial(device, "query", "*IDN?", user=user)
            if after.returncode == 0 or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        assert ok(after).startswith("SIMCAL,")


@pytest.fixture
def tcp_sim():
    """The 30 V model over TCP, for a relay between it and the tool."""
    with simulator(args=("--model", "0", "--listen", "0")) as address:
        yield address


@pytest.mark.parametrize("fault, args", [
    ("short@5", ["--json", "output", "45", "V"]),
    ("short", ["output", "45", "V"]),
    ("short@5", ["errors"]),
    ("short", ["errors"]),
    ("garbage@5:-1", ["status"]),
])
def test_a_short_error_queue_answer_is_no_empty_queue(fault, args):
    # The 30 V calibrator refuses 45 V; the tool's 60 V bounds let it through.
    # The short answer falls on the first SYSTEM:ERROR?; garbage on every
    # answer, where the library fails the first register: nothing may pass for
    # "no error" or a clear register. "name@5" is a GPIB fault, else the simulator's.
    if "@" in fault:
        result = gpib("--model", "60V", *args, env={"GPIBSIM_FAULTS": fault})
    else:
        with simulator(args=("--model", "0", "--fault", fault)) as device:
            result = serial(device, "--model", "60V", *args)
            assert ok(serial(device, "output")) == "0.000000 V\n"  # nothing was sent
    assert result.returncode == 1
    assert result.stdout == ""
    if "--json" in args:
        failure = json.loads(result.stderr)
        assert failure["text"] == "the error queue's answer held no number"
        assert failure["detail"].startswith("SYSTEM:ERROR? answered ")
        return
    want = ("rk7153_ReadStdEventStatusReg: *ESR? answered \"#\": no octal number (231)"
            if args == ["status"]
            else f"{args[0]}: the error queue's answer held no number: SYSTEM:ERROR? answered ")
    assert result.stderr.startswith(f"rk7153: {want}"), result.stderr
    assert len(result.stderr.splitlines()) == 1


def test_an_older_entry_is_warned_of_not_blamed(sim):
    warning = "rk7153: warning: before this change the error queue held: -113 Undefined header\n"
    assert serial(sim, "query", "BOGUS?").returncode == 1  # no answer; -113 queued
    changed = serial(sim, "output", "1", "V")
    assert (changed.returncode, changed.stdout, changed.stderr) == (0, "", warning)
    # In the JSON it is kept, on success and beside a refusal.
    serial(sim, "query", "BOGUS?")
    out = json.loads(ok(serial(sim, "--json", "output", "2", "V")))
    assert out["earlier_errors"] == [{"number": -113, "text": "Undefined header"}]
    assert out["output"] == {"value": 2, "unit": "V"}
    serial(sim, "query", "BOGUS?")
    refused = serial(sim, "--json", "--model", "60V", "output", "45", "V")
    failure = json.loads(refused.stderr)
    assert refused.returncode == 1
    assert failure["instrument_error"]["number"] == -222
    assert failure["earlier_errors"] == [{"number": -113, "text": "Undefined header"}]
    # The terminal: the entry is a warning, the line after it no refusal.
    script = serial(sim, "term", "--keep-going", stdin="BOGUS?\nSOUR:VOLT 3V\nsour:volt?\n")
    assert script.returncode == 1  # the query got no answer
    assert script.stdout == "3.000000V\n"
    assert warning in script.stderr
    assert "refused" not in script.stderr
    # --no-check reads neither before nor after: the entry stays for errors.
    serial(sim, "query", "BOGUS?")
    assert ok(serial(sim, "--no-check", "output", "4", "V")) == ""
    assert ok(serial(sim, "errors")) == "-113 Undefined header\n"


@pytest.mark.parametrize("args, message", [
    (["output", "0.0000004", "V"], "0.0000004 V cannot be sent: the command carries six decimals"),
    (["output", "-1.0000001", "mA"], "-1.0000001 mA cannot be sent"),
    (["delta", "0.00000001", "V"], "0.00000001 V cannot be sent"),
    (["divider", "2.0000001"], "divider: 2.0000001 cannot be sent"),
    (["rj", "20.12345678", "degC"], "20.12345678 degC cannot be sent"),
    (["memory", "store", "3", "1", "V", "0.1234567", "mV"], "0.1234567 mV cannot be sent"),
    (["display", "contrast", "0.1234567"], "0.1234567 cannot be sent"),
    (["output", "1e308", "V"], "1e+308 V cannot be sent"),
])
def test_a_value_six_decimals_cannot_carry_is_not_sent(sim, args, message):
    result = serial(sim, "--trace", "-", *args)
    assert result.returncode == 2
    assert message in result.stderr
    assert "rk7153_Set" not in result.stderr  # refused before any call
    assert not re.search(r"\d{20}", result.stderr)


@pytest.mark.parametrize("args, old, new, message", [
    # The calibrator took another value: the read-back names both.
    (["output", "1.5", "V"], b"1.500000V", b"1.400000V",
     "rk7153: output: sent 1.500000 V, the calibrator holds 1.400000 V\n"),
    (["output", "1.5", "V"], b"1.500000V", b"1.500001V",
     "rk7153: output: sent 1.500000 V, the calibrator holds 1.500001 V\n"),
    (["rj", "20", "degC"], b"20.000000C", b"21.000000C",
     "rk7153: rj: sent 20.000000 degC, the calibrator holds 21.000000 degC\n"),
    (["mode", "sweep"], b"SWE", b"LIST", "rk7153: mode: sent sweep, the calibrator holds list\n"),
    (["memory", "store", "3", "1", "V", "2", "mV"], b",2.000000MV", b",3.000000MV",
     "rk7153: memory store: sent 2.000000 mV, the calibrator holds 3.000000 mV\n"),
    # The same value in another unit or scale is what was sent.
    (["output", "1.5", "V"], b"1.500000V", b"1500.000000MV", ""),
    (["output", "100", "degC"], b"100.000000C", b"212.000000F", ""),
    (["output", "300", "K"], b"300.000000K", b"26.850000C", ""),
    # Six decimals, the last one and the sign among them, pass untouched.
    (["output", "-29.999999", "V"], b"", b"", ""),
    (["output", "0.000001", "V"], b"", b"", ""),
])
def test_the_read_back_must_hold_what_was_sent(tcp_sim, args, old, new, message):
    with rewriting_relay(tcp_sim, old, new) as address:
        result = run("--device", address, "--timeout", "1", *args)
    assert result.returncode == (1 if message else 0)
    assert result.stderr == message
    assert result.stdout == ""
