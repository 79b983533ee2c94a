"""End-to-end tests of the rk7153 tool against the simulated calibrator:
rk7153-sim on a pseudo-terminal, and the stand-in GPIB library."""

import json
import os
import socket
import stat
import subprocess

import pytest

from helpers import SIM, TOOL, WAIT, Pty, gpib, ok, run, serial, simulator

def test_one_shot_commands_over_serial(sim):
    assert ok(serial(sim, "query", "*IDN?")).startswith("SIMCAL,")
    assert ok(serial(sim, "output", "-2.5", "mA")) == ""
    assert ok(serial(sim, "output")) == "-2.500000 mA\n"
    ok(serial(sim, "send", "SOUR:MODE SWE"))
    assert ok(serial(sim, "mode")) == "sweep\n"
    ok(serial(sim, "range", "300mV"))
    assert ok(serial(sim, "range")) == "300mV\n"
    ok(serial(sim, "memory", "label", "7", "BENCH"))
    assert ok(serial(sim, "memory", "label", "7")) == "BENCH\n"
    ok(serial(sim, "access", "store=0"))
    assert "store 0\n" in ok(serial(sim, "access"))
    # Every line the tool sent was one the instrument understood.
    assert ok(serial(sim, "errors")) == "0 No error\n"


def test_errors_drains_the_queue_with_texts(sim):
    ok(serial(sim, "--no-check", "send", "NO:SUCH:COMMAND"))
    ok(serial(sim, "--no-check", "send", "SOUR:VOLT 99999V"))
    out = json.loads(ok(serial(sim, "--json", "errors")))
    assert [e["number"] for e in out["errors"]] == [-113, -222]
    assert out["errors"][0]["text"] == "Undefined header"
    assert json.loads(ok(serial(sim, "--json", "errors"))) == {"errors": []}


def test_status_decodes_the_bits(sim):
    ok(serial(sim, "--no-check", "send", "NO:SUCH:COMMAND"))
    esr = json.loads(ok(serial(sim, "--json", "status")))["standard_event"]
    assert esr["value"] == 32 and esr["command_error"] is True
    assert [k for k, v in esr.items() if v is True] == ["command_error"]
    ok(serial(sim, "--no-check", "send", "NO:SUCH:COMMAND"))
    assert ok(serial(sim, "status")).splitlines()[0].split() == \
        ["standard_event", "*ESR?", "32", "command_error"]


@pytest.mark.parametrize("args, check", [
    # A change: what was asked beside what the instrument holds, read back.
    (["output", "5V"], lambda j: j == {"asked": {"output": {"value": 5, "unit": "V"}},
                                       "output": {"value": 5, "unit": "V"}}),
    (["output"], lambda j: j["output"]["unit"] == "V"),
    (["query", "*IDN?"], lambda j: j["answer"].startswith("SIMCAL,")),
    (["status"], lambda j: len(j) == 6 and j["operation_condition"]["bit8"] is False),
    (["limit"], lambda j: j == {"voltage": {"value": 32, "unit": "V"},
                                "current": {"value": 55, "unit": "mA"}}),
    (["tc"], lambda j: set(j) == {"type", "scale", "unit"}),
    (["rj"], lambda j: j["mode"] in ("manual", "external")),
    (["sweep"], lambda j: j["step"]["unit"] == "V" and j["dwell"] == 1),
    (["access"], lambda j: len(j) == 20),
    (["memory", "recall", "3"], lambda j: len(j["values"]) == 2),
])
def test_json_output_parses(sim, args, check):
    assert check(json.loads(ok(serial(sim, "--json", *args))))


def test_list_upload_and_read_back(sim, tmp_path):
    points = tmp_path / "points.csv"
    points.write_text("value,unit,dwell\n1.5,V,0:00:10\n# skipped\n\n-250,mV,90.5\n3,V,5\n")
    assert ok(serial(sim, "list", "upload", str(points), "--wave", "triangle")) == \
        "uploaded 3 points\n"
    back = tmp_path / "back.csv"
    ok(serial(sim, "list", "read", str(back)))
    assert back.read_text() == ("value,unit,dwell\n1.500000,V,0:00:10.0\n"
                                "-250.000000,mV,0:01:30.5\n3.000000,V,0:00:05.0\n")
    shown = json.loads(ok(serial(sim, "--json", "list")))
    assert shown == {"waveform": "triangle", "count": 1, "points": 3, "selected": 1}
    assert ok(serial(sim, "errors")) == "0 No error\n"


