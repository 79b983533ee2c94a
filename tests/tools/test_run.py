"""rk7153 run against the simulator: the record, the exit codes, the safe value
whatever ends the run (read afterwards by the tool, not by the run), the
plan checks (shared with the Python package), --resume, --ramp, --measure,
the audit trail and the plot."""

import json
import os
import pathlib
import re
import select
import shutil
import signal
import subprocess
import sys
import threading
import time

import pytest

from helpers import SIM, TOOL, WAIT, ok, serial

HERE = pathlib.Path(__file__).parent
CASES = json.loads((HERE / "run_plan_cases.json").read_text())["cases"]
SOURCE = pathlib.Path(os.environ["RK7153_SOURCE_DIR"])
LIBRARY = os.environ.get("RK7153_LIBRARY", "")
# The Python programs' environment: an instrumented library needs its run-time first.
PYTHON_ENV = dict(os.environ, PYTHONPATH=str(SOURCE / "python" / "src"))
if os.environ.get("RK7153_PYTHON_PRELOAD"):
    PYTHON_ENV.update(LD_PRELOAD=os.environ["RK7153_PYTHON_PRELOAD"], ASAN_OPTIONS="detect_leaks=0")
TIME = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z")
COLUMNS = ("time,index,label,value,unit,read_back,output_status,reading,deviation,tolerance,"
           "result,error")


class Sim:
    """rk7153-sim with its trace collected (--trace), on a pseudo-terminal
    reached through the symbolic link `link` when given."""

    def __init__(self, *args, link=None):
        extra = ["--link", str(link)] if link else []
        self.proc = subprocess.Popen([SIM, "--model", "0", "--trace", *extra, *args],
                                     stdout=subprocess.PIPE, text=True)
        ready, _, _ = select.select([self.proc.stdout], [], [], WAIT)
        assert ready, "the simulator printed no path"
        self.device = str(link) if link else self.proc.stdout.readline().strip()
        if link:
            self.proc.stdout.readline()
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line)

    def received(self):
        """The lines the simulator took, as (seconds of the day, text)."""
        out = []
        for line in list(self.lines):
            m = re.match(r"(\d\d):(\d\d):(\d\d\.\d+) \[\d+\]   serial <- <STX>(.*)\\n<ETX>", line)
            if m:
                h, mi, s, text = m.groups()
                out.append((int(h) * 3600 + int(mi) * 60 + float(s), text))
        return out

    def stop(self, sig=signal.SIGTERM):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        self.proc.wait(WAIT)
        self.reader.join(WAIT)


@pytest.fixture
def sim():
    s = Sim()
    yield s
    s.stop()


def write_plan(folder, n=10, tolerance="0.001", settle="0", name="plan.csv"):
    rows = ["# a plan of %d points" % n, "value,unit,settle,tolerance,label"]
    rows += ["%g,V,%s,%s,p%d" % (0.5 * (i + 1), settle, tolerance, i + 1) for i in range(n)]
    path = folder / name
    path.write_text("\n".join(rows) + "\n")
    return path


def fixture_command(folder, offset):
    """The measuring fixture: prints the point's value plus an offset."""
    script = folder / "measure.py"
    script.write_text("import os\nprint('DC', float(os.environ['RK7153_POINT_VALUE']) + %r, 'V')\n"
                      % offset)
    return "%s %s" % (sys.executable, script)


def tool(device, *args, **kw):
    return subprocess.run([TOOL, "--device", device, "--timeout", "1", *args],
                          capture_output=True, text=True, timeout=WAIT, **kw)


def output_of(device):
    return ok(serial(device, "output")).strip()


def rows(path):
    lines = path.read_text().splitlines()
    assert lines[0].startswith("# rk7153 run,")
    assert lines[1] == COLUMNS
    return [line.split(",") for line in lines[2:]]


