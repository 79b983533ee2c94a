"""Each family through the methods, over both links: what a setter writes, its
getter returns, in the C order, as enums where the output is a selector."""

import pytest

import rk7153
from rk7153 import Model, Unit

M = Model.MODEL_30V_52MA

# (what, setter, getter, expected return of the getter)
ROUND_TRIPS = [
    (
        "set-point",
        lambda c: c.set_config_output_status(Unit.MV, -1250.5, M),
        lambda c: c.get_config_output_status(),
        (Unit.MV, -1250.5),
    ),
    (
        "mode",
        lambda c: c.set_config_output_mode(rk7153.Mode.LIST),
        lambda c: c.get_config_output_mode(),
        rk7153.Mode.LIST,
    ),
    (
        "sweep",
        lambda c: c.set_config_ramp1(rk7153.Waveform.TRIANGLE, 3, 1, 2, 4.5, Unit.MA, 0.5, -2.0, 8.0, M),
        lambda c: c.get_config_ramp1(),
        (rk7153.Waveform.TRIANGLE, 3, 1, 2, 4.5, Unit.MA, 0.5, Unit.MA, -2.0, Unit.MA, 8.0),
    ),
    (
        "list run: the selected point comes first",
        lambda c: c.set_config_ramp2(rk7153.Waveform.SAWTOOTH, 7, 12, 4),
        lambda c: c.get_config_ramp2(),
        (4, rk7153.Waveform.SAWTOOTH, 7, 12),
    ),
    (
        "list point",
        lambda c: c.set_config_list_ramp2(Unit.V, 5, 2.5, 0, 1, 30.0, M),
        lambda c: c.get_config_list_ramp2(5),
        (Unit.V, 2.5, 0, 1, 30.0),
    ),
    (
        "range",
        lambda c: c.set_config_range_mode(rk7153.Range.RANGE_3V, M),
        lambda c: c.get_config_range_mode(),
        rk7153.Range.RANGE_3V,
    ),
    (
        "limits",
        lambda c: (c.set_config_output_limit_v(12, M), c.set_config_output_limit_c(40, M)),
        lambda c: c.get_config_output_limit(),
        (12, 40),
    ),
    (
        "sense",
        lambda c: c.set_config_sense(rk7153.Sense.EXTERNAL),
        lambda c: c.get_config_sense(),
        rk7153.Sense.EXTERNAL,
    ),
    (
        "delta",
        lambda c: c.set_config_delta_value(Unit.UA, 150.0, M),
        lambda c: c.get_config_delta_value(rk7153.DeltaQuantity.CURRENT),
        (Unit.UA, 150.0),
    ),
    (
        "divider",
        lambda c: (c.set_config_voltage_div(100.0), c.set_config_voltage_div_state(1)),
        lambda c: c.get_config_voltage_div_state(),
        (1, 100.0),
    ),
    (
        "thermocouple",
        lambda c: c.set_config_tc(Unit.K, rk7153.Thermocouple.G2, rk7153.Scale.IPTS68),
        lambda c: c.get_config_tc(),
        (Unit.K, rk7153.Thermocouple.G2, rk7153.Scale.IPTS68),
    ),
    (
        "reference junction",
        lambda c: (c.set_config_rj_type(rk7153.ReferenceJunction.MANUAL), c.set_rj_temp_value_man(Unit.DEGF, 75.5)),
        lambda c: (c.get_config_rj_type(), c.get_rj_temp_value_man()),
        (rk7153.ReferenceJunction.MANUAL, (Unit.DEGF, 75.5)),
    ),
    (
        "Pt100 coefficients",
        lambda c: c.set_config_coefficient(100.0, 3.9083e-3, -5.775e-7, -4.183e-12, 0.0),
        lambda c: c.get_config_coefficient(),
        (100.0, 3.9083e-3, -5.775e-7, -4.183e-12, 0.0),
    ),
    (
        "contrast and keyboard",
        lambda c: (c.set_config_display_contrast(0.25), c.set_lock_system_keyboard(1)),
        lambda c: (c.get_config_display_contrast(), c.get_lock_system_keyboard()),
        (0.25, 1),
    ),
    (
        "access rights, in argument order",
        lambda c: c.set_config_device_access(*[i % 2 for i in range(20)]),
        lambda c: c.get_config_device_access(),
        tuple(i % 2 for i in range(20)),
    ),
    (
        "memory of two values",
        lambda c: c.set_store_id_output_value(17, Unit.V, 1.5, Unit.MV, -20.0, M),
        lambda c: c.get_store_output_value(17),
        (Unit.V, 1.5, Unit.MV, -20.0),
    ),
    (
        "memory label: str in and out",
        lambda c: c.set_memory_label(3, "BENCH-A"),
        lambda c: c.get_memory_label(3),
        "BENCH-A",
    ),
]


