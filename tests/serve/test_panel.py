"""The front panel (serve --http): in headless Chromium against the simulator,
and its HTTP checks with a plain client."""

import contextlib
import http.client
import json
import os
import pathlib
import re
import shutil
import signal
import subprocess
import tempfile
import time

import pytest

from helpers import SIM, TOOL, WAIT, Client, Simulator, server

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
CHROMEDRIVER = shutil.which("chromedriver")
try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    webdriver = None

needs_browser = pytest.mark.skipif(
    webdriver is None or not CHROMIUM or not CHROMEDRIVER,
    reason="the browser tests need chromium, chromium-driver and python3-selenium "
           "(scripts/setup installs them)")

SOURCE = pathlib.Path(os.environ["RK7153_SOURCE_DIR"])
URL = re.compile(r" http open (http://(\S+?)/\?token=([0-9a-f]+))$")


class TracedSimulator:
    """The simulator with its trace in a file: what reached the instrument."""

    def __init__(self, folder, model):
        # The trace follows the device's path on standard output.
        self.trace = folder / "sim.trace"
        with open(self.trace, "w") as out:
            self.proc = subprocess.Popen([SIM, "--model", model, "--trace"], stdout=out)
        deadline = time.monotonic() + WAIT
        while "\n" not in self.trace.read_text():
            assert time.monotonic() < deadline and self.proc.poll() is None, \
                "the simulator printed no path"
            time.sleep(0.02)
        self.device = self.trace.read_text().split("\n", 1)[0].strip()

    def received(self):
        """The lines the simulator received, in order."""
        return re.findall(r"serial <- <STX>(.*?)\\n<ETX>", self.trace.read_text())

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(WAIT)


@contextlib.contextmanager
def traced_simulator(folder, model="30V"):
    sim = TracedSimulator(folder, model)
    try:
        yield sim
    finally:
        sim.stop()


class Panel:
    """A server with the panel on a free port; its address and token from the log."""

    def __init__(self, srv):
        self.server = srv
        assert srv.wait_log(URL.pattern), srv.log()
        m = next(URL.search(line) for line in srv.lines if URL.search(line))
        self.url, self.address, self.token = m.groups()
        self.host, port = self.address.rsplit(":", 1)
        self.port = int(port)
        assert self.port == srv.ports["http"]

    def request(self, method, path, body=None, headers=None, host=None, cookie=True,
                source=None):
        """One request with a plain client: (status, body)."""
        conn = http.client.HTTPConnection(self.host, self.port, timeout=WAIT,
                                          source_address=(source, 0) if source else None)
        try:
            sent = {"Host": host or self.address}
            if cookie:
                sent["Cookie"] = "rk7153_panel=" + self.token
            sent.update(headers or {})
            conn.request(method, path, body=body, headers=sent)
            r = conn.getresponse()
            return r.status, r.read().decode()
        finally:
            conn.close()

    def post(self, name, fields, **kw):
        headers = {"X-RK7153-Token": self.token, "Origin": "http://" + self.address,
                   "Content-Type": "application/json"}
        headers.update(kw.pop("headers", {}))
        return self.request("POST", "/api/" + name, json.dumps(fields), headers, **kw)


@contextlib.contextmanager
def panel_server(device, *options):
    with server(device, "--http", "127.0.0.1:0", *options) as srv:
        yield Panel(srv)


def tool_output(device):
    """The output as the tool reads it, on the link the server has let go."""
    r = subprocess.run([TOOL, "--device", device, "output"], capture_output=True, text=True,
                       timeout=WAIT)
    assert r.returncode == 0, r.stderr
    return r.stdout.strip()


# --- in the browser -------------------------------------------------------------

@pytest.fixture(scope="module")
def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for arg in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
                "--window-size=1280,800", "--lang=en-GB"):
        options.add_argument(arg)
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.set_page_load_timeout(WAIT)
    try:
        yield driver
    finally:
        driver.quit()


def wait_for(driver, what, timeout=15):
    try:
        return WebDriverWait(driver, timeout, poll_frequency=0.1).until(lambda d: what(d))
    except TimeoutException:
        pytest.fail("waited in vain; the page holds:\n" + driver.find_element(By.TAG_NAME,
                                                                             "body").text)


def text_of(driver, id_):
    return driver.find_element(By.ID, id_).text