def test_a_plan_within_tolerance_is_recorded_point_by_point(sim, tmp_path):
    plan = write_plan(tmp_path)
    record = tmp_path / "run.csv"
    r = tool(sim.device, "run", str(plan), "--measure", fixture_command(tmp_path, 0.0004),
             "--record", str(record))
    assert r.returncode == 0, r.stderr
    header = record.read_text().splitlines()[0]
    assert "identification=SIMCAL" in header and "link=" + sim.device in header
    assert "plan_sha256=" + __import__("hashlib").sha256(plan.read_bytes()).hexdigest() in header
    got = rows(record)
    assert [r[1] for r in got] == [str(i) for i in range(1, 11)] + ["0"]
    for i, row in enumerate(got[:10], 1):
        value = 0.5 * i
        assert TIME.fullmatch(row[0])
        assert row[2:7] == ["p%d" % i, "%f" % value, "V", "%f V" % value, "0"]
        assert float(row[7]) == pytest.approx(value + 0.0004)
        assert float(row[8]) == pytest.approx(0.0004)
        assert row[9:] == ["0.001", "pass", ""]
    assert got[10][2:] == ["safe", "0.000000", "V", "0.000000 V", "", "", "", "", "safe", ""]
    # On a pipe, a line a point; the summary on standard output.
    assert len(re.findall(r"^point \d+/10 .*: pass", r.stderr, re.M)) == 10
    assert "points 10\npassed 10\nfailed 0\n" in r.stdout
    assert output_of(sim.device) == "0.000000 V"


def test_points_out_of_tolerance_exit_3_with_fail_rows(sim, tmp_path):
    plan = write_plan(tmp_path, n=3)
    record = tmp_path / "run.jsonl"
    r = tool(sim.device, "--json", "run", str(plan), "--measure",
             fixture_command(tmp_path, -0.002), "--record", str(record), "--safe", "1 V")
    assert r.returncode == 3, r.stderr
    lines = [json.loads(line) for line in record.read_text().splitlines()]
    assert lines[0]["record"] == "rk7153 run"
    assert [p["result"] for p in lines[1:]] == ["fail", "fail", "fail", "safe"]
    assert lines[1]["deviation"] == pytest.approx(-0.002)
    summary = json.loads(r.stdout)
    assert (summary["points"], summary["passed"], summary["failed"]) == (3, 0, 3)
    assert summary["largest_deviation"] == pytest.approx(-0.002)
    assert output_of(sim.device) == "1.000000 V"


def test_a_refused_point_stops_the_run_at_the_safe_value(sim, tmp_path):
    # The 60 V model's bounds let 40 V through; the 30 V calibrator refuses it.
    plan = tmp_path / "plan.csv"
    plan.write_text("value,unit,label\n5,V,a\n40,V,b\n6,V,c\n")
    record = tmp_path / "run.csv"
    r = tool(sim.device, "--model", "60V", "run", str(plan), "--settle", "0", "--record",
             str(record))
    assert r.returncode == 1
    assert "point 2 (line 3)" in r.stderr and "-222" in r.stderr
    got = rows(record)
    assert [(row[1], row[10]) for row in got] == [("1", "done"), ("2", "error"), ("0", "safe")]
    assert got[1][11].startswith("-222")
    assert output_of(sim.device) == "0.000000 V"
    assert "SOUR:VOLT 6.000000V" not in [t for _, t in sim.received()]


@pytest.mark.parametrize("sig, code", [(signal.SIGINT, 130), (signal.SIGTERM, 143),
                                       (signal.SIGHUP, 129)])
