"""What the tool's tests share: the simulator, the tool's runs, a pseudo-terminal."""

import contextlib
import os
import pty
import select
import signal
import socket
import subprocess
import threading
import time

TOOL = os.environ["RK7153_TOOL"]
SIM = os.environ["RK7153_SIM"]
GPIB_LIBRARY = os.environ["RK7153_GPIB_SIM"]
WAIT = 30  # seconds; every wait below is bounded by it


def as_user(user):
    """A preexec_fn that drops root to `user` (None: stay as we are)."""
    if user is None:
        return None

    def drop():
        os.setgroups([])
        os.setgid(user.pw_gid)
        os.setuid(user.pw_uid)
    return drop


@contextlib.contextmanager
def simulator(user=None, args=("--model", "0"), env=None):
    """A fresh simulated calibrator (the 30 V / 52 mA model); yields its device."""
    proc = subprocess.Popen([SIM, *args], stdout=subprocess.PIPE, text=True,
                            preexec_fn=as_user(user), env=env)
    try:
        ready, _, _ = select.select([proc.stdout], [], [], WAIT)
        assert ready, "the simulator printed no path"
        yield proc.stdout.readline().strip()
    finally:
        proc.send_signal(signal.SIGTERM)
        proc.wait(WAIT)


@contextlib.contextmanager
def rewriting_relay(address, old, new):
    """A loopback relay to the simulator at socket://HOST:PORT that replaces old
    by new in each frame the tool sends; yields the relay's own address."""
    host, port = address[len("socket://"):].rsplit(":", 1)
    listener = socket.create_server(("127.0.0.1", 0))
    stop = threading.Event()

    def relay(client, server):
        pending = b""
        while not stop.is_set():
            ready, _, _ = select.select([client, server], [], [], 0.1)
            for peer in ready:
                data = peer.recv(4096)
                if not data:
                    return
                if peer is server:
                    client.sendall(data)
                    continue
                pending += data
                start = pending.rfind(b"\x02")
                if start >= 0 and b"\x03" not in pending[start:]:
                    continue  # the frame's end is still to come
                server.sendall(pending.replace(old, new))
                pending = b""

    def serve():
        while not stop.is_set():
            ready, _, _ = select.select([listener], [], [], 0.1)
            if ready:
                client, _ = listener.accept()
                with client, socket.create_connection((host, int(port)), WAIT) as server:
                    relay(client, server)

    thread = threading.Thread(target=serve, daemon=True)
    thread.start()
    try:
        yield "socket://127.0.0.1:%d" % listener.getsockname()[1]
    finally:
        stop.set()
        thread.join(WAIT)
        listener.close()


def run(*args, stdin="", env=None, user=None):
    full_env = dict(os.environ, **(env or {}))
    return subprocess.run([TOOL, *args], input=stdin, capture_output=True, text=True,
                          timeout=WAIT, env=full_env, preexec_fn=as_user(user))


def serial(device, *args, stdin="", env=None, user=None):
    return run("--device", device, "--timeout", "1", *args, stdin=stdin, env=env, user=user)


def gpib(*args, stdin="", env=None):
    return run("--gpib", "5", *args, stdin=stdin,
               env=dict(env or {}, RK7153_GPIB_LIBRARY=GPIB_LIBRARY))


def ok(result):
    assert result.returncode == 0, result.stderr
    return result.stdout


class Pty:
    """The tool on a pseudo-terminal, read with bounded waits."""

    def __init__(self, args, env, user=None):
        self.master, slave = pty.openpty()
        self.proc = subprocess.Popen(args, stdin=slave, stdout=slave, stderr=slave, env=env,
                                     start_new_session=True, preexec_fn=as_user(user))
        os.close(slave)
        self.seen = b""

    def expect(self, text, count=1):
        deadline = time.monotonic() + WAIT
        while self.seen.count(text) < count:
            left = deadline - time.monotonic()
            assert left > 0, f"waited for {text!r}; got {self.seen!r}"
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.master, 4096)
                except OSError:  # the tool ended
                    chunk = b""
                assert chunk, f"the tool ended before {text!r}; got {self.seen!r}"
                self.seen += chunk

    def send(self, data):
        os.write(self.master, data)

    def exit_code(self):
        """The tool's exit status; on a time-out, what it printed and where it waits."""
        try:
            return self.proc.wait(WAIT)
        except subprocess.TimeoutExpired:
            try:
                with open(f"/proc/{self.proc.pid}/wchan") as f:
                    where = f.read()
            except OSError:
                where = "?"
            raise AssertionError(f"the tool did not end (waits in {where}); got {self.seen!r}")

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(WAIT)
        os.close(self.master)
