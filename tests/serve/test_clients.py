"""Many clients, one link: every answer its own, and no client holds up another."""

import socket
import subprocess
import sys
import threading

from helpers import WAIT, Client, server, simulator

CLIENTS, MESSAGES = 8, 500


def test_load_every_answer_its_own(serve):
    """8 clients x 500 messages at once, each setting and reading back its own
    token in one line (one step on the link): any answer that is not the
    client's own, in its order, is a fault."""
    srv = serve()
    failures = []

    def client(n):
        try:
            with Client(srv.port, timeout=WAIT) as c:
                for i in range(MESSAGES):
                    value = "%d.%04d" % (n, i)
                    answer = c.query("SOUR:VOLT %s;:SOUR:VOLT?" % value)
                    if answer != value + "00V":
                        failures.append((n, i, answer))
                        return
        except OSError as e:
            failures.append((n, "error", e))

    threads = [threading.Thread(target=client, args=(n,)) for n in range(CLIENTS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(120)
    assert not any(t.is_alive() for t in threads)
    assert failures == []


def test_split_pair_on_one_client_server(serve):
    """With --max-clients 1 a command and the query after it cannot be split."""
    srv = serve("--max-clients", "1")
    for n in range(3):
        with Client(srv.port) as c:
            for i in range(50):
                value = "1.234%d" % n
                c.send("SOUR:VOLT " + value)
                assert c.query("SOUR:VOLT?") == value + "00V"
        assert srv.wait_log(r"scpi-raw disconnected", count=n + 1)


def test_client_that_never_reads_is_dropped_and_holds_up_nobody(serve):
    srv = serve()
    sink = socket.socket()
    sink.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    sink.connect(("127.0.0.1", srv.port))
    with sink, Client(srv.port) as other:
        # 6000 answers of 29 bytes: past 64 KiB and what the sockets hold.
        sink.sendall(b"*IDN?\n" * 6000)
        for _ in range(10000):
            # The other client is served all along.
            assert other.query("SOUR:VOLT?") == "0.000000V"
            if srv.wait_log("dropped: more than 64 KiB", timeout=0):
                break
        assert srv.wait_log(r"scpi-raw dropped: more than 64 KiB of answers unread$")
        assert other.query("*IDN?").startswith("SIMCAL,")


KILLED = """
import socket, sys, time
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.sendall(b"*IDN?\\n")
print("sent", flush=True)
time.sleep(60)
"""


def test_client_killed_mid_query_disturbs_nobody():
    """The exchange in flight is finished and its answer dropped: the next
    client gets its own answer, not the killed one's."""
    with simulator("--settle", "300") as device, server(device) as srv:
        proc = subprocess.Popen([sys.executable, "-c", KILLED, str(srv.port)],
                                stdout=subprocess.PIPE, text=True)
        try:
            assert proc.stdout.readline().strip() == "sent"
            assert srv.wait_log("scpi-raw connected")
        finally:
            proc.kill()
            proc.wait(WAIT)
        with Client(srv.port) as c:
            assert c.query("SOUR:VOLT?") == "0.000000V"
            assert c.query("SYST:ERR?") == '0,"No error"'
        assert srv.wait_log(r"scpi-raw disconnected")


def test_idle_client_stays(serve):
    srv = serve()
    with Client(srv.port) as idle:
        with Client(srv.port) as c:
            for _ in range(20):
                c.query("*IDN?")
        assert idle.read_line(timeout=1.0) is None  # nothing came, nothing closed
        assert idle.query("*IDN?").startswith("SIMCAL,")
