#!/usr/bin/env python3
"""How long `import rk7153` takes, in fresh interpreters (median of the
runs, byte code cached as after an install). Prints the time against its aim
and exits 1 above it.

    bench/python/import_time.py [RUNS]

Also shows, without an aim, the first use that loads the rest (the enums,
the methods and ctypes)."""

import os
import statistics
import subprocess
import sys
import tempfile

AIM_MS = 15.0
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python", "src")

IMPORT = "import time; t = time.perf_counter(); import rk7153; print(time.perf_counter() - t)"
FIRST_USE = "import time; t = time.perf_counter(); import rk7153; rk7153.Calibrator; print(time.perf_counter() - t)"


def median_ms(code: str, runs: int, env: "dict[str, str]") -> float:
    times = []
    for _ in range(runs):
        out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, check=True)
        times.append(float(out.stdout) * 1000.0)
    return statistics.median(times)


def main() -> int:
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 21
    with tempfile.TemporaryDirectory() as cache:
        env = dict(os.environ, PYTHONPATH=os.path.abspath(SOURCE), PYTHONPYCACHEPREFIX=cache)
        env.pop("PYTHONDONTWRITEBYTECODE", None)
        median_ms(FIRST_USE, 1, env)  # writes the byte code, as an install does
        imported = median_ms(IMPORT, runs, env)
        first_use = median_ms(FIRST_USE, runs, env)
    verdict = "ok" if imported < AIM_MS else "ABOVE THE AIM"
    print("import rk7153: %.2f ms (aim: under %.0f ms) %s" % (imported, AIM_MS, verdict))
    print("import and first use (rk7153.Calibrator): %.2f ms" % first_use)
    return 0 if imported < AIM_MS else 1


if __name__ == "__main__":
    sys.exit(main())