def screen(driver, width, height, mobile=False):
    """The page's viewport exactly, as a screen of that size shows it."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile})


def open_panel(driver, panel):
    screen(driver, 1280, 800)
    driver.get(panel.url)
    wait_for(driver, lambda d: "SIMCAL,RK7153" in text_of(d, "identity"))
    # The token went into a cookie and out of the address bar.
    assert driver.current_url == "http://%s/" % panel.address
    cookie = driver.get_cookie("rk7153_panel")
    assert cookie["httpOnly"] and cookie["sameSite"] == "Strict"


def by_name(driver, name):
    """The control a screen reader announces by name."""
    found = [e for e in driver.find_elements(By.CSS_SELECTOR, "input, select, button")
             if e.accessible_name == name and e.is_displayed()]
    assert len(found) == 1, "%d controls named %r" % (len(found), name)
    return found[0]


def artefact(driver, tmp_path_factory, name):
    """A screenshot kept in the build tree; the README's when RK7153_UPDATE_SCREENSHOT=1."""
    folder = tmp_path_factory.getbasetemp().parent / "artefacts"
    folder.mkdir(exist_ok=True)
    path = folder / name
    driver.save_screenshot(str(path))
    if name == "panel.png" and os.environ.get("RK7153_UPDATE_SCREENSHOT") == "1":
        shutil.copyfile(path, SOURCE / "doc" / "images" / "panel.png")
    return path


@needs_browser
def test_the_panel_shows_sets_and_plots(browser, tmp_path, tmp_path_factory):
    # The 60 V model behind a tool of the 30 V default: the driver's bounds
    # let 40 mA through and the instrument refuses it.
    with traced_simulator(tmp_path, "60V") as sim:
        with panel_server(sim.device) as panel:
            d = browser
            open_panel(d, panel)
            assert text_of(d, "s-model") == "30V"
            assert "at 9600 baud" in text_of(d, "link-text")
            for name in ("Output value", "Output unit", "Set output", "Zero output"):
                by_name(d, name)

            # By keyboard alone: the value, Enter to send (the unit is the one held).
            value = by_name(d, "Output value")
            value.click()
            value.send_keys("1.5", Keys.ENTER)
            wait_for(d, lambda d: text_of(d, "out-value") == "1.500000")
            # The simulator got it, and answers another client so.
            assert "SOUR:VOLT 1.500000V" in [line.upper() for line in sim.received()]
            with Client(panel.server.port) as raw:
                assert raw.query("SOUR:VOLT?") == "1.500000V"

            # Refused: a change of unit asks first; the banner names the
            # instrument's error; the read-out keeps what it holds.
            value.clear()
            value.send_keys("40", Keys.TAB, "mA", Keys.TAB)
            assert d.switch_to.active_element == by_name(d, "Set output")
            d.switch_to.active_element.send_keys(Keys.ENTER)
            confirm = wait_for(d, lambda d: d.find_element(By.ID, "confirm").is_displayed()
                               and by_name(d, "Confirm"))
            assert "from V to mA" in text_of(d, "confirm-text")
            assert d.switch_to.active_element == confirm
            confirm.send_keys(Keys.ENTER)
            banner = wait_for(d, lambda d: d.find_element(By.ID, "banner").is_displayed()
                              and text_of(d, "banner"))
            assert "-222" in banner and "Data out of range" in banner
            time.sleep(1.5)  # a poll or two after the refusal
            assert text_of(d, "out-value") == "1.500000"
            assert text_of(d, "out-unit") == "V"
            assert any("-222 Data out of range" in e.text
                       for e in d.find_elements(By.CSS_SELECTOR, "#errors li"))

            # Cancelled: nothing is sent.
            sent = len(sim.received())
            value.clear()
            value.send_keys("20")
            by_name(d, "Output unit").send_keys("V")
            by_name(d, "Set output").click()
            wait_for(d, lambda d: by_name(d, "Confirm"))
            d.find_element(By.ID, "confirm-no").click()
            time.sleep(0.5)
            assert not any(line.upper().startswith("SOUR:VOLT 20")
                           for line in sim.received()[sent:])

            plot = d.find_element(By.ID, "plot")
            before = int(plot.get_attribute("data-points"))
            wait_for(d, lambda d: int(plot.get_attribute("data-points")) >= before + 2)

            by_name(d, "Zero output").click()
            wait_for(d, lambda d: text_of(d, "out-value") == "0.000000")
            assert text_of(d, "out-unit") == "V"
            assert not d.find_element(By.ID, "banner").is_displayed()
            with Client(panel.server.port) as raw:
                assert raw.query("SOUR:VOLT?") == "0.000000V"
            assert int(plot.get_attribute("data-marks")) == 2  # 1.5 V and the zero

            value.clear()
            value.send_keys("2.5", Keys.ENTER)
            wait_for(d, lambda d: text_of(d, "out-value") == "2.500000")
            time.sleep(2)
            artefact(d, tmp_path_factory, "panel.png")
            # The phone's width: one column, nothing wider than the screen.
            screen(d, 390, 844, mobile=True)
            assert d.execute_script(
                "return document.documentElement.scrollWidth <= window.innerWidth")
            artefact(d, tmp_path_factory, "panel-phone.png")
            screen(d, 1280, 800)
        assert tool_output(sim.device) == "2.500000 V"


