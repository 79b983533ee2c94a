# Generated from include/rk7153.h by python/tools/generate.py; do not edit.
"""Enums, result records and Calibrator methods of the rk7153 package: one
enum per family of selector values, a named tuple per getter with several
outputs, and a method per library function that takes an instrument handle.
"""

from __future__ import annotations

import enum

from ._support import UNIT_WORDS, _maybe_enum, _out_enum, _out_float, _out_int, _record

TYPE_CHECKING = False
if TYPE_CHECKING:  # the typing module costs time at import: for checkers only
    from typing import Any, Dict, NamedTuple, Optional, Tuple, Union


class _Enum(enum.IntEnum):
    """An IntEnum that prints its name; format codes of numbers format the value."""

    def __str__(self) -> str:
        return self.name

    def __format__(self, format_spec: str) -> str:
        if format_spec and format_spec[-1] in "bcdeEfFgGnoxX%":
            return format(int(self), format_spec)
        return format(str(self), format_spec)


class Status(_Enum):
    """Status codes shared by every function."""

    SUCCESS = 0
    ERR_FIRST_ARGUMENT = -1
    ERR_GPIB_NO_SLOT = 220
    ERR_GPIB_NO_DEVICE = 221
    ERR_WRITE = 230
    ERR_READ = 231
    ERR_GPIB_NOT_OPEN = 232
    ERR_GPIB_ADDRESS = 233
    ERR_GPIB_EOS = 237
    ERR_NAK = 300
    ERR_EOT = 301
    ERR_OUTPUT_BIT0 = 310
    ERR_OUTPUT_BIT1 = 311
    ERR_OUTPUT_BIT3 = 312
    ERR_OUTPUT_BIT4 = 313
    ERR_OUTPUT_BIT8 = 314
    ERR_OUTPUT_BIT9 = 315
    ERR_SOURCE_BIT0 = 316
    ERR_SOURCE_BIT3 = 317
    ERR_SOURCE_BIT4 = 318
    ERR_TEMP_BIT0 = 320
    ERR_TEMP_BIT1 = 321
    ERR_TEMP_BIT2 = 322
    ERR_TEMP_BIT3 = 323
    SERIAL_NOT_OPEN = -101
    SERIAL_CANNOT_OPEN = -102
    SERIAL_BUSY = -103
    SERIAL_NOT_TERMINAL = -104
    SERIAL_BAD_BAUD = -105
    SERIAL_BAD_FORMAT = -106
    SERIAL_TIMEOUT = -107
    SERIAL_IO = -108
    SERIAL_HANGUP = -109


class Model(_Enum):
    """Model variant: chooses the bounds of values; never sent."""

    MODEL_30V_52MA = 0
    MODEL_60V_22MA = 1


class Unit(_Enum):
    """Unit selector of values."""

    UV = 0
    MV = 1
    V = 2
    UA = 3
    MA = 4
    DEGC = 5
    DEGF = 6
    K = 7

    def __str__(self) -> str:
        return UNIT_WORDS[self]


class DataFormat(_Enum):
    """Serial data format: data bits, parity, stop bits."""

    FORMAT_8N1 = 0
    FORMAT_8E1 = 1
    FORMAT_8O1 = 2
    FORMAT_8N2 = 3
    FORMAT_7E1 = 4
    FORMAT_7O1 = 5
    FORMAT_7N2 = 6
    FORMAT_7N1 = 7


class Waveform(_Enum):
    """Waveform of a sweep or list run."""

    SAWTOOTH = 0
    TRIANGLE = 1


class Mode(_Enum):
    """Output mode."""

    FIXED = 0
    SWEEP = 1
    LIST = 2


class RampRun(_Enum):
    """Start or stop of the ramp run."""

    STOP = 0
    START = 1


class RampStep(_Enum):
    """Direction of a manual ramp step."""

    DOWN = 0
    UP = 1


class Range(_Enum):
    """Voltage range; TOP is 60 V on the 60 V model, else 30 V."""

    AUTO = 0
    RANGE_300MV = 1
    RANGE_3V = 2
    TOP = 3


class Sense(_Enum):
    """Sense input of the voltage level control."""

    INTERNAL = 0
    EXTERNAL = 1


class DeltaQuantity(_Enum):
    """Quantity of a delta step."""

    VOLTAGE = 0
    CURRENT = 1
    TEMPERATURE = 2


class DeltaDirection(_Enum):
    """Direction in which the delta is applied."""

    SUBTRACT = 0
    ADD = 1


class Thermocouple(_Enum):
    """Thermocouple type."""

    R = 0
    S = 1
    B = 2
    J = 3
    T = 4
    E = 5
    K = 6
    U = 7
    L = 8
    N = 9
    C = 10
    D = 11
    G2 = 12
    M = 13


class Scale(_Enum):
    """Temperature scale."""

    IPTS68 = 0
    ITS90 = 1


class ReferenceJunction(_Enum):
    """Reference junction mode."""

    MANUAL = 0
    EXTERNAL = 1


class DisplayMenu(_Enum):
    """Display menu."""

    DX = 0
    RJTEMP = 1
    UT = 2
    U0 = 3
    SOURCE = 4
    PT100 = 5


if TYPE_CHECKING:
    class ConfigOutputStatus(NamedTuple):
        """What get_config_output_status() returns."""

        unit: Unit
        value: float

    class ConfigRamp1(NamedTuple):
        """What get_config_ramp1() returns."""

        waveform: Waveform
        sweep_count: int
        dwell_hours: int
        dwell_minutes: int
        dwell_seconds: float
        step_unit: Unit
        step_width: float
        start_unit: Unit
        start_value: float
        stop_unit: Unit
        stop_value: float

    class ConfigRamp2(NamedTuple):
        """What get_config_ramp2() returns."""

        point_number: int
        waveform: Waveform
        list_count: int
        number_of_points: int

    class ConfigListRamp2(NamedTuple):
        """What get_config_list_ramp2() returns."""

        unit: Unit
        value: float
        dwell_hours: int
        dwell_minutes: int
        dwell_seconds: float

    class ConfigOutputLimit(NamedTuple):
        """What get_config_output_limit() returns."""

        voltage_limit: int
        current_limit: int

    class ConfigDeltaValue(NamedTuple):
        """What get_config_delta_value() returns."""

        unit: Unit
        delta: float

    class ConfigVoltageDivState(NamedTuple):
        """What get_config_voltage_div_state() returns."""

        state: int
        factor: float

    class ConfigTc(NamedTuple):
        """What get_config_tc() returns."""

        unit: Unit
        type: Thermocouple
        scale: Scale

    class RjTempValueMan(NamedTuple):
        """What get_rj_temp_value_man() returns."""

        unit: Optional[Unit]
        temperature: float

    class RjTempValue(NamedTuple):
        """What get_rj_temp_value() returns."""

        unit: Unit
        temperature: float

    class TcVoltageExtern(NamedTuple):
        """What get_tc_voltage_extern() returns."""

        ut: float
        ut_unit: Unit
        u0: float
        u0_unit: Unit

    class ConfigCoefficient(NamedTuple):
        """What get_config_coefficient() returns."""

        c1: float
        c2: float
        c3: float
        c4: float
        c5: float

    class ConfigDinCoefficient(NamedTuple):
        """What get_config_din_coefficient() returns."""

        c1: float
        c2: float
        c3: float
        c4: float
        c5: float

    class ConfigDeviceAccess(NamedTuple):
        """What get_config_device_access() returns."""

        language: int
        source: int
        ramp: int
        sweep_config: int
        list_config: int
        delta: int
        store: int
        recall: int
        sense: int
        protection: int
        range: int
        divider: int
        thermocouple: int
        reference_junction: int
        scaling: int
        config_store: int
        config_recall: int
        communication: int
        contrast: int
        status: int

    class StoreOutputValue(NamedTuple):
        """What get_store_output_value() returns."""

        unit1: Unit
        value1: float
        unit2: Unit
        value2: float

    class StdEventStatusReg(NamedTuple):
        """What read_std_event_status_reg() returns."""

        value: int
        operation_complete: int
        query_error: int
        device_error: int
        execution_error: int
        command_error: int

    class QuestStatusEventReg(NamedTuple):
        """What read_quest_status_event_reg() returns."""

        value: int
        bit0: int
        bit1: int
        bit3: int
        bit4: int
        bit8: int
        bit9: int

    class QuestStatusTempReg(NamedTuple):
        """What read_quest_status_temp_reg() returns."""

        value: int
        bit0: int
        bit1: int
        bit2: int
        bit3: int

    class QuestStatusOutputReg(NamedTuple):
        """What read_quest_status_output_reg() returns."""

        value: int
        bit0: int
        bit3: int
        bit4: int

    class OperStatusCondReg(NamedTuple):
        """What read_oper_status_cond_reg() returns."""

        value: int
        bit0: int
        bit8: int

    class OperStatusEventReg(NamedTuple):
        """What read_oper_status_event_reg() returns."""

        value: int
        bit0: int
        bit8: int

else:
    ConfigOutputStatus = _record("ConfigOutputStatus", "unit value")
    ConfigRamp1 = _record("ConfigRamp1", "waveform sweep_count dwell_hours dwell_minutes dwell_seconds step_unit step_width start_unit start_value stop_unit stop_value")
    ConfigRamp2 = _record("ConfigRamp2", "point_number waveform list_count number_of_points")
    ConfigListRamp2 = _record("ConfigListRamp2", "unit value dwell_hours dwell_minutes dwell_seconds")
    ConfigOutputLimit = _record("ConfigOutputLimit", "voltage_limit current_limit")
    ConfigDeltaValue = _record("ConfigDeltaValue", "unit delta")
    ConfigVoltageDivState = _record("ConfigVoltageDivState", "state factor")
    ConfigTc = _record("ConfigTc", "unit type scale")
    RjTempValueMan = _record("RjTempValueMan", "unit temperature")
    RjTempValue = _record("RjTempValue", "unit temperature")
    TcVoltageExtern = _record("TcVoltageExtern", "ut ut_unit u0 u0_unit")
    ConfigCoefficient = _record("ConfigCoefficient", "c1 c2 c3 c4 c5")
    ConfigDinCoefficient = _record("ConfigDinCoefficient", "c1 c2 c3 c4 c5")
    ConfigDeviceAccess = _record("ConfigDeviceAccess", "language source ramp sweep_config list_config delta store recall sense protection range divider thermocouple reference_junction scaling config_store config_recall communication contrast status")
    StoreOutputValue = _record("StoreOutputValue", "unit1 value1 unit2 value2")
    StdEventStatusReg = _record("StdEventStatusReg", "value operation_complete query_error device_error execution_error command_error")
    QuestStatusEventReg = _record("QuestStatusEventReg", "value bit0 bit1 bit3 bit4 bit8 bit9")
    QuestStatusTempReg = _record("QuestStatusTempReg", "value bit0 bit1 bit2 bit3")
    QuestStatusOutputReg = _record("QuestStatusOutputReg", "value bit0 bit3 bit4")
    OperStatusCondReg = _record("OperStatusCondReg", "value bit0 bit8")
    OperStatusEventReg = _record("OperStatusEventReg", "value bit0 bit8")


