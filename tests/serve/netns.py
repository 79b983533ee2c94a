"""A network namespace of the test's own, with its own /run: port 111,
broadcasts, rpcbind's socket and the avahi daemon's bus are the test's alone.
Programs run in it through nsenter; the server through a wrapper put in
place of the tool (helpers.TOOL)."""

import os
import select
import shutil
import signal
import subprocess
import time

import pytest

from helpers import WAIT

PYTHON = "/usr/bin/python3"  # Debian's, where pyvisa and pyvisa-py are


class Netns:
    def __init__(self, tmp_path):
        for program in ("unshare", "nsenter", "ip"):
            if not shutil.which(program):
                pytest.skip("%s is not installed (util-linux, iproute2)" % program)
        if os.geteuid() != 0:
            pytest.skip("a network namespace of the test's own needs root")
        self.tmp = tmp_path
        self.daemons = []
        self.holder = subprocess.Popen(
            ["unshare", "--net", "--mount", "sh", "-c",
             "ip link set lo up && mount -t tmpfs tmpfs /run && echo ready && exec sleep 3600"],
            stdout=subprocess.PIPE, text=True)
        ready, _, _ = select.select([self.holder.stdout], [], [], WAIT)
        if not ready or self.holder.stdout.readline().strip() != "ready":
            self.close()
            pytest.skip("no network namespace could be made here")

    def command(self, *cmd):
        return ["nsenter", "-t", str(self.holder.pid), "-n", "-m", "--", *cmd]

    def run(self, *cmd, timeout=WAIT, check=True):
        """Runs cmd in the namespace; its completed process (stdout as text)."""
        done = subprocess.run(self.command(*cmd), capture_output=True, text=True,
                              timeout=timeout)
        if check:
            assert done.returncode == 0, "%s: %s%s" % (cmd, done.stdout, done.stderr)
        return done

    def python(self, script, *args, timeout=WAIT):
        """A client script in the namespace; its standard output."""
        return self.run(PYTHON, "-c", script, *map(str, args), timeout=timeout).stdout

    def start(self, *cmd):
        """A daemon in the namespace, stopped at the end of the test."""
        proc = subprocess.Popen(self.command(*cmd), stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)
        self.daemons.append(proc)
        return proc

    def wait_for(self, *cmd):
        """Runs cmd until it succeeds (bounded); its last run."""
        deadline = time.monotonic() + WAIT
        while True:
            done = self.run(*cmd, check=False)
            if done.returncode == 0 or time.monotonic() > deadline:
                return done
            time.sleep(0.1)

    def lan(self, address):
        """An Ethernet pair in the namespace, lan0 with address (CIDR) and its
        broadcast address: a LAN for broadcasts and multicast."""
        self.run("ip", "link", "add", "lan0", "type", "veth", "peer", "name", "lan1")
        self.run("ip", "addr", "add", address, "brd", "+", "dev", "lan0")
        self.run("ip", "link", "set", "lan0", "up")
        self.run("ip", "link", "set", "lan1", "up")

    def tool_wrapper(self, tool, prefix=()):
        """A script that runs the tool in the namespace, after prefix (a
        command that execs the rest); exec all along, so signals reach it."""
        path = self.tmp / "rk7153-in-netns"
        path.write_text('#!/bin/sh\nexec nsenter -t %d -n -m -- %s "$@"\n'
                        % (self.holder.pid, " ".join([*prefix, tool])))
        path.chmod(0o755)
        return str(path)

    def close(self):
        for proc in reversed(self.daemons):
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(WAIT)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(WAIT)
        self.daemons = []
        if self.holder.poll() is None:
            self.holder.kill()
        self.holder.wait(WAIT)
