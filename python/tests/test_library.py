"""Where the package finds the library, and how loading fails."""

import ctypes.util
import os
import shutil
import subprocess
import sys

import pytest

import rk7153
from rk7153 import _core

PACKAGE = os.path.dirname(os.path.abspath(rk7153.__file__))
BESIDE = "rk7153.dll" if os.name == "nt" else "librk7153.so"


@pytest.fixture
def package_copy(tmp_path):
    """A copy of the package in a folder of its own, imported by a fresh interpreter."""
    shutil.copytree(PACKAGE, tmp_path / "rk7153", ignore=shutil.ignore_patterns("__pycache__"))

    def find(env):
        code = "import rk7153, ctypes.util as u; u.find_library = lambda n: 'from-the-loader'; print(rk7153.find_library())"
        out = subprocess.run(
            [sys.executable, "-c", code],
            env=dict(env, PYTHONPATH=str(tmp_path)),
            capture_output=True,
            text=True,
            timeout=60,
        )
        assert out.returncode == 0, out.stderr
        return out.stdout.strip()

    return tmp_path / "rk7153", find


def test_lookup_order(package_copy):
    folder, find = package_copy
    env = {k: v for k, v in os.environ.items() if k != "RK7153_LIBRARY"}
    assert find(env) == "from-the-loader"
    (folder / BESIDE).write_bytes(b"")
    assert find(env) == str(folder / BESIDE)
    assert find(dict(env, RK7153_LIBRARY="/opt/x/librk7153.so")) == "/opt/x/librk7153.so"


def test_nothing_found(monkeypatch):
    monkeypatch.delenv("RK7153_LIBRARY", raising=False)
    monkeypatch.setattr(ctypes.util, "find_library", lambda name: None)
    monkeypatch.setattr(_core, "_beside_names", lambda: ("no-such-library.so",))
    with pytest.raises(rk7153.LibraryError, match="RK7153_LIBRARY"):
        rk7153.find_library()


def test_failed_loads_keep_the_library_in_use(tmp_path, gpibsim):
    before = rk7153.load_library()
    with pytest.raises(rk7153.LibraryError, match="cannot load"):
        rk7153.load_library(str(tmp_path / "missing.so"))
    # A library without our functions is refused, by name.
    with pytest.raises(rk7153.LibraryError, match="lacks rk7153_InitSerial"):
        rk7153.load_library(os.environ["RK7153_GPIB_LIBRARY"])
    assert rk7153.load_library() is before


def test_windows_needs_a_32_bit_python(monkeypatch):
    monkeypatch.setattr(_core.struct, "calcsize", lambda fmt: 8)
    monkeypatch.setattr(_core.os, "name", "nt")
    with pytest.raises(rk7153.LibraryError, match="32-bit DLL and this Python is 64-bit"):
        _core.load_library("rk7153.dll")


def test_another_library_waits_for_the_open_connections(tmp_path, gpibsim):
    # A copy is a second library with its own handles: one of this library's
    # handles would name another connection there.
    before = rk7153.load_library()
    copy = tmp_path / "librk7153-copy.so"
    shutil.copyfile(os.environ["RK7153_LIBRARY"], copy)
    gpibsim.reset()
    with rk7153.open_gpib(5) as cal:
        with pytest.raises(rk7153.LibraryError, match="close every connection"):
            rk7153.load_library(str(copy))
        assert rk7153.load_library() is before
        # The same file again is the same library: no refusal.
        rk7153.load_library(os.environ["RK7153_LIBRARY"])
        assert cal.receive_scpi("SYST:ERR?") == '0,"No error"'
