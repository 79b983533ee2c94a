#!/usr/bin/env python3
"""Reads the README and the user's guide (doc/guide/*.md) as a newcomer would.

Usage: check_guide.py SOURCE_DIR BUILD_DIR

Fails when
- the README is longer than 200 lines, or does not link every page of the guide;
- a relative link of the README or the guide names no file, or an #anchor no
  heading of its page; a guide page links to anything but a page of the
  reference (a .md file under doc/), which would not resolve in the HTML;
- a ```sh block (or bash, shell, console) is neither marked runnable nor names
  the test that runs it (the line before it: <!-- runnable --> or
  <!-- run by PATH -->); only ```sh blocks are runnable;
- a page's runnable blocks, run in order as one shell session, fail.

The session of each page runs as a user would type it after building from
source: in a new directory that looks like the top of a built source tree
(each entry of SOURCE_DIR linked, and build/ the build), with the build's
programs on PATH (build/tools, build/sim, build/examples, as if installed), a
home directory of its own, no RK7153_* or GPIBSIM_* variable set, and every
/tmp/ in the blocks moved into a directory of its own, so runs never meet.
After a line that starts the simulator in the background, the session waits
(bounded) for its terminal link or its first line of output, as a user would
before typing the next line. Whatever the session left running is stopped.
"""

import concurrent.futures
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

README_MOST_LINES = 200
SESSION_TIMEOUT_S = 120

