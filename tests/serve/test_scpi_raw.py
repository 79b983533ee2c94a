"""The SCPI raw socket: messages, answers and the client's own error queue."""

import pytest

from helpers import Client


def test_query_and_command(serve):
    srv = serve()
    with Client(srv.port) as c:
        assert c.query("*IDN?").startswith("SIMCAL,RK7153-30,")
        c.send("SOUR:VOLT 1.25")
        # CR LF ends a line too; empty lines are ignored and get no answer.
        c.send(b"\r\n\n   \nSOUR:VOLT?\r\n")
        assert c.read_line() == "1.250000V"
        assert c.query("SYST:ERR?") == '0,"No error"'
    assert srv.wait_log(r"127\.0\.0\.1:\d+ scpi-raw connected")
    assert srv.wait_log(r"127\.0\.0\.1:\d+ scpi-raw disconnected")