BAD_LISTS = [
    ("value,unit,dwell\n1,V,1\nabc,V,1\n", "points.csv:3:"),
    ("1,V,1\n99,V,1\n", "point 2"),  # outside the 30 V model's bounds
    ("1,V,1\n", "at least 2 points"),
]


@needs_browser
@pytest.mark.parametrize("csv, message", BAD_LISTS)
def test_a_bad_point_list_is_refused_before_anything_is_sent(browser, tmp_path, csv, message):
    with traced_simulator(tmp_path) as sim:
        with panel_server(sim.device) as panel:
            open_panel(browser, panel)
            path = tmp_path / "points.csv"
            path.write_text(csv)
            browser.find_element(By.CSS_SELECTOR, "#d-list summary").click()
            browser.find_element(By.ID, "list-file").send_keys(str(path))
            browser.find_element(By.CSS_SELECTOR, "#f-list button").click()
            banner = wait_for(browser, lambda d: d.find_element(By.ID, "banner").is_displayed()
                              and text_of(d, "banner"))
            assert message in banner
            assert "/tmp/" not in banner and "rk7153-panel" not in banner
            time.sleep(0.3)
        assert not [line for line in sim.received() if "LIST" in line.upper()]


@needs_browser
def test_a_good_point_list_is_sent(browser, tmp_path):
    with traced_simulator(tmp_path) as sim:
        with panel_server(sim.device) as panel:
            open_panel(browser, panel)
            path = tmp_path / "points.csv"
            path.write_text("value,unit,dwell\n1.5,V,0:00:02\n-250,mV,1\n")
            browser.find_element(By.CSS_SELECTOR, "#d-list summary").click()
            browser.find_element(By.ID, "list-file").send_keys(str(path))
            browser.find_element(By.CSS_SELECTOR, "#f-list button").click()
            wait_for(browser, lambda d: text_of(d, "note") == "Upload list: done")
            assert not browser.find_element(By.ID, "banner").is_displayed()
    assert [line for line in sim.received() if "LIST" in line.upper()]
    assert not list(tmp_path.parent.glob("rk7153-panel-*"))


@needs_browser
def test_read_only_shows_no_controls(browser, sim):
    with panel_server(sim, "--read-only") as panel:
        open_panel(browser, panel)
        assert browser.find_elements(By.CSS_SELECTOR, "input, select, button, form") == []
        assert panel.post("output", {"value": "1", "unit": "V"})[0] == 403
        with Client(panel.server.port) as raw:
            assert raw.query("SOUR:VOLT?") == "0.000000V"


# --- the HTTP checks ---------------------------------------------------------------

def test_requests_without_the_token_or_for_another_host_are_refused(tmp_path):
    with traced_simulator(tmp_path) as sim:
        with panel_server(sim.device) as panel:
            assert panel.request("GET", "/", cookie=False)[0] == 403
            assert panel.request("GET", "/?token=" + "0" * 32, cookie=False)[0] == 403
            assert panel.request("GET", "/", headers={"Cookie": "rk7153_panel=x"},
                                 cookie=False)[0] == 403
            assert panel.request("GET", "/events", cookie=False)[0] == 403
            assert panel.request("GET", "/")[0] == 200
            # A name an attacker's DNS points here (rebinding) is not the served address.
            assert panel.request("GET", "/", host="rebind.example:%d" % panel.port)[0] == 403
            assert panel.request("GET", "/", host="localhost:%d" % panel.port)[0] == 200

            refused = [
                {"cookie": False},
                {"headers": {"X-RK7153-Token": "0" * 32}},
                {"headers": {"X-RK7153-Token": ""}},
                {"headers": {"Origin": "http://rebind.example:%d" % panel.port}},
                {"headers": {"Origin": ""}},
                {"host": "rebind.example:%d" % panel.port,
                 "headers": {"Origin": "http://rebind.example:%d" % panel.port}},
            ]
            for case in refused:
                status, body = panel.post("output", {"value": "9", "unit": "V"}, **case)
                assert status == 403, (case, body)
            # Raw SCPI lines only with --allow-raw.
            assert panel.post("raw", {"line": "SOUR:VOLT 9V"})[0] == 403
            assert panel.post("output", {"value": "2", "unit": "V"})[0] == 200
        received = [line.upper() for line in sim.received()]
        assert "SOUR:VOLT 2.000000V" in received
        assert not [line for line in received if line.startswith("SOUR:VOLT 9")]


