"""The simulator's GPIB adapter against a client written elsewhere: Debian's
pymeasure PrologixAdapter, on the simulator's pseudo-terminal and, through
pyserial's socket://, on its TCP port: *IDN? and a setter at two addresses."""
import os
import subprocess

import pytest
import serial
from pymeasure.adapters import PrologixAdapter
from pymeasure.adapters.adapter import Adapter

SIM = os.environ.get("RK7153_SIM", "rk7153-sim")


@pytest.fixture(params=["pty", "tcp"])
def adapters(request):
    """pymeasure's adapters at GPIB 5 and 7 of one simulated adapter."""
    args = [SIM, "--prologix", "--gpib-address", "5", "--gpib-address", "7"]
    if request.param == "tcp":
        args += ["--listen", "127.0.0.1:0"]
    sim = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
    try:
        where = sim.stdout.readline().strip()
        assert where, "the simulator printed no address"
        if request.param == "pty":
            first = PrologixAdapter(where, address=5, serial_timeout=0.5)
            second = first.gpib(7)
        else:
            # pymeasure opens only device paths itself; a connection it is
            # given it shares, which is how its gpib() reaches other addresses.
            connection = serial.serial_for_url(where, timeout=0.5)
            first, second = bare_adapter(connection, 5), bare_adapter(connection, 7)
            first.set_defaults()
        yield first, second
        first.connection.close()
    finally:
        sim.terminate()
        sim.wait(timeout=10)


def bare_adapter(connection, address):
    adapter = PrologixAdapter.__new__(PrologixAdapter)
    Adapter.__init__(adapter)
    adapter.connection = connection
    adapter.address = address
    adapter.rw_delay = None
    return adapter


def test_identity_and_a_setter_at_two_addresses(adapters):
    first, second = adapters
    assert first.ask("*IDN?").startswith("SIMCAL,RK7153-30,")
    first.write("SOUR:VOLT 2V")
    second.write("SOUR:VOLT 3.5V")
    assert first.ask("SOUR:VOLT?").strip() == "2.000000V"
    assert second.ask("SOUR:VOLT?").strip() == "3.500000V"
    assert first.ask("SYST:ERR?").strip() == '0,"No error"'
    assert second.ask("SYST:ERR?").strip() == '0,"No error"'