FENCE = re.compile(r"^```(\S*)\s*$")
MARK_RUNNABLE = "<!-- runnable -->"
# Blocks of shell commands: each is marked; only ```sh runs.
SHELL_BLOCKS = ("sh", "bash", "shell", "console")
MARK_RUN_BY = re.compile(r"^<!-- run by (\S+)(?: \([^)]*\))? -->$")
# [text](target) outside code; images too.
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
CODE_SPAN = re.compile(r"`[^`]*`")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*(?:\{#([\w-]+)\})?\s*$")
# A line that starts the simulator in the background (not "a && b").
SIM_IN_BACKGROUND = re.compile(r"\brk7153-sim\b.*[^&]&\s*(?:#.*)?$")


def prose_lines(text):
    """(number, line) of the lines outside fenced blocks."""
    inside = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line.strip()):
            inside = not inside
            continue
        if not inside:
            yield number, line


def sh_blocks(text):
    """(line of the fence, mark line before it, body) of each ```sh block."""
    lines = text.splitlines()
    blocks = []
    i = 0
    while i < len(lines):
        fence = FENCE.match(lines[i].strip())
        if not fence:
            i += 1
            continue
        start = i
        i += 1
        while i < len(lines) and not FENCE.match(lines[i].strip()):
            i += 1
        if fence.group(1) in SHELL_BLOCKS:
            before = [line.strip() for line in lines[:start] if line.strip()]
            mark = before[-1] if before else ""
            if mark == MARK_RUNNABLE and fence.group(1) != "sh":
                mark = f"{MARK_RUNNABLE} on a ```{fence.group(1)} block"  # runs as sh only
            blocks.append((start + 1, mark, "\n".join(lines[start + 1 : i])))
        i += 1
    return blocks


def slug(heading):
    """The anchor GitHub gives a heading."""
    text = re.sub(r"[`*_]", "", heading).strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    found = set()
    for _, line in prose_lines(path.read_text(encoding="utf-8")):
        heading = HEADING.match(line)
        if heading:
            found.add(heading.group(3) or slug(heading.group(2)))
        found.update(re.findall(r'<a (?:id|name)="([^"]+)"', line))
    return found


def check_links(source, page, is_guide):
    faults = []
    name = page.relative_to(source)
    for number, line in prose_lines(page.read_text(encoding="utf-8")):
        for target in LINK.findall(CODE_SPAN.sub("", line)):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                continue  # an absolute address
            path_part, _, anchor = target.partition("#")
            resolved = (page.parent / path_part).resolve() if path_part else page.resolve()
            where = f"{name}:{number}: {target}"
            if not resolved.exists():
                faults.append(f"{where}: no such file")
                continue
            if is_guide and path_part and not (
                resolved.suffix == ".md" and (source / "doc").resolve() in resolved.parents
            ):
                faults.append(f"{where}: a guide page links only to pages under doc/ (the HTML has no other)")
                continue
            if anchor and resolved.suffix == ".md" and anchor not in anchors(resolved):
                faults.append(f"{where}: no heading has the anchor #{anchor}")
            if is_guide and anchor and path_part:
                faults.append(f"{where}: an anchor into another page does not resolve in the HTML")
    return faults


def check_readme(source, guide_pages):
    readme = source / "README.md"
    text = readme.read_text(encoding="utf-8")
    faults = []
    count = len(text.splitlines())
    if count > README_MOST_LINES:
        faults.append(f"README.md: {count} lines, more than {README_MOST_LINES}")
    linked = set()
    for _, line in prose_lines(text):
        for target in LINK.findall(line):
            linked.add((source / target.partition("#")[0]).resolve())
    for page in guide_pages:
        if page.resolve() not in linked:
            faults.append(f"README.md: no link to {page.relative_to(source)}")
    return faults


def check_marks(source, page):
    faults = []
    for line, mark, _ in sh_blocks(page.read_text(encoding="utf-8")):
        run_by = MARK_RUN_BY.match(mark)
        if mark == MARK_RUNNABLE:
            continue
        if run_by:
            if not (source / run_by.group(1)).exists():
                faults.append(f"{page.relative_to(source)}:{line}: 'run by' names {run_by.group(1)}, not in the tree")
            continue
        faults.append(
            f"{page.relative_to(source)}:{line}: a shell block neither marked {MARK_RUNNABLE} (```sh only) "
            "nor naming the test that runs it (<!-- run by PATH -->)"
        )
    return faults


PRELUDE = r"""
guide_block=0
trap 'status=$?; [ $status -eq 0 ] || echo "check_guide: the session failed ($status) in the block at line $guide_block" >&2' EXIT
# Until PATH exists (-e) or holds a line (-s): what a user sees before typing on.
guide_wait() {
    i=0
    while [ ! "$1" "$2" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    [ "$1" "$2" ] || { echo "check_guide: the simulator did not start ($2)" >&2; exit 1; }
}
"""


def session_script(page_text, tmp):
    parts = [PRELUDE]
    for line, mark, body in sh_blocks(page_text):
        if mark != MARK_RUNNABLE:
            continue
        parts.append(f"guide_block={line}")
        for command in body.replace("/tmp/", f"{tmp}/").splitlines():
            parts.append(command)
            if SIM_IN_BACKGROUND.search(command):
                link = re.search(r"--link\s+(\S+)", command)
                output = re.search(r">\s*(\S+)", command)
                if link:
                    parts.append(f"guide_wait -e {link.group(1)}")
                elif output:
                    parts.append(f"guide_wait -s {output.group(1)}")
    return "\n".join(parts) + "\n"


def make_tree(source, build, top):
    """A directory that looks like the top of the source tree with its build."""
    top.mkdir()
    for entry in source.iterdir():
        if entry.name == ".git" or entry.name.startswith("build"):
            continue
        (top / entry.name).symlink_to(entry)
    (top / "build").symlink_to(build)


def stop_group(process):
    """Stops the session's process group: a simulator it left running, the shell on a time-out."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            return
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
    process.wait()


def run_session(source, build, page):
    text = page.read_text(encoding="utf-8")
    if not any(mark == MARK_RUNNABLE for _, mark, _ in sh_blocks(text)):
        return []
    name = page.relative_to(source)
    with tempfile.TemporaryDirectory(prefix="rk7153-guide-") as work:
        work = Path(work)
        top, tmp, home = work / "top", work / "tmp", work / "home"
        make_tree(source, build, top)
        tmp.mkdir()
        home.mkdir()
        env = {
            key: value
            for key, value in os.environ.items()
            if not key.startswith(("RK7153_", "GPIBSIM_")) and key not in ("PYTHONPATH", "CDPATH")
        }
        programs = [build / "tools", build / "sim", build / "examples"]
        env.update(
            PATH=os.pathsep.join([str(p) for p in programs] + [env.get("PATH", "/usr/bin:/bin")]),
            HOME=str(home),
            XDG_STATE_HOME=str(home / ".local" / "state"),
            TMPDIR=str(tmp),
            # The package of the source tree is read through the links: no
            # byte code written beside it.
            PYTHONDONTWRITEBYTECODE="1",
        )
        script = work / "session.sh"
        script.write_text(session_script(text, tmp), encoding="utf-8")
        log = work / "session.log"
        # Output into a file, not a pipe: what the session left running may
        # hold it open, and only the shell's end counts.
        with log.open("wb") as out:
            process = subprocess.Popen(
                ["sh", "-eu", str(script)],
                cwd=top,
                env=env,
                stdin=subprocess.DEVNULL,
                stdout=out,
                stderr=subprocess.STDOUT,
                start_new_session=True,
            )
            try:
                process.wait(timeout=SESSION_TIMEOUT_S)
                why = f"exit {process.returncode}" if process.returncode else ""
            except subprocess.TimeoutExpired:
                why = f"no end within {SESSION_TIMEOUT_S} s"
            finally:
                stop_group(process)
        if why:
            shown = log.read_text(encoding="utf-8", errors="replace")
            return [f"{name}: the runnable blocks failed ({why}):\n{shown}"]
        print(f"{name}: runnable blocks ran")
    return []


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, build = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    guide_pages = sorted((source / "doc" / "guide").glob("*.md"))
    if not guide_pages:
        sys.exit("no pages in doc/guide")
    pages = [source / "README.md"] + guide_pages
    faults = check_readme(source, guide_pages)
    for page in pages:
        faults += check_links(source, page, page != pages[0])
        faults += check_marks(source, page)
    if shutil.which("sh") is None:
        faults.append("no sh to run the blocks")
    else:
        # Each session has its own directories and simulators: four at a time.
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            for found in pool.map(lambda page: run_session(source, build, page), pages):
                faults += found
    for fault in faults:
        print(fault)
    if faults:
        sys.exit(f"{len(faults)} fault(s) in the README and the guide")
    print(f"README.md and {len(guide_pages)} guide pages: no fault found")


if __name__ == "__main__":
    main()