def test_list_file_from_a_spreadsheet(sim, tmp_path):
    # Byte order mark, capitalised header, CRLF line ends.
    points = tmp_path / "points.csv"
    points.write_bytes(b"\xef\xbb\xbfValue,Unit,Dwell\r\n1.5,V,10\r\n-250,mV,90.5\r\n")
    assert ok(serial(sim, "list", "upload", str(points))) == "uploaded 2 points\n"


@pytest.mark.parametrize("text, message", [
    ("1,V,5\n", "at least 2 points"),
    ("1,V,5\n2,parsec,5\n", "points.csv:2: unknown unit 'parsec'"),
    ("1,V\n2,V,5\n", "points.csv:1: a point is value,unit,dwell"),
    ("1,V,5\n2,V,1:2\n", "H:M:S or seconds"),
])
def test_list_file_errors_are_usage_errors(sim, tmp_path, text, message):
    points = tmp_path / "points.csv"
    points.write_text(text)
    result = serial(sim, "list", "upload", str(points))
    assert result.returncode == 2
    assert message in result.stderr


def test_exit_codes_and_messages(sim, tmp_path):
    missing = run("--device", str(tmp_path / "no-such-tty"), "query", "*IDN?")
    assert missing.returncode == 1
    assert "rk7153_InitSerial" in missing.stderr and "-102" in missing.stderr
    assert missing.stdout == ""

    # The driver checks the bounds: 40 V is beyond the 30 V model; nothing is sent.
    ok(serial(sim, "output", "1", "V"))
    too_high = serial(sim, "output", "40", "V")
    assert too_high.returncode == 1
    assert too_high.stderr == ("rk7153: rk7153_SetConfigOutputStatus: value 40 outside -30 to 30"
                               " (-3); the bounds of the 30V model (--model or RK7153_MODEL"
                               " chooses)\n")
    assert ok(serial(sim, "output")) == "1.000000 V\n"
    negative = serial(sim, "limit", "-1", "V")
    assert negative.returncode == 1 and "rk7153_SetConfigOutputLimitV" in negative.stderr

    no_trace = serial(sim, "--trace", str(tmp_path / "no-such-dir" / "trace"), "status")
    assert no_trace.returncode == 1 and "cannot write the trace" in no_trace.stderr

    for args, message in [
        (["output", "5", "parsecs"], "unknown unit 'parsecs'"),
        (["mode", "random"], "unknown mode 'random'"),
        (["--gpib", "5", "--device", sim, "status"], "excludes"),
        (["--model", "40V", "status"], "--model takes 60V, 30V, 1 or 0"),
        (["--baud", "fast", "status"], "--baud"),
        (["frobnicate"], "unknown command 'frobnicate'"),
        (["--frobnicate"], "unknown option '--frobnicate'"),
        ([], "subcommand is required"),
        (["--model", "60V", "range", "30V"], "the top range of the 60V model is 60V"),
        (["output", "0x10", "V"], "not a number for the value: '0x10'"),
        (["output", "inf", "V"], "not a number"),
        (["output", "1e999V"], "not a number"),
        # The valid range in plain numbers, values short, one message per case.
        (["--timeout", "0", "status"], "--timeout: takes seconds from 0.001 to 1000"),
        (["--timeout", "1001", "status"], "--timeout: takes seconds from 0.001 to 1000"),
        (["output", "1e308", "V"], "output: 1e+308 V cannot be sent"),
        (["limit", "1e308", "V"], "limits are whole numbers from -1000000 to 1000000: 1e+308"),
        (["memory", "recall", "x"], "not a whole number for the memory number: 'x'"),
    ]:
        result = serial(sim, *args) if "--gpib" not in args else run(*args)
        assert result.returncode == 2, args
        assert message in result.stderr.splitlines()[0], args
        assert len(result.stderr) < 200, args
        assert result.stdout == ""


