"""Where the package finds the library, and how loading fails."""

import ctypes.util
import os
import shutil
import subprocess
import sys

import pytest

import rk7153
from rk7153 import _library

PACKAGE = os.path.dirname(os.path.abspath(rk7153.__file__))


@pytest.fixture
def package_copy(tmp_path):
    """A copy of the package in a folder of its own, imported by a fresh interpreter."""
    shutil.copytree(PACKAGE, tmp_path / "rk7153", ignore=shutil.ignore_patterns("__pycache__"))

    def find(env):
        out = subprocess.run(
            [sys.executable, "-c", "import rk7153; print(rk7153.find_library())"],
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
    assert find(env) == "librk7153.so.1"  # the loader's search, by SONAME
    (folder / "librk7153.so").write_bytes(b"")
    assert find(env) == str(folder / "librk7153.so")
    (folder / "librk7153.so.1").write_bytes(b"")
    assert find(env) == str(folder / "librk7153.so.1")
    assert find(dict(env, RK7153_LIBRARY="/opt/x/librk7153.so")) == "/opt/x/librk7153.so"


@pytest.mark.parametrize(
    "bits, present, found",
    [
        (64, ["win32", "win64", ""], "win64"),
        (32, ["win32", "win64", ""], "win32"),
        (64, ["win32", ""], ""),  # never the DLL of the other width
        (32, ["win64"], None),
    ],
)
def test_windows_lookup_takes_the_dll_that_fits_the_interpreter(tmp_path, monkeypatch, bits, present, found):
    monkeypatch.delenv("RK7153_LIBRARY", raising=False)
    monkeypatch.setattr(_library, "_platform", lambda: ("nt", bits))
    monkeypatch.setattr(_library, "__file__", str(tmp_path / "_library.py"))
    monkeypatch.setattr(ctypes.util, "find_library", lambda name: None)
    for sub in present:
        (tmp_path / sub).mkdir(exist_ok=True)
        (tmp_path / sub / "rk7153.dll").write_bytes(b"")
    if found is None:
        with pytest.raises(rk7153.LibraryError, match="RK7153_LIBRARY"):
            rk7153.find_library()
    else:
        assert rk7153.find_library() == str(tmp_path / found / "rk7153.dll")
    monkeypatch.setattr(ctypes.util, "find_library", lambda name: r"C:\on\the\path\rk7153.dll")
    if found is None:
        assert rk7153.find_library() == r"C:\on\the\path\rk7153.dll"


def test_failed_loads_keep_the_library_in_use(tmp_path, gpibsim, monkeypatch):
    before = rk7153.load_library()
    with pytest.raises(rk7153.LibraryError, match="cannot load"):
        rk7153.load_library(str(tmp_path / "missing.so"))
    # A library without our functions is refused, by name.
    with pytest.raises(rk7153.LibraryError, match="lacks rk7153_InitSerial"):
        rk7153.load_library(os.environ["RK7153_GPIB_LIBRARY"])
    assert rk7153.load_library() is before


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
