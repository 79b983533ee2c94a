"""Changes of several parts (list upload, sweep set, apply): the whole input is
checked before anything is sent, and a refusal part way says what was written;
the snapshot only reads; the progress line of the long runs."""

import json
import os
import pwd

import pytest

from helpers import TOOL, Pty, ok, run, serial, simulator

BOUNDS_30V = "the bounds of the 30V model (--model or RK7153_MODEL chooses)"


def state(device):
    """What the instrument holds, as the snapshot reads it (the time left out)."""
    snap = json.loads(ok(serial(device, "--json", "snapshot")))
    del snap["time"]
    return snap


def lines(*points):
    return "".join(f"{p}\n" for p in points)


POINTS_31 = lines(*[f"{n / 10},V,1" for n in range(31)])

# (file name, content, arguments with FILE for the file, what the one line says)
BAD_INPUT = [
    ("p.csv", lines("1,V,5", "2,V,5", "40,V,5"), ["list", "upload", "FILE"],
     "p.csv: point 3 (line 3): the value 40 V is outside -30 to 30 V, " + BOUNDS_30V),
    ("p.csv", lines("value,unit,dwell", "1,V,5", "2,V,1:75:0"), ["list", "upload", "FILE"],
     "p.csv: point 2 (line 3): the dwell time's minutes 75 is outside 0 to 59"),
    ("p.csv", POINTS_31, ["list", "upload", "FILE"],
     "p.csv: point 31 (line 31): a list has at most 30 points"),
    ("p.csv", lines("1,V,5", "2,V,5"), ["list", "upload", "FILE", "--count", "100"],
     "p.csv: the list count 100 is outside 0 to 99"),
    (None, None, ["sweep", "set", "0", "40", "1", "V", "--wave", "triangle", "--count", "3"],
     "sweep set: the stop value 40 V is outside -30 to 30 V, " + BOUNDS_30V),
    (None, None, ["sweep", "set", "0", "40", "1", "mV", "--dwell", "0:00:59.95"],
     "sweep set: the dwell time's seconds 59.95 is outside 0 to 59.9"),
    (None, None, ["sweep", "set", "0", "10", "1", "V", "--count", "100"],
     "sweep set: the sweep count 100 is outside 0 to 99"),
    # The command carries six decimals: such a value is refused, not rounded.
    ("p.csv", lines("1,V,5", "0.0000004,V,5"), ["list", "upload", "FILE"],
     "p.csv: point 2 (line 2): the value 0.0000004 V cannot be sent: the command carries six "
     "decimals"),
    (None, None, ["sweep", "set", "0", "10.0000001", "1", "V"],
     "sweep set: the stop value 10.0000001 V cannot be sent"),
]

# Members of an apply file, each after a good change to the output that must not be sent.
BAD_MEMBERS = [
    ({"contrast": 5}, "member 'contrast': 5 is outside 0 to 1, the display contrast's range"),
    ({"divider": {"factor": 2.0000001, "state": "on"}},
     "member 'divider.factor': 2.0000001 cannot be sent: the command carries six decimals"),
    ({"sweep": {"waveform": "triangle", "count": 3, "dwell": 2, "start": {"value": 0, "unit": "V"},
                "stop": {"value": 1, "unit": "V"}, "step": {"value": 1, "unit": "V", "x": 1}}},
     "unknown member 'sweep.step.x'"),
    ({"sweep": {"waveform": "triangle", "count": 3, "dwell": 2, "start": {"value": 0, "unit": "V"},
                "stop": {"value": 40, "unit": "V"}, "step": {"value": 1, "unit": "V"}}},
     "member 'sweep': the stop value 40 V is outside -30 to 30 V, " + BOUNDS_30V),
    ({"limit": {"voltage": {"value": 10, "unit": "mV"}, "current": {"value": 20, "unit": "mA"}}},
     "member 'limit.voltage.unit': the voltage limit is in V"),
    ({"limit": {"voltage": {"value": 40, "unit": "V"}, "current": {"value": 20, "unit": "mA"}}},
     "member 'limit.voltage.value': 40 is outside 1 to 32"),
    ({"delta": {"voltage": {"value": 1, "unit": "mA"}}},
     "member 'delta.voltage.unit': not a unit of voltage"),
    ({"rj": {"mode": "manual", "manual": {"value": 200, "unit": "degC"}}},
     "member 'rj.manual.value': 200 is outside -50 to 150"),
    ({"labels": {"7": "A,B"}}, "member 'labels.7': a label holds no control character"),
    ({"labels": {"34": "X"}}, "unknown member 'labels.34'"),
    ({"access": {"store": 0}}, "member 'access.language' is missing"),
    ({"pt100": {"c1": 1, "c2": 1e-30, "c3": 0, "c4": 100, "c5": 0}},
     "member 'pt100.c2': 1e-30 is too small to write"),
    ({"list": {"waveform": "sawtooth", "count": 1,
               "points": [{"value": {"value": 1, "unit": "V"}, "dwell": 5},
                          {"value": {"value": 1, "unit": "V"}, "dwell": 400000}]}},
     "member 'list.points.2.dwell': dwell time out of range"),
    ({"memories": {"5": [{"value": 1, "unit": "V"}, {"value": 1, "unit": "mA"}]}},
     "member 'memories.5': its two values need one quantity"),
    ({"memories": {"5": [{"value": 1, "unit": "mA"}, {"value": 99, "unit": "mA"}]}},
     "member 'memories.5': the second value 99 mA is outside -52 to 52 mA"),
]


