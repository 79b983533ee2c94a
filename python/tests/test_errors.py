"""Failures: the exception raised, its status, function and text; nothing
reaching an instrument the caller did not mean."""

import ctypes
import pickle
import threading

import pytest

import rk7153
from rk7153 import Model, Unit

from conftest import GPIB_ADDRESS, NO_ERROR, Simulator


def test_refused_argument_raises_with_status_function_and_text(cal):
    with pytest.raises(rk7153.ArgumentError) as info:
        cal.set_config_output_status(Unit.V, 45.0, Model.MODEL_30V_52MA)
    e = info.value
    assert isinstance(e, ValueError) and isinstance(e, rk7153.Rk7153Error)
    assert (e.status, e.function) == (-3, "rk7153_SetConfigOutputStatus")
    assert e.text == rk7153.error_message(-3) and e.text in str(e)
    assert "rk7153_SetConfigOutputStatus returned -3" in str(e)
    copy = pickle.loads(pickle.dumps(e))
    assert (type(copy), copy.status, copy.function, str(copy)) == (type(e), e.status, e.function, str(e))
    # Nothing was sent (the fixture also checks the error queue is empty).
    assert cal.get_config_output_status() != (Unit.V, 45.0)


@pytest.mark.parametrize(
    "fault, error, status",
    [
        ("silence", rk7153.LinkTimeoutError, 231),
        ("nak", rk7153.RefusedError, 300),
        ("eot", rk7153.RefusedError, 301),
    ],
)
def test_serial_link_failures(fault, error, status):
    sim = Simulator("--fault", fault)
    try:
        with rk7153.open_serial(1) as c:
            with pytest.raises(error) as info:
                c.set_config_output_mode(rk7153.Mode.FIXED)
            assert info.value.status == status
            assert isinstance(info.value, rk7153.LinkError)
            assert info.value.function == "rk7153_SetConfigOutputMode"
            # The fault was for one exchange; the connection still serves.
            assert c.get_config_output_mode() in list(rk7153.Mode)
    finally:
        sim.stop()


def test_gpib_time_out(gpibsim):
    gpibsim.reset()
    with rk7153.open_gpib(GPIB_ADDRESS) as c:
        gpibsim.fault(GPIB_ADDRESS, gpibsim.FAULT_SILENCE, 1)
        with pytest.raises(rk7153.LinkTimeoutError) as info:
            c.get_config_output_mode()
        assert info.value.status == 231


@pytest.mark.parametrize(
    "open_call, error, status",
    [
        (lambda: rk7153.open_serial(5), rk7153.ArgumentError, -1),
        (lambda: rk7153.open_serial(1, baud=100), rk7153.ArgumentError, -2),
        (lambda: rk7153.open_serial(1, data_format=8), rk7153.ArgumentError, -3),
        (lambda: rk7153.open_gpib(32), rk7153.ArgumentError, -1),
    ],
)
def test_open_arguments(open_call, error, status):
    with pytest.raises(error) as info:
        open_call()
    assert info.value.status == status


def test_open_failures(tmp_path, gpibsim, monkeypatch):
    monkeypatch.setenv("RK7153_COM1", str(tmp_path / "no-such-port"))
    with pytest.raises(rk7153.SerialPortError) as info:
        rk7153.open_serial(1)
    assert (info.value.status, info.value.function) == (-102, "rk7153_InitSerial")
    gpibsim.reset()
    gpibsim.fail("ibdev")
    with pytest.raises(rk7153.GpibError) as info:
        rk7153.open_gpib(GPIB_ADDRESS)
    assert info.value.status == 220


def test_closed_connection_never_reaches_the_next_one_on_its_handle(gpibsim):
    gpibsim.reset()
    first = rk7153.open_gpib(4)
    first.close()
    first.close()  # a second close does nothing
    second = rk7153.open_gpib(6)
    assert second.handle == first.handle  # the library hands the slot out again
    try:
        with pytest.raises(rk7153.NotOpenError) as info:
            first.set_config_output_status(Unit.V, 1.0, Model.MODEL_30V_52MA)
        assert info.value.status == rk7153.Status.ERR_GPIB_NOT_OPEN
        assert "closed" in str(info.value)
        assert gpibsim.written() == []
        assert first.closed and not second.closed
    finally:
        second.close()


def test_same_address_twice_shares_the_connection(gpibsim):
    gpibsim.reset()
    a = rk7153.open_gpib(7)
    b = rk7153.open_gpib(7)
    assert a.handle == b.handle
    b.close()
    assert a.closed
    with pytest.raises(rk7153.NotOpenError):
        a.get_config_output_mode()


