"""The tool hands its device and time-out to the library by call: however it
opens, it never writes its own environment, which the library's threads may
be reading."""

import os

from helpers import gpib, ok, run, serial

SHIM = os.environ["RK7153_ENVIRONMENT_WRITES_SHIM"]


def watched(tmp_path):
    """An environment that notes each write of the tool's environment in
    tmp_path/writes and traces its calls to tmp_path/trace."""
    assert os.path.isfile(SHIM), SHIM  # the loader would go on without it
    asan = os.environ.get("ASAN_OPTIONS", "")
    return {"LD_PRELOAD": SHIM, "RK7153_ENVIRONMENT_WRITES": str(tmp_path / "writes"),
            "RK7153_TRACE": str(tmp_path / "trace"),
            "ASAN_OPTIONS": f"{asan}:verify_asan_link_order=0" if asan
            else "verify_asan_link_order=0"}


def test_opens_pass_device_and_time_out_by_call(sim, tmp_path):
    env = watched(tmp_path)
    assert ok(serial(sim, "query", "*IDN?", env=env)).startswith("SIMCAL,")
    assert "RK7153" in ok(gpib("--timeout", "2", "query", "*IDN?", env=env))
    assert ok(run("--device", sim, "--timeout", "0.5", "ports", "--probe", env=env)).startswith(
        f"COM1 {sim} SIMCAL,")
    writes = tmp_path / "writes"
    assert not writes.exists(), "the tool wrote its environment:\n" + writes.read_text()
    trace = (tmp_path / "trace").read_text()
    for call in (f'rk7153_set_setting("RK7153_COM1", "{sim}") -> 0',
                 'rk7153_set_setting("RK7153_SERIAL_TIMEOUT", "1") -> 0',
                 'rk7153_set_setting("RK7153_GPIB_TIMEOUT", "2") -> 0',
                 'rk7153_set_setting("RK7153_SERIAL_TIMEOUT", "0.500000") -> 0'):
        assert call in trace, trace


def test_a_device_the_library_refuses_fails_the_run(tmp_path):
    result = run("--device", "x" * 600, "query", "*IDN?", env=watched(tmp_path))
    assert result.returncode != 0
    assert "RK7153_COM1 is longer than 511 characters" in result.stderr
    assert not (tmp_path / "writes").exists()