@pytest.mark.parametrize("name, content, args, message", BAD_INPUT + [
    ("bad.json", json.dumps({"output": {"value": 2, "unit": "V"}, **member}), ["apply", "FILE"],
     "bad.json: " + message) for member, message in BAD_MEMBERS])
def test_a_bad_part_sends_nothing(sim, tmp_path, name, content, args, message):
    before = state(sim)
    if name:
        (tmp_path / name).write_text(content)
        args = [str(tmp_path / name) if a == "FILE" else a for a in args]
    result = serial(sim, *args)
    assert result.returncode == 2
    assert message in result.stderr.splitlines()[0], result.stderr
    assert state(sim) == before


def test_the_step_minimum_is_the_drivers_not_the_models(sim):
    result = serial(sim, "sweep", "set", "0", "10", "0.1", "V")
    assert result.returncode == 2
    assert "the step width 0.1 V is outside 0.2 to 99999.9, the step widths the driver takes " \
           "in any unit" in result.stderr
    assert "model" not in result.stderr


def nobody():
    return pwd.getpwnam("nobody") if os.geteuid() == 0 else None


@pytest.mark.parametrize("command", [["list", "upload"], ["apply"]])
@pytest.mark.parametrize("kind", ["directory", "unreadable", "malformed"])
def test_every_input_file_error_is_a_usage_error(tmp_path, command, kind):
    path = tmp_path / "input"
    user = None
    if kind == "directory":
        path.mkdir()
        said = f"{path}: a directory, not a"
    elif kind == "unreadable":
        path.write_text("1,V,5\n2,V,5\n")
        path.chmod(0)
        user = nobody()  # root reads any file
        said = f"cannot read {path}: Permission denied"
    else:
        path.write_text("{1,V\n")
        said = (f"{path}:1: a point is value,unit,dwell" if command == ["list", "upload"] else
                f"{path}: not JSON: parse error at line 1, column 2")
    # The link is never opened: the input fails first.
    result = run("--device", str(tmp_path / "no-such-tty"), *command, str(path), user=user)
    assert result.returncode == 2
    assert said in result.stderr.splitlines()[0], result.stderr


@pytest.fixture
def sim60():
    """The 60 V model while the tool keeps its 30 V bounds: 40 mA passes the
    tool's checks, the instrument refuses it."""
    with simulator(args=("--model", "60V")) as device:
        yield device


def test_a_refusal_part_way_names_what_was_written(sim60, tmp_path):
    points = tmp_path / "p.csv"
    points.write_text(lines("1,mA,5", "2,mA,5", "40,mA,5"))
    upload = serial(sim60, "list", "upload", str(points))
    assert upload.returncode == 1
    assert upload.stderr == (
        "rk7153: list upload: point 3: the calibrator refused it: -222 Data out of range; "
        "written before it: the list's waveform, count and number of points (3), points 1 to 2; "
        "the point now reads back as value 0.000000 V, dwell 0:00:05.0\n")
    assert ok(serial(sim60, "list", "read")).splitlines()[1:3] == [
        "1.000000,mA,0:00:05.0", "2.000000,mA,0:00:05.0"]

    sweep = serial(sim60, "sweep", "set", "0", "40", "1", "mA", "--wave", "triangle")
    assert sweep.returncode == 1
    assert sweep.stderr == (
        "rk7153: sweep set: the calibrator refused it: -222 Data out of range; the waveform, "
        "count, dwell, start, stop and step were all sent; the sweep now reads back as waveform "
        "triangle, count 1, dwell 0:00:01.0, start 0.000000 mA, stop 10.000000 V, "
        "step 1.000000 mA\n")

    snap = tmp_path / "snap.json"
    snap.write_text(json.dumps({"tc": {"type": "J", "scale": "IPTS68", "unit": "K"},
                                "output": {"value": 40, "unit": "mA"}, "sense": "external"}))
    apply = serial(sim60, "apply", str(snap))
    assert apply.returncode == 1
    assert apply.stderr == (
        "rk7153: apply: output: the calibrator refused it: -222 Data out of range; written "
        "before it: tc; the settings after it were not sent; output now reads back as "
        "output 0.000000 V\n")
    assert ok(serial(sim60, "tc")) == "type J\nscale IPTS68\nunit K\n"
    assert ok(serial(sim60, "sense")) == "internal\n"
    assert ok(serial(sim60, "errors")) == "0 No error\n"


