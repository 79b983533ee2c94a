"""rk7153.open(): the resources a VISA user types, the model of a
connection, and the error-queue check, over both links."""

import os

import pytest

import rk7153
from rk7153 import Model, Unit, _resources

from conftest import GPIB_ADDRESS, NO_ERROR, Simulator

NT = os.name == "nt"

# resource: (link, port or address, device the package names in RK7153_COMn)
RESOURCES = [
    ("/dev/ttyUSB0", ("serial", 1, "/dev/ttyUSB0")),
    ("ASRL/dev/ttyUSB0::INSTR", ("serial", 1, "/dev/ttyUSB0")),
    ("COM3", ("serial", 3, None)),  # the library's own port 3 (RK7153_COM3 names it)
    ("com2", ("serial", 2, None)),
    ("ASRL3::INSTR", ("serial", 3, None)),
    ("ASRLCOM4::INSTR", ("serial", 4, None)),
    ("COM12", ("serial", 1, r"\\.\COM12" if NT else "/dev/ttyS11")),
    ("socket://127.0.0.1:4001", ("serial", 1, "socket://127.0.0.1:4001")),
    ("rfc2217://server:2217", ("serial", 1, "rfc2217://server:2217")),
    (r"\\.\COM7", ("serial", 1, r"\\.\COM7")),
    ("GPIB0::5::INSTR", ("gpib", 5, None)),
    ("gpib0::5", ("gpib", 5, None)),
    ("GPIB::31::INSTR", ("gpib", 31, None)),
    ("gpib:5", ("gpib", 5, None)),
    (" GPIB:0 ", ("gpib", 0, None)),
]


@pytest.mark.parametrize("resource, mapping", RESOURCES, ids=[r[0] for r in RESOURCES])
def test_resource_mapping(resource, mapping):
    assert _resources._parse_resource(resource) == mapping


@pytest.mark.parametrize(
    "resource",
    ["GPIB1::5::INSTR", "GPIB0::5::3::INSTR", "GPIB0::x::INSTR", "ASRL::INSTR", "ASRL/dev/ttyS0::SOCKET", "COM0", "calibrator", ""],
)
def test_resources_it_cannot_take(resource):
    with pytest.raises(rk7153.ArgumentError) as info:
        rk7153.open(resource)
    assert info.value.parameter == "resource" and info.value.status is None


def test_open_of_a_device_names_it_for_the_open_only(monkeypatch):
    monkeypatch.setenv("RK7153_COM1", "/dev/mine")
    sim = Simulator("--model", "0")
    monkeypatch.setenv("RK7153_COM1", "/dev/mine")  # the simulator fixture set it
    try:
        for resource in (sim.path, "ASRL%s::INSTR" % sim.path):
            with rk7153.open(resource, baud=19200, timeout=0.5) as cal:
                assert cal.resource == resource and cal.link == "serial"
                assert "RK7153" in cal.query("*IDN?")
            assert os.environ["RK7153_COM1"] == "/dev/mine"
        with rk7153.open_serial(sim.path) as cal:
            assert cal.write("*CLS") is None and cal.query("SYST:ERR?") == NO_ERROR
    finally:
        sim.stop()
    # A device server's address goes the same way: the library reports it.
    monkeypatch.delenv("RK7153_SERIAL_TIMEOUT", raising=False)
    with pytest.raises(rk7153.SerialPortError, match="127.0.0.1:1"):
        rk7153.open("socket://127.0.0.1:1", timeout=0.5)
    assert os.environ["RK7153_COM1"] == "/dev/mine" and "RK7153_SERIAL_TIMEOUT" not in os.environ


def test_gpib_resources_and_arguments(gpibsim):
    gpibsim.reset()
    with rk7153.open("GPIB0::%d::INSTR" % GPIB_ADDRESS) as a, rk7153.open_gpib("gpib:%d" % GPIB_ADDRESS) as b:
        assert a.handle == b.handle and a.link == "gpib"
    # The GPIB time-out goes to the library for the open only.
    before = os.environ.get("RK7153_GPIB_TIMEOUT")
    with rk7153.open("gpib:%d" % GPIB_ADDRESS, timeout=3) as cal:
        assert "RK7153" in cal.query("*IDN?")
    assert os.environ.get("RK7153_GPIB_TIMEOUT") == before
    with pytest.raises(rk7153.ArgumentError, match="timeout"):
        rk7153.open_gpib(GPIB_ADDRESS, timeout=-1)
    with pytest.raises(rk7153.ArgumentError):
        rk7153.open_gpib("COM1")
    with pytest.raises(rk7153.ArgumentError):
        rk7153.open_serial("gpib:5")