# The result records, for the package's namespace.
RECORDS = ("ConfigOutputStatus", "ConfigRamp1", "ConfigRamp2", "ConfigListRamp2", "ConfigOutputLimit", "ConfigDeltaValue", "ConfigVoltageDivState", "ConfigTc", "RjTempValueMan", "RjTempValue", "TcVoltageExtern", "ConfigCoefficient", "ConfigDinCoefficient", "ConfigDeviceAccess", "StoreOutputValue", "StdEventStatusReg", "QuestStatusEventReg", "QuestStatusTempReg", "QuestStatusOutputReg", "OperStatusCondReg", "OperStatusEventReg",)


class _Methods:
    """Every function of the library that takes an instrument handle."""

    _model: int
    _check_errors: bool

    def _returns_code(self, name: str, kind: str) -> int:
        raise NotImplementedError

    def _call(self, function: str, method: str, **inputs: object) -> Tuple[Any, ...]:
        raise NotImplementedError

    def _change(self, function: str, method: str, **inputs: object) -> None:
        raise NotImplementedError

    def send_scpi(self, command: str) -> None:
        """Sends a command line as given.

        Sends command, as given, followed by a line feed; no answer is read. command may hold at most
        rk7153.MAX_COMMAND_LENGTH (98) characters.

        Args:
            command: Command text, at most rk7153.MAX_COMMAND_LENGTH characters.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 command longer than 98
                characters (nothing sent); a link status (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            NotOpenError: the connection is closed.

        Calls rk7153_send_scpi.
        """
        self._change("rk7153_send_scpi", "send_scpi", command=command)

    def receive_scpi(self, query: str) -> str:
        """Sends a query line as given and reads its answer.

        Sends query, as given, followed by a line feed and returns the answer without the instrument's
        CR LF. On the serial link an answer longer than 99 characters is cut to its first 97, and the
        rest of its frame is read and dropped, so the next exchange starts in step.

        Args:
            query: Query text, at most rk7153.MAX_COMMAND_LENGTH characters.

        Returns:
            Answer.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 query longer than 98 characters;
                a link status (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            NotOpenError: the connection is closed.

        Calls rk7153_receive_scpi.
        """
        (_answer,) = self._call("rk7153_receive_scpi", "receive_scpi", query=query)
        result: str = _answer
        return result

    def set_config_output_status(self, unit: Union[Unit, int], value: float, model_variant: Union[Model, int, None] = None) -> None:
        """Sets the output set-point.

        Sets the output set-point: sends `"SOUR:VOLT <value><unit>"` for a voltage unit (Unit.UV,
        Unit.MV, Unit.V), `"SOUR:CURR <value><unit>"` for a current unit (Unit.UA,
        Unit.MA) or `"SOUR:TCO <value><unit>"` for a temperature unit (Unit.DEGC,
        Unit.DEGF, Unit.K). value must lie within the output bounds of its unit for
        model_variant (a Model).

        Args:
            unit: Unit selector, a Unit.
            value: Set-point, in unit.
            model_variant: Model variant, a Model (chooses bounds; never sent). None: the
                connection's model.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 unit outside 0..7; -3, -4 or -5
                a voltage, current or temperature value outside its bounds; a link status (230, 231,
                300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            ArgumentError: a value the command's six decimals cannot carry, such as 0.0000004
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            ReadBackError: with check_errors, the value read back differs from the value sent.
            NotOpenError: the connection is closed.

        Calls rk7153_SetConfigOutputStatus.
        """
        self._change("rk7153_SetConfigOutputStatus", "set_config_output_status", unit=unit, value=value, model_variant=self._model if model_variant is None else model_variant)

    def get_config_output_status(self) -> ConfigOutputStatus:
        """Reads the output set-point.

        Reads the set-point: sends `"sour:volt?"` (for every kind of set-point). value receives the
        answer's first number, written even when the unit is not recognised. unit receives the
        selector of the first of UV, MV, V, UA, MA, C, F, K found anywhere in the answer, in this
        order (so `"MV"` gives Unit.MV).

        Returns:
            ConfigOutputStatus, a named tuple:
                unit: Unit selector, a Unit.
                value: Value.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 the answer names no unit (unit
                untouched); a link status (230, 231, 300, 301) (nothing written).
            AnswerError: the answer was not understood or left an output unwritten.
            NotOpenError: the connection is closed.

        Calls rk7153_GetConfigOutputStatus.
        """
        _unit, _value = self._call("rk7153_GetConfigOutputStatus", "get_config_output_status")
        return ConfigOutputStatus(_out_enum(Unit, _unit, 'unit', 'rk7153_GetConfigOutputStatus'), _out_float(_value, 'value', 'rk7153_GetConfigOutputStatus'))

    def set_config_output_mode(self, mode: Union[Mode, int]) -> None:
        """Sets the operating mode.

        Sets the operating mode: sends `"SOUR:MODE FIX"`, `"SOUR:MODE SWE"` or `"SOUR:MODE LIST"` for
        mode Mode.FIXED, Mode.SWEEP or Mode.LIST.

        Args:
            mode: Mode, a Mode.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 mode outside 0..2; a link status
                (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            NotOpenError: the connection is closed.

        Calls rk7153_SetConfigOutputMode.
        """
        self._change("rk7153_SetConfigOutputMode", "set_config_output_mode", mode=mode)

    def get_config_output_mode(self) -> Mode:
        """Reads the operating mode.

        Reads the operating mode: sends `"sour:mode?"`. mode receives Mode.FIXED when the
        answer contains FIX, else Mode.SWEEP for SWE, else Mode.LIST for LIST.

        Returns:
            Mode, a Mode.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 none of the three found (mode
                untouched); a link status (230, 231, 300, 301).
            AnswerError: the answer was not understood or left an output unwritten.
            NotOpenError: the connection is closed.

        Calls rk7153_GetConfigOutputMode.
        """
        (_mode,) = self._call("rk7153_GetConfigOutputMode", "get_config_output_mode")
        result: Mode = _out_enum(Mode, _mode, 'mode', 'rk7153_GetConfigOutputMode')
        return result

    def set_config_ramp1(self, waveform: Union[Waveform, int], sweep_count: int, dwell_hours: int, dwell_minutes: int, dwell_seconds: float, unit: Union[Unit, int], step_width: float, start_value: float, stop_value: float, model_variant: Union[Model, int, None] = None) -> None:
        """Configures the sweep.

        Configures the sweep. Checks, in this order: handle (-1), waveform a Waveform (-2), unit
        0..7 (-3), sweep_count 0..99 (-4), step_width 0.2..99999.9 (-5), dwell_hours 0..99 (-6),
        dwell_minutes 0..59 (-7), dwell_seconds 0.0..59.9 (-8). Sends `"SOUR:SWE:WAV SAWT"` or
        `"SOUR:SWE:WAV TRI"`, `"SOUR:SWE:COUN <count>"` and `"SOUR:SWE:DWEL <h>,<m>,<s>"`; only then
        checks start_value (-9), stop_value (-10) and step_width (-11) against the output bounds of unit
        for model_variant, so these three commands stay sent when a value fails. Then sends
        `"SOUR:VOLT:STAR <start><unit>"`, `"SOUR:VOLT:STOP <stop><unit>"` and `"SOUR:VOLT:STEP
        <step><unit>"`, with SOUR:CURR for a current unit and SOUR:TCO for a temperature unit
        (`"SOUR:TCO:STAR 10.000000C"`).

        Args:
            waveform: Waveform, a Waveform.
            sweep_count: Sweep count (0 to 99).
            dwell_hours: Dwell time, hours (0 to 99).
            dwell_minutes: Dwell time, minutes (0 to 59).
            dwell_seconds: Dwell time, seconds (0.0 to 59.9).
            unit: Unit selector, a Unit.
            step_width: Step width, in unit (0.2 to 99999.9).
            start_value: Start value, in unit.
            stop_value: Stop value, in unit.
            model_variant: Model variant, a Model (chooses bounds; never sent). None: the
                connection's model.

        Raises:
            Rk7153Error: the call failed; its .status is one of: the failed check's code, or a link
                status (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            ArgumentError: a value the command's six decimals cannot carry, such as 0.0000004
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            ReadBackError: with check_errors, the value read back differs from the value sent.
            NotOpenError: the connection is closed.

        Calls rk7153_SetConfigRamp1.
        """
        self._change("rk7153_SetConfigRamp1", "set_config_ramp1", waveform=waveform, sweep_count=sweep_count, dwell_hours=dwell_hours, dwell_minutes=dwell_minutes, dwell_seconds=dwell_seconds, unit=unit, step_width=step_width, start_value=start_value, stop_value=stop_value, model_variant=self._model if model_variant is None else model_variant)

    def get_config_ramp1(self) -> ConfigRamp1:
        """Reads the sweep configuration.

        Reads the sweep: `"sour:swe:wav?"` gives waveform (SAWT sawtooth, else TRI triangle),
        `"sour:swe:coun?"` sweep_count, `"sour:swe:dwel?"` dwell_hours, dwell_minutes and
        dwell_seconds; then `"sour:volt:start?"`, `"sour:volt:stop?"` and `"sour:volt:step?"` (for
        every kind of sweep) each give a value, written even when its unit is not recognised, and its
        unit selector, matched on the letters after the number (UV, MV, V, UA, MA, C, F, K in this
        order).

        Returns:
            ConfigRamp1, a named tuple:
                waveform: Waveform, a Waveform.
                sweep_count: Sweep count.
                dwell_hours: Dwell time, hours.
                dwell_minutes: Dwell time, minutes.
                dwell_seconds: Dwell time, seconds.
                step_unit: Unit selector of the step width.
                step_width: Step width.
                start_unit: Unit selector of the start value.
                start_value: Start value.
                stop_unit: Unit selector of the stop value.
                stop_value: Stop value.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 the waveform answer holds
                neither SAWT nor TRI (nothing written); -3, -4 or -5 the start, stop or step answer
                names no unit (that unit untouched, later queries not sent); a link status (230,
                231, 300, 301).
            AnswerError: the answer was not understood or left an output unwritten.
            NotOpenError: the connection is closed.

        Calls rk7153_GetConfigRamp1.
        """
        _waveform, _sweep_count, _dwell_hours, _dwell_minutes, _dwell_seconds, _step_unit, _step_width, _start_unit, _start_value, _stop_unit, _stop_value = self._call("rk7153_GetConfigRamp1", "get_config_ramp1")
        return ConfigRamp1(_out_enum(Waveform, _waveform, 'waveform', 'rk7153_GetConfigRamp1'), _out_int(_sweep_count, 'sweep_count', 'rk7153_GetConfigRamp1'), _out_int(_dwell_hours, 'dwell_hours', 'rk7153_GetConfigRamp1'), _out_int(_dwell_minutes, 'dwell_minutes', 'rk7153_GetConfigRamp1'), _out_float(_dwell_seconds, 'dwell_seconds', 'rk7153_GetConfigRamp1'), _out_enum(Unit, _step_unit, 'step_unit', 'rk7153_GetConfigRamp1'), _out_float(_step_width, 'step_width', 'rk7153_GetConfigRamp1'), _out_enum(Unit, _start_unit, 'start_unit', 'rk7153_GetConfigRamp1'), _out_float(_start_value, 'start_value', 'rk7153_GetConfigRamp1'), _out_enum(Unit, _stop_unit, 'stop_unit', 'rk7153_GetConfigRamp1'), _out_float(_stop_value, 'stop_value', 'rk7153_GetConfigRamp1'))

    def set_ramp_start(self, run: Union[RampRun, int]) -> None:
        """Starts or stops the ramp run.

        Starts or stops the ramp run (sweep or list): sends `"ramp:start"` for RampRun.START or
        `"ramp:stop"` for RampRun.STOP.

        Args:
            run: RampRun.START or RampRun.STOP.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 run outside 0..1; a link status
                (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            NotOpenError: the connection is closed.

        Calls rk7153_SetRampStart.
        """
        self._change("rk7153_SetRampStart", "set_ramp_start", run=run)

    def set_ramp_step(self, direction: Union[RampStep, int]) -> None:
        """Moves the ramp by one step.

        Moves the ramp by one step: sends `"ramp:step up"` for RampStep.UP or `"ramp:step down"`
        for RampStep.DOWN.

        Args:
            direction: RampStep.UP or RampStep.DOWN.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 direction outside 0..1; a link
                status (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            NotOpenError: the connection is closed.

        Calls rk7153_SetRampStep.
        """
        self._change("rk7153_SetRampStep", "set_ramp_step", direction=direction)

    def set_config_ramp2(self, waveform: Union[Waveform, int], list_count: int, number_of_points: int, point_number: int) -> None:
        """Configures the list run.

        Configures the list run. Checks, in this order: handle (-1), waveform a Waveform (-2),
        list_count 0..99 (-3), number_of_points 2..31 (-4), point_number 1..31 (-5). Sends
        `"sour:list:wav sawt"` or `"sour:list:wav tri"`, `"SOUR:LIST:COUN <list_count>"`,
        `"SOUR:LIST:POIN <number_of_points>"` and `"SOUR:LIST:NUMB <point_number>"` (the selected
        point). set_ramp_start() and set_ramp_step() run it.

        Args:
            waveform: Waveform, a Waveform.
            list_count: List count (0 to 99).
            number_of_points: Number of points of the list (2 to 31).
            point_number: Point to select (1 to 31).

        Raises:
            Rk7153Error: the call failed; its .status is one of: the failed check's code, or a link
                status (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            NotOpenError: the connection is closed.

        Calls rk7153_SetConfigRamp2.
        """
        self._change("rk7153_SetConfigRamp2", "set_config_ramp2", waveform=waveform, list_count=list_count, number_of_points=number_of_points, point_number=point_number)

    def get_config_ramp2(self) -> ConfigRamp2:
        """Reads the list run configuration.

        Reads the list run: `"SOUR:LIST:WAV?"` gives waveform (SAWT sawtooth, else TRI triangle),
        `"SOUR:LIST:COUN?"` list_count, `"SOUR:LIST:POIN?"` number_of_points and `"SOUR:LIST:NUMB?"`
        point_number (the selected point; note the argument order).

        Returns:
            ConfigRamp2, a named tuple:
                point_number: Selected point.
                waveform: Waveform, a Waveform.
                list_count: List count.
                number_of_points: Number of points.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 the waveform answer holds
                neither SAWT nor TRI (nothing written, nothing more sent); a link status (230, 231,
                300, 301).
            AnswerError: the answer was not understood or left an output unwritten.
            NotOpenError: the connection is closed.

        Calls rk7153_GetConfigRamp2.
        """
        _point_number, _waveform, _list_count, _number_of_points = self._call("rk7153_GetConfigRamp2", "get_config_ramp2")
        return ConfigRamp2(_out_int(_point_number, 'point_number', 'rk7153_GetConfigRamp2'), _out_enum(Waveform, _waveform, 'waveform', 'rk7153_GetConfigRamp2'), _out_int(_list_count, 'list_count', 'rk7153_GetConfigRamp2'), _out_int(_number_of_points, 'number_of_points', 'rk7153_GetConfigRamp2'))

    def set_config_list_ramp2(self, unit: Union[Unit, int], point_number: int, value: float, dwell_hours: int, dwell_minutes: int, dwell_seconds: float, model_variant: Union[Model, int, None] = None) -> None:
        """Sets one list point.

        Sets one list point. Checks, in this order: handle (-1), unit 0..7 (-2), point_number 1..30
        (-3), dwell_hours 0..99 (-4), dwell_minutes 0..59 (-5), dwell_seconds 0.0..59.9 (-6). Sends
        `"SOUR:LIST:NUMB <point_number>"` and `"SOUR:LIST:DWEL <h>,<m>,<s>"`; only then checks value
        against the output bounds of unit for model_variant (-7; the point then stays selected with
        its new dwell time), and sends `"SOUR:LIST:VOLT <value><unit>"`, with SOUR:LIST:CURR for a
        current unit and SOUR:LIST:TCO for a temperature unit.

        Args:
            unit: Unit selector, a Unit.
            point_number: Point to set (1 to 30).
            value: Value of the point, in unit.
            dwell_hours: Dwell time, hours (0 to 99).
            dwell_minutes: Dwell time, minutes (0 to 59).
            dwell_seconds: Dwell time, seconds (0.0 to 59.9).
            model_variant: Model variant, a Model (chooses bounds; never sent). None: the
                connection's model.

        Raises:
            Rk7153Error: the call failed; its .status is one of: the failed check's code, or a link
                status (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            ArgumentError: a value the command's six decimals cannot carry, such as 0.0000004
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            ReadBackError: with check_errors, the value read back differs from the value sent.
            NotOpenError: the connection is closed.

        Calls rk7153_SetConfigListRamp2.
        """
        self._change("rk7153_SetConfigListRamp2", "set_config_list_ramp2", unit=unit, point_number=point_number, value=value, dwell_hours=dwell_hours, dwell_minutes=dwell_minutes, dwell_seconds=dwell_seconds, model_variant=self._model if model_variant is None else model_variant)

    def get_config_list_ramp2(self, point_number: int) -> ConfigListRamp2:
        """Reads one list point.

        Reads one list point: sends `"SOUR:LIST:NUMB <point_number>"` (any number, unchecked), then
        `"sour:list:dwel?"`, which gives dwell_hours, dwell_minutes and dwell_seconds, then
        `"SOUR:LIST:VAL?"`, which gives value (written even when the unit is not recognised) and
        unit (the first of UV, MV, V, UA, MA, C, F, K in the answer).

        Args:
            point_number: Point to read (sent unchecked).

        Returns:
            ConfigListRamp2, a named tuple:
                unit: Unit selector, a Unit.
                value: Value.
                dwell_hours: Dwell time, hours.
                dwell_minutes: Dwell time, minutes.
                dwell_seconds: Dwell time, seconds.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 the value answer names no unit
                (unit untouched); a link status (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            AnswerError: the answer was not understood or left an output unwritten.
            NotOpenError: the connection is closed.

        Calls rk7153_GetConfigListRamp2.
        """
        _unit, _value, _dwell_hours, _dwell_minutes, _dwell_seconds = self._call("rk7153_GetConfigListRamp2", "get_config_list_ramp2", point_number=point_number)
        return ConfigListRamp2(_out_enum(Unit, _unit, 'unit', 'rk7153_GetConfigListRamp2'), _out_float(_value, 'value', 'rk7153_GetConfigListRamp2'), _out_int(_dwell_hours, 'dwell_hours', 'rk7153_GetConfigListRamp2'), _out_int(_dwell_minutes, 'dwell_minutes', 'rk7153_GetConfigListRamp2'), _out_float(_dwell_seconds, 'dwell_seconds', 'rk7153_GetConfigListRamp2'))

    def set_config_range_mode(self, range: Union[Range, int], model_variant: Union[Model, int, None] = None) -> None:
        """Sets the voltage range.

        Sets the voltage range: Range.AUTO sends `"SOUR:VOLT:RANG:AUTO 1"` only; the fixed
        ranges send `"SOUR:VOLT:RANG:AUTO 0"`, then `"SOUR:VOLT:RANG 300MV"`, `"SOUR:VOLT:RANG 3V"`,
        or for Range.TOP `"SOUR:VOLT:RANG 60V"` (model_variant 1) or `"SOUR:VOLT:RANG 30V"`
        (any other).

        Args:
            range: Voltage range, a Range.
            model_variant: Model variant, a Model (chooses bounds; never sent). None: the
                connection's model.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 range outside 0..3; a link
                status (230, 231, 300, 301); automatic ranging stays off when the range command
                fails.
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            NotOpenError: the connection is closed.

        Calls rk7153_SetConfigRangeMode.
        """
        self._change("rk7153_SetConfigRangeMode", "set_config_range_mode", range=range, model_variant=self._model if model_variant is None else model_variant)

    def get_config_range_mode(self) -> Range:
        """Reads the voltage range.

        Reads the voltage range: sends `"SOUR:VOLT:RANG:AUTO?"`; a number other than 0 writes
        Range.AUTO to range. For 0 it sends `"SOUR:VOLT:RANG?"` and writes the first found of
        300MV (Range.RANGE_300MV), 3V (Range.RANGE_3V), 30V or 60V (Range.TOP).

        Returns:
            Voltage range, a Range.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 the first answer holds no number
                (no second query) or the range answer names no range (range untouched in both
                cases); a link status (230, 231, 300, 301).
            AnswerError: the answer was not understood or left an output unwritten.
            NotOpenError: the connection is closed.

        Calls rk7153_GetConfigRangeMode.
        """
        (_range,) = self._call("rk7153_GetConfigRangeMode", "get_config_range_mode")
        result: Range = _out_enum(Range, _range, 'range', 'rk7153_GetConfigRangeMode')
        return result

    def set_config_output_limit_v(self, voltage_limit: int, model_variant: Union[Model, int, None] = None) -> None:
        """Sets the voltage limit.

        Sets the voltage limit in whole volts: sends `"SOUR:VOLT:PROT:LEV <voltage_limit>V"`.

        Args:
            voltage_limit: Voltage limit in whole volts.
            model_variant: Model variant, a Model (chooses bounds; never sent). None: the
                connection's model.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 voltage_limit outside 1..62
                (model_variant 1) or 1..32 (any other); a link status (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            NotOpenError: the connection is closed.

        Calls rk7153_SetConfigOutputLimitV.
        """
        self._change("rk7153_SetConfigOutputLimitV", "set_config_output_limit_v", voltage_limit=voltage_limit, model_variant=self._model if model_variant is None else model_variant)

    def set_config_output_limit_c(self, current_limit: int, model_variant: Union[Model, int, None] = None) -> None:
        """Sets the current limit.

        Sets the current limit in whole milliamperes: sends `"sour:curr:prot:lev <current_limit>MA"`.

        Args:
            current_limit: Current limit in whole milliamperes.
            model_variant: Model variant, a Model (chooses bounds; never sent). None: the
                connection's model.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 current_limit outside 1..24
                (model_variant 1) or 1..55 (any other); a link status (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            NotOpenError: the connection is closed.

        Calls rk7153_SetConfigOutputLimitC.
        """
        self._change("rk7153_SetConfigOutputLimitC", "set_config_output_limit_c", current_limit=current_limit, model_variant=self._model if model_variant is None else model_variant)

    def get_config_output_limit(self) -> ConfigOutputLimit:
        """Reads the voltage and current limits.

        Reads both limits: `"sour:volt:prot:lev?"` gives voltage_limit, then `"sour:curr:prot:lev?"`
        current_limit, each the whole number answered, unchecked.

        Returns:
            ConfigOutputLimit, a named tuple:
                voltage_limit: Voltage limit.
                current_limit: Current limit.

        Raises:
            Rk7153Error: the call failed; its .status is one of: a link status (230, 231, 300, 301);
                voltage_limit stays written when the second query fails.
            AnswerError: the answer was not understood or left an output unwritten.
            NotOpenError: the connection is closed.

        Calls rk7153_GetConfigOutputLimit.
        """
        _voltage_limit, _current_limit = self._call("rk7153_GetConfigOutputLimit", "get_config_output_limit")
        return ConfigOutputLimit(_out_int(_voltage_limit, 'voltage_limit', 'rk7153_GetConfigOutputLimit'), _out_int(_current_limit, 'current_limit', 'rk7153_GetConfigOutputLimit'))

    def set_config_sense(self, sense: Union[Sense, int]) -> None:
        """Chooses the sense input.

        Chooses the sense input: sends `"sour:volt:alc:sour int"` for Sense.INTERNAL or
        `"sour:volt:alc:sour ext"` for Sense.EXTERNAL.

        Args:
            sense: Sense input, a Sense.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 sense outside 0..1; a link
                status (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            NotOpenError: the connection is closed.

        Calls rk7153_SetConfigSense.
        """
        self._change("rk7153_SetConfigSense", "set_config_sense", sense=sense)

    def get_config_sense(self) -> Sense:
        """Reads the sense input.

        Reads the sense input: sends `"sour:volt:alc:sour?"`. sense receives Sense.INTERNAL
        when the answer contains INT, else Sense.EXTERNAL for EXT.

        Returns:
            Sense input, a Sense.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 neither found (sense untouched);
                a link status (230, 231, 300, 301).
            AnswerError: the answer was not understood or left an output unwritten.
            NotOpenError: the connection is closed.

        Calls rk7153_GetConfigSense.
        """
        (_sense,) = self._call("rk7153_GetConfigSense", "get_config_sense")
        result: Sense = _out_enum(Sense, _sense, 'sense', 'rk7153_GetConfigSense')
        return result

    def set_config_delta_value(self, unit: Union[Unit, int], delta: float, model_variant: Union[Model, int, None] = None) -> None:
        """Sets the delta step.

        Sets the delta step: sends `"SOUR:VOLT:DELT <delta><unit>"`, with SOUR:CURR:DELT for a
        current unit and SOUR:TCO:DELT for a temperature unit. delta runs from 0 to 120 V
        (model_variant 1) or 60 V (other) in any voltage unit, 44 mA or 104 mA in any current unit,
        3000 degC, 5400 degF or 3000 K.

        Args:
            unit: Unit selector, a Unit.
            delta: Delta step, in unit.
            model_variant: Model variant, a Model (chooses bounds; never sent). None: the
                connection's model.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 unit outside 0..7; -3, -4 or -5
                a voltage, current or temperature delta outside its bounds; a link status (230, 231,
                300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            ArgumentError: a value the command's six decimals cannot carry, such as 0.0000004
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            ReadBackError: with check_errors, the value read back differs from the value sent.
            NotOpenError: the connection is closed.

        Calls rk7153_SetConfigDeltaValue.
        """
        self._change("rk7153_SetConfigDeltaValue", "set_config_delta_value", unit=unit, delta=delta, model_variant=self._model if model_variant is None else model_variant)

    def get_config_delta_value(self, quantity: Union[DeltaQuantity, int]) -> ConfigDeltaValue:
        """Reads a delta step.

        Reads a delta step: sends `"SOUR:VOLT:DELT?"`, `"SOUR:CURR:DELT?"` or `"SOUR:TCO:DELT?"` for
        quantity DeltaQuantity.VOLTAGE, DeltaQuantity.CURRENT or DeltaQuantity.TEMPERATURE. unit
        receives
        the selector matched on the letters after the number (UV, MV, V, UA, MA, C, F, K in this order);
        only then delta receives the number.

        Args:
            quantity: Quantity, DeltaQuantity.VOLTAGE, DeltaQuantity.CURRENT or
                DeltaQuantity.TEMPERATURE.

        Returns:
            ConfigDeltaValue, a named tuple:
                unit: Unit selector, a Unit.
                delta: Delta step.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 quantity outside 0..2; -3 no
                unit recognised (neither output written); a link status (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            AnswerError: the answer was not understood or left an output unwritten.
            NotOpenError: the connection is closed.

        Calls rk7153_GetConfigDeltaValue.
        """
        _unit, _delta = self._call("rk7153_GetConfigDeltaValue", "get_config_delta_value", quantity=quantity)
        return ConfigDeltaValue(_out_enum(Unit, _unit, 'unit', 'rk7153_GetConfigDeltaValue'), _out_float(_delta, 'delta', 'rk7153_GetConfigDeltaValue'))

    def set_add_delta_value(self, direction: Union[DeltaDirection, int]) -> None:
        """Applies the delta once.

        Applies the delta once: sends `"Sour:DELT:ADD"` for DeltaDirection.ADD or `"Sour:DELT:SUB"` for
        DeltaDirection.SUBTRACT.

        Args:
            direction: DeltaDirection.ADD or DeltaDirection.SUBTRACT.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 direction outside 0..1; a link
                status (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            NotOpenError: the connection is closed.

        Calls rk7153_SetAddDeltaValue.
        """
        self._change("rk7153_SetAddDeltaValue", "set_add_delta_value", direction=direction)

    def set_config_voltage_div(self, factor: float) -> None:
        """Sets the voltage divider factor.

        Sets the divider factor: sends `"SOUR:VOLT:DIV <factor>"`.

        Args:
            factor: Divider factor (1.0 to 1010.0).

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 factor outside 1.0..1010.0; a
                link status (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            ArgumentError: a value the command's six decimals cannot carry, such as 0.0000004
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            ReadBackError: with check_errors, the value read back differs from the value sent.
            NotOpenError: the connection is closed.

        Calls rk7153_SetConfigVoltageDiv.
        """
        self._change("rk7153_SetConfigVoltageDiv", "set_config_voltage_div", factor=factor)

    def set_config_voltage_div_state(self, state: int) -> None:
        """Switches the voltage divider on or off.

        Switches the divider: sends `"SOUR:VOLT:DIV:STAT <state>"`, 1 on, 0 off.

        Args:
            state: 1 switches the divider on, 0 off.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 state outside 0..1; a link
                status (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            NotOpenError: the connection is closed.

        Calls rk7153_SetConfigVoltageDivState.
        """
        self._change("rk7153_SetConfigVoltageDivState", "set_config_voltage_div_state", state=state)

    def get_config_voltage_div_state(self) -> ConfigVoltageDivState:
        """Reads the voltage divider.

        Reads the divider: `"sour:volt:div?"` gives factor, then `"sour:volt:div:stat?"` state (the
        integer answered, unchecked).

        Returns:
            ConfigVoltageDivState, a named tuple:
                state: Divider state.
                factor: Divider factor.

        Raises:
            Rk7153Error: the call failed; its .status is one of: a link status (230, 231, 300, 301);
                factor stays written when the second query fails.
            AnswerError: the answer was not understood or left an output unwritten.
            NotOpenError: the connection is closed.

        Calls rk7153_GetConfigVoltageDivState.
        """
        _state, _factor = self._call("rk7153_GetConfigVoltageDivState", "get_config_voltage_div_state")
        return ConfigVoltageDivState(_out_int(_state, 'state', 'rk7153_GetConfigVoltageDivState'), _out_float(_factor, 'factor', 'rk7153_GetConfigVoltageDivState'))

    def set_config_tc(self, unit: Union[Unit, int], type: Union[Thermocouple, int], scale: Union[Scale, int]) -> None:
        """Configures the thermocouple simulation.

        Configures the thermocouple simulation. Checks, in this order (the unit last): handle (-1), type
        a Thermocouple 0..13 (-2), scale a Scale 0..1 (-3), unit Unit.DEGC,
        Unit.DEGF or Unit.K (-4). Sends `"CONF:TEMP:TCO <type>"` (R, S, B, J, T, E, K, U,
        L, N, C, D, G2 or M), `"CONF:TEMP:SCAL IPTS68"` or `"CONF:TEMP:SCAL ITS90"`, and
        `"UNIT:TEMP:TCO C"`, `"UNIT:TEMP:TCO F"` or `"UNIT:TEMP:TCO K"`.

        Args:
            unit: Unit.DEGC, Unit.DEGF or Unit.K.
            type: Thermocouple type, a Thermocouple.
            scale: Temperature scale, a Scale.

        Raises:
            Rk7153Error: the call failed; its .status is one of: the failed check's code, or a link
                status (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            NotOpenError: the connection is closed.

        Calls rk7153_SetConfigTc.
        """
        self._change("rk7153_SetConfigTc", "set_config_tc", unit=unit, type=type, scale=scale)

    def set_config_tc_unit(self, unit: Union[Unit, int]) -> None:
        """Sets the thermocouple temperature unit alone.

        Sets the thermocouple temperature unit alone: sends `"UNIT:TEMP:TCO C"`, `"UNIT:TEMP:TCO F"`
        or `"UNIT:TEMP:TCO K"` for Unit.DEGC, Unit.DEGF or Unit.K.

        Args:
            unit: Unit.DEGC, Unit.DEGF or Unit.K.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 unit outside 5..7; a link status
                (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            NotOpenError: the connection is closed.

        Calls rk7153_SetConfigTcUnit.
        """
        self._change("rk7153_SetConfigTcUnit", "set_config_tc_unit", unit=unit)

    def get_config_tc(self) -> ConfigTc:
        """Reads the thermocouple configuration.

        Reads the configuration, each query only after the previous answer was understood:
        `"conf:temp:tco?"` gives type (the answer must begin with the type's letters, e.g. G2 for
        Thermocouple.G2), `"conf:temp:scal?"` scale (IPTS68, else ITS90, anywhere), and
        `"unit:temp:tco?"` unit (the first of C, F, K anywhere: Unit.DEGC to Unit.K).

        Returns:
            ConfigTc, a named tuple:
                unit: Unit.DEGC, Unit.DEGF or Unit.K.
                type: Thermocouple type, a Thermocouple.
                scale: Temperature scale, a Scale.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 the type answer begins with no
                known type; -3 no scale found; -4 no unit found (the outputs before stay written); a
                link status (230, 231, 300, 301).
            AnswerError: the answer was not understood or left an output unwritten.
            NotOpenError: the connection is closed.

        Calls rk7153_GetConfigTc.
        """
        _unit, _type, _scale = self._call("rk7153_GetConfigTc", "get_config_tc")
        return ConfigTc(_out_enum(Unit, _unit, 'unit', 'rk7153_GetConfigTc'), _out_enum(Thermocouple, _type, 'type', 'rk7153_GetConfigTc'), _out_enum(Scale, _scale, 'scale', 'rk7153_GetConfigTc'))

    def check_tc_option(self) -> int:
        """Asks for the option catalogue.

        Asks for the option catalogue: sends `"INST:CAT?"`. option receives the number the answer
        begins with; the answer is not examined further.

        Returns:
            Number the catalogue answer begins with.

        Raises:
            Rk7153Error: the call failed; its .status is one of: a link status (230, 231, 300, 301).
            AnswerError: the answer was not understood or left an output unwritten.
            NotOpenError: the connection is closed.

        Calls rk7153_CheckTcOption.
        """
        (_option,) = self._call("rk7153_CheckTcOption", "check_tc_option")
        result: int = _out_int(_option, 'option', 'rk7153_CheckTcOption')
        return result

    def set_config_rj_type(self, mode: Union[ReferenceJunction, int]) -> None:
        """Chooses the reference junction mode.

        Chooses the reference junction mode: sends `"SENS:TCO:REFJ RJ-MAN"` for ReferenceJunction.MANUAL
        or
        `"SENS:TCO:REFJ RJ-EXT"` for ReferenceJunction.EXTERNAL.

        Args:
            mode: Reference junction mode, a ReferenceJunction.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 mode outside 0..1; a link status
                (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            NotOpenError: the connection is closed.

        Calls rk7153_SetConfigRjType.
        """
        self._change("rk7153_SetConfigRjType", "set_config_rj_type", mode=mode)

    def get_config_rj_type(self) -> ReferenceJunction:
        """Reads the reference junction mode.

        Reads the mode: sends `"sens:tco:refj?"`. mode receives ReferenceJunction.MANUAL when the answer
        contains RJ-MAN, else ReferenceJunction.EXTERNAL for RJ-EXT.

        Returns:
            Mode, a ReferenceJunction.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 neither found (mode untouched);
                a link status (230, 231, 300, 301).
            AnswerError: the answer was not understood or left an output unwritten.
            NotOpenError: the connection is closed.

        Calls rk7153_GetConfigRjType.
        """
        (_mode,) = self._call("rk7153_GetConfigRjType", "get_config_rj_type")
        result: ReferenceJunction = _out_enum(ReferenceJunction, _mode, 'mode', 'rk7153_GetConfigRjType')
        return result

    def set_rj_temp_value_man(self, unit: Union[Unit, int], temperature: float) -> None:
        """Sets the manual reference-junction temperature.

        Sets the manual reference-junction temperature: sends `"SENS:TCO:REFJ:TMAN <temperature><unit>"`
        for unit Unit.DEGC (-50..150), Unit.DEGF (-58..302) or Unit.K
        (223.15..423.15).

        Args:
            unit: Unit.DEGC, Unit.DEGF or Unit.K.
            temperature: Temperature, in unit.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 unit outside 5..7; -3
                temperature outside the bounds of its unit; a link status (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            ArgumentError: a value the command's six decimals cannot carry, such as 0.0000004
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            ReadBackError: with check_errors, the value read back differs from the value sent.
            NotOpenError: the connection is closed.

        Calls rk7153_SetRjTempValueMan.
        """
        self._change("rk7153_SetRjTempValueMan", "set_rj_temp_value_man", unit=unit, temperature=temperature)

    def get_rj_temp_value_man(self) -> RjTempValueMan:
        """Reads the manual reference-junction temperature.

        Reads the manual temperature: sends `"sens:tco:refj:tman?"`. unit receives the first of C, F, K
        found anywhere in the answer (Unit.DEGC to Unit.K) and is left untouched when there
        is none; temperature receives the answer's first number.

        Returns:
            RjTempValueMan, a named tuple:
                unit: Unit.DEGC, Unit.DEGF or Unit.K; None when the answer names none.
                temperature: Temperature.

        Raises:
            Rk7153Error: the call failed; its .status is one of: a link status (230, 231, 300, 301).
            AnswerError: the answer was not understood or left an output unwritten.
            NotOpenError: the connection is closed.

        Calls rk7153_GetRjTempValueMan.
        """
        _unit, _temperature = self._call("rk7153_GetRjTempValueMan", "get_rj_temp_value_man")
        return RjTempValueMan(_maybe_enum(Unit, _unit), _out_float(_temperature, 'temperature', 'rk7153_GetRjTempValueMan'))

    def get_rj_temp_value(self) -> RjTempValue:
        """Reads the reference-junction temperature the instrument reports.

        Reads the reference-junction temperature the instrument reports: sends
        `"sens:tco:refj:temp?"`; unit and temperature as for get_rj_temp_value_man().

        Returns:
            RjTempValue, a named tuple:
                unit: Unit.DEGC, Unit.DEGF or Unit.K.
                temperature: Temperature.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 the answer holds none of C, F, K
                (neither output written); a link status (230, 231, 300, 301).
            AnswerError: the answer was not understood or left an output unwritten.
            NotOpenError: the connection is closed.

        Calls rk7153_GetRjTempValue.
        """
        _unit, _temperature = self._call("rk7153_GetRjTempValue", "get_rj_temp_value")
        return RjTempValue(_out_enum(Unit, _unit, 'unit', 'rk7153_GetRjTempValue'), _out_float(_temperature, 'temperature', 'rk7153_GetRjTempValue'))

    def get_tc_voltage_extern(self) -> TcVoltageExtern:
        """Reads the thermocouple voltages UT and U0.

        Reads the thermocouple voltages: `"CALC:TCO:UT?"` gives ut, written even when the unit is
        not recognised, and ut_unit, the first of UV, MV, V in the letters after the number
        (Unit.UV to Unit.V); then `"CALC:TCO:U0?"` gives u0 and u0_unit alike.

        Returns:
            TcVoltageExtern, a named tuple:
                ut: Voltage UT.
                ut_unit: Unit selector of UT.
                u0: Voltage U0.
                u0_unit: Unit selector of U0.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 the unit of UT not recognised
                (U0 not queried); -3 the unit of U0 not recognised; a link status (230, 231, 300,
                301).
            AnswerError: the answer was not understood or left an output unwritten.
            NotOpenError: the connection is closed.

        Calls rk7153_GetTcVoltageExtern.
        """
        _ut, _ut_unit, _u0, _u0_unit = self._call("rk7153_GetTcVoltageExtern", "get_tc_voltage_extern")
        return TcVoltageExtern(_out_float(_ut, 'ut', 'rk7153_GetTcVoltageExtern'), _out_enum(Unit, _ut_unit, 'ut_unit', 'rk7153_GetTcVoltageExtern'), _out_float(_u0, 'u0', 'rk7153_GetTcVoltageExtern'), _out_enum(Unit, _u0_unit, 'u0_unit', 'rk7153_GetTcVoltageExtern'))

    def set_config_coefficient(self, c1: float, c2: float, c3: float, c4: float, c5: float) -> None:
        """Writes the Pt100 coefficient set in use.

        Writes the Pt100 coefficient set in use: sends `"scal:pt100 <c1>,<c2>,<c3>,<c4>,<c5>"`, each
        in fixed-point notation with at least six decimals and seven significant digits (-5.775E-07
        goes out as -0.0000005775).

        Args:
            c1: Coefficient 1.
            c2: Coefficient 2.
            c3: Coefficient 3.
            c4: Coefficient 4.
            c5: Coefficient 5.

        Raises:
            Rk7153Error: the call failed; its .status is one of: RK7153_ERR_COEFFICIENT1..5 (-2..-6)
                for the first coefficient that is not finite, too small to write (below 1E-24 but
                not 0) or whose text would make the line longer than 98 characters (nothing sent); a
                link status (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            NotOpenError: the connection is closed.

        Calls rk7153_SetConfigCoefficient.
        """
        self._change("rk7153_SetConfigCoefficient", "set_config_coefficient", c1=c1, c2=c2, c3=c3, c4=c4, c5=c5)

    def get_config_coefficient(self) -> ConfigCoefficient:
        """Reads the Pt100 coefficient set in use.

        Reads the set in use: sends `"scal:pt100?"`; c1 to c5 receive the answer's numbers
        (separated by commas or blanks) in order; an output without its number keeps its value.

        Returns:
            ConfigCoefficient, a named tuple:
                c1: Coefficient 1.
                c2: Coefficient 2.
                c3: Coefficient 3.
                c4: Coefficient 4.
                c5: Coefficient 5.

        Raises:
            Rk7153Error: the call failed; its .status is one of: a link status (230, 231, 300, 301),
                with nothing written.
            AnswerError: the answer was not understood or left an output unwritten.
            NotOpenError: the connection is closed.

        Calls rk7153_GetConfigCoefficient.
        """
        _c1, _c2, _c3, _c4, _c5 = self._call("rk7153_GetConfigCoefficient", "get_config_coefficient")
        return ConfigCoefficient(_out_float(_c1, 'c1', 'rk7153_GetConfigCoefficient'), _out_float(_c2, 'c2', 'rk7153_GetConfigCoefficient'), _out_float(_c3, 'c3', 'rk7153_GetConfigCoefficient'), _out_float(_c4, 'c4', 'rk7153_GetConfigCoefficient'), _out_float(_c5, 'c5', 'rk7153_GetConfigCoefficient'))

    def get_config_din_coefficient(self) -> ConfigDinCoefficient:
        """Reads the instrument's standard (DIN) Pt100 coefficient set.

        Reads the instrument's standard (DIN) set: sends `"scal:pt100:din?"`; outputs and returns as
        for get_config_coefficient().

        Returns:
            ConfigDinCoefficient, a named tuple:
                c1: Coefficient 1.
                c2: Coefficient 2.
                c3: Coefficient 3.
                c4: Coefficient 4.
                c5: Coefficient 5.

        Raises:
            Rk7153Error: the call failed; its .status is one of: as for get_config_coefficient().
            AnswerError: the answer was not understood or left an output unwritten.
            NotOpenError: the connection is closed.

        Calls rk7153_GetConfigDinCoefficient.
        """
        _c1, _c2, _c3, _c4, _c5 = self._call("rk7153_GetConfigDinCoefficient", "get_config_din_coefficient")
        return ConfigDinCoefficient(_out_float(_c1, 'c1', 'rk7153_GetConfigDinCoefficient'), _out_float(_c2, 'c2', 'rk7153_GetConfigDinCoefficient'), _out_float(_c3, 'c3', 'rk7153_GetConfigDinCoefficient'), _out_float(_c4, 'c4', 'rk7153_GetConfigDinCoefficient'), _out_float(_c5, 'c5', 'rk7153_GetConfigDinCoefficient'))

    def set_config_display_mode(self, mode: Union[DisplayMenu, int]) -> None:
        """Chooses the display menu.

        Chooses the display menu: sends `"DISP:MENU DX"`, `"DISP:MENU RJTEMP"`, `"DISP:MENU UT"`,
        `"DISP:MENU U0"`, `"DISP:MENU SOUR"` or `"DISP:MENU PT100"` for DisplayMenu.DX,
        DisplayMenu.RJTEMP, DisplayMenu.UT, DisplayMenu.U0, DisplayMenu.SOURCE or
        DisplayMenu.PT100.

        Args:
            mode: Display menu, a DisplayMenu.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 mode outside 0..5; a link status
                (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            NotOpenError: the connection is closed.

        Calls rk7153_SetConfigDisplayMode.
        """
        self._change("rk7153_SetConfigDisplayMode", "set_config_display_mode", mode=mode)

    def set_config_display_contrast(self, contrast: float) -> None:
        """Sets the display contrast.

        Sets the display contrast: sends `":DISP:CONT <contrast>"`.

        Args:
            contrast: Contrast (0.0 to 1.0).

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 contrast outside 0.0..1.0; a
                link status (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            ArgumentError: a value the command's six decimals cannot carry, such as 0.0000004
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            ReadBackError: with check_errors, the value read back differs from the value sent.
            NotOpenError: the connection is closed.

        Calls rk7153_SetConfigDisplayContrast.
        """
        self._change("rk7153_SetConfigDisplayContrast", "set_config_display_contrast", contrast=contrast)

    def get_config_display_contrast(self) -> float:
        """Reads the display contrast.

        Reads the contrast: sends `":DISP:CONT?"`; contrast receives the number answered, unchecked.

        Returns:
            Contrast.

        Raises:
            Rk7153Error: the call failed; its .status is one of: a link status (230, 231, 300, 301).
            AnswerError: the answer was not understood or left an output unwritten.
            NotOpenError: the connection is closed.

        Calls rk7153_GetConfigDisplayContrast.
        """
        (_contrast,) = self._call("rk7153_GetConfigDisplayContrast", "get_config_display_contrast")
        result: float = _out_float(_contrast, 'contrast', 'rk7153_GetConfigDisplayContrast')
        return result

    def set_lock_system_keyboard(self, lock: int) -> None:
        """Locks or releases the front-panel keyboard.

        Locks (1) or releases (0) the front-panel keyboard: sends `"syst:kloc <lock>"`.

        Args:
            lock: 1 locks the keyboard, 0 releases it.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 lock outside 0..1; a link status
                (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            NotOpenError: the connection is closed.

        Calls rk7153_SetLockSystemKeyboard.
        """
        self._change("rk7153_SetLockSystemKeyboard", "set_lock_system_keyboard", lock=lock)

    def get_lock_system_keyboard(self) -> int:
        """Reads the keyboard lock.

        Reads the keyboard lock: sends `"SYST:KLOC?"`; lock receives the integer answered,
        unchecked.

        Returns:
            Keyboard lock.

        Raises:
            Rk7153Error: the call failed; its .status is one of: a link status (230, 231, 300, 301).
            AnswerError: the answer was not understood or left an output unwritten.
            NotOpenError: the connection is closed.

        Calls rk7153_GetLockSystemKeyboard.
        """
        (_lock,) = self._call("rk7153_GetLockSystemKeyboard", "get_lock_system_keyboard")
        result: int = _out_int(_lock, 'lock', 'rk7153_GetLockSystemKeyboard')
        return result

    def set_config_device_access(self, language: int, source: int, ramp: int, sweep_config: int, list_config: int, delta: int, store: int, recall: int, sense: int, protection: int, range: int, divider: int, thermocouple: int, reference_junction: int, scaling: int, config_store: int, config_recall: int, communication: int, contrast: int, status: int) -> None:
        """Writes all twenty front-panel access rights.

        Writes all twenty access rights, each 0 or 1. Every argument is checked before anything is
        sent; then `"acc:<item> <right>"` goes out for each item in argument order, from `"acc:lang
        <language>"` to `"acc:stat <status>"`.

        Args:
            language: Right of `"acc:lang"` (0 or 1).
            source: Right of `"acc:sour"` (0 or 1).
            ramp: Right of `"acc:ramp"` (0 or 1).
            sweep_config: Right of `"acc:swe:conf"` (0 or 1).
            list_config: Right of `"acc:list:conf"` (0 or 1).
            delta: Right of `"acc:delt"` (0 or 1).
            store: Right of `"acc:stor"` (0 or 1).
            recall: Right of `"acc:rec"` (0 or 1).
            sense: Right of `"acc:sens"` (0 or 1).
            protection: Right of `"acc:prot"` (0 or 1).
            range: Right of `"acc:rang"` (0 or 1).
            divider: Right of `"acc:div"` (0 or 1).
            thermocouple: Right of `"acc:tco"` (0 or 1).
            reference_junction: Right of `"acc:refj"` (0 or 1).
            scaling: Right of `"acc:scal"` (0 or 1).
            config_store: Right of `"acc:conf:stor"` (0 or 1).
            config_recall: Right of `"acc:conf:rec"` (0 or 1).
            communication: Right of `"acc:comm"` (0 or 1).
            contrast: Right of `"acc:cont"` (0 or 1).
            status: Right of `"acc:stat"` (0 or 1).

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2..-21 the first bad right, by its
                argument position; a link status (230, 231, 300, 301): the items sent before stay
                set, the later ones are not sent.
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            NotOpenError: the connection is closed.

        Calls rk7153_SetConfigDeviceAccess.
        """
        self._change("rk7153_SetConfigDeviceAccess", "set_config_device_access", language=language, source=source, ramp=ramp, sweep_config=sweep_config, list_config=list_config, delta=delta, store=store, recall=recall, sense=sense, protection=protection, range=range, divider=divider, thermocouple=thermocouple, reference_junction=reference_junction, scaling=scaling, config_store=config_store, config_recall=config_recall, communication=communication, contrast=contrast, status=status)

    def get_config_device_access(self) -> ConfigDeviceAccess:
        """Reads all twenty front-panel access rights.

        Reads all twenty access rights: sends `"acc:<item>?"` for each item in argument order, from
        `"acc:lang?"` to `"acc:stat?"`; each output receives the integer answered, unchecked, before
        the next query.

        Returns:
            ConfigDeviceAccess, a named tuple:
                language: Right of `"acc:lang"`.
                source: Right of `"acc:sour"`.
                ramp: Right of `"acc:ramp"`.
                sweep_config: Right of `"acc:swe:conf"`.
                list_config: Right of `"acc:list:conf"`.
                delta: Right of `"acc:delt"`.
                store: Right of `"acc:stor"`.
                recall: Right of `"acc:rec"`.
                sense: Right of `"acc:sens"`.
                protection: Right of `"acc:prot"`.
                range: Right of `"acc:rang"`.
                divider: Right of `"acc:div"`.
                thermocouple: Right of `"acc:tco"`.
                reference_junction: Right of `"acc:refj"`.
                scaling: Right of `"acc:scal"`.
                config_store: Right of `"acc:conf:stor"`.
                config_recall: Right of `"acc:conf:rec"`.
                communication: Right of `"acc:comm"`.
                contrast: Right of `"acc:cont"`.
                status: Right of `"acc:stat"`.

        Raises:
            Rk7153Error: the call failed; its .status is one of: a link status (230, 231, 300, 301);
                the outputs read before stay written.
            AnswerError: the answer was not understood or left an output unwritten.
            NotOpenError: the connection is closed.

        Calls rk7153_GetConfigDeviceAccess.
        """
        _language, _source, _ramp, _sweep_config, _list_config, _delta, _store, _recall, _sense, _protection, _range, _divider, _thermocouple, _reference_junction, _scaling, _config_store, _config_recall, _communication, _contrast, _status = self._call("rk7153_GetConfigDeviceAccess", "get_config_device_access")
        return ConfigDeviceAccess(_out_int(_language, 'language', 'rk7153_GetConfigDeviceAccess'), _out_int(_source, 'source', 'rk7153_GetConfigDeviceAccess'), _out_int(_ramp, 'ramp', 'rk7153_GetConfigDeviceAccess'), _out_int(_sweep_config, 'sweep_config', 'rk7153_GetConfigDeviceAccess'), _out_int(_list_config, 'list_config', 'rk7153_GetConfigDeviceAccess'), _out_int(_delta, 'delta', 'rk7153_GetConfigDeviceAccess'), _out_int(_store, 'store', 'rk7153_GetConfigDeviceAccess'), _out_int(_recall, 'recall', 'rk7153_GetConfigDeviceAccess'), _out_int(_sense, 'sense', 'rk7153_GetConfigDeviceAccess'), _out_int(_protection, 'protection', 'rk7153_GetConfigDeviceAccess'), _out_int(_range, 'range', 'rk7153_GetConfigDeviceAccess'), _out_int(_divider, 'divider', 'rk7153_GetConfigDeviceAccess'), _out_int(_thermocouple, 'thermocouple', 'rk7153_GetConfigDeviceAccess'), _out_int(_reference_junction, 'reference_junction', 'rk7153_GetConfigDeviceAccess'), _out_int(_scaling, 'scaling', 'rk7153_GetConfigDeviceAccess'), _out_int(_config_store, 'config_store', 'rk7153_GetConfigDeviceAccess'), _out_int(_config_recall, 'config_recall', 'rk7153_GetConfigDeviceAccess'), _out_int(_communication, 'communication', 'rk7153_GetConfigDeviceAccess'), _out_int(_contrast, 'contrast', 'rk7153_GetConfigDeviceAccess'), _out_int(_status, 'status', 'rk7153_GetConfigDeviceAccess'))

    def set_store_output_value(self, memory: int) -> None:
        """Stores the present output value in a memory.

        Stores the present output value in memory 0..99: sends `"sour:stor <memory>"`.

        Args:
            memory: Memory number (0 to 99).

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 memory outside 0..99; a link
                status (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            NotOpenError: the connection is closed.

        Calls rk7153_SetStoreOutputValue.
        """
        self._change("rk7153_SetStoreOutputValue", "set_store_output_value", memory=memory)

    def get_store_output_value(self, memory: int) -> StoreOutputValue:
        """Reads a value memory.

        Reads memory 0..99: sends `"sour:stor? <memory>"`. unit1 and unit2 receive the selectors
        matched on the letters after the first and second number (UV, MV, V, UA, MA, C, F, K in this
        order); only when both are recognised do value1 and value2 receive the numbers.

        Args:
            memory: Memory number (0 to 99).

        Returns:
            StoreOutputValue, a named tuple:
                unit1: Unit selector of the first value.
                value1: First value.
                unit2: Unit selector of the second value.
                value2: Second value.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 memory outside 0..99; -3 first
                unit not recognised (nothing written); -4 second unit not recognised (only unit1
                written); a link status (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            AnswerError: the answer was not understood or left an output unwritten.
            NotOpenError: the connection is closed.

        Calls rk7153_GetStoreOutputValue.
        """
        _unit1, _value1, _unit2, _value2 = self._call("rk7153_GetStoreOutputValue", "get_store_output_value", memory=memory)
        return StoreOutputValue(_out_enum(Unit, _unit1, 'unit1', 'rk7153_GetStoreOutputValue'), _out_float(_value1, 'value1', 'rk7153_GetStoreOutputValue'), _out_enum(Unit, _unit2, 'unit2', 'rk7153_GetStoreOutputValue'), _out_float(_value2, 'value2', 'rk7153_GetStoreOutputValue'))

    def set_store_id_output_value(self, memory: int, unit1: Union[Unit, int], value1: float, unit2: Union[Unit, int], value2: float, model_variant: Union[Model, int, None] = None) -> None:
        """Writes two values of one quantity into a memory.

        Writes two values of one quantity into memory 0..99: sends `"SOUR:STOR:VOLT
        <memory>,<value1><unit1>,<value2><unit2>"`, with SOUR:STOR:CURR for current units and
        SOUR:STOR:TCO for temperature units; the two units may differ within the quantity (V and MV).
        Checks, in this order: handle (-1), memory 0..99 (-2), unit1 0..7 (-3), unit2 0..7 (-4),
        value1 against the output bounds of unit1 for model_variant (-5 voltage, -6 current, -7
        temperature), value2 likewise (-8, -9, -10).

        Args:
            memory: Memory number (0 to 99).
            unit1: Unit selector of value1, a Unit.
            value1: First value, in unit1.
            unit2: Unit selector of value2, a Unit.
            value2: Second value, in unit2.
            model_variant: Model variant, a Model (chooses bounds; never sent). None: the
                connection's model.

        Raises:
            Rk7153Error: the call failed; its .status is one of: the failed check's code, -11 the
                units belong to two quantities (nothing sent), or a link status (230, 231, 300,
                301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            ArgumentError: a value the command's six decimals cannot carry, such as 0.0000004
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            ReadBackError: with check_errors, the value read back differs from the value sent.
            NotOpenError: the connection is closed.

        Calls rk7153_SetStoreIdOutputValue.
        """
        self._change("rk7153_SetStoreIdOutputValue", "set_store_id_output_value", memory=memory, unit1=unit1, value1=value1, unit2=unit2, value2=value2, model_variant=self._model if model_variant is None else model_variant)

    def get_memory_label(self, label_number: int) -> str:
        """Reads a memory label.

        Reads memory label 1..33: sends `"mem:stat:name? <label_number>"`. label (at least
        rk7153.ANSWER_SIZE characters) receives the answer's first word, NUL-terminated, or "" for a
        blank answer.

        Args:
            label_number: Label number (1 to 33).

        Returns:
            Label.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 label_number outside 1..33; a
                link status (230, 231, 300, 301), with label untouched.
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            NotOpenError: the connection is closed.

        Calls rk7153_GetMemoryLabel.
        """
        (_label,) = self._call("rk7153_GetMemoryLabel", "get_memory_label", label_number=label_number)
        result: str = _label
        return result

    def set_memory_label(self, label_number: int, label: str) -> None:
        """Writes a memory label.

        Writes memory label 1..33: sends `"mem:stat:def <label>,<label_number>"`, the label unchanged
        (blanks included, no quotes added).

        Args:
            label_number: Label number (1 to 33).
            label: Label text, sent unchanged.

        Raises:
            Rk7153Error: the call failed; its .status is one of: -2 label_number outside 1..33;
                RK7153_ERR_LABEL (-3) label holding a control character, ';' or ',', or making the
                line longer than 98 characters (nothing sent); a link status (230, 231, 300, 301).
            ArgumentError: an argument outside its range (the status above) or outside a C int
                (nothing sent).
            TypeError: an argument of the wrong type (nothing sent).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            NotOpenError: the connection is closed.

        Calls rk7153_SetMemoryLabel.
        """
        self._change("rk7153_SetMemoryLabel", "set_memory_label", label_number=label_number, label=label)

    def get_system_error(self) -> int:
        """Empties the instrument's error queue.

        Empties the instrument's error queue: sends `"SYSTEM:ERROR?"` until the answer's number is 0,
        at most RK7153_SYSTEM_ERROR_MAX_QUERIES times. An answer without a decimal number may have
        been an error, so it ends the call with 231, the detail (last_error()) naming
        the query and the answer.

        Returns:
            the first non-zero error number read (the oldest, e.g. -113), 0 when the queue was
                empty, 231 for an answer without a number, or a link status (230, 231, 300, 301);
                the entries read before are gone from the queue

        Raises:
            Rk7153Error: a link status (LinkError).
            NotOpenError: the connection is closed.

        Calls rk7153_GetSystemError.
        """
        return self._returns_code("rk7153_GetSystemError", "error_number")

    def check_error_status_output(self) -> int:
        """Checks the output problem bits of `"S:Q:C?"`.

        Sends `"S:Q:C?"` and reads the register as hexadecimal. An answer without a hexadecimal
        number is no "no problem": the call fails with 231, the detail
        (last_error()) naming the query and the answer.

        Returns:
            the code of the first set bit in the order listed, bits 0 (310), 1 (311), 4 (313), 3
                (312), 8 (314), 9 (315), or 0 when none of the listed bits is set (other bits are
                ignored)

        Raises:
            Rk7153Error: a link status (LinkError).
            NotOpenError: the connection is closed.

        Calls rk7153_CheckErrorStatusOutput.
        """
        return self._returns_code("rk7153_CheckErrorStatusOutput", "problem")

    def check_error_status_source(self) -> int:
        """Checks the source problem bits of `"S:Q:S?"`.

        Sends `"S:Q:S?"` and reads the register as decimal. An answer without a decimal
        number is no "no problem": the call fails with 231, the detail
        (last_error()) naming the query and the answer.

        Returns:
            the code of the first set bit in the order listed, bits 0 (316), 4 (318), 3 (317), or 0
                when none of the listed bits is set (other bits are ignored)

        Raises:
            Rk7153Error: a link status (LinkError).
            NotOpenError: the connection is closed.

        Calls rk7153_CheckErrorStatusSource.
        """
        return self._returns_code("rk7153_CheckErrorStatusSource", "problem")

    def check_error_status_temp(self) -> int:
        """Checks the temperature problem bits of `"S:Q:T?"`.

        Sends `"S:Q:T?"` and reads the register as decimal. An answer without a decimal
        number is no "no problem": the call fails with 231, the detail
        (last_error()) naming the query and the answer.

        Returns:
            the code of the first set bit in the order listed, bits 3 (323), 2 (322), 0 (320), 1
                (321), or 0 when none of the listed bits is set (other bits are ignored)

        Raises:
            Rk7153Error: a link status (LinkError).
            NotOpenError: the connection is closed.

        Calls rk7153_CheckErrorStatusTemp.
        """
        return self._returns_code("rk7153_CheckErrorStatusTemp", "problem")

    def read_std_event_status_reg(self) -> StdEventStatusReg:
        """Reads the standard event status register.

        Sends `"*ESR?"` and writes the register value, read as octal, to value, then 1 or 0 to each
        flag by its bit, in argument order: bits 0, 2, 3, 4, 5 (operation complete, query, device,
        execution, command error). An answer without an octal number fails with 231, the
        detail (last_error()) naming the query and the answer.

        Returns:
            StdEventStatusReg, a named tuple:
                value: Register value.
                operation_complete: Bit 0, operation complete (1 or 0).
                query_error: Bit 2, query error (1 or 0).
                device_error: Bit 3, device error (1 or 0).
                execution_error: Bit 4, execution error (1 or 0).
                command_error: Bit 5, command error (1 or 0).

        Raises:
            NotOpenError: the connection is closed.

        Calls rk7153_ReadStdEventStatusReg.
        """
        _value, _operation_complete, _query_error, _device_error, _execution_error, _command_error = self._call("rk7153_ReadStdEventStatusReg", "read_std_event_status_reg")
        return StdEventStatusReg(int(_value), int(_operation_complete), int(_query_error), int(_device_error), int(_execution_error), int(_command_error))

    def read_quest_status_event_reg(self) -> QuestStatusEventReg:
        """Reads the questionable status event register.

        Sends `"S:Q:E?"` and writes the register value, read as hexadecimal, to value, then 1 or 0 to
        each flag by its bit, in argument order: bits 0, 1, 3, 4, 8, 9. An answer without a hexadecimal
        number fails with 231, the detail (last_error()) naming the query and the
        answer.

        Returns:
            QuestStatusEventReg, a named tuple:
                value: Register value.
                bit0: Bit 0 (1 or 0).
                bit1: Bit 1 (1 or 0).
                bit3: Bit 3 (1 or 0).
                bit4: Bit 4 (1 or 0).
                bit8: Bit 8 (1 or 0).
                bit9: Bit 9 (1 or 0).

        Raises:
            NotOpenError: the connection is closed.

        Calls rk7153_ReadQuestStatusEventReg.
        """
        _value, _bit0, _bit1, _bit3, _bit4, _bit8, _bit9 = self._call("rk7153_ReadQuestStatusEventReg", "read_quest_status_event_reg")
        return QuestStatusEventReg(int(_value), int(_bit0), int(_bit1), int(_bit3), int(_bit4), int(_bit8), int(_bit9))

    def read_quest_status_temp_reg(self) -> QuestStatusTempReg:
        """Reads the questionable temperature status register.

        Sends `"S:Q:T?"` and writes the register value, read as decimal, to value, then 1 or 0 to each
        flag by its bit, in argument order: bits 0 to 3. An answer without a decimal number fails with
        231, the detail (last_error()) naming the query and the answer.

        Returns:
            QuestStatusTempReg, a named tuple:
                value: Register value.
                bit0: Bit 0 (1 or 0).
                bit1: Bit 1 (1 or 0).
                bit2: Bit 2 (1 or 0).
                bit3: Bit 3 (1 or 0).

        Raises:
            NotOpenError: the connection is closed.

        Calls rk7153_ReadQuestStatusTempReg.
        """
        _value, _bit0, _bit1, _bit2, _bit3 = self._call("rk7153_ReadQuestStatusTempReg", "read_quest_status_temp_reg")
        return QuestStatusTempReg(int(_value), int(_bit0), int(_bit1), int(_bit2), int(_bit3))

    def read_quest_status_output_reg(self) -> QuestStatusOutputReg:
        """Reads the questionable output status register.

        Sends `"S:Q:S?"` and writes the register value, read as decimal, to value, then 1 or 0 to each
        flag by its bit, in argument order: bits 0, 3, 4. An answer without a decimal number fails with
        231, the detail (last_error()) naming the query and the answer.

        Returns:
            QuestStatusOutputReg, a named tuple:
                value: Register value.
                bit0: Bit 0 (1 or 0).
                bit3: Bit 3 (1 or 0).
                bit4: Bit 4 (1 or 0).

        Raises:
            NotOpenError: the connection is closed.

        Calls rk7153_ReadQuestStatusOutputReg.
        """
        _value, _bit0, _bit3, _bit4 = self._call("rk7153_ReadQuestStatusOutputReg", "read_quest_status_output_reg")
        return QuestStatusOutputReg(int(_value), int(_bit0), int(_bit3), int(_bit4))

    def read_oper_status_cond_reg(self) -> OperStatusCondReg:
        """Reads the operation status condition register.

        Sends `"S:O:C?"` and writes the register value, read as decimal, to value, then 1 or 0 to each
        flag by its bit, in argument order: bits 0, 8. An answer without a decimal number fails with
        231, the detail (last_error()) naming the query and the answer.

        Returns:
            OperStatusCondReg, a named tuple:
                value: Register value.
                bit0: Bit 0 (1 or 0).
                bit8: Bit 8 (1 or 0).

        Raises:
            NotOpenError: the connection is closed.

        Calls rk7153_ReadOperStatusCondReg.
        """
        _value, _bit0, _bit8 = self._call("rk7153_ReadOperStatusCondReg", "read_oper_status_cond_reg")
        return OperStatusCondReg(int(_value), int(_bit0), int(_bit8))

    def read_oper_status_event_reg(self) -> OperStatusEventReg:
        """Reads the operation status event register.

        Sends `"S:O:E?"` and writes the register value, read as hexadecimal, to value, then 1 or 0 to
        each flag by its bit, in argument order: bits 0, 8. An answer without a hexadecimal number fails
        with 231, the detail (last_error()) naming the query and the answer.

        Returns:
            OperStatusEventReg, a named tuple:
                value: Register value.
                bit0: Bit 0 (1 or 0).
                bit8: Bit 8 (1 or 0).

        Raises:
            NotOpenError: the connection is closed.

        Calls rk7153_ReadOperStatusEventReg.
        """
        _value, _bit0, _bit8 = self._call("rk7153_ReadOperStatusEventReg", "read_oper_status_event_reg")
        return OperStatusEventReg(int(_value), int(_bit0), int(_bit8))

    def reset_quest_oper_st_en_reg(self) -> None:
        """Presets the questionable and operation status enable registers.

        Presets the questionable and operation status enable registers: sends `"STAT:PRES"`.

        Raises:
            Rk7153Error: the call failed; its .status is one of: a link status (230, 231, 300, 301).
            InstrumentError: with check_errors, the instrument's error queue holds an error
                afterwards.
            CheckError: with check_errors, an answer of the error queue held no number.
            NotOpenError: the connection is closed.

        Calls rk7153_ResetQuestOperStEnReg.
        """
        self._change("rk7153_ResetQuestOperStEnReg", "reset_quest_oper_st_en_reg")


