"""examples/python_demo.py runs as the README's first session and the Python page run it."""

import os
import subprocess
import sys

DEMO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "python_demo.py")


def test_demo_against_the_simulator(simulator):
    env = dict(os.environ, RK7153_COM1=simulator.path)
    env.pop("PYTHONPATH", None)
    # COM1 by default, and the resource given.
    for args in ([os.environ["RK7153_LIBRARY"]], [simulator.path, os.environ["RK7153_LIBRARY"]]):
        out = subprocess.run([sys.executable, DEMO, *args], env=env, capture_output=True, text=True, timeout=60)
        assert out.returncode == 0, out.stderr
        assert "output 5.0 V" in out.stdout and "error queue: empty" in out.stdout
