"""VXI-11 and the portmapper, in a network namespace of the test's own, with
clients nobody here wrote: pyvisa with pyvisa-py (its VISA layer, and its
VXI-11 RPC client for the calls VISA does not reach), lxi-tools, rpcinfo,
rpcbind and avahi."""

import json
import os
import pathlib
import re
import shlex
import shutil

import pytest

import helpers
from netns import PYTHON, Netns

CORE_PROGRAM = 395183  # 0x0607AF

# Client scripts, run in the namespace. pyvisa-py's RPC client finds the core
# channel through the portmapper on 127.0.0.1:111, as VISA does.
RPC = r"""
import json, sys, threading, time
from pyvisa_py.protocols import rpc, vxi11

WAITLOCK, END, TERMCHRSET = 1, 8, 128

def core():
    return vxi11.CoreClient("127.0.0.1")

class Direct(vxi11.CoreClient):
    # The core channel on its port, without the portmapper.
    def __init__(self, port):
        self.packer = vxi11.Vxi11Packer()
        self.unpacker = vxi11.Vxi11Unpacker("")
        rpc.RawTCPClient.__init__(self, "127.0.0.1", 0x0607AF, 1, port)

def link(client, name="inst0"):
    error, lid, abort_port, _ = client.create_link(1, False, 0, name)
    assert error == 0, error
    return lid, abort_port

def abort_client(port):
    client = rpc.RawTCPClient("127.0.0.1", 0x0607B0, 1, port)
    client.packer = vxi11.Vxi11Packer()
    client.unpacker = vxi11.Vxi11Unpacker("")
    return client

def abort(client, lid):
    return client.make_call(1, lid, client.packer.pack_device_link,
                            client.unpacker.unpack_device_error)

def query(client, lid, text, io_timeout=3000):
    error, _ = client.device_write(lid, io_timeout, 0, END, text.encode())
    if error:
        return error, None
    error, reason, data = client.device_read(lid, 1024, io_timeout, 0, 0, 0)
    return error, (reason, data.decode())
"""

VISA = r"""
import sys, pyvisa
rm = pyvisa.ResourceManager("@py")
inst = rm.open_resource("TCPIP::%s::inst0::INSTR" % sys.argv[1])
inst.timeout = 5000
print(inst.query("*IDN?"), end="")
inst.write("SOUR:VOLT 1.25")
print(inst.query("SOUR:VOLT?"), end="")
print(inst.query("SYST:ERR?"), end="")
inst.close()
"""


TOOL = helpers.TOOL


@pytest.fixture
def netns(tmp_path, monkeypatch):
    ns = Netns(tmp_path)
    monkeypatch.setattr(helpers, "TOOL", ns.tool_wrapper(TOOL))
    try:
        yield ns
    finally:
        ns.close()


@pytest.fixture
def vxi11(netns, serve):
    """serve(*options) with VXI-11 on, in the namespace; yields (netns, serve)."""
    return netns, lambda *options, **kw: serve("--vxi11", *options, **kw)


def rpcinfo_core_port(ns):
    """The core channel's port rpcinfo -p lists, or None."""
    out = ns.run("rpcinfo", "-p", "127.0.0.1").stdout
    for line in out.splitlines():
        fields = line.split()
        if fields[:3] == [str(CORE_PROGRAM), "1", "tcp"]:
            return int(fields[3])
    return None


def test_built_in_portmapper_visa_lxi_and_rpcinfo(vxi11):
    ns, serve = vxi11
    srv = serve()
    port = srv.ports["vxi-11"]
    assert srv.wait_log(r"vxi-11 portmapper listening on 127\.0\.0\.1:111")
    identity, *rest = ns.python(VISA, "127.0.0.1").splitlines()
    assert identity.startswith("SIMCAL,RK7153-30,")
    assert rest == ["1.250000V", '0,"No error"']
    lxi = ns.run("lxi", "scpi", "--address", "127.0.0.1", "*IDN?").stdout
    assert lxi.startswith("SIMCAL,RK7153-30,")
    assert rpcinfo_core_port(ns) == port
    assert srv.wait_log(r"127\.0\.0\.1:\d+ vxi-11 connected")
    assert srv.wait_log(r"127\.0\.0\.1:\d+ vxi-11 disconnected")
    assert srv.wait_log(r"no avahi daemon")


