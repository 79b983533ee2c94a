#!/usr/bin/env python3
"""Pacing of the simulated calibrator: how long exchanges take with --baud and
--settle, as a ratio to the time the bytes need on the wire (10 bits a byte)
plus the settling time of each line. A ratio near 1 means the pacing is right;
well below 1 means bytes leave early, well above 1 that they are late.

Two peers: a raw one that speaks the framing protocol itself, and the driver
(through ctypes), as a caller sees it.
"""
import argparse
import ctypes
import os
import select
import subprocess
import sys
import termios
import time
import tty

STX, ETX, EOT, ACK = b"\x02", b"\x03", b"\x04", b"\x06"
QUERY = b"*IDN?"
ANSWER = b"SIMCAL,RK7153-60,SIM0001,1.0\r\n"


def start(sim, baud, settle):
    proc = subprocess.Popen([sim, "--baud", str(baud), "--settle", str(settle)],
                            stdout=subprocess.PIPE)
    path = proc.stdout.readline().decode().strip()
    return proc, path


def read_until(fd, done, timeout=5.0):
    out = b""
    deadline = time.monotonic() + timeout
    while not done(out):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise RuntimeError("no reply; got %r" % out)
        out += os.read(fd, 512)
    return out


def raw_queries(path, count):
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    wire_bytes = 0
    started = time.monotonic()
    for _ in range(count):
        frame = STX + QUERY + b"\n" + ETX
        os.write(fd, frame)
        read_until(fd, lambda b: len(b) >= 1)
        os.write(fd, EOT)
        answer = read_until(fd, lambda b: b.endswith(ETX))
        os.write(fd, ACK)
        read_until(fd, lambda b: len(b) >= 1)
        wire_bytes += len(frame) + 1 + 1 + len(answer) + 1 + 1
    elapsed = time.monotonic() - started
    os.close(fd)
    return elapsed, wire_bytes


def driver_queries(library, path, count):
    os.environ["RK7153_COM1"] = path
    lib = ctypes.CDLL(library)
    handle = ctypes.c_int(0)
    status = lib.rk7153_InitSerial(1, 9600, 0, 0, ctypes.byref(handle))
    if status != 0:
        raise RuntimeError("rk7153_InitSerial: %d" % status)
    answer = ctypes.create_string_buffer(100)
    started = time.monotonic()
    for _ in range(count):
        status = lib.rk7153_receive_scpi(handle, QUERY, answer)
        if status != 0:
            raise RuntimeError("rk7153_receive_scpi: %d" % status)
    elapsed = time.monotonic() - started
    lib.rk7153_close(handle)
    # The same bytes as the raw peer's: frame, ACK, poll, answer frame, ACK, EOT.
    per_query = len(STX + QUERY + b"\n" + ETX) + 1 + 1 + len(STX + ANSWER + ETX) + 1 + 1
    return elapsed, per_query * count


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--sim", required=True, help="path of rk7153-sim")
    ap.add_argument("--library", help="path of librk7153.so (driver rows)")
    ap.add_argument("--count", type=int, default=20, help="queries per row")
    args = ap.parse_args()

    print("%-7s %6s %7s %6s %10s %10s %6s" %
          ("peer", "baud", "settle", "count", "wire ms", "took ms", "ratio"))
    rows = [(9600, 0), (19200, 0), (115200, 0), (9600, 5)]
    for peer in ("raw", "driver"):
        if peer == "driver" and not args.library:
            continue
        for baud, settle in rows:
            proc, path = start(args.sim, baud, settle)
            try:
                if peer == "raw":
                    elapsed, wire_bytes = raw_queries(path, args.count)
                else:
                    elapsed, wire_bytes = driver_queries(args.library, path, args.count)
            finally:
                proc.terminate()
                proc.wait(timeout=5)
            expected = wire_bytes * 10.0 / baud + args.count * settle / 1000.0
            print("%-7s %6d %7d %6d %10.1f %10.1f %6.3f" %
                  (peer, baud, settle, args.count, expected * 1000, elapsed * 1000,
                   elapsed / expected))
    return 0


if __name__ == "__main__":
    sys.exit(main())
