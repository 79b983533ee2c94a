"""The SCPI raw socket: messages, answers and each client's own error queue."""

import pytest

from helpers import Client, server, simulator

LONG = "SOUR:VOLT? " + "X" * 100  # over the 98 bytes the driver sends


def test_query_and_command(serve):
    srv = serve()
    with Client(srv.port) as c:
        assert c.query("*IDN?").startswith("SIMCAL,RK7153-30,")
        c.send("SOUR:VOLT 1.25")
        # CR LF ends a line too; empty lines are ignored and get no answer.
        c.send(b"\r\n\n   \nSOUR:VOLT?\r\n")
        assert c.read_line() == "1.250000V"
        # The last header decides: a command then a query is a query.
        assert c.query("SOUR:VOLT 2.5;:SOUR:VOLT?") == "2.500000V"
        assert c.query("SYST:ERR?") == '0,"No error"'
    assert srv.wait_log(r" 127\.0\.0\.1:\d+ scpi-raw connected$")
    assert srv.wait_log(r" 127\.0\.0\.1:\d+ scpi-raw disconnected$")


# (simulator options, server options, what the client sends, the error that
# SYST:ERR? gives next). Each failed query gets no answer line.
FAULTS = [
    pytest.param((), (), ["SOUR:VOLT 99999V"], '-222,"Data out of range"', id="refused-setter"),
    pytest.param(("--fault", "nak"), (), ["*IDN?"],
                 '-240,"Hardware error;serial: the instrument refused the line (NAK)"',
                 id="nak"),
    pytest.param(("--fault", "silence"), (), ["*IDN?"],
                 '-240,"Hardware error;no answer within', id="silent"),
    pytest.param((), (), [LONG], '-223,"Too much data"', id="line-over-bound"),
    pytest.param((), ("--read-only",), ["SOUR:VOLT 2V"], '-203,"Command protected"',
                 id="read-only"),
]


@pytest.mark.parametrize("sim_args,serve_args,lines,error", FAULTS)
def test_fault_gives_the_error_and_no_answer(sim_args, serve_args, lines, error):
    with simulator(*sim_args) as device, server(device, *serve_args) as srv, \
            Client(srv.port) as c:
        for line in lines:
            c.send(line)
        got = c.query("SYST:ERR?")
        assert got.startswith(error), got
        assert c.query("SYST:ERR?") == '0,"No error"'
        # The server goes on: the next query is answered, and it is its own answer.
        assert c.query("*IDN?").startswith("SIMCAL,")
        assert c.query("SOUR:VOLT?") == "0.000000V"


def test_error_query_forms_and_order(serve):
    """The client's own entries come first, then the instrument's, in any
    spelling of the query."""
    srv = serve()
    with Client(srv.port) as c:
        c.send("NO:SUCH:COMMAND")  # the instrument's -113
        c.send(LONG)  # the server's -223
        c.send(LONG)
        assert c.query("syst:err?") == '-223,"Too much data"'
        assert c.query(":SYSTEM:ERROR:NEXT?") == '-223,"Too much data"'
        assert c.query("System:Error?").startswith("-113,")
        assert c.query("SYST:ERROR?") == '0,"No error"'


def test_queue_keeps_ten_oldest_then_overflow(serve):
    srv = serve()
    with Client(srv.port) as c:
        c.send("NO:SUCH:COMMAND")
        for _ in range(5):
            c.send(LONG)
        for _ in range(7):
            c.send("SOUR:VOLT 1V;" + "X" * 100)
        got = [c.query("SYST:ERR?") for _ in range(11)]
        assert got[:5] == ['-223,"Too much data"'] * 5
        assert got[5:9] == ['-223,"Too much data"'] * 4
        assert got[9] == '-350,"Queue overflow"'
        assert got[10].startswith("-113,")


def test_queue_is_the_clients_own_and_cls_empties_it(serve):
    srv = serve()
    with Client(srv.port) as a, Client(srv.port) as b:
        a.send(LONG)
        assert b.query("SYST:ERR?") == '0,"No error"'
        a.send("*CLS")
        assert a.query("SYST:ERR?") == '0,"No error"'


def test_read_only_forwards_queries_only(serve):
    srv = serve("--read-only")
    with Client(srv.port) as c:
        c.send("SOUR:VOLT 3V")
        c.send("*RST")
        # A command ahead of a query in one line is still a command.
        c.send("SOUR:VOLT 3V;:SOUR:VOLT?")
        assert c.query("SOUR:VOLT?;*IDN?").startswith("0.000000V;SIMCAL,")
        got = [c.query("SYST:ERR?") for _ in range(4)]
        assert got == ['-203,"Command protected"'] * 3 + ['0,"No error"']


def test_line_without_lf_over_4k_drops_only_that_client(serve):
    srv = serve()
    with Client(srv.port) as bad, Client(srv.port) as good:
        bad.send(b"X" * 4097)
        assert bad.closed()
        assert good.query("*IDN?").startswith("SIMCAL,")
    assert srv.wait_log(r"scpi-raw dropped: a line of more than 4 KiB without LF")


def test_line_of_4k_with_lf_is_refused_not_dropped(serve):
    srv = serve()
    with Client(srv.port) as c:
        c.send("X" * 4000)
        assert c.query("SYST:ERR?") == '-223,"Too much data"'