@pytest.mark.parametrize("args", [["query", "*IDN?"], ["list", "read"]])
def test_output_that_cannot_be_written_fails(sim, args):
    with open("/dev/full", "w") as full:
        result = subprocess.run([TOOL, "--device", sim, *args], stdout=full,
                                stderr=subprocess.PIPE, text=True, timeout=WAIT)
    assert result.returncode == 1 and "cannot write the output" in result.stderr


def test_gpib_scan_without_a_gpib_library_says_why_once(tmp_path):
    missing = str(tmp_path / "libgpib-missing.so")
    env = {k: v for k, v in os.environ.items() if not k.startswith("RK7153_COM")}
    env["RK7153_GPIB_LIBRARY"] = missing
    result = subprocess.run([TOOL, "ports", "--probe", "--gpib-scan"], capture_output=True,
                            text=True, timeout=WAIT, env=env)
    assert result.returncode == 1
    assert result.stdout.splitlines() == [
        f"GPIB cannot load {missing}: cannot open shared object file: No such file or directory"]
    assert result.stderr == "rk7153: ports: nothing answered\n"


def test_device_server_address_goes_to_the_library():
    # Bound but not listening: the library refuses the connection, not the tool the address.
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        url = "rfc2217://127.0.0.1:%d" % s.getsockname()[1]
        refused = run("--device", url, "query", "*IDN?")
    assert refused.returncode == 1
    assert "rk7153_InitSerial" in refused.stderr and "-102" in refused.stderr


SUBCOMMANDS = ["query", "send", "reset", "output", "mode", "range", "limit", "sense", "delta",
               "divider", "tc", "rj", "display", "lock", "access", "memory", "memory store",
               "memory recall", "memory label", "sweep", "sweep set", "sweep start", "list",
               "list upload", "list read", "status", "errors", "term"]


def test_help_for_the_program_and_every_subcommand():
    top = ok(run("--help"))
    assert "--device PATH" in top and "Exit status" in top
    assert ok(run("--version")).startswith("rk7153 ")
    for name in SUBCOMMANDS:
        out = ok(run(*name.split(), "--help"))
        assert f"Usage: rk7153 {name}" in out, name


def test_linux_words_of_the_texts_windows_words_its_own_way():
    # The tool's --help is pinned in test_pinned.py; these two are not.
    assert "  .quit            end (as Ctrl-D does)\n" in ok(gpib("term", stdin=".help\n"))
    sim = subprocess.run([SIM, "--help"], capture_output=True, text=True, timeout=WAIT)
    assert sim.returncode == 0
    for words in ("on a pseudo-terminal", "--link PATH", "--mode OCTAL", "SIGHUP"):
        assert words in sim.stdout, words


def test_gpib_one_shot_and_script():
    assert "RK7153" in ok(gpib("query", "*IDN?"))
    assert json.loads(ok(gpib("--json", "status")))["standard_event"]["value"] == 0
    # Each run loads the stand-in afresh, so a set and a read share one script.
    out = ok(gpib("term", stdin="SOUR:VOLT 1.5V\nsour:volt?\nSYST:ERR?\n"))
    assert out == '1.500000V\n0,"No error"\n'


def test_term_script_stops_at_the_first_failure(sim):
    long_line = "SOUR:VOLT " + "1" * 100
    script = f"*IDN?\n{long_line}\nSOUR:VOLT 2V\n"
    stopped = serial(sim, "term", stdin=script)
    assert stopped.returncode == 1
    assert stopped.stdout.startswith("SIMCAL,") and "rk7153_send_scpi" in stopped.stderr
    assert ok(serial(sim, "output")) != "2.000000 V\n"

    kept = serial(sim, "term", "--keep-going", stdin=script + "sour:volt?\n")
    assert kept.returncode == 1
    assert kept.stdout.endswith("2.000000V\n")
    assert "rk7153>" not in kept.stdout
    assert ok(serial(sim, "term", stdin=".errors\n.quit\n*IDN?\n")) == "0 No error\n"


