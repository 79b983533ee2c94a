"""What the server's tests share: the simulator, `rk7153 serve` with the ports
it bound (read from its log, never guessed), and a raw SCPI client."""

import contextlib
import os
import pathlib
import re
import select
import signal
import socket
import subprocess
import threading
import time

TOOL = os.environ["RK7153_TOOL"]
SIM = os.environ["RK7153_SIM"]
WAIT = 30  # seconds; every wait below is bounded by it

LISTENING = re.compile(r" (\S+) listening on (\S+):(\d+)$")


@contextlib.contextmanager
def simulator(*args, link=None):
    """A simulated calibrator (30 V model) on a pseudo-terminal; yields its
    device (link, when given: a symbolic link that survives a restart)."""
    sim = Simulator(args, link)
    try:
        yield sim.device
    finally:
        sim.stop()


class Simulator:
    def __init__(self, args=(), link=None):
        self.args = ["--model", "0", *args] + (["--link", str(link)] if link else [])
        self.start()

    def start(self):
        self.proc = subprocess.Popen([SIM, *self.args], stdout=subprocess.PIPE, text=True)
        ready, _, _ = select.select([self.proc.stdout], [], [], WAIT)
        assert ready, "the simulator printed no path"
        path = self.proc.stdout.readline().strip()
        link = self.args[self.args.index("--link") + 1] if "--link" in self.args else None
        self.device = link or path

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(WAIT)

    def kill(self):
        """SIGKILL, and its link removed: the device is gone, as a pulled
        adapter's is (a stale link could name another program's terminal)."""
        self.proc.kill()
        self.proc.wait(WAIT)
        if "--link" in self.args:
            pathlib.Path(self.device).unlink(missing_ok=True)


class Server:
    """`rk7153 [link options] serve [options]`, its log read by a thread."""

    def __init__(self, link_args, serve_args, env=None):
        cmd = [TOOL, *link_args, "serve", *serve_args]
        self.proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True,
                                     env=dict(os.environ, **(env or {})))
        self.lines = []
        self.ports = {}
        self.changed = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        if not self.wait_log("serving until", fail_on_exit=True):
            self.stop()
            raise AssertionError("the server did not start:\n" + self.log())

    def _read(self):
        for line in self.proc.stderr:
            with self.changed:
                self.lines.append(line.rstrip("\n"))
                m = LISTENING.search(line.rstrip("\n"))
                if m:
                    self.ports[m.group(1)] = int(m.group(3))
                self.changed.notify_all()
        with self.changed:
            self.changed.notify_all()

    @property
    def port(self):
        return self.ports["scpi-raw"]

    def log(self):
        with self.changed:
            return "\n".join(self.lines)

    def wait_log(self, pattern, count=1, timeout=WAIT, fail_on_exit=False):
        """Waits for count log lines matching the regular expression; True when seen."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                seen = [line for line in self.lines if re.search(pattern, line)]
                if len(seen) >= count:
                    return True
                left = deadline - time.monotonic()
                if left <= 0 or (fail_on_exit and self.proc.poll() is not None
                                 and not self.reader.is_alive()):
                    return False
                self.changed.wait(min(left, 0.1))

    def stop(self):
        """SIGTERM; returns the exit status."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            rc = self.proc.wait(WAIT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            rc = self.proc.wait(WAIT)
        self.reader.join(WAIT)
        return rc


@contextlib.contextmanager
def server(device, *serve_args, timeout="1", link_args=None, env=None):
    """The server on the simulator at device, SCPI raw on a free loopback port
    unless serve_args name one; stopped (and its exit 0 checked) at the end."""
    args = list(serve_args)
    if "--scpi-raw" not in args:
        args = ["--scpi-raw", "127.0.0.1:0", *args]
    link = link_args if link_args is not None else ["--device", device, "--timeout", timeout]
    srv = Server(link, args, env)
    try:
        yield srv
    finally:
        rc = srv.stop()
    assert rc == 0, "the server ended with %s:\n%s" % (rc, srv.log())


class Client:
    """A raw SCPI client: lines out, lines back, every read bounded."""

    def __init__(self, port, host="127.0.0.1", source=None, timeout=5):
        self.sock = socket.create_connection((host, port), timeout,
                                             source_address=(source, 0) if source else None)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.sock.settimeout(timeout)
        self.pending = b""

    def send(self, line):
        self.sock.sendall(line.encode() + b"\n" if isinstance(line, str) else line)

    def read_line(self, timeout=None):
        """The next answer line without its LF; None on time-out, "" at the end."""
        if timeout is not None:
            self.sock.settimeout(timeout)
        try:
            while b"\n" not in self.pending:
                data = self.sock.recv(4096)
                if not data:
                    return ""
                self.pending += data
        except socket.timeout:
            return None
        except ConnectionResetError:
            return ""
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode()

    def query(self, line, timeout=None):
        self.send(line)
        return self.read_line(timeout)

    def closed(self, timeout=WAIT):
        """True when the server ends the connection within timeout."""
        self.sock.settimeout(timeout)
        try:
            while True:
                data = self.sock.recv(65536)
                if not data:
                    return True
        except (ConnectionResetError, BrokenPipeError):
            return True
        except socket.timeout:
            return False

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