def test_rpcbind_registration_and_unregistration(netns, sim):
    ns = netns
    if not shutil.which("rpcbind"):
        pytest.skip("rpcbind is not installed")
    ns.start("rpcbind", "-f", "-w")
    assert ns.wait_for("rpcinfo", "-p", "127.0.0.1").returncode == 0
    with helpers.server(sim, "--vxi11") as srv:
        port = srv.ports["vxi-11"]
        # Registered as the user the server dropped to, who may unregister it.
        assert srv.wait_log(r"running as nobody")
        assert srv.wait_log(r"registered with rpcbind: port %d" % port)
        assert rpcinfo_core_port(ns) == port
        assert ns.python(VISA, "127.0.0.1").startswith("SIMCAL,RK7153-30,")
    assert re.search(r"unregistered from rpcbind", srv.log())
    assert rpcinfo_core_port(ns) is None


def test_without_right_to_port_111(netns, monkeypatch):
    """Not root and without CAP_NET_BIND_SERVICE: one line, VXI-11 on its port."""
    if not shutil.which("setpriv"):
        pytest.skip("setpriv is not installed (util-linux)")
    as_nobody = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                 "--inh-caps=-all", "--bounding-set=-all"]
    monkeypatch.setattr(helpers, "TOOL", netns.tool_wrapper(TOOL, as_nobody))
    with helpers.simulator("--mode", "666") as device:
        with helpers.server(device, "--vxi11") as srv:
            port = srv.ports["vxi-11"]
            assert srv.wait_log(r"binding port 111 needs root or CAP_NET_BIND_SERVICE; "
                                r"VXI-11 served on port %d only" % port)
            out = netns.python(RPC + r"""
client = Direct(int(sys.argv[1]))
lid, _ = link(client)
print(json.dumps(query(client, lid, "*IDN?")))
""", port)
    error, (reason, data) = json.loads(out)
    assert error == 0 and reason & 4 and data.startswith("SIMCAL,RK7153-30,")


def test_lxi_discover_by_broadcast(vxi11):
    """On a LAN address, the broadcast GETPORT reaches the portmapper bound to
    it (through its network's broadcast address)."""
    ns, serve = vxi11
    ns.lan("10.71.0.1/24")
    srv = serve("10.71.0.1")
    assert srv.wait_log(r"portmapper listening on 10\.71\.0\.1:111")
    out = ns.run("lxi", "discover").stdout
    assert re.search(r'Found "SIMCAL,RK7153-30,[^"]*" on address 10\.71\.0\.1', out), out


def test_avahi_announcements(vxi11, tmp_path):
    ns, serve = vxi11
    for program in ("dbus-daemon", "avahi-daemon", "avahi-browse"):
        if not shutil.which(program):
            pytest.skip("%s is not installed" % program)
    # avahi announces on a multicast interface, not on loopback.
    ns.lan("10.72.0.1/24")
    ns.run("mkdir", "-p", "/run/dbus")
    ns.start("dbus-daemon", "--system", "--nofork", "--nopidfile")
    if ns.wait_for("test", "-S", "/run/dbus/system_bus_socket").returncode != 0:
        pytest.skip("dbus-daemon did not start in the namespace")
    conf = tmp_path / "avahi-daemon.conf"
    conf.write_text("[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lan0\n"
                    "[publish]\npublish-workstation=no\n")
    ns.start("avahi-daemon", "-f", str(conf), "--no-drop-root", "--no-chroot")
    if ns.wait_for("avahi-daemon", "--check").returncode != 0:
        pytest.skip("avahi-daemon did not start in the namespace")
    srv = serve()
    assert srv.wait_log(r'dns-sd announced as "[^"]+": _scpi-raw\._tcp port %d '
                        r'_vxi-11\._tcp port 111' % srv.port)
    found = {}
    browse = [words for words in guide_commands() if words[0] == "avahi-browse"]
    assert len(browse) == 2
    for words in browse:
        for line in ns.run(*words).stdout.splitlines():
            fields = line.split(";")
            if fields[0] == "=":
                found[fields[4]] = int(fields[8])
    assert found == {"_scpi-raw._tcp": srv.port, "_vxi-11._tcp": 111}


