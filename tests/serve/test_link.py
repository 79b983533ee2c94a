"""A lost link: the failing messages get errors, the server goes on, and the
link is opened again before the next message once the instrument is back."""

import os
import pathlib
import tempfile

from helpers import WAIT, Client, Simulator, server


def test_simulator_killed_and_started_again():
    # Where a server that gave root up may still reach the link.
    folder = tempfile.TemporaryDirectory()
    os.chmod(folder.name, 0o755)
    sim = Simulator(link=pathlib.Path(folder.name) / "cal")
    try:
        with server(sim.device) as srv, Client(srv.port) as c:
            assert c.query("*IDN?").startswith("SIMCAL,")
            sim.kill()
            # No answer line for the failed query: the client's time-out ends its wait.
            assert c.query("*IDN?", timeout=3) is None
            assert c.query("SYST:ERR?").startswith('-240,"Hardware error;')
            assert srv.wait_log("link lost: ")
            # While it is away every message fails the same way, and the server serves on.
            c.send("SOUR:VOLT 1V")
            got = c.query("SYST:ERR?")
            assert got.startswith('-240,"Hardware error;'), got
            sim.start()
            assert c.query("*IDN?", timeout=WAIT).startswith("SIMCAL,")
            assert srv.wait_log("link back: ")
            assert len([l for l in srv.lines if "link back" in l]) == 1
    finally:
        sim.stop()
        folder.cleanup()


def test_silent_instrument_then_answers_again():
    """A time-out reopens the link too; the next query is answered."""
    with Simulator_with("--fault", "silence:2") as sim, server(sim.device) as srv, \
            Client(srv.port) as c:
        assert c.query("*IDN?", timeout=2) is None
        assert c.query("*IDN?", timeout=2) is None  # the second silence
        assert c.query("*IDN?", timeout=WAIT).startswith("SIMCAL,")
        got = [c.query("SYST:ERR?") for _ in range(3)]
        assert got[0].startswith('-240,"Hardware error;no answer within')
        assert got[1].startswith('-240,"Hardware error;no answer within')
        assert got[2] == '0,"No error"'


class Simulator_with:
    def __init__(self, *args):
        self.sim = Simulator(args)

    def __enter__(self):
        return self.sim

    def __exit__(self, *exc):
        self.sim.stop()
