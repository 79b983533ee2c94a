#!/usr/bin/env python3
"""The run's own time per point: a plan of N points with settle 0 and a
record, run against the simulator with the library's trace on; the time of
every library call (the trace's durations) is taken from the run's elapsed
time, and what is left, divided by the points, is the run's own work
(checks, record rows, progress). Target: at most 5 ms a point."""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

DURATION = re.compile(r"^\S+ \[\d+\] rk7153_\w+\(.*\) -> .* ([0-9.]+) ms$")


def one_run(tool, sim, points, folder):
    plan = os.path.join(folder, "plan.csv")
    with open(plan, "w") as f:
        f.write("value,unit,tolerance,label\n")
        for i in range(points):
            f.write("%g,V,0.001,p%d\n" % (0.01 * (i + 1), i + 1))
    trace = os.path.join(folder, "trace.txt")
    if os.path.exists(trace):
        os.unlink(trace)  # the trace appends
    proc = subprocess.Popen([sim, "--model", "0"], stdout=subprocess.PIPE, text=True)
    try:
        device = proc.stdout.readline().strip()
        out = subprocess.run([tool, "--device", device, "--trace", trace, "--json", "run", plan,
                              "--settle", "0", "--record", os.path.join(folder, "run.csv"),
                              "-q"], capture_output=True, text=True, timeout=300, check=True)
    finally:
        proc.terminate()
        proc.wait(30)
    elapsed = json.loads(out.stdout)["elapsed"]
    calls = 0.0
    with open(trace) as f:
        for line in f:
            m = DURATION.match(line.rstrip("\n"))
            if m:
                calls += float(m.group(1)) / 1000
    # The open's calls come before the run's clock starts; they count little.
    return (elapsed - calls) / points * 1000, calls / points * 1000


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--points", type=int, default=200)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    results = []
    with tempfile.TemporaryDirectory() as folder:
        for _ in range(args.rounds):
            results.append(one_run(args.tool, args.sim, args.points, folder))
    own = min(r[0] for r in results)
    exchanges = min(r[1] for r in results)
    print("points %d, rounds %d" % (args.points, args.rounds))
    print("exchanges per point: %.3f ms (the library's calls)" % exchanges)
    print("run's own time per point: %.3f ms (target <= 5 ms): %s"
          % (own, "ok" if own <= 5 else "OVER"))
    return 0 if own <= 5 else 1


if __name__ == "__main__":
    sys.exit(main())