FAULTS = RPC + r"""
results = {}
a, b = core(), core()
la, abort_port = link(a)
lb, _ = link(b)

# A lock holds the other link off: at once without waitlock, after its
# lock_timeout with it; the holder itself goes on.
assert a.device_lock(la, 0, 0) == 0
results["lock_again"] = a.device_lock(la, 0, 0)
results["lock_no_wait"] = b.device_lock(lb, 0, 0)
t = time.monotonic()
results["write_locked"] = b.device_write(lb, 1000, 400, WAITLOCK | END, b"*IDN?")[0]
results["waited"] = time.monotonic() - t
results["holder_query"] = query(a, la, "*IDN?")[0]
results["unlock"] = a.device_unlock(la)
results["unlock_again"] = a.device_unlock(la)
results["after_unlock"] = query(b, lb, "*IDN?")[0]

# A lock released while the other waits for it.
assert a.device_lock(la, 0, 0) == 0
threading.Timer(0.3, lambda: a.device_unlock(la)).start()
results["lock_waited"] = b.device_lock(lb, WAITLOCK, 5000)
results["unlock_b"] = b.device_unlock(lb)

# Nothing pending: the read waits for its I/O time-out.
t = time.monotonic()
results["read_nothing"] = b.device_read(lb, 1024, 400, 0, 0, 0)[0]
results["read_waited"] = time.monotonic() - t

# An answer read in parts, END with its last byte.
b.device_write(lb, 3000, 0, END, b"SOUR:VOLT?")
parts = [b.device_read(lb, 4, 3000, 0, 0, 0) for _ in range(3)]
results["parts"] = [(e, r, d.decode()) for e, r, d in parts]

# A message in two writes, the second with END.
b.device_write(lb, 3000, 0, 0, b"SOUR:VO")
results["two_writes"] = [b.device_write(lb, 3000, 0, END, b"LT?")[0],
                         b.device_read(lb, 1024, 3000, 0, 0, 0)[2].decode()]

# device_clear drops the pending answer and the link's own error queue.
b.device_write(lb, 3000, 0, END, b"*IDN?")
b.device_write(lb, 3000, 0, END, b"SOUR:VOLT " + b"1" * 120)  # -223, the link's own
results["clear"] = b.device_clear(lb, 0, 0, 1000)
results["read_cleared"] = b.device_read(lb, 1024, 300, 0, 0, 0)[0]
results["errors_cleared"] = query(b, lb, "SYST:ERR?")[1][1]

# A read waiting for its time-out holds up no other client; abort ends it.
ab = abort_client(abort_port)
waiting = {}
def read_long():
    t = time.monotonic()
    waiting["error"] = b.device_read(lb, 1024, 8000, 0, 0, 0)[0]
    waiting["took"] = time.monotonic() - t
reader = threading.Thread(target=read_long)
reader.start()
time.sleep(0.2)
results["meanwhile"] = query(a, la, "*IDN?")[0]
results["meanwhile_done"] = reader.is_alive()
results["abort"] = abort(ab, lb)
reader.join()
results["read_aborted"] = waiting["error"]
results["abort_took"] = waiting["took"]
results["abort_invalid"] = abort(ab, 99999)

# Links: unknown, another connection's, destroyed; names.
results["write_invalid"] = b.device_write(99999, 1000, 0, END, b"*IDN?")[0]
results["foreign_link"] = b.device_write(la, 1000, 0, END, b"*IDN?")[0]
results["gpib_name"] = b.create_link(1, False, 0, "gpib0,5")[0]
results["bad_name"] = b.create_link(1, False, 0, "inst7")[0]
error, upper, _, _ = b.create_link(1, False, 0, "INST0")
results["upper_name"] = error
results["destroy"] = b.destroy_link(upper)
results["destroy_again"] = b.destroy_link(upper)

# What the calibrator has no use for.
def pack_remote_func(args):
    for value in args[:4]:
        b.packer.pack_uint(value)
    b.packer.pack_int(args[4])
results["intr_chan"] = b.make_call(25, (0x7F000001, 1, 0x0607B1, 1, 0), pack_remote_func,
                                   b.unpacker.unpack_device_error)
results["trigger"] = b.device_trigger(lb, 0, 0, 1000)
results["readstb"] = list(b.device_read_stb(lb, 0, 0, 1000))
print(json.dumps(results))
"""