def test_gpib_through_an_adapter(gpibsim):
    sim = Simulator("--prologix", "--gpib-address", "5", "--gpib-address", "7")
    try:
        adapter = "prologix:" + sim.path
        before = os.environ.get("RK7153_GPIB_ADAPTER")
        with rk7153.open("GPIB0::5::INSTR", adapter=adapter) as five, rk7153.open(
            "GPIB0::7::INSTR", adapter=adapter
        ) as seven:
            five.send_scpi("SOUR:VOLT 2V")
            seven.send_scpi("SOUR:VOLT 3V")
            assert five.receive_scpi("SOUR:VOLT?") == "2.000000V"
            assert seven.receive_scpi("SOUR:VOLT?") == "3.000000V"
            assert five.receive_scpi("SYST:ERR?") == NO_ERROR
        assert os.environ.get("RK7153_GPIB_ADAPTER") == before
    finally:
        sim.stop()
    # The setting was for those opens only: the next goes to the GPIB library.
    gpibsim.reset()
    with rk7153.open("GPIB0::%d::INSTR" % GPIB_ADDRESS) as cal:
        assert "RK7153" in cal.query("*IDN?")
    with pytest.raises(rk7153.Rk7153Error, match="prologix:PORT"):
        rk7153.open("GPIB0::5::INSTR", adapter="/dev/ttyUSB0")
    with pytest.raises(rk7153.ArgumentError, match="GPIB resource"):
        rk7153.open("/dev/ttyUSB0", adapter="prologix:/dev/ttyUSB1")


@pytest.mark.parametrize(
    "setting, model",
    [("60V", Model.MODEL_60V_22MA), ("60v", Model.MODEL_60V_22MA), (" 1 ", Model.MODEL_60V_22MA),
     ("30V", Model.MODEL_30V_52MA), ("0", Model.MODEL_30V_52MA), ("", Model.MODEL_30V_52MA)],
)
def test_model_setting(gpibsim, monkeypatch, setting, model):
    gpibsim.reset()
    monkeypatch.setenv("RK7153_MODEL", setting)
    with rk7153.open_gpib(GPIB_ADDRESS) as cal:
        assert cal.model is model
    # The argument holds over the setting.
    with rk7153.open_gpib(GPIB_ADDRESS, model="30V") as cal:
        assert cal.model is Model.MODEL_30V_52MA


@pytest.mark.parametrize("model", ["70V", 2, -1, "sixty"])
def test_models_it_cannot_take(gpibsim, monkeypatch, model):
    with pytest.raises(rk7153.ArgumentError, match="model"):
        rk7153.open_gpib(GPIB_ADDRESS, model=model)
    monkeypatch.setenv("RK7153_MODEL", str(model))
    with pytest.raises(rk7153.ArgumentError, match="RK7153_MODEL"):
        rk7153.open_gpib(GPIB_ADDRESS)


def test_model_is_given_once_per_connection(opener):
    with opener(model="60V") as cal:
        # The library lets 45 V through for the 60 V model; this instrument refuses it.
        cal.set_config_output_status(Unit.V, 45.0)
        assert cal.errors()[0].number == -222
        # Given per call, the model still counts.
        with pytest.raises(rk7153.ArgumentError) as info:
            cal.set_config_output_status(Unit.V, 45.0, Model.MODEL_30V_52MA)
        assert info.value.status == -3
    with opener() as cal:
        with pytest.raises(rk7153.ArgumentError):
            cal.set_config_output_status(Unit.V, 45.0)
        cal.set_config_ramp1(rk7153.Waveform.SAWTOOTH, 1, 0, 0, 1.0, Unit.V, 1.0, 0.0, 25.0)
        assert cal.get_config_ramp1().stop_value == 25.0
        assert cal.errors() == []


