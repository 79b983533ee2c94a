"""Fixtures: the package against rk7153-sim on a pseudo-terminal and against
the stand-in GPIB library (libgpibsim.so).

RK7153_LIBRARY, RK7153_SIM (the simulator program) and RK7153_GPIB_LIBRARY
must name the built files; CTest sets them."""

import ctypes
import os
import subprocess
import sys
from typing import Iterator, List

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "src"))

import rk7153  # noqa: E402

GPIB_ADDRESS = 9
NO_ERROR = '0,"No error"'


def _setting(name: str) -> str:
    value = os.environ.get(name)
    if not value:
        pytest.exit("%s is not set: run these tests through ctest, or set it" % name, returncode=2)
    return value


os.environ.setdefault("RK7153_SERIAL_TIMEOUT", "1")  # ample on a loaded machine


class GpibSim:
    """The control calls of the stand-in GPIB library, loaded into this
    process as the driver loads it (the same copy)."""

    FAULT_SILENCE = 1

    def __init__(self, path: str) -> None:
        self.lib = ctypes.CDLL(path)
        self.lib.gpibsim_queue_answer.argtypes = [ctypes.c_char_p, ctypes.c_int]
        self.lib.gpibsim_fail.argtypes = [ctypes.c_char_p, ctypes.c_int]
        self.lib.gpibsim_written.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_int]

    def reset(self) -> None:
        self.lib.gpibsim_reset()

    def scripted(self, *answers: str) -> None:
        self.lib.gpibsim_set_scripted(1)
        for a in answers:
            data = (a + "\r\n").encode()
            self.lib.gpibsim_queue_answer(data, len(data))

    def fail(self, call: str, count: int = 1) -> None:
        self.lib.gpibsim_fail(call.encode(), count)

    def fault(self, address: int, kind: int, count: int = 1) -> None:
        self.lib.gpibsim_set_fault(address, kind, count)

    def written(self) -> List[str]:
        out = []
        for i in range(self.lib.gpibsim_write_count()):
            buffer = ctypes.create_string_buffer(256)
            n = self.lib.gpibsim_written(i, buffer, len(buffer))
            out.append(buffer.raw[: min(n, 256)].decode("latin-1"))
        return out

    def error_count(self, address: int) -> int:
        return int(self.lib.gpibsim_error_count(address))


@pytest.fixture(scope="session", autouse=True)
def library() -> None:
    rk7153.load_library(_setting("RK7153_LIBRARY"))


@pytest.fixture(autouse=True)
def no_connection_left() -> Iterator[None]:
    """Each test starts without connections: one a failed test left open
    would make the next open refuse (LinkInUseError)."""
    yield
    from rk7153 import _connections, _support

    for link, handle in list(_connections._open):
        with _support._LOCK:
            _support._lib().rk7153_close(handle)
            _connections._forget((link, handle), "closed by the test fixture")


@pytest.fixture(scope="session")
def gpibsim() -> GpibSim:
    return GpibSim(_setting("RK7153_GPIB_LIBRARY"))


class Simulator:
    """rk7153-sim on its own pseudo-terminal, made COM1."""

    def __init__(self, *args: str) -> None:
        self.process = subprocess.Popen(
            [_setting("RK7153_SIM"), *args], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL
        )
        assert self.process.stdout is not None
        self.path = self.process.stdout.readline().decode().strip()
        assert self.path, "the simulator printed no path"
        os.environ["RK7153_COM1"] = self.path

    def stop(self) -> None:
        self.process.terminate()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=5)
        assert self.process.stdout is not None
        self.process.stdout.close()


@pytest.fixture
def simulator() -> Iterator[Simulator]:
    sim = Simulator("--model", "0")
    yield sim
    sim.stop()


def _finish(cal: rk7153.Calibrator) -> None:
    # Every line the package sent was one the instrument understood.
    if not cal.closed:
        assert cal.receive_scpi("SYST:ERR?") == NO_ERROR
        cal.close()


@pytest.fixture(params=["serial", "gpib"])
def cal(request: pytest.FixtureRequest, gpibsim: GpibSim) -> Iterator[rk7153.Calibrator]:
    """A Calibrator of the 30 V / 52 mA model over each link."""
    if request.param == "serial":
        sim = Simulator("--model", "0")
        c = rk7153.open(sim.path)
        try:
            yield c
            _finish(c)
        finally:
            c.close()
            sim.stop()
    else:
        gpibsim.reset()
        gpibsim.lib.gpibsim_set_model(0)
        c = rk7153.open("GPIB0::%d::INSTR" % GPIB_ADDRESS)
        try:
            yield c
            _finish(c)
            assert gpibsim.error_count(GPIB_ADDRESS) == 0
        finally:
            c.close()


@pytest.fixture
def scripted(gpibsim: GpibSim) -> Iterator[rk7153.Calibrator]:
    """A GPIB Calibrator whose answers the test queues with gpibsim.scripted()."""
    gpibsim.reset()
    gpibsim.lib.gpibsim_set_scripted(1)
    c = rk7153.open_gpib(GPIB_ADDRESS)
    yield c
    c.close()
    gpibsim.reset()


@pytest.fixture(params=["serial", "gpib"])
def opener(request, gpibsim):
    """Opens the 30 V / 52 mA instrument on each link, with open()'s keywords."""
    sim = None
    if request.param == "serial":
        sim = Simulator("--model", "0")
        resource = sim.path
    else:
        gpibsim.reset()
        gpibsim.lib.gpibsim_set_model(0)
        resource = "GPIB0::%d::INSTR" % GPIB_ADDRESS
    yield lambda **kw: rk7153.open(resource, **kw)
    if sim:
        sim.stop()
