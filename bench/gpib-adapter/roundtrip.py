#!/usr/bin/env python3
"""A query's round trip through the simulator's GPIB adapter, on its
pseudo-terminal and on TCP: the driver (through ctypes) against pymeasure's
PrologixAdapter. The driver ends a read at the answer's line feed; pymeasure
reads until its serial time-out passes. Fails unless the driver is at least
5 times faster per query."""
import argparse
import ctypes
import subprocess
import sys
import time
import warnings

warnings.simplefilter("ignore", DeprecationWarning)
import serial  # noqa: E402
from pymeasure.adapters import PrologixAdapter  # noqa: E402
from pymeasure.adapters.adapter import Adapter  # noqa: E402

QUERY = "*IDN?"


def start(sim, tcp):
    args = [sim, "--prologix", "--gpib-address", "5"] + (["--listen", "127.0.0.1:0"] if tcp else [])
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
    return proc, proc.stdout.readline().strip()


def ours(library, port, count):
    lib = ctypes.CDLL(library)
    if lib.rk7153_set_setting(b"RK7153_GPIB_ADAPTER", ("prologix:" + port).encode()) != 0:
        raise RuntimeError("the setting was refused")
    handle = ctypes.c_int(0)
    if lib.rk7153_InitGpib(5, 0, ctypes.byref(handle)) != 0:
        raise RuntimeError("the open failed")
    answer = ctypes.create_string_buffer(100)
    started = time.monotonic()
    for _ in range(count):
        if lib.rk7153_receive_scpi(handle, QUERY.encode(), answer) != 0:
            raise RuntimeError("a query failed")
    elapsed = time.monotonic() - started
    lib.rk7153_close(handle)
    lib.rk7153_set_setting(b"RK7153_GPIB_ADAPTER", None)
    return elapsed / count, answer.value.decode()


def theirs(port, count):
    if port.startswith("socket://"):
        # pymeasure opens device paths only; one it is given it shares.
        adapter = PrologixAdapter.__new__(PrologixAdapter)
        Adapter.__init__(adapter)
        adapter.connection = serial.serial_for_url(port, timeout=0.5)
        adapter.address, adapter.rw_delay = 5, None
        adapter.set_defaults()
    else:
        adapter = PrologixAdapter(port, address=5)
    started = time.monotonic()
    for _ in range(count):
        answer = adapter.ask(QUERY)
    elapsed = time.monotonic() - started
    adapter.connection.close()
    return elapsed / count, answer.strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--count", type=int, default=500)
    parser.add_argument("--pymeasure-count", type=int, default=10)
    a = parser.parse_args()
    slowest = None
    for tcp in (False, True):
        proc, port = start(a.sim, tcp)
        try:
            mine, answer = ours(a.library, port, a.count)
            other, other_answer = theirs(port, a.pymeasure_count)
        finally:
            proc.terminate()
            proc.wait(timeout=10)
        assert answer == other_answer, (answer, other_answer)
        ratio = other / mine
        slowest = ratio if slowest is None else min(slowest, ratio)
        print("%-15s driver %8.3f ms/query (%d)   pymeasure %8.3f ms/query (%d)   %6.0fx"
              % ("pseudo-terminal" if not tcp else "tcp", mine * 1e3, a.count, other * 1e3,
                 a.pymeasure_count, ratio))
    if slowest < 5:
        print("the driver is less than 5 times faster than pymeasure", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
