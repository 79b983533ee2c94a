#!/usr/bin/env python3
"""Per-call cost of the rk7153 package: the same calls as bench.c, printed
in its format (name, wall and caller CPU microseconds per call)."""

import os
import sys
import time
from typing import Callable, List, Tuple

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python", "src"))

import rk7153  # noqa: E402
from rk7153 import Model, Unit  # noqa: E402


def main() -> int:
    calls = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
    gpib = int(sys.argv[2]) if len(sys.argv) > 2 else -1
    cal = rk7153.open_gpib(gpib) if gpib >= 0 else rk7153.open_serial(1, baud=38400)
    kinds: List[Tuple[str, Callable[[], object]]] = [
        ("set_config_output_status", lambda: cal.set_config_output_status(Unit.V, 1.5, Model.MODEL_30V_52MA)),
        ("get_config_output_status", cal.get_config_output_status),
        ("receive_scpi", lambda: cal.receive_scpi("*IDN?")),
    ]
    for name, call in kinds:
        wall, cpu = time.perf_counter(), time.process_time()
        for _ in range(calls):
            call()
        wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
        print("%s %.3f %.3f" % (name, wall * 1e6 / calls, cpu * 1e6 / calls))
    cal.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
