"""The tool's texts byte for byte: the help of every command, the man page, the
bash completion, and what a run of commands prints (text and JSON: key order,
number formatting, messages, exit codes), held against the files in data/.

After a change meant to alter them: python3 test_pinned.py rewrites the files
(with RK7153_TOOL, RK7153_SIM and RK7153_GPIB_SIM set as ctest sets them)."""

import os
import pathlib
import re
import sys

from helpers import TOOL, run, serial, simulator

DATA = pathlib.Path(__file__).parent / "data"

# Every command and subcommand, as typed before --help.
COMMANDS = ["", "query", "send", "reset", "term", "output", "mode", "range", "limit", "sense",
            "delta", "divider", "tc", "rj", "display", "lock", "access", "memory",
            "memory store", "memory recall", "memory label", "sweep", "sweep set",
            "sweep start", "sweep stop", "sweep up", "sweep down", "list", "list upload",
            "list read", "list start", "list stop", "list up", "list down", "status", "errors",
            "snapshot", "apply", "ports", "serve", "completion", "completion bash"]

# A run against one fresh simulator: every getter and setter in text and with
# --json, refusals by the driver and by the instrument, and usage errors.
RUN = [
    ["output"], ["output", "5", "V"], ["output", "-0", "V"], ["output", "1.5V"],
    ["output", "-2.5", "mA"], ["output", "100", "degC"], ["output", "40", "V"],
    ["--model", "60V", "output", "40", "V"], ["output", "0.0000004", "V"], ["output", "5"],
    ["mode"], ["mode", "sweep"], ["mode", "fixed"], ["mode", "bogus"],
    ["range"], ["range", "300mV"], ["range", "30V"], ["range", "60V"], ["range", "auto"],
    ["limit"], ["limit", "20", "V"], ["limit", "10", "mA", "30", "V"], ["limit", "1.5", "V"],
    ["sense"], ["sense", "external"], ["sense", "internal"],
    ["delta"], ["delta", "voltage"], ["delta", "0.25", "V"], ["delta", "3", "mA"],
    ["delta", "add"], ["delta", "subtract"], ["delta", "temperature"],
    ["divider"], ["divider", "10"], ["divider", "on"], ["divider", "2.5", "off"],
    ["divider", "on", "off"],
    ["tc"], ["tc", "K", "ITS90", "degC"], ["tc", "degF"], ["tc", "K", "ITS90"],
    ["rj"], ["rj", "external"], ["rj", "23.5", "degC"], ["rj", "manual"],
    ["display", "dx"], ["display"], ["display", "contrast"], ["display", "contrast", "0.25"],
    ["display", "contrast", "2"], ["display", "nothing"],
    ["lock"], ["lock", "on"], ["lock", "off"],
    ["access"], ["access", "store=0", "recall=off"], ["access", "all=1"], ["access", "bogus=1"],
    ["access", "store"],
    ["memory", "store", "3"], ["memory", "recall", "3"], ["memory", "store", "4", "1", "V", "2", "V"],
    ["memory", "recall", "4"], ["memory", "label", "7", "BENCH", "ONE"], ["memory", "label", "7"],
    ["memory", "label", "9", "a\"b\\c"], ["memory", "label", "9"],
    ["sweep"], ["sweep", "set", "0", "10", "0.5", "V", "--wave", "triangle", "--count", "3",
                "--dwell", "0:00:02.5"],
    ["sweep", "set", "0", "10", "0.1", "V"], ["sweep", "start"], ["sweep", "up"],
    ["sweep", "down"], ["sweep", "stop"],
    ["list"], ["list", "read"], ["list", "start"], ["list", "stop"], ["list", "up"],
    ["list", "down"],
    ["--no-check", "send", "NO:SUCH:COMMAND"], ["errors"], ["status"], ["errors"],
    ["--no-check", "send", "NO:SUCH:COMMAND"], ["output", "1", "V"],
    ["query", "*IDN?"], ["send", "SOUR:VOLT 2V"], ["output"],
    ["snapshot"], ["snapshot", "--with-events", "--memories"],
    # Usage errors of nested subcommands and of options.
    ["memory", "store", "x"], ["memory", "recall"], ["memory"], ["memory", "label", "x", "y"],
    ["sweep", "set", "0", "10", "0.5", "Q"], ["sweep", "set", "0", "10", "0.5", "V", "--dwell", "x"],
    ["sweep", "set", "0", "99", "0.5", "V"], ["sweep", "bogus"], ["list", "upload", "/no/such.csv"],
    ["list", "upload"], ["list", "read", "a", "b"], ["delta", "1", "V", "x"], ["limit", "5"],
    ["access", "all"], ["display", "contrast", "x"], ["--model", "60V", "range", "60V"],
    ["divider", "1", "2"], ["tc", "K"], ["rj", "20"],
]