def test_term_on_a_terminal(home):
    # As an ordinary user, as people run it: the history folders and file
    # must be made without root's rights.
    home, user = home
    env = dict(os.environ, TERM="xterm", HOME=str(home))
    env.pop("XDG_STATE_HOME", None)
    with simulator(user) as device:
        term = Pty([TOOL, "--device", device, "--timeout", "1", "term"], env, user)
        try:
            term.expect(b"rk7153> ")
            term.send(b"*IDN?\r")
            term.expect(b"SIMCAL,")
            term.expect(b"rk7153> ", 2)
            term.send(b"\x1b[A")  # up arrow: the last line comes back
            term.expect(b"*IDN?", 2)  # typed once, then recalled
            term.send(b"\r")
            term.expect(b"SIMCAL,", 2)
            term.expect(b"rk7153> ", 3)
            term.send(b"\x04")  # Ctrl-D
            assert term.exit_code() == 0
        finally:
            term.close()
    history = home / ".local" / "state" / "rk7153" / "history"
    assert stat.S_IMODE(history.stat().st_mode) == 0o600
    assert stat.S_IMODE(history.parent.stat().st_mode) == 0o700
    if user:
        assert history.stat().st_uid == user.pw_uid
    assert "IDN" in history.read_text()


def test_term_is_in_edit_mode_when_its_prompt_shows(tmp_path):
    # A Ctrl-D typed as soon as the prompt shows ends the session. Typed into
    # a terminal not yet in edit mode it would become the cooked terminal's
    # end-of-file mark, read afterwards as a NUL. The fixture enters edit mode
    # 300 ms late, so that a prompt shown before the switch is seen before it.
    slow = os.environ["RK7153_SLOW_EDIT_MODE"]
    assert os.path.isfile(slow), slow  # the loader would go on without it
    asan = os.environ.get("ASAN_OPTIONS", "")
    env = dict(os.environ, TERM="xterm", HOME=str(tmp_path), LD_PRELOAD=slow,
               ASAN_OPTIONS=f"{asan}:verify_asan_link_order=0" if asan else "verify_asan_link_order=0")
    env.pop("XDG_STATE_HOME", None)
    with simulator() as device:
        term = Pty([TOOL, "--device", device, "--timeout", "1", "term"], env)
        try:
            for prompts in (1, 2):
                term.expect(b"rk7153> ", prompts)
                if prompts == 1:
                    term.send(b"*IDN?\r")
                    term.expect(b"SIMCAL,")
            term.send(b"\x04")
            assert term.exit_code() == 0
        finally:
            term.close()


@pytest.mark.parametrize("kind", ["fifo", "symlink"])
def test_term_leaves_an_odd_history_file_alone(home, kind):
    home, user = home
    folder = home / ".local" / "state" / "rk7153"
    folder.mkdir(parents=True, mode=0o700)
    history = folder / "history"
    target = home / "elsewhere"
    target.write_text("keep\n")
    if kind == "fifo":
        os.mkfifo(history, 0o600)
    else:
        history.symlink_to(target)
    if user:
        for path in [home / ".local", home / ".local" / "state", folder, target]:
            os.chown(path, user.pw_uid, user.pw_gid)
        os.lchown(history, user.pw_uid, user.pw_gid)
    env = dict(os.environ, TERM="xterm", HOME=str(home))
    env.pop("XDG_STATE_HOME", None)
    with simulator(user) as device:
        term = Pty([TOOL, "--device", device, "--timeout", "1", "term"], env, user)
        try:
            term.expect(b"rk7153> ")
            term.send(b"*IDN?\r")
            term.expect(b"SIMCAL,")
            term.expect(b"rk7153> ", 2)  # Ctrl-D counts only at a prompt
            term.send(b"\x04")
            assert term.exit_code() == 0
        finally:
            term.close()
    assert target.read_text() == "keep\n"
    assert stat.S_ISFIFO(history.lstat().st_mode) if kind == "fifo" else history.is_symlink()
