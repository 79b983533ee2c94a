"""Checks a built wheel: its tag (file name and WHEEL), that it holds the
package's files, exactly the given binaries and nothing else, and that
RECORD matches every file; and that pip, offline, takes it for the
platforms its tag names and no other (an x64 DLL is no use on ARM64 Windows
or on Linux).

usage: check_wheel.py WHEEL TAG SOURCE_DIR [PATH_IN_WHEEL=FILE ...]
  e.g. check_wheel.py rk7153-1.2.0-py3-none-win32.whl py3-none-win32 . \
           rk7153/win32/rk7153.dll=build-win32/dist/bin/rk7153.dll
"""

import base64
import hashlib
import pathlib
import os
import re
import subprocess
import sys
import tempfile
import zipfile

PLATFORMS = ["win32", "win_amd64", "win_arm64", "manylinux2014_x86_64", "linux_aarch64"]


def digest(data: bytes) -> str:
    raw = hashlib.sha256(data).digest()
    return "sha256=" + base64.urlsafe_b64encode(raw).rstrip(b"=").decode()


def check(wheel: pathlib.Path, tag: str, source: pathlib.Path, binaries: dict) -> list:
    problems = []
    text = (source / "python" / "pyproject.toml").read_text(encoding="utf-8")
    version = re.search(r'^version = "([^"]+)"', text, re.M).group(1)
    if wheel.name != f"rk7153-{version}-{tag}.whl":
        problems.append(f"file name {wheel.name}, not rk7153-{version}-{tag}.whl")

    package = source / "python" / "src" / "rk7153"
    expected = {f"rk7153/{p.name}" for p in package.iterdir() if p.suffix == ".py" or p.name == "py.typed"}
    expected |= set(binaries)
    info = f"rk7153-{version}.dist-info/"

    with zipfile.ZipFile(wheel) as archive:
        names = [n for n in archive.namelist() if not n.endswith("/")]
        contents = {n: archive.read(n) for n in names}

    tags = [line[len("Tag: "):] for line in contents.get(info + "WHEEL", b"").decode().splitlines()
            if line.startswith("Tag: ")]
    if tags != [tag]:
        problems.append(f"WHEEL tags {tags}, not [{tag!r}]")

    held = {n for n in names if not n.startswith(info)}
    for name in sorted(expected - held):
        problems.append(f"missing {name}")
    for name in sorted(held - expected):
        problems.append(f"unexpected {name}")
    for name, path in binaries.items():
        if name in contents and contents[name] != pathlib.Path(path).read_bytes():
            problems.append(f"{name} is not {path}")

    record = {}
    for line in contents.get(info + "RECORD", b"").decode().splitlines():
        name, hashed, size = line.rsplit(",", 2)
        record[name] = (hashed, size)
    for name in names:
        if name == info + "RECORD":
            continue
        data = contents[name]
        if record.get(name) != (digest(data), str(len(data))):
            problems.append(f"RECORD does not match {name}")
    for name in sorted(set(record) - set(names)):
        problems.append(f"RECORD lists {name}, not in the wheel")
    return problems


def pip_takes(wheel: pathlib.Path, platform: str) -> bool:
    env = dict(os.environ, PIP_NO_CACHE_DIR="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    with tempfile.TemporaryDirectory() as scratch:
        found = pathlib.Path(scratch) / "wheels"
        found.mkdir()
        (found / wheel.name).write_bytes(wheel.read_bytes())
        run = subprocess.run(
            [sys.executable, "-m", "pip", "download", "-q", "--no-index", "--find-links", str(found),
             "--platform", platform, "--only-binary=:all:", "--no-deps",
             "-d", str(pathlib.Path(scratch) / "out"), "rk7153"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, timeout=120, check=False)
        return run.returncode == 0


def check_platforms(wheel: pathlib.Path, tag: str) -> list:
    platform = tag.rsplit("-", 1)[-1]
    problems = []
    for candidate in PLATFORMS:
        wanted = platform in ("any", candidate)
        if pip_takes(wheel, candidate) != wanted:
            problems.append(f"pip {'refuses' if wanted else 'takes'} it for {candidate}")
    return problems


def main() -> int:
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    binaries = dict(arg.split("=", 1) for arg in sys.argv[4:])
    wheel = pathlib.Path(sys.argv[1])
    problems = check(wheel, sys.argv[2], pathlib.Path(sys.argv[3]), binaries)
    problems += check_platforms(wheel, sys.argv[2])
    for problem in problems:
        print(f"check_wheel: {wheel.name}: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
