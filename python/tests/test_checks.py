"""check_errors: a change succeeds only when the instrument confirms it: its
error queue read cleanly before and after, and its values read back."""

import pickle
import warnings

import pytest

import rk7153
from rk7153 import Model, Unit

from conftest import GPIB_ADDRESS, Simulator
from test_methods import ROUND_TRIPS

FAULT_SHORT = 4  # the stand-in's one-byte answer


def test_a_cut_error_queue_answer_is_a_failed_check_not_an_empty_queue(gpibsim, monkeypatch):
    gpibsim.reset()
    gpibsim.lib.gpibsim_set_model(0)
    with rk7153.open_gpib(GPIB_ADDRESS, model="60V", check_errors=True) as cal:
        before = cal._before_change

        def then_cut(function, handle):
            before(function, handle)
            gpibsim.fault(GPIB_ADDRESS, FAULT_SHORT, 1)  # the answer after the change: one byte

        monkeypatch.setattr(cal, "_before_change", then_cut)
        # The refusal of 45 V, cut to "-", holds no number: never "no error".
        with pytest.raises(rk7153.CheckError) as info:
            cal.set_config_output_status(Unit.V, 45.0)
        e = info.value
        assert (e.function, e.status) == ("rk7153_SetConfigOutputStatus", None)
        assert "the error queue's answer held no number: %r" % e.answer in str(e) and e.answer != "0"
        assert not isinstance(e, rk7153.InstrumentError)
        monkeypatch.undo()
        # The cut answer took the refusal out of the queue; the output never changed.
        assert cal.errors() == [] and cal.get_config_output_status().value != 45.0
    gpibsim.reset()


@pytest.mark.parametrize("answer", ["garbage", "", '"No error"', "-"])
def test_reading_the_queue_fails_on_an_answer_without_a_number(scripted, gpibsim, answer):
    gpibsim.scripted('-113,"Undefined header"', answer)
    with pytest.raises(rk7153.CheckError) as info:
        scripted.errors()
    assert info.value.answer == answer and repr(answer) in str(info.value)
    assert pickle.loads(pickle.dumps(info.value)).answer == answer


def test_an_older_entry_is_warned_of_and_not_blamed_on_the_change(opener):
    with opener(check_errors=True) as cal:
        with pytest.raises(rk7153.Rk7153Error):
            cal.query("BOGUS?")  # a query is no change: nothing checks it, -113 stays queued
        with pytest.warns(rk7153.ErrorQueueWarning, match="^before this change the error queue held: -113 Undefined header$") as seen:
            cal.set_config_output_status(Unit.V, 1.5)
        assert seen[0].message.errors == [(-113, "Undefined header")]
        assert seen[0].filename == __file__  # the warning names the caller's line, not the package's
        assert cal.earlier_errors == [(-113, "Undefined header")]
        assert cal.get_config_output_status() == (Unit.V, 1.5)
        # Only what the change itself left is its refusal.
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            with pytest.raises(rk7153.InstrumentError) as info:
                cal.write("BOGUS:HEADER")
        assert info.value.errors == [(-113, "Undefined header")] and cal.earlier_errors == []
        assert cal.errors() == []


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda c: c.set_config_output_status(Unit.V, 0.0000004), "0.0000004 V cannot be sent: the command carries six decimals"),
        (lambda c: c.set_config_output_status(Unit.MA, -12.3456789), "-12.3456789 mA cannot be sent"),
        (lambda c: c.set_store_id_output_value(1, Unit.V, 1.0, Unit.DEGC, 20.0000001), "20.0000001 degC cannot be sent"),
        (lambda c: c.set_config_voltage_div(10.0000001), "factor 10.0000001 cannot be sent"),
        (
            lambda c: c.set_config_ramp1(rk7153.Waveform.TRIANGLE, 1, 0, 0, 0.0000004, Unit.V, 1.0, 0.0, 2.0),
            "dwell_seconds 0.0000004 cannot be sent",
        ),
    ],
)
def test_a_value_six_decimals_cannot_carry_is_refused_unsent(scripted, gpibsim, call, message):
    with pytest.raises(rk7153.ArgumentError, match=message) as info:
        call(scripted)
    assert isinstance(info.value, ValueError) and info.value.status is None
    assert gpibsim.written() == []


