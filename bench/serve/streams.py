"""What the front panel's event streams cost the server's other clients: a
pyvisa-py client's query rate over the raw socket with no page open, with one
event stream, and with twenty (one poll serves them all).

    python3 bench/serve/streams.py --tool BUILD/tools/rk7153 --sim BUILD/sim/rk7153-sim
        [--baud 9600] [--queries 200] [--streams 20] [--rounds 3]

Everything stays on loopback; every process started is stopped at the end."""

import argparse
import contextlib
import http.client
import re
import statistics
import subprocess
import sys
import threading
import time

import pyvisa

WAIT = 30


@contextlib.contextmanager
def started(args, **kw):
    proc = subprocess.Popen(args, **kw)
    try:
        yield proc
    finally:
        proc.terminate()
        try:
            proc.wait(WAIT)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(WAIT)


class Server:
    """rk7153 serve with SCPI raw and the panel on free ports, read from its log."""

    def __init__(self, proc):
        self.proc = proc
        self.raw = self.http = self.token = None
        deadline = time.monotonic() + WAIT
        for line in proc.stderr:
            if "built without the front panel" in line:
                print("front panel: " + line.strip() + "; its streams are not measured")
                raise SystemExit(0)
            m = re.search(r" scpi-raw listening on \S+:(\d+)$", line)
            if m:
                self.raw = int(m.group(1))
            m = re.search(r" http open http://(\S+?)/\?token=([0-9a-f]+)$", line)
            if m:
                self.http, self.token = m.groups()
            if "serving until" in line or time.monotonic() > deadline:
                break
        if not (self.raw and self.http):
            raise SystemExit("streams.py: the server did not start")
        # The log goes on; read it so the server never waits on a full pipe.
        threading.Thread(target=lambda: [None for _ in proc.stderr], daemon=True).start()


class Streams:
    """n event streams, each read by a thread of its own until closed."""

    def __init__(self, server, n):
        host, port = server.http.rsplit(":", 1)
        self.conns = []
        self.events = 0
        self.lock = threading.Lock()
        for _ in range(n):
            c = http.client.HTTPConnection(host, int(port), timeout=WAIT)
            c.request("GET", "/events", headers={"Host": server.http,
                                                 "Cookie": "rk7153_panel=" + server.token})
            r = c.getresponse()
            if r.status != 200:
                raise SystemExit("streams.py: an event stream was refused (%d)" % r.status)
            self.conns.append(c)
            threading.Thread(target=self._read, args=(r,), daemon=True).start()

    def _read(self, response):
        try:
            for line in response:
                if line.startswith(b"event: state"):
                    with self.lock:
                        self.events += 1
        except Exception:  # noqa: BLE001 - the stream was closed under its reader
            pass

    def close(self):
        for c in self.conns:
            c.close()


def rate(port, queries):
    rm = pyvisa.ResourceManager("@py")
    inst = rm.open_resource("TCPIP::127.0.0.1::%d::SOCKET" % port, read_termination="\n",
                            write_termination="\n", timeout=WAIT * 1000)
    try:
        inst.query("SOUR:VOLT?")
        began = time.perf_counter()
        for _ in range(queries):
            inst.query("SOUR:VOLT?")
        return queries / (time.perf_counter() - began)
    finally:
        inst.close()
        rm.close()


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--tool", required=True)
    p.add_argument("--sim", required=True)
    p.add_argument("--baud", type=int, default=9600)
    p.add_argument("--queries", type=int, default=200)
    p.add_argument("--streams", type=int, default=20)
    p.add_argument("--rounds", type=int, default=3)
    a = p.parse_args()

    sim_args = [a.sim, "--model", "0"] + (["--baud", str(a.baud)] if a.baud else [])
    with started(sim_args, stdout=subprocess.PIPE, text=True) as sim:
        device = sim.stdout.readline().strip()
        serve = [a.tool, "--device", device, "serve", "--scpi-raw", "127.0.0.1:0", "--http",
                 "127.0.0.1:0", "--max-clients", str(a.streams + 4)]
        with started(serve, stderr=subprocess.PIPE, text=True) as proc:
            server = Server(proc)
            cases = {0: [], 1: [], a.streams: []}
            for _ in range(a.rounds):
                for n in cases:
                    streams = Streams(server, n)
                    # The first poll of a new page reads everything; the steady state follows.
                    time.sleep(2 if n else 0)
                    cases[n].append(rate(server.raw, a.queries))
                    streams.close()
                    time.sleep(1.5)  # the poll stops when the last stream closes
    paced = "paced at %d baud" % a.baud if a.baud else "at memory speed"
    print("pyvisa-py, %d queries over the raw socket, simulator %s, median of %d:"
          % (a.queries, paced, a.rounds))
    none = statistics.median(cases[0])
    for n, rates in cases.items():
        r = statistics.median(rates)
        label = "no event stream" if n == 0 else "%d event stream%s" % (n, "" if n == 1 else "s")
        print("  %-18s %8.1f queries/s   %.3f of the rate without" % (label, r, r / none))
    drop = 1 - statistics.median(cases[a.streams]) / none
    print("  the %d streams cost the client %.1f%% of its rate (at most 10%% wanted)"
          % (a.streams, 100 * drop))
    return 0 if drop <= 0.10 else 1


if __name__ == "__main__":
    sys.exit(main())