@pytest.mark.parametrize("path", ["/etc/passwd", "/../index.html", "/index.htm", "/api/output",
                                  "/panel.js/x", "/favicon.ico"])
def test_paths_outside_the_assets_are_not_found(serve, path):
    panel = Panel(serve("--http", "127.0.0.1:0"))
    assert panel.request("GET", path)[0] == 404
    assert panel.request("GET", "/panel.js")[0] == 200


def test_controls_take_only_what_the_tool_takes(serve):
    panel = Panel(serve("--http", "127.0.0.1:0"))
    for name, fields in [("output", {"value": "--trace=/tmp/x", "unit": "V"}),
                         ("output", {"value": "1", "unit": "V; *RST"}),
                         ("output", {"value": 1, "unit": "V"}),
                         ("range", {"range": "--help"}),
                         ("nothing", {})]:
        status, body = panel.post(name, fields)
        assert status in (400, 404), (name, fields, body)
    status, body = panel.post("output", {"value": "0.0000004", "unit": "V"})
    assert status == 400 and "cannot be sent" in body


def test_raw_lines_with_allow_raw(serve):
    panel = Panel(serve("--http", "127.0.0.1:0", "--allow-raw"))
    status, body = panel.post("raw", {"line": "*IDN?"})
    assert status == 200 and json.loads(body)["result"]["answer"].startswith("SIMCAL,RK7153")
    status, body = panel.post("raw", {"line": "FOO"})
    assert status == 422 and json.loads(body)["number"] == -113


def test_allow_holds_for_the_panel(serve):
    panel = Panel(serve("--http", "127.0.0.1:0", "--allow", "127.0.0.2/32"))
    assert panel.request("GET", "/", source="127.0.0.2")[0] == 200
    assert panel.request("GET", "/")[0] == 403
    assert panel.server.wait_log(r" 127\.0\.0\.1:\d+ http refused: peer not allowed")
    assert panel.server.wait_log(r" 127\.0\.0\.2:\d+ http connected")


def test_max_clients_holds_for_the_panel(serve):
    panel = Panel(serve("--http", "127.0.0.1:0", "--max-clients", "1"))
    stream = http.client.HTTPConnection(panel.host, panel.port, timeout=WAIT)
    stream.request("GET", "/events", headers={"Host": panel.address,
                                              "Cookie": "rk7153_panel=" + panel.token})
    assert stream.getresponse().status == 200
    assert panel.request("GET", "/")[0] == 403
    stream.close()


def test_one_poll_serves_every_stream(tmp_path):
    """Twenty event streams cost the instrument what one does."""
    def polls(sim, seconds):
        before = sum(1 for line in sim.received() if line.lower() == "sour:volt?")
        time.sleep(seconds)
        return sum(1 for line in sim.received() if line.lower() == "sour:volt?") - before

    with traced_simulator(tmp_path) as sim:
        with panel_server(sim.device, "--max-clients", "32") as panel:
            assert polls(sim, 1.5) == 0  # no page open: no poll
            streams = []
            for _ in range(20):
                c = http.client.HTTPConnection(panel.host, panel.port, timeout=WAIT)
                c.request("GET", "/events", headers={"Host": panel.address,
                                                     "Cookie": "rk7153_panel=" + panel.token})
                r = c.getresponse()
                assert r.status == 200 and r.getheader("Content-Type") == "text/event-stream"
                streams.append((c, r))
            first = streams[0][1]
            assert first.readline() == b"retry: 2000\n"
            assert polls(sim, 4) <= 6  # about one a second, for all twenty
            for c, _ in streams:
                c.close()


def open_stream(panel):
    c = http.client.HTTPConnection(panel.host, panel.port, timeout=WAIT)
    c.request("GET", "/events", headers={"Host": panel.address,
                                         "Cookie": "rk7153_panel=" + panel.token})
    r = c.getresponse()
    assert r.status == 200
    return c, r