def test_a_value_six_decimals_carry_is_sent_despite_binary_noise(scripted, gpibsim):
    scripted.set_config_output_status(Unit.V, 0.1 + 0.2)  # 0.30000000000000004
    scripted.set_config_output_status(Unit.V, 25.000001)
    assert gpibsim.written() == ["SOUR:VOLT 0.300000V\n", "SOUR:VOLT 25.000001V\n"]


@pytest.fixture
def checked(gpibsim):
    """A check_errors GPIB connection whose answers the test queues."""
    gpibsim.reset()
    gpibsim.lib.gpibsim_set_scripted(1)
    with rk7153.open_gpib(GPIB_ADDRESS, check_errors=True) as cal:
        yield cal
    gpibsim.reset()


NO_ERROR = '0,"No error"'


@pytest.mark.parametrize(
    "unit, value, held, refused",
    [
        (Unit.V, 1.5, "1.400000V", "sent 1.500000 V, the calibrator holds 1.400000 V"),
        (Unit.V, 1.5, "1.5000006V", "sent 1.500000 V, the calibrator holds 1.500001 V"),
        (Unit.V, 1.5, "1.5000004V", None),  # within half a unit of the sixth decimal
        (Unit.MV, 1500.0, "1.5V", None),  # compared in the unit sent
        (Unit.MV, 1500.0, "1.4999V", "sent 1500.000000 mV, the calibrator holds 1499.900000 mV"),
        (Unit.V, 1.5, "1.5MA", "sent 1.500000 V, the calibrator holds 1.500000 mA"),
        (Unit.DEGC, 20.0, "293.15K", None),
        (Unit.DEGF, 68.0, "20.0C", None),
    ],
)
def test_the_set_point_read_back_must_equal_what_was_sent(checked, gpibsim, unit, value, held, refused):
    gpibsim.scripted(NO_ERROR, NO_ERROR, held)
    if refused is None:
        checked.set_config_output_status(unit, value, Model.MODEL_60V_22MA)
    else:
        with pytest.raises(rk7153.ReadBackError, match="^rk7153_SetConfigOutputStatus: %s$" % refused) as info:
            checked.set_config_output_status(unit, value, Model.MODEL_60V_22MA)
        e = info.value
        assert e.sent == value and isinstance(e, rk7153.CheckError)
        copy = pickle.loads(pickle.dumps(e))  # e.g. out of a multiprocessing worker
        assert (type(copy), copy.sent, copy.held, copy.unit, str(copy)) == (type(e), e.sent, e.held, e.unit, str(e))
    assert gpibsim.written()[3] == "sour:volt?\n"


@pytest.mark.parametrize(
    "answer, error, function",
    [
        ("1.5", rk7153.AnswerError, "rk7153_GetConfigOutputStatus"),  # no unit: the getter fails
        ("OFF", rk7153.ReadBackError, "rk7153_SetConfigOutputStatus"),  # no number
    ],
)
def test_a_read_back_that_reads_nothing_fails_the_change(checked, gpibsim, answer, error, function):
    gpibsim.scripted(NO_ERROR, NO_ERROR, answer)
    with pytest.raises(error) as info:
        checked.set_config_output_status(Unit.V, 1.5)
    assert info.value.function == function


def test_a_setter_with_several_values_names_the_one_that_differs(checked, gpibsim):
    gpibsim.scripted(NO_ERROR, NO_ERROR, "1.25V,2.4V")
    with pytest.raises(rk7153.ReadBackError, match="value2: sent 2.500000 V, the calibrator holds 2.400000 V"):
        checked.set_store_id_output_value(3, Unit.V, 1.25, Unit.V, 2.5)


@pytest.mark.parametrize("what, setter, getter, expected", ROUND_TRIPS, ids=[r[0] for r in ROUND_TRIPS])
def test_each_setter_is_confirmed_by_the_simulator(opener, what, setter, getter, expected):
    # No false alarm: each read-back and check the instrument passes.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with opener(check_errors=True) as cal:
            setter(cal)
            assert getter(cal) == expected