def test_faults(vxi11):
    ns, serve = vxi11
    serve()
    r = json.loads(ns.python(FAULTS))
    assert r["lock_again"] == 11
    assert r["lock_no_wait"] == 11
    assert r["write_locked"] == 11 and r["waited"] >= 0.35
    assert r["holder_query"] == 0
    assert (r["unlock"], r["unlock_again"], r["after_unlock"]) == (0, 12, 0)
    assert (r["lock_waited"], r["unlock_b"]) == (0, 0)
    assert r["read_nothing"] == 15 and r["read_waited"] >= 0.35
    assert r["parts"] == [[0, 1, "0.00"], [0, 1, "0000"], [0, 4, "V\n"]]
    assert r["two_writes"] == [0, "0.000000V\n"]
    assert r["clear"] == 0
    assert r["read_cleared"] == 15
    assert r["errors_cleared"] == '0,"No error"\n'
    assert (r["meanwhile"], r["meanwhile_done"]) == (0, True)
    assert (r["abort"], r["read_aborted"]) == (0, 23) and r["abort_took"] < 8
    assert r["abort_invalid"] == 4
    assert (r["write_invalid"], r["foreign_link"]) == (4, 4)
    # The serial link has no GPIB address: only inst0 is served on it.
    assert (r["gpib_name"], r["bad_name"], r["upper_name"]) == (3, 3, 0)
    assert (r["destroy"], r["destroy_again"]) == (0, 4)
    assert (r["intr_chan"], r["trigger"]) == (8, 8)
    assert r["readstb"][0] == 0 and 0 <= r["readstb"][1] <= 255


ERRORS = RPC + r"""
c = core()
lid, _ = link(c)
out = {}
out["set"] = c.device_write(lid, 3000, 0, END, b"SOUR:VOLT 2.5")[0]
# A command before a query is a command all the same.
out["set_and_get"] = query(c, lid, "SOUR:VOLT 2.5;:SOUR:VOLT?", io_timeout=300)
out["get"] = query(c, lid, "SOUR:VOLT?")
out["errors"] = [query(c, lid, "SYST:ERR?")[1][1] for _ in range(3)]
print(json.dumps(out))
"""


GARBAGE = r"""
import json, socket, struct, sys

def call(sock, prog, vers, proc, body=b""):
    msg = struct.pack(">6I", 7, 0, 2, prog, vers, proc) + bytes(16) + body
    sock.sendall(struct.pack(">I", 0x80000000 | len(msg)) + msg)
    size = struct.unpack(">I", sock.recv(4))[0] & 0x7FFFFFFF
    reply = b""
    while len(reply) < size:
        reply += sock.recv(size - len(reply))
    return list(struct.unpack(">%dI" % (len(reply) // 4), reply))

s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), 5)
out = {"version": call(s, 0x0607AF, 2, 10), "procedure": call(s, 0x0607AF, 1, 99),
       "program": call(s, 100003, 3, 0), "null": call(s, 0x0607AF, 1, 0)}
# A record over the bound ends the connection, not the server.
s.sendall(struct.pack(">I", 0x80000000 | (1 << 20)) + bytes(4096))
try:
    out["over"] = s.recv(1) == b""
except ConnectionResetError:
    out["over"] = True
print(json.dumps(out))
"""


def test_calls_beyond_the_protocol(vxi11):
    """Replies by RPC's rules: the version, the procedure and the program
    served; a record over the bound drops that client only."""
    ns, serve = vxi11
    srv = serve()
    r = json.loads(ns.python(GARBAGE, srv.ports["vxi-11"]))
    # xid, REPLY, MSG_ACCEPTED, null verifier (flavour, length), accept_stat, ...
    assert r["version"] == [7, 1, 0, 0, 0, 2, 1, 1]
    assert r["procedure"] == [7, 1, 0, 0, 0, 3]
    assert r["program"] == [7, 1, 0, 0, 0, 1]
    assert r["null"] == [7, 1, 0, 0, 0, 0]
    assert r["over"] is True
    assert ns.python(VISA, "127.0.0.1").startswith("SIMCAL,RK7153-30,")