def test_the_snapshot_leaves_the_events_and_the_queue(sim):
    ok(serial(sim, "--no-check", "send", "NO:SUCH"))
    snap = json.loads(ok(serial(sim, "--json", "snapshot")))
    assert list(snap["status"]) == ["questionable_temperature", "questionable_output",
                                    "operation_condition"]
    assert "errors" not in snap and "cleared" not in snap
    assert ok(serial(sim, "query", "*ESR?")) == "40\n"  # octal: the command error, still set

    ok(serial(sim, "--no-check", "send", "NO:SUCH"))
    events = json.loads(ok(serial(sim, "--json", "snapshot", "--with-events")))
    assert events["status"]["standard_event"]["value"] == 32
    # Both entries: the first snapshot left the queue as it was.
    assert events["errors"] == [{"number": -113, "text": "Undefined header"}] * 2
    assert events["cleared"] == "the event registers and the error queue, emptied by reading them"
    assert ok(serial(sim, "errors")) == "0 No error\n"


def test_apply_puts_back_the_list_coefficients_and_memories(sim, tmp_path):
    points = tmp_path / "p.csv"
    points.write_text(lines("1.5,V,10", "-250,mV,90.5", "3,V,5"))
    ok(serial(sim, "list", "upload", str(points), "--wave", "triangle", "--count", "4"))
    ok(serial(sim, "send", "scal:pt100 0.004,-0.0000006,0,99.5,0.00385"))
    ok(serial(sim, "memory", "store", "7", "1", "V", "2", "mV"))
    before = json.loads(ok(serial(sim, "--json", "snapshot", "--memories")))
    assert before["list"]["points"][1] == {"value": {"value": -250, "unit": "mV"}, "dwell": 90.5}
    assert before["pt100"] == {"c1": 0.004, "c2": -6e-7, "c3": 0, "c4": 99.5, "c5": 0.00385}
    assert before["memories"]["7"] == [{"value": 1, "unit": "V"}, {"value": 2, "unit": "mV"}]
    saved = tmp_path / "bench.json"
    saved.write_text(json.dumps(before))

    points.write_text(lines("0,V,1", "0,V,1"))
    ok(serial(sim, "list", "upload", str(points)))
    ok(serial(sim, "send", "scal:pt100 1,1,1,1,1"))
    ok(serial(sim, "memory", "store", "7", "0", "V", "0", "V"))
    ok(serial(sim, "apply", str(saved)))
    after = json.loads(ok(serial(sim, "--json", "snapshot", "--memories")))
    assert {k: v for k, v in after.items() if k != "time"} == \
        {k: v for k, v in before.items() if k != "time"}

    # A snapshot of before these members, with the registers and queue it read, still applies.
    old = {k: v for k, v in before.items() if k not in ("pt100", "list", "memories")}
    old["status"]["standard_event"] = {"value": 0}
    old["errors"] = []
    saved.write_text(json.dumps(old))
    assert ok(serial(sim, "apply", str(saved))).startswith("applied ")


def test_no_progress_on_a_pipe(sim, tmp_path):
    points = tmp_path / "p.csv"
    points.write_text(lines("1,V,5", "2,V,5"))
    saved = tmp_path / "bench.json"
    saved.write_text(ok(serial(sim, "--json", "snapshot")))
    for args in (["list", "upload", str(points)], ["apply", str(saved)], ["snapshot"]):
        result = serial(sim, *args)
        assert result.returncode == 0 and result.stderr == "", args


@pytest.mark.parametrize("json_output", [False, True])
def test_progress_on_a_terminal(sim, tmp_path, json_output):
    saved = tmp_path / "bench.json"
    saved.write_text(ok(serial(sim, "--json", "snapshot")))
    steps = ok(serial(sim, "apply", str(saved))).split()[1]
    args = [TOOL, "--device", sim, "--timeout", "1", *(["--json"] if json_output else []),
            "apply", str(saved)]
    term = Pty(args, dict(os.environ, TERM="xterm"))
    try:
        term.expect(b"applied")
        assert term.exit_code() == 0
    finally:
        term.close()
    drawn = term.seen[:term.seen.index(b"applied")].rstrip(b'{"')
    if json_output:
        assert drawn == b""
        return
    # Each part redraws the one line; the line is blanked before the output.
    assert drawn.startswith(b"\rapply 1/" + steps.encode() + b" tc")
    assert f"\rapply {steps}/{steps} lock".encode() in drawn
    assert b"\n" not in drawn
    last = f"apply {steps}/{steps} lock"
    assert drawn.endswith(last.encode() + b"\r" + b" " * len(last) + b"\r")


def test_help_names_the_new_options():
    out = ok(run("snapshot", "--help"))
    assert "--with-events" in out and "--memories" in out


def test_apply_does_not_blame_an_older_entry(sim, tmp_path):
    good = tmp_path / "good.json"
    good.write_text(json.dumps({"output": {"value": 1.5, "unit": "V"}}))
    assert serial(sim, "query", "BOGUS?").returncode == 1  # -113 queued
    applied = serial(sim, "apply", str(good))
    assert applied.returncode == 0, applied.stderr
    assert "before this change the error queue held: -113 Undefined header" in applied.stderr
    assert state(sim)["output"] == {"value": 1.5, "unit": "V"}