def next_state(response):
    """The next state event's data, as JSON."""
    while True:
        line = response.readline()
        assert line, "the stream ended"
        if line.startswith(b"data: {\"time\""):
            return json.loads(line[6:])


def test_events_come_at_most_once_a_second(serve):
    panel = Panel(serve("--http", "127.0.0.1:0"))
    c, r = open_stream(panel)
    next_state(r)
    began = time.monotonic()
    for n in range(12):  # each change asks for a poll at once
        assert panel.post("output", {"value": str(n / 10), "unit": "V"})[0] == 200
    seen = 0
    while time.monotonic() - began < 3:
        next_state(r)
        seen += 1
    assert seen <= 4
    c.close()


def test_a_lost_link_empties_the_read_out():
    # Where a server that gave root up may still reach the link.
    folder = tempfile.TemporaryDirectory()
    os.chmod(folder.name, 0o755)
    sim = Simulator(link=pathlib.Path(folder.name) / "cal")
    try:
        with panel_server(sim.device) as panel:
            c, r = open_stream(panel)
            assert next_state(r)["output"] == {"value": 0, "unit": "V"}
            sim.kill()
            for _ in range(10):
                state = next_state(r)
                if not state["link"]["up"]:
                    break
            assert state["output"] is None and state["fault"], state
            sim.start()
            for _ in range(10):
                state = next_state(r)
                if state["link"]["up"]:
                    break
            assert state["output"] == {"value": 0, "unit": "V"} and not state["fault"], state
            assert state["identity"].startswith("SIMCAL,RK7153")
            c.close()
    finally:
        sim.stop()
        folder.cleanup()


# --- the guide's commands, as written, in a network of the test's own ------------

GUIDE = SOURCE / "doc" / "guide" / "front-panel.md"

# Run in the namespace: the server on its fixed port, a client beside it.
IN_NAMESPACE = r"""
import http.client, json, subprocess, sys, threading
subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
srv = subprocess.Popen(sys.argv[1:], stderr=subprocess.PIPE, text=True)
watchdog = threading.Timer(30, srv.kill)  # the wait for the log is bounded
watchdog.start()
try:
    url = None
    for line in srv.stderr:
        if " http open " in line:
            url = line.split(" http open ")[1].strip()
        if "serving until" in line:
            break
    assert url and url.startswith("http://127.0.0.1:7153/?token="), url
    c = http.client.HTTPConnection("127.0.0.1", 7153, timeout=30)
    c.request("GET", url[len("http://127.0.0.1:7153"):])
    r = c.getresponse(); r.read()
    assert r.status == 303, r.status
    cookie = r.getheader("Set-Cookie").split(";")[0]
    c.request("GET", "/", headers={"Cookie": cookie})
    r = c.getresponse(); page = r.read().decode()
    token = url.rsplit("=", 1)[1]
    c.request("POST", "/api/zero", body="{}", headers={
        "Cookie": cookie, "X-RK7153-Token": token, "Origin": "http://127.0.0.1:7153"})
    posted = c.getresponse(); posted.read()
    print(json.dumps({"page": r.status, "controls": 'id="controls"' in page,
                      "post": posted.status}))
finally:
    srv.terminate()
    srv.wait(30)
    watchdog.cancel()
"""


@pytest.mark.skipif(shutil.which("unshare") is None or os.geteuid() != 0,
                    reason="the guide's fixed port is taken in a network namespace, "
                           "which needs root and unshare")
def test_the_guide_s_commands(sim):
    blocks = re.findall(r"```sh\n(.*?)```", GUIDE.read_text(), re.S)
    commands = [line for block in blocks for line in block.splitlines() if line]
    assert commands == ["rk7153 --device /dev/ttyUSB0 serve --http",
                        "rk7153 --device /dev/ttyUSB0 serve --http --read-only"]
    for command in commands:
        words = command.replace("/dev/ttyUSB0", sim).split()
        r = subprocess.run(["unshare", "--net", "/usr/bin/python3", "-c", IN_NAMESPACE,
                            TOOL, *words[1:]], capture_output=True, text=True, timeout=60)
        assert r.returncode == 0, r.stderr
        got = json.loads(r.stdout)
        read_only = "--read-only" in words
        assert got == {"page": 200, "controls": not read_only,
                       "post": 403 if read_only else 200}, command
