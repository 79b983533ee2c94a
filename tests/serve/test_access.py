"""Who may connect: --allow, --max-clients, the command line's checks, and
root giving way to --user."""

import os
import re
import socket
import subprocess

import pytest

from helpers import TOOL, Client


@pytest.mark.parametrize("listen,allow,peer,admitted", [
    ("127.0.0.1:0", "127.0.0.1/32", "127.0.0.1", True),
    ("127.0.0.1:0", "127.0.0.1/32", "127.0.0.2", False),
    ("127.0.0.1:0", "127.0.0.0/8", "127.0.0.2", True),
    ("127.0.0.1:0", "127.0.0.2", "127.0.0.2", True),
    ("[::1]:0", "::1/128", "::1", True),
    ("[::1]:0", "127.0.0.0/8", "::1", False),
    ("[::1]:0", "fe80::/10", "::1", False),
])
def test_allow(serve, listen, allow, peer, admitted):
    srv = serve("--scpi-raw", listen, "--allow", allow)
    host = "::1" if listen.startswith("[") else "127.0.0.1"
    with Client(srv.port, host=host, source=peer) as c:
        if admitted:
            assert c.query("*IDN?").startswith("SIMCAL,")
        else:
            assert c.closed()
    if not admitted:
        assert srv.wait_log(r"scpi-raw refused: peer not allowed")


def test_max_clients(serve):
    srv = serve("--max-clients", "2")
    with Client(srv.port) as a, Client(srv.port) as b:
        assert a.query("*IDN?") and b.query("*IDN?")
        with Client(srv.port) as c:
            assert c.closed()
        assert srv.wait_log(r"scpi-raw refused: 2 clients already \(--max-clients\)")
    srv.wait_log("disconnected", count=2)
    with Client(srv.port) as c:
        assert c.query("*IDN?").startswith("SIMCAL,")


@pytest.mark.parametrize("args,message", [
    (["--allow", "10.0.0.0/33"], "prefix length is 0 to 32"),
    (["--allow", "::/129"], "prefix length is 0 to 128"),
    (["--allow", "lab"], "not an address"),
    (["--scpi-raw", "127.0.0.1:99999"], "port is a number"),
    (["--scpi-raw", "::1:5025"], "brackets"),
    (["--max-clients", "0"], "--max-clients"),
    (["--scpi-raw", "off"], "nothing to serve"),
])
def test_bad_options_are_usage_errors(sim, args, message):
    r = subprocess.run([TOOL, "--device", sim, "serve", *args], capture_output=True, text=True,
                       timeout=30)
    assert r.returncode == 2, r.stderr
    assert message in r.stderr


def test_port_taken_is_one_line_and_exit_1(sim):
    with socket.create_server(("127.0.0.1", 0)) as taken:
        port = taken.getsockname()[1]
        r = subprocess.run([TOOL, "--device", sim, "serve", "--scpi-raw", "127.0.0.1:%d" % port],
                           capture_output=True, text=True, timeout=30)
    assert r.returncode == 1
    assert re.search(r"cannot listen on 127\.0\.0\.1:\d+: Address already in use", r.stderr)


def uid_of(pid):
    with open("/proc/%d/status" % pid) as f:
        return [line.split()[1:] for line in f if line.startswith("Uid:")][0]


@pytest.mark.skipif(os.geteuid() != 0, reason="needs root")
def test_root_changes_to_user_after_binding(serve):
    srv = serve()
    assert srv.wait_log(r"running as nobody \(uid \d+, gid \d+\), keeping the group \S+ of "
                        r"/dev/pts/\d+; the link stays open")
    assert set(uid_of(srv.proc.pid)) == {str(65534)}
    with Client(srv.port) as c:
        assert c.query("*IDN?").startswith("SIMCAL,")


@pytest.mark.skipif(os.geteuid() == 0, reason="as a normal user")
def test_normal_user_stays(serve):
    srv = serve()
    assert not srv.wait_log("running as", timeout=0)
    assert set(uid_of(srv.proc.pid)) == {str(os.getuid())}


@pytest.mark.parametrize("option,package", [("--vxi11", "libtirpc-dev"),
                                            ("--http", "libcpp-httplib-dev")])
def test_protocol_built_without_its_library_says_which_package(sim, option, package):
    proc = subprocess.Popen([TOOL, "--device", sim, "serve", "--scpi-raw", "127.0.0.1:0",
                             option], stderr=subprocess.PIPE, text=True)
    try:
        _, err = proc.communicate(timeout=10)
    except subprocess.TimeoutExpired:
        proc.terminate()
        proc.communicate(timeout=30)
        pytest.skip(option + " is built in: it serves")
    if "built without" not in err:
        pytest.skip(option + " is built in")
    assert proc.returncode == 1
    assert package in err.splitlines()[-1]