def test_read_only(vxi11):
    ns, serve = vxi11
    serve("--read-only")
    r = json.loads(ns.python(ERRORS))
    assert r["set"] == 0
    assert r["get"] == [0, [4, "0.000000V\n"]]
    assert r["set_and_get"][0] == 15
    assert r["errors"] == ['-203,"Command protected"\n', '-203,"Command protected"\n',
                           '0,"No error"\n']


SILENT = RPC + r"""
c = core()
lid, _ = link(c)
out = {}
out["write"] = c.device_write(lid, 5000, 0, END, b"*IDN?")[0]
out["read"] = c.device_read(lid, 1024, 300, 0, 0, 0)[0]
out["error"] = query(c, lid, "SYST:ERR?")
out["next"] = query(c, lid, "*IDN?")
print(json.dumps(out))
"""


def test_silent_instrument(netns):
    """A query the calibrator never answers: 15, no answer, -240 with the
    driver's detail; the next one succeeds."""
    # Readable by the user the server drops to, who reopens the lost link.
    with helpers.simulator("--fault", "silence", "--mode", "666") as device:
        with helpers.server(device, "--vxi11", timeout="1") as srv:
            r = json.loads(netns.python(SILENT))
            assert srv.wait_log(r"link back")
    assert r["write"] == 15
    assert r["read"] == 15
    assert r["error"][0] == 0
    assert r["error"][1][1].startswith('-240,"Hardware error;no answer within')
    assert r["next"][0] == 0 and r["next"][1][1].startswith("SIMCAL,RK7153-30,")


CONNECT = r"""
import socket, sys
s = socket.socket()
s.bind((sys.argv[1], 0))
s.settimeout(5)
s.connect(("127.0.0.1", int(sys.argv[2])))
print(s.recv(1) == b"")
"""


@pytest.mark.parametrize("options, source, why", [
    (["--allow", "127.0.0.1/32"], "127.0.0.2", r"refused: peer not allowed"),
    (["--max-clients", "1"], "127.0.0.1", r"refused: 1 "),
])
def test_refused_at_connect(vxi11, options, source, why):
    """--allow and --max-clients hold for VXI-11 as for the raw socket (the
    raw client holds the one place)."""
    ns, serve = vxi11
    srv = serve(*options)
    holder = ns.start(PYTHON, "-c",
                      "import socket, sys, time\n"
                      "s = socket.create_connection(('127.0.0.1', %d))\n"
                      "print('in', flush=True)\n"
                      "time.sleep(30)" % srv.port)
    assert srv.wait_log(r"scpi-raw connected")
    out = ns.python(CONNECT, source, srv.ports["vxi-11"])
    holder.kill()
    assert out.strip() == "True"
    assert srv.wait_log(source.replace(".", r"\.") + r":\d+ vxi-11 " + why)


LOAD = r"""
import socket, sys, threading, time
import pyvisa

N = int(sys.argv[1])
bad = []

def raw(n, port):
    # The calibrator takes one message a line: a raw client's token is a
    # memory label of its own, set and read back; its voltage settings
    # between are what a VXI-11 lock must hold off.
    s = socket.create_connection(("127.0.0.1", port), 20)
    f = s.makefile("rwb")
    for i in range(N // 3):
        token = "R%dK%d" % (n, i)
        f.write(("SOUR:VOLT 2.2222%d\nMEM:STAT:DEF \"%s\",%d\nMEM:STAT:NAME? %d\n"
                 % (n, token, n, n)).encode())
        f.flush()
        answer = f.readline().decode().strip()
        if answer != token:
            bad.append((n, answer))
    s.close()

def visa(n):
    token = "1.2345%d" % n
    rm = pyvisa.ResourceManager("@py")
    inst = rm.open_resource("TCPIP::127.0.0.1::inst0::INSTR")
    inst.timeout = 20000
    for _ in range(N // 2):
        # pyvisa-py asks for the lock without waiting: it tries again.
        for _ in range(100000):
            try:
                inst.lock_excl()
                break
            except pyvisa.errors.VisaIOError as e:
                if e.error_code != pyvisa.constants.StatusCode.error_resource_locked:
                    raise
                time.sleep(0.001)
        inst.write("SOUR:VOLT " + token)
        answer = inst.query("SOUR:VOLT?").strip()
        inst.unlock()
        if answer != token + "0V":
            bad.append((n, answer))
    inst.close()

def client(f, *args):
    try:
        f(*args)
    except Exception as e:
        bad.append((args[0], repr(e)))

port = int(sys.argv[2])
threads = [threading.Thread(target=client, args=(raw, n, port)) for n in range(1, 5)]
threads += [threading.Thread(target=client, args=(visa, n)) for n in range(5, 9)]
for t in threads:
    t.start()
for t in threads:
    t.join()
print(len(bad), bad[:5])
"""