def test_check_errors_raises_what_the_instrument_refused(opener):
    with opener() as cal:
        cal.write("BOGUS:HEADER")  # left in the queue: the first change warns of it
    with opener(model="60V", check_errors=True) as cal:
        assert cal.check_errors
        with pytest.warns(rk7153.ErrorQueueWarning, match="-113"):
            cal.set_config_output_status(Unit.V, 25.0)
        with pytest.raises(rk7153.InstrumentError) as info:
            cal.set_config_output_status(Unit.V, 45.0)
        e = info.value
        assert (e.number, e.function, e.status) == (-222, "rk7153_SetConfigOutputStatus", None)
        assert e.text and e.text in str(e) and "-222" in str(e)
        assert isinstance(e, rk7153.Rk7153Error)
        with pytest.raises(rk7153.InstrumentError) as info:
            cal.write("BOGUS:HEADER")
        assert [n for n, _ in info.value.errors] == [-113]
        # Each check read the queue empty; the last good value stands.
        assert cal.errors() == [] and cal.get_config_output_status() == (Unit.V, 25.0)


def test_errors_drains_the_queue_as_numbers_and_texts(opener):
    with opener() as cal:
        cal.write("BOGUS:HEADER")
        cal.write("SOUR:VOLT 99V")
        entries = cal.errors()
        assert [e.number for e in entries] == [-113, -222] and all(e.text for e in entries)
        assert entries[0] == (entries[0].number, entries[0].text)
        assert cal.errors() == []


def test_error_queue_reading_is_bounded(scripted, gpibsim):
    gpibsim.scripted(*['-350,"Queue overflow"'] * 120)
    entries = scripted.errors()
    assert len(entries) == 100 and entries[0] == (-350, "Queue overflow")
    assert len(gpibsim.written()) == 100


def test_star_import_keeps_the_built_in_open():
    names = {}
    exec("from rk7153 import *", names)
    assert "open" not in names and "open_serial" in names and "Unit" in names


def test_list_resources_gives_the_ports_the_tool_lists_each_one_open_takes(tmp_path, monkeypatch):
    dev, tty = tmp_path / "dev", tmp_path / "tty"
    (dev / "serial" / "by-id").mkdir(parents=True)
    for name in ["ttyUSB1", "ttyUSB0", "ttyACM0", "ttyS0", "ttyS1", "ttyS10", "tty0", "null"]:
        (dev / name).write_text("")
    (dev / "serial" / "by-id" / "usb-FTDI_X-if00-port0").symlink_to(dev / "ttyUSB0")
    # The kernel makes ttyS0-3 whatever the hardware: a port type of 0 is none.
    for name, kind in [("ttyS0", "4"), ("ttyS1", "0")]:
        (tty / name).mkdir(parents=True)
        (tty / name / "type").write_text(kind + "\n")
    ports = _resources._posix_ports(str(dev), str(tty))
    assert ports == [str(dev / p) for p in ["serial/by-id/usb-FTDI_X-if00-port0", "ttyUSB0", "ttyUSB1", "ttyACM0", "ttyS0"]]

    monkeypatch.setattr(_resources, "_posix_ports", lambda d, s: ports)
    for n in range(1, 5):
        monkeypatch.delenv("RK7153_COM%d" % n, raising=False)
    monkeypatch.setenv("RK7153_COM3", "socket://localhost:1")
    found = rk7153.list_resources()
    assert found == tuple(ports) + ("COM3",)
    for resource in found + ("\\\\.\\COM7",):  # the Windows spelling too
        assert _resources._parse_resource(resource)[0] == rk7153.SERIAL, resource


class _NoSettingsEnviron(dict):
    """os.environ that refuses a write of any RK7153_ name, as the opens must
    make none (pytest still writes its own names)."""

    def __setitem__(self, name, value):
        assert not name.startswith("RK7153_"), "the package wrote %s" % name
        super().__setitem__(name, value)

    def __delitem__(self, name):
        assert not name.startswith("RK7153_"), "the package removed %s" % name
        super().__delitem__(name)

    def pop(self, name, *default):
        assert not name.startswith("RK7153_"), "the package removed %s" % name
        return super().pop(name, *default)


def test_opens_pass_their_settings_by_call_never_through_the_environment(monkeypatch, gpibsim):
    sim = Simulator("--model", "0")
    try:
        monkeypatch.setattr(os, "environ", _NoSettingsEnviron(os.environ))
        with rk7153.open(sim.path, timeout=0.5) as cal:
            assert "RK7153" in cal.query("*IDN?")
        with rk7153.open("gpib:%d" % GPIB_ADDRESS, timeout=3) as cal:
            assert "RK7153" in cal.query("*IDN?")
        # A value the library refuses fails the open, and nothing stays set.
        with pytest.raises(rk7153.ArgumentError, match="RK7153_COM1"):
            rk7153.open("/dev/" + "x" * 600)
    finally:
        sim.stop()