def same(got, want):
    """Equal, floats nearly, and a selector output of the enum's own type."""
    if isinstance(want, tuple):
        return isinstance(got, tuple) and len(got) == len(want) and all(map(same, got, want))
    if isinstance(want, float):
        return isinstance(got, float) and got == pytest.approx(want, rel=1e-6, abs=1e-12)
    return type(got) is type(want) and got == want


@pytest.mark.parametrize("what, setter, getter, expected", ROUND_TRIPS, ids=[r[0] for r in ROUND_TRIPS])
def test_round_trip(cal, what, setter, getter, expected):
    setter(cal)
    got = getter(cal)
    assert same(got, expected), got


def test_results_are_named_records_of_plain_values(cal):
    cal.set_config_ramp1(rk7153.Waveform.TRIANGLE, 3, 1, 2, 4.5, Unit.MA, 0.5, -2.0, 8.0)
    ramp = cal.get_config_ramp1()
    assert isinstance(ramp, rk7153.ConfigRamp1) and isinstance(ramp, tuple)
    assert (ramp.start_unit, ramp.start_value, ramp.stop_value, ramp.sweep_count) == (Unit.MA, -2.0, 8.0, 3)
    assert type(ramp.dwell_hours) is int and type(ramp.step_width) is float
    unit, value = cal.get_config_output_status()
    assert cal.get_config_output_status()._fields == ("unit", "value")
    assert cal.read_std_event_status_reg().command_error in (0, 1)


def test_units_print_the_tools_words():
    # MV would read as megavolts.
    assert [str(u) for u in Unit] == ["uV", "mV", "V", "uA", "mA", "degC", "degF", "K"]


def test_enums_print_their_names():
    assert ("%s" % rk7153.Mode.LIST, f"{rk7153.Thermocouple.K}", f"{Unit.MV:>3}") == ("LIST", "K", " mV")
    assert (f"{Unit.V:d}", Unit.V + 0, repr(Unit.V)) == ("2", 2, "<Unit.V: 2>")


def test_commands_without_answers(cal):
    cal.set_ramp_start(rk7153.RampRun.START)
    cal.set_ramp_step(rk7153.RampStep.UP)
    cal.set_ramp_start(rk7153.RampRun.STOP)
    cal.set_add_delta_value(rk7153.DeltaDirection.ADD)
    cal.set_config_display_mode(rk7153.DisplayMenu.PT100)
    cal.set_config_tc_unit(Unit.DEGC)
    cal.set_store_output_value(99)
    cal.reset_quest_oper_st_en_reg()
    cal.send_scpi("*CLS")
    assert cal.check_tc_option() is not None
    assert "RK7153" in cal.receive_scpi("*IDN?")


def test_status_reporting(cal):
    # Fresh registers: no problem codes, flags and values are plain ints.
    assert cal.check_error_status_output() == 0
    assert cal.check_error_status_source() == 0
    assert cal.check_error_status_temp() == 0
    for read in (
        cal.read_std_event_status_reg,
        cal.read_quest_status_event_reg,
        cal.read_quest_status_temp_reg,
        cal.read_quest_status_output_reg,
        cal.read_oper_status_cond_reg,
        cal.read_oper_status_event_reg,
    ):
        assert all(type(v) is int for v in read())
    assert cal.get_system_error() == 0
    # An unknown header goes to the error queue; the number comes back, not an exception.
    cal.send_scpi("BOGUS:HEADER")
    assert cal.get_system_error() == -113
    assert cal.get_system_error() == 0
    # The command error shows in the standard event register.
    cal.send_scpi("BOGUS:HEADER")
    value, *flags = cal.read_std_event_status_reg()
    assert flags[-1] == 1 and value & 32
    assert cal.get_system_error() == -113


def test_thermocouple_voltages_and_temperatures(cal):
    cal.set_config_tc(Unit.DEGC, rk7153.Thermocouple.K, rk7153.Scale.ITS90)
    cal.set_config_output_status(Unit.DEGC, 100.0, M)
    ut, ut_unit, u0, u0_unit = cal.get_tc_voltage_extern()
    assert isinstance(ut, float) and ut_unit in (Unit.UV, Unit.MV, Unit.V)
    assert isinstance(u0, float) and u0_unit in (Unit.UV, Unit.MV, Unit.V)
    unit, temperature = cal.get_rj_temp_value()
    assert unit in (Unit.DEGC, Unit.DEGF, Unit.K) and isinstance(temperature, float)
    din = cal.get_config_din_coefficient()
    assert len(din) == 5 and all(isinstance(x, float) for x in din)