def test_load_raw_and_vxi11_clients(vxi11):
    """8 clients, 4 raw and 4 VXI-11, about 500 messages each: every answer its
    own, and no raw client's setting falls between a VXI-11 client's setting
    and its query under the lock."""
    ns, serve = vxi11
    srv = serve()
    out = ns.python(LOAD, 500, srv.port, timeout=120)
    assert out.strip() == "0 []"


GPIB = RPC + r"""
c = core()
out = {}
for name in ("gpib0,5", "gpib0,6", "inst0"):
    error, lid, _, _ = c.create_link(1, False, 0, name)
    out[name] = [error, query(c, lid, "*IDN?") if error == 0 else None]
print(json.dumps(out))
"""


def test_gpib_device_names(vxi11):
    """On the GPIB link gpib0,N names the served address (and inst0 the same)."""
    ns, serve = vxi11
    serve(link_args=["--gpib", "5"], env={"RK7153_GPIB_LIBRARY": os.environ["RK7153_GPIB_SIM"]})
    r = json.loads(ns.python(GPIB))
    assert r["gpib0,6"] == [3, None]
    for name in ("gpib0,5", "inst0"):
        error, (reply_error, (reason, data)) = r[name]
        assert (error, reply_error, reason) == (0, 0, 4), r
        assert data.startswith("SIMCAL,"), r


PAGE = pathlib.Path(os.environ["RK7153_SOURCE_DIR"]) / "doc" / "guide" / "vxi11.md"
MARK = "<!-- run by tests/serve/test_vxi11.py"


def guide_blocks(kind):
    """The bodies of doc/guide/vxi11.md's ```kind blocks, each with the line before it."""
    found = re.findall(r"^([^\n]*)\n```" + kind + r"\n(.*?)^```$", PAGE.read_text(),
                       re.M | re.S)
    return [(mark.strip(), body) for mark, body in found]


def guide_commands():
    """The words of each command line in the page's blocks marked as run here."""
    return [shlex.split(line.rstrip("&"))
            for mark, body in guide_blocks("sh") if mark.startswith(MARK)
            for line in body.splitlines() if line.strip()]


def test_the_guides_commands(vxi11, sim):
    """The page's commands as written, but for the device (the simulator's)."""
    ns, _ = vxi11
    commands = [words for words in guide_commands() if words[0] != "avahi-browse"]
    serve_lines = [words for words in commands if words[0] == "rk7153"]
    assert len(serve_lines) == 1
    words = serve_lines[0]
    at = words.index("serve")
    link = [sim if w == "/dev/ttyUSB0" else w for w in words[1:at]]
    with helpers.server(sim, *words[at + 1:], link_args=link) as srv:
        port = srv.ports["vxi-11"]
        for words in commands[1:]:
            out = ns.run(*words).stdout
            if words[:2] == ["lxi", "scpi"]:
                assert out.startswith("SIMCAL,RK7153-30,"), out
            elif words[:2] == ["lxi", "discover"]:
                assert re.search(r'Found "SIMCAL,RK7153-30,[^"]*" on address 127\.0\.0\.1', out)
            elif words[0] == "rpcinfo":
                assert rpcinfo_core_port(ns) == port
            else:
                pytest.fail("a command the test does not know: %s" % words)
        code = "\n".join(body for _, body in guide_blocks("python"))
        out = ns.python(code).splitlines()
    assert out == ["1.500000V", '0,"No error"', "2.500000V"]