def test_an_open_that_would_close_or_take_over_a_connection_is_refused(gpibsim, tmp_path):
    gpibsim.reset()
    g = rk7153.open_gpib(GPIB_ADDRESS)
    sim = Simulator()
    try:
        # The serial open would move every handle, this GPIB one's too.
        with pytest.raises(rk7153.LinkInUseError) as info:
            rk7153.open(sim.path)
        assert "GPIB0::%d::INSTR" % GPIB_ADDRESS in str(info.value) and "replace=True" in str(info.value)
        assert g.receive_scpi("SYST:ERR?") == NO_ERROR
        s = rk7153.open(sim.path, replace=True)
        # Every handle now takes the serial link: the GPIB connection refuses
        # rather than talk to the serial instrument, and says who took it.
        with pytest.raises(rk7153.NotOpenError) as info:
            g.get_config_output_mode()
        assert "serial link was opened since (%s)" % sim.path in str(info.value)
        with pytest.raises(rk7153.NotOpenError):
            g.close()
        assert s.receive_scpi("SYST:ERR?") == NO_ERROR
        # The library serves one serial port: a second open would close it.
        with pytest.raises(rk7153.LinkInUseError, match=sim.path):
            rk7153.open("COM2")
        with pytest.raises(rk7153.LinkInUseError):
            rk7153.open_gpib(GPIB_ADDRESS + 1)
        assert s.query("SYST:ERR?") == NO_ERROR
        # An open the library refuses for its arguments leaves the port as it was.
        with pytest.raises(rk7153.ArgumentError):
            rk7153.open(sim.path, baud=100, replace=True)
        assert s.query("SYST:ERR?") == NO_ERROR
        # Replaced, the first serial connection says why in its next error.
        other = Simulator()
        try:
            s2 = rk7153.open(other.path, replace=True)
            with pytest.raises(rk7153.NotOpenError, match=r"closed by the open of %s \(replace=True\)" % other.path):
                s.query("*IDN?")
            assert s2.query("SYST:ERR?") == NO_ERROR
            # Opening GPIB again moves every handle back; the serial one refuses.
            again = rk7153.open_gpib(GPIB_ADDRESS + 1, replace=True)
            g.get_config_output_mode()
            with pytest.raises(rk7153.NotOpenError):
                s2.get_config_output_mode()
            again.close()
            g.close()
        finally:
            other.stop()
    finally:
        sim.stop()


def test_problem_codes_and_error_numbers_are_returned(scripted, gpibsim):
    gpibsim.scripted("3", "0", "12", '-222,"Data out of range"', '0,"No error"')
    assert scripted.check_error_status_output() is rk7153.Status.ERR_OUTPUT_BIT0
    assert scripted.check_error_status_source() == 0
    assert scripted.check_error_status_temp() is rk7153.Status.ERR_TEMP_BIT3
    assert scripted.get_system_error() == -222
    # A link status is raised, also from these.
    with pytest.raises(rk7153.LinkTimeoutError):
        scripted.check_error_status_output()  # nothing queued: the read times out


def test_an_output_the_answer_left_unwritten_raises(scripted, gpibsim):
    gpibsim.scripted("bright", "1.0,2.0", "20.5")
    with pytest.raises(rk7153.AnswerError, match="left contrast unwritten") as info:
        scripted.get_config_display_contrast()
    assert (info.value.status, info.value.function) == (0, "rk7153_GetConfigDisplayContrast")
    with pytest.raises(rk7153.AnswerError, match="left c3 unwritten"):
        scripted.get_config_coefficient()
    # Only the manual reference temperature's unit may stay unwritten on success.
    assert scripted.get_rj_temp_value_man() == (None, 20.5)


@pytest.mark.parametrize(
    "call, answers, error, status",
    [
        (lambda c: c.get_config_output_mode(), ["NONE"], rk7153.AnswerError, -2),
        (lambda c: c.get_config_delta_value(7), [], rk7153.ArgumentError, -2),
        (lambda c: c.get_config_delta_value(rk7153.DeltaQuantity.VOLTAGE), ["5.0"], rk7153.AnswerError, -3),
        (lambda c: c.get_store_output_value(100), [], rk7153.ArgumentError, -2),
        (lambda c: c.get_store_output_value(1), ["1.0V,2.0"], rk7153.AnswerError, -4),
    ],
)
def test_bad_argument_and_unexpected_answer_are_told_apart(scripted, gpibsim, call, answers, error, status):
    gpibsim.scripted(*answers)
    with pytest.raises(error) as info:
        call(scripted)
    assert info.value.status == status
    assert isinstance(info.value, ValueError) == (error is rk7153.ArgumentError)
    if not answers:
        assert gpibsim.written() == []