# Per getter: its negative codes from this one down (above -100) mean an
# answer without the keywords or units it expects.
ANSWER_CODES_FROM: Dict[str, int] = {
    "rk7153_receive_scpi": -4,
    "rk7153_GetConfigOutputStatus": -2,
    "rk7153_GetConfigOutputMode": -2,
    "rk7153_GetConfigRamp1": -2,
    "rk7153_GetConfigRamp2": -2,
    "rk7153_GetConfigListRamp2": -2,
    "rk7153_GetConfigRangeMode": -2,
    "rk7153_GetConfigOutputLimit": -2,
    "rk7153_GetConfigSense": -2,
    "rk7153_GetConfigDeltaValue": -3,
    "rk7153_GetConfigVoltageDivState": -2,
    "rk7153_GetConfigTc": -2,
    "rk7153_CheckTcOption": -2,
    "rk7153_GetConfigRjType": -2,
    "rk7153_GetRjTempValueMan": -2,
    "rk7153_GetRjTempValue": -2,
    "rk7153_GetTcVoltageExtern": -2,
    "rk7153_GetConfigCoefficient": -2,
    "rk7153_GetConfigDinCoefficient": -2,
    "rk7153_GetConfigDisplayContrast": -2,
    "rk7153_GetLockSystemKeyboard": -2,
    "rk7153_GetConfigDeviceAccess": -2,
    "rk7153_GetStoreOutputValue": -3,
    "rk7153_GetMemoryLabel": -3,
    "rk7153_ReadStdEventStatusReg": -2,
    "rk7153_ReadQuestStatusEventReg": -2,
    "rk7153_ReadQuestStatusTempReg": -2,
    "rk7153_ReadQuestStatusOutputReg": -2,
    "rk7153_ReadOperStatusCondReg": -2,
    "rk7153_ReadOperStatusEventReg": -2,
}

# Per setter: its doubles the command carries with six decimals ("%f"), each
# with the argument of its unit (None: a plain number).
SIX_DECIMALS: Dict[str, Dict[str, Optional[str]]] = {
    "rk7153_SetConfigOutputStatus": {"value": "unit"},
    "rk7153_SetConfigRamp1": {"dwell_seconds": None, "step_width": "unit", "start_value": "unit", "stop_value": "unit"},
    "rk7153_SetConfigListRamp2": {"value": "unit", "dwell_seconds": None},
    "rk7153_SetConfigDeltaValue": {"delta": "unit"},
    "rk7153_SetConfigVoltageDiv": {"factor": None},
    "rk7153_SetRjTempValueMan": {"temperature": "unit"},
    "rk7153_SetConfigDisplayContrast": {"contrast": None},
    "rk7153_SetStoreIdOutputValue": {"value1": "unit1", "value2": "unit2"},
}