def test_a_signal_mid_run_leaves_the_safe_value(sim, tmp_path, sig, code):
    plan = write_plan(tmp_path, settle="0.2")
    record = tmp_path / "run.csv"
    proc = subprocess.Popen([TOOL, "--device", sim.device, "run", str(plan), "--record",
                             str(record), "-q"], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + WAIT
    while not (record.exists() and record.read_text().count("\n") >= 4):
        assert time.monotonic() < deadline and proc.poll() is None
        time.sleep(0.02)
    proc.send_signal(sig)
    _, err = proc.communicate(timeout=WAIT)
    assert proc.returncode == code, err
    assert "stopped by signal %d" % sig in err
    got = rows(record)
    assert 2 <= len(got) < 11 and got[-1][2] == "safe" and got[-1][10] == "safe"
    assert output_of(sim.device) == "0.000000 V"


def test_a_lost_link_is_reopened_to_make_the_output_safe(tmp_path):
    link = tmp_path / "cal"
    first = Sim(link=link)
    plan = write_plan(tmp_path, settle="0.2")
    record = tmp_path / "run.csv"
    proc = subprocess.Popen([TOOL, "--device", str(link), "--timeout", "0.5", "run", str(plan),
                             "--record", str(record), "-q"], stderr=subprocess.PIPE, text=True,
                            stdout=subprocess.DEVNULL)
    second = None
    try:
        deadline = time.monotonic() + WAIT
        while not (record.exists() and record.read_text().count("\n") >= 4):
            assert time.monotonic() < deadline and proc.poll() is None
            time.sleep(0.02)
        first.stop(signal.SIGKILL)
        second = Sim(link=link)
        _, err = proc.communicate(timeout=WAIT)
        assert proc.returncode == 1, err
        assert "the link was lost; it was reopened and the output set to the safe value" in err
        assert output_of(str(link)) == "0.000000 V"
        assert rows(record)[-1][10] == "safe"
    finally:
        if proc.poll() is None:
            proc.kill()
        for s in (first, second):
            if s:
                s.stop()


def test_a_link_that_stays_lost_says_the_output_is_not_known_safe(tmp_path):
    # Through a link removed with the simulator: a freed pseudo-terminal's
    # number may be taken by another program's at once.
    link = tmp_path / "cal"
    first = Sim(link=link)
    plan = write_plan(tmp_path, settle="0.2")
    proc = subprocess.Popen([TOOL, "--device", str(link), "--timeout", "0.3", "run",
                             str(plan), "-q"], stderr=subprocess.PIPE, text=True,
                            stdout=subprocess.DEVNULL)
    try:
        time.sleep(0.5)
        first.stop(signal.SIGKILL)
        link.unlink()
        _, err = proc.communicate(timeout=WAIT)
        assert proc.returncode == 1
        assert "could not be reopened within 10 s: the output is not known to be safe" in err
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait(WAIT)


def test_resume_continues_after_a_killed_run_and_refuses_a_changed_plan(sim, tmp_path):
    plan = write_plan(tmp_path, settle="0.1")
    record = tmp_path / "run.csv"
    proc = subprocess.Popen([TOOL, "--device", sim.device, "run", str(plan), "--record",
                             str(record), "-q"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + WAIT
    while not (record.exists() and record.read_text().count("\n") >= 5):
        assert time.monotonic() < deadline and proc.poll() is None
        time.sleep(0.01)
    proc.kill()
    proc.wait(WAIT)
    done = [int(row[1]) for row in rows(record) if len(row) == 12]
    assert done == list(range(1, len(done) + 1)) and len(done) < 10

    changed = tmp_path / "changed.csv"
    changed.write_text(plan.read_text().replace("p3", "p3 changed"))
    r = tool(sim.device, "run", str(changed), "--resume", str(record))
    assert r.returncode == 2 and "the plan changed since" in r.stderr
    sent_before = len(sim.received())

    r = tool(sim.device, "run", str(plan), "--resume", str(record), "--settle", "0")
    assert r.returncode == 0, r.stderr
    indexes = [int(row[1]) for row in rows(record) if len(row) == 12 and row[1] != "0"]
    assert indexes == list(range(1, 11))
    # The first point sent again is the one after the last recorded.
    first = [t for _, t in sim.received()[sent_before:] if t.startswith("SOUR:VOLT")][0]
    assert first == "SOUR:VOLT %fV" % (0.5 * (len(done) + 1))


@pytest.mark.parametrize("case", CASES, ids=[c["name"] for c in CASES])
def test_a_bad_plan_exits_2_naming_its_line_and_sends_nothing(sim, tmp_path, case):
    plan = tmp_path / case["file"]
    plan.write_text(case["text"])
    r = tool(sim.device, "--model", case.get("model", "30V"), "run", str(plan))
    assert r.returncode == 2
    assert r.stderr.startswith("rk7153: run: %s %s" % (plan, case["message"])), r.stderr
    time.sleep(0.05)
    assert sim.received() == []


def test_dry_run_prints_the_points_and_duration_and_sends_nothing(sim, tmp_path):
    plan = write_plan(tmp_path, n=3, settle="1.5")
    r = tool(sim.device, "--json", "run", str(plan), "--dry-run", "--ramp", "2")
    out = json.loads(ok(r))
    assert [p["value"]["value"] for p in out["points"]] == [0.5, 1.0, 1.5]
    # 3 x 1.5 s settling, 1.5 V at 2 V/s.
    assert out["duration"]["value"] == pytest.approx(5.25)
    assert sim.received() == []


def test_ramp_never_steps_faster_than_the_rate(sim, tmp_path):
    plan = tmp_path / "plan.csv"
    plan.write_text("value,unit\n0.5,V\n-0.25,V\n")
    rate = 2.0
    r = tool(sim.device, "run", str(plan), "--ramp", str(rate), "--settle", "0", "-q")
    assert r.returncode == 0, r.stderr
    sets = [(t, float(text.split()[1].rstrip("V"))) for t, text in sim.received()
            if text.startswith("SOUR:VOLT ")]
    ramp = sets[:-1]  # the safe value comes at once
    # Steps of at most a tenth of a second at the rate: 3 up to 0.5 V, 4 down to -0.25 V.
    assert [v for _, v in ramp][-1] == -0.25 and len(ramp) == 7
    previous = (None, 0.0)  # the simulator starts at 0 V
    for t, v in ramp:
        if previous[0] is not None:
            assert abs(v - previous[1]) / (t - previous[0]) <= rate * 1.001
        previous = (t, v)


def test_measure_timeout_kills_the_command_and_fails_the_point(sim, tmp_path):
    plan = write_plan(tmp_path, n=2)
    pidfile = tmp_path / "pid"
    r = tool(sim.device, "run", str(plan), "--measure", "echo $$ > %s; sleep 30; echo 1" % pidfile,
             "--measure-timeout", "0.3")
    assert r.returncode == 1
    assert "point 1 (line 3)" in r.stderr and "did not end within 0.3 s" in r.stderr
    pid = int(pidfile.read_text())
    with pytest.raises(ProcessLookupError):
        os.kill(pid, 0)
    assert output_of(sim.device) == "0.000000 V"


@pytest.mark.parametrize("command, why", [("exit 4", "failed with exit status 4"),
                                          ("echo no reading here", "printed no number")])
def test_a_measuring_command_that_gives_no_reading_fails_the_point(sim, tmp_path, command, why):
    r = tool(sim.device, "run", str(write_plan(tmp_path, n=2)), "--measure", command)
    assert r.returncode == 1 and why in r.stderr


def test_the_point_variables_reach_the_command(sim, tmp_path):
    plan = tmp_path / "plan.csv"
    plan.write_text('value,unit,label,settle\n2.5,mA,"first, one",0\n')
    seen = tmp_path / "seen"
    cmd = ('echo "$RK7153_POINT_INDEX|$RK7153_POINT_VALUE|$RK7153_POINT_UNIT|'
           '$RK7153_POINT_LABEL" > %s; echo 2.5' % seen)
    ok(tool(sim.device, "run", str(plan), "--measure", cmd))
    assert seen.read_text() == "1|2.500000|mA|first, one\n"


def test_the_audit_trail_has_a_line_per_change_from_several_programs(sim, tmp_path):
    audit = tmp_path / "audit.jsonl"
    plan = write_plan(tmp_path, n=2)
    ok(tool(sim.device, "--audit", str(audit), "output", "1.5", "V"))
    ok(tool(sim.device, "run", str(plan), "-q", env=dict(os.environ, RK7153_AUDIT=str(audit))))
    ok(tool(sim.device, "--audit", str(audit), "term", input="SOUR:VOLT 0.25V\n*IDN?\n"))
    r = tool(sim.device, "--audit", str(audit), "--model", "60V", "output", "40", "V")
    assert r.returncode == 1
    lines = [json.loads(line) for line in audit.read_text().splitlines()]
    assert [(x["asked"].get("send") or x["asked"]["output"]["value"], x["ok"]) for x in lines] == [
        (1.5, True), (0.5, True), (1.0, True), (0.0, True), ("SOUR:VOLT 0.25V", True),
        (40, False)]
    assert lines[0]["holds"] == {"output": {"value": 1.5, "unit": "V"}}
    assert lines[-1]["instrument_error"]["number"] == -222
    assert {x["resource"] for x in lines} == {sim.device}
    assert all(x["pid"] > 0 and x["user"] and "time" in x for x in lines)


def test_the_same_plan_from_python_gives_the_same_record(sim, tmp_path):
    if not LIBRARY:
        pytest.skip("RK7153_LIBRARY is not set")
    plan = write_plan(tmp_path, n=4)
    (tmp_path / "plan.json").write_text(json.dumps(
        [{"value": 1, "unit": "mA", "tolerance": 0.01, "label": "a \"quoted\", é"},
         {"value": 2, "unit": "mA", "settle": 0}]))
    os.chdir(tmp_path)
    for name, record in (("plan.csv", "run.csv"), ("plan.json", "run.jsonl")):
        ok(tool(sim.device, "run", name, "--settle", "0", "--measure",
                fixture_command(tmp_path, 0.0005), "--record", "tool-" + record, "-q"))
        script = (
            "import sys; sys.path.insert(0, %r)\n"
            "import rk7153\nfrom rk7153 import cal\n"
            "rk7153.load_library(%r)\n"
            "with rk7153.open(%r) as c:\n"
            "    list(cal.run(c, %r, measure=lambda p: p.value + 0.0005, settle=0, record=%r))\n"
            % (str(SOURCE / "python" / "src"), LIBRARY, sim.device, name, "python-" + record))
        subprocess.run([sys.executable, "-c", script], check=True, timeout=WAIT, env=PYTHON_ENV)
        tool_bytes = TIME.sub("T", (tmp_path / ("tool-" + record)).read_text())
        python_bytes = TIME.sub("T", (tmp_path / ("python-" + record)).read_text())
        assert tool_bytes == python_bytes


def test_the_plot_opens_in_a_headless_browser(sim, tmp_path):
    plan = tmp_path / "plan.csv"
    plan.write_text("value,unit,tolerance\n1,V,0.001\n2,V,0.001\n3,V,0.002\n")
    svg = tmp_path / "run.svg"
    r = tool(sim.device, "run", str(plan), "--settle", "0", "--plot", str(svg), "--measure",
             fixture_command(tmp_path, 0.0015))
    assert r.returncode == 3, r.stderr
    text = svg.read_text()
    assert text.count('class="failed"') == 2 and text.count('class="passed"') == 1
    assert 'class="tolerance"' in text
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if not browser:
        pytest.skip("chromium is not installed: the SVG is not opened in a browser")
    # Kept in the build tree, beside the tool: build/test/artefacts/run-plot.png.
    shot = pathlib.Path(TOOL).resolve().parent.parent / "artefacts"
    shot.mkdir(parents=True, exist_ok=True)
    png = shot / "run-plot.png"
    if png.exists():
        png.unlink()
    home = tmp_path / "browser-home"
    home.mkdir()
    subprocess.run([browser, "--headless", "--no-sandbox", "--disable-gpu",
                    "--user-data-dir=%s" % home, "--window-size=720,420",
                    "--screenshot=%s" % png, svg.as_uri()],
                   capture_output=True, timeout=120, env=dict(os.environ, HOME=str(home)))
    data = png.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and len(data) > 2000


def test_the_guide_s_commands_run_as_written(sim, tmp_path):
    """doc/guide/calibration-runs.md: its files written, each of its shell
    blocks and its Python run in order against the simulator (for the port
    it names)."""
    if not LIBRARY:
        pytest.skip("RK7153_LIBRARY is not set")
    page = (SOURCE / "doc" / "guide" / "calibration-runs.md").read_text()
    blocks = re.findall(r"```(\w+)\n(.*?)```", page, re.S)
    env = dict(PYTHON_ENV, PATH="%s:%s" % (pathlib.Path(TOOL).parent, os.environ["PATH"]))
    for kind, text in blocks:
        text = text.replace("/dev/ttyUSB0", sim.device)
        if kind in ("csv", "json"):
            (tmp_path / ("plan." + kind)).write_text(text)
            continue
        if "--resume" in text:
            # As after a run killed at its third point.
            lines = (tmp_path / "run.csv").read_text().splitlines(True)
            (tmp_path / "run.csv").write_text("".join(lines[:4]))
        command = [sys.executable, "-c", text] if kind == "python" else ["sh", "-ec", text]
        r = subprocess.run(command, cwd=tmp_path, env=env, capture_output=True, text=True,
                           timeout=WAIT)
        assert r.returncode == 0, (text, r.stdout, r.stderr)
    assert [row[1] for row in rows(tmp_path / "run.csv")] == ["1", "2", "3", "4", "5", "0"]
    assert (tmp_path / "run.svg").read_text().count('class="passed"') == 5
    assert len((tmp_path / "run.jsonl").read_text().splitlines()) == 4
    assert [row[10] for row in rows(tmp_path / "py-run.csv")] == ["pass"] * 5 + ["safe"]
    assert json.loads((tmp_path / "audit.jsonl").read_text())["asked"]["output"]["value"] == 2.5


def test_prompt_asks_until_a_number_is_typed(sim, tmp_path):
    record = tmp_path / "run.csv"
    # In a session of its own: no terminal, so it asks on standard error and input.
    r = subprocess.run([TOOL, "--device", sim.device, "run", str(write_plan(tmp_path, n=2)),
                        "--prompt", "--record", str(record)], input="no idea\n0.5004\n1.01\n",
                       capture_output=True, text=True, timeout=WAIT, start_new_session=True)
    assert r.returncode == 3, r.stderr
    assert r.stderr.count("point 1/2 0.500000 V p1: reading? ") == 2
    assert [(row[7], row[10]) for row in rows(record)[:2]] == [("0.5004", "pass"), ("1.01", "fail")]
    r = subprocess.run([TOOL, "--device", sim.device, "run", str(write_plan(tmp_path, n=2)),
                        "--prompt"], input="", capture_output=True, text=True, timeout=WAIT,
                       start_new_session=True)
    assert r.returncode == 1 and "no reading was typed" in r.stderr


def test_an_output_problem_after_settling_fails_the_point(sim, tmp_path):
    # Above the voltage limit the calibrator sets bit 0 of S:Q:C? (status 310).
    ok(tool(sim.device, "limit", "3", "V"))
    plan = tmp_path / "plan.csv"
    plan.write_text("value,unit\n2,V\n5,V\n1,V\n")
    record = tmp_path / "run.csv"
    r = tool(sim.device, "run", str(plan), "--settle", "0", "--record", str(record))
    assert r.returncode == 1
    assert "point 2 (line 3)" in r.stderr and "bit 0 of S:Q:C?" in r.stderr
    assert [(row[1], row[6], row[10]) for row in rows(record)] == [
        ("1", "0", "done"), ("2", "310", "error"), ("0", "", "safe")]
    assert output_of(sim.device) == "0.000000 V"


def test_leave_keeps_the_last_point_and_the_record_says_so(sim, tmp_path):
    record = tmp_path / "run.csv"
    r = tool(sim.device, "run", str(write_plan(tmp_path, n=2)), "--leave", "--record",
             str(record))
    assert r.returncode == 0 and "safe left" in r.stdout
    assert [row[1] for row in rows(record)] == ["1", "2"]
    assert output_of(sim.device) == "1.000000 V"


def test_a_change_is_not_sent_when_its_audit_line_cannot_be_written(sim, tmp_path):
    r = tool(sim.device, "--audit", str(tmp_path / "no" / "audit.jsonl"), "output", "2", "V")
    assert r.returncode == 1 and "the audit trail" in r.stderr
    assert output_of(sim.device) == "0.000000 V"