@pytest.mark.parametrize(
    "call, parameter, error",
    [
        (lambda c: c.send_scpi("*RST\0; SOUR:VOLT 30V"), "command", rk7153.ArgumentError),  # ctypes would cut it at the NUL
        (lambda c: c.send_scpi("MESSWERT \u20ac"), "command", rk7153.ArgumentError),
        (lambda c: c.send_scpi(b"*RST"), "command", TypeError),
        (lambda c: c.set_config_output_limit_v(12.9), "voltage_limit", TypeError),  # never cut to 12
        (lambda c: c.set_config_output_status(Unit.V, "5"), "value", TypeError),
        (lambda c: c.get_memory_label(None), "label_number", TypeError),
        # Beyond a C int, ctypes would wrap: 2**32 + 1 is 1 (the sweep mode),
        # and a model of 2**32 + 1 the 60 V one.
        (lambda c: c.set_config_output_mode(2**32 + 1), "mode", rk7153.ArgumentError),
        (lambda c: c.set_config_output_status(Unit.V, 45.0, 2**32 + 1), "model_variant", rk7153.ArgumentError),
        (lambda c: c.set_config_ramp2(0, -(2**31) - 1, 2, 1), "list_count", rk7153.ArgumentError),
        (lambda c: c.set_config_voltage_div(10**400), "factor", rk7153.ArgumentError),
    ],
)
def test_arguments_that_cannot_go_out_unchanged_are_refused_unsent(scripted, gpibsim, call, parameter, error):
    with pytest.raises(error) as info:
        call(scripted)
    assert "'%s'" % parameter in str(info.value) or getattr(info.value, "parameter", None) == parameter
    if error is rk7153.ArgumentError:
        assert info.value.status is None and parameter in str(info.value)
    assert gpibsim.written() == []


def test_a_c_int_at_its_bound_reaches_the_library(scripted, gpibsim):
    with pytest.raises(rk7153.ArgumentError) as info:
        scripted.set_config_output_mode(2**31 - 1)
    assert info.value.status == -2  # the library's own refusal
    with pytest.raises(rk7153.ArgumentError) as info:
        rk7153.open_gpib(2**32 + 5)  # never address 5
    assert info.value.parameter == "address"


def test_over_long_command_is_refused_by_the_library(scripted, gpibsim):
    with pytest.raises(rk7153.ArgumentError) as info:
        scripted.send_scpi("X" * (rk7153.MAX_COMMAND_LENGTH + 1))
    assert info.value.status == -2
    assert gpibsim.written() == []


def test_failure_text_says_each_thing_once(monkeypatch):
    failures = []
    sim = Simulator("--model", "0", "--fault", "eot")
    try:
        with rk7153.open(sim.path) as c:
            with pytest.raises(rk7153.ArgumentError) as info:
                c.set_config_output_status(Unit.V, 45.0)
            failures.append(info.value)
            with pytest.raises(rk7153.RefusedError) as info:
                c.query("*IDN?")
            failures.append(info.value)
    finally:
        sim.stop()
    monkeypatch.setenv("RK7153_COM3", "/nonexistent/port")
    with pytest.raises(rk7153.SerialPortError, match="/nonexistent/port") as info:
        rk7153.open_serial(3)
    failures.append(info.value)
    for e in failures:
        text = str(e)
        assert text.count(e.function) == 1 and text.count(e.text) == 1, text
        assert text.count("returned %d" % e.status) == 1 and "(%d)" % e.status not in text, text
    # The library's detail adds the value and its bounds.
    assert "45" in str(failures[0]) and "30" in str(failures[0])


def test_error_text_and_detail_of_this_thread(monkeypatch):
    assert rk7153.error_message(231) != rk7153.error_message(300)
    monkeypatch.setenv("RK7153_COM2", "/nonexistent/port")
    with pytest.raises(rk7153.SerialPortError) as info:
        rk7153.open_serial(2)
    e = info.value
    assert e.text == rk7153.error_message(-102) and e.text in str(e)
    # The detail is the failing thread's own, asked for at once.
    assert e.detail == rk7153.last_error() and "/nonexistent/port" in str(e)
    seen = []
    t = threading.Thread(target=lambda: seen.append(rk7153.last_error()))
    t.start()
    t.join(timeout=30)
    assert seen == [""]


def test_trace_switch(tmp_path):
    path = tmp_path / "trace.log"
    rk7153.trace(str(path))
    rk7153.trace(None)
    assert path.exists()
    with pytest.raises(rk7153.Rk7153Error) as info:
        rk7153.trace(str(tmp_path / "no-such-dir" / "trace.log"))
    assert info.value.function == "rk7153_trace"