def normal(text):
    """The texts that change from run to run: the time and the version."""
    text = re.sub(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", "TIME", text)
    return re.sub(r"rk7153 \d+\.\d+\.\d+\S*", "rk7153 VERSION", text)


def help_texts():
    out = []
    for name in COMMANDS:
        r = run(*name.split(), "--help")
        out.append(f"==> rk7153 {name} --help: {r.returncode}\n{r.stdout}{r.stderr}")
    return normal("".join(out))


def man_page():
    return normal((pathlib.Path(TOOL).parent / "rk7153.1").read_text())


def completion():
    r = run("completion", "bash")
    return f"{r.returncode}\n{r.stdout}{r.stderr}"


def transcript(tmp):
    out = []
    with simulator() as device:
        for args in RUN:
            for json in ([], ["--json"]):
                r = serial(device, *json, *args)
                out.append(f"==> {' '.join(json + args)}: {r.returncode}\n"
                           f"{r.stdout}--- stderr\n{r.stderr}")
        # The terminal's own errors command, with and without entries.
        for json in ([], ["--json"]):
            r = serial(device, *json, "--no-check", "term",
                       stdin="NO:SUCH:COMMAND\nSOUR:VOLT 99999V\n.errors\n.errors\n")
            out.append(f"==> {' '.join(json)} term: {r.returncode}\n"
                       f"{r.stdout}--- stderr\n{r.stderr}")
        # The snapshot taken and applied back, and the list uploaded and read.
        snap = tmp / "snap.json"
        snap.write_text(serial(device, "--json", "snapshot").stdout)
        points = tmp / "points.csv"
        points.write_text("value,unit,dwell\n1.5,V,0:00:10\n-250,mV,90.5\n3,V,5\n")
        files = {"unknown.json": '{"output":{"value":1,"unit":"V"},"bogus":1}',
                 "bounds.json": '{"output":{"value":99,"unit":"V"}}',
                 "shape.json": '{"sweep":3}',
                 "refused.json": '{"tc":{"type":"K","scale":"ITS90","unit":"degC"},'
                                 '"output":{"value":40,"unit":"V"},"mode":"fixed"}'}
        for name, text in files.items():
            (tmp / name).write_text(text)
        for args in (["apply", str(snap)], ["list", "upload", str(points), "--count", "2"],
                     ["list", "read"], ["list"], ["apply", str(tmp / "unknown.json")],
                     ["apply", str(tmp / "bounds.json")], ["apply", str(tmp / "shape.json")],
                     ["--model", "60V", "apply", str(tmp / "refused.json")],
                     ["list", "read", str(tmp / "out.csv")]):
            for json in ([], ["--json"]):
                r = serial(device, *json, *args)
                out.append(f"==> {' '.join(json + args)}: {r.returncode}\n"
                           f"{r.stdout}--- stderr\n{r.stderr}")
    return normal("".join(out)).replace(str(tmp), "TMP")


PINNED = {"help.txt": help_texts, "rk7153.1": man_page, "completion.bash": completion}


def test_help_man_page_and_completion_are_as_pinned():
    for name, make in PINNED.items():
        assert make() == (DATA / name).read_text(), name


def test_outputs_of_a_run_are_as_pinned(tmp_path):
    assert transcript(tmp_path) == (DATA / "transcript.txt").read_text()


if __name__ == "__main__":
    import tempfile
    DATA.mkdir(exist_ok=True)
    for name, make in PINNED.items():
        (DATA / name).write_text(make())
    with tempfile.TemporaryDirectory() as folder:
        (DATA / "transcript.txt").write_text(transcript(pathlib.Path(folder)))
    sys.exit(0)
