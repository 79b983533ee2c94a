"""Enums and Calibrator methods of the rk7153 package.

Generated from include/rk7153.h by python/tools/generate.py; do not edit.
"""

import enum
from typing import Dict, Optional, Tuple, Union

from ._support import (
    _LOCK,
    _NAN,
    _UNSET,
    _buffer,
    _byref,
    _c_double,
    _c_int,
    _decode,
    _index,
    _integer,
    _lib,
    _number,
    _selector,
    _text,
)


class Status(enum.IntEnum):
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


class Model(enum.IntEnum):
    """Model variant: chooses the bounds of values; never sent."""

    MODEL_30V_52MA = 0
    MODEL_60V_22MA = 1


class Unit(enum.IntEnum):
    """Unit selector of values."""

    UV = 0
    MV = 1
    V = 2
    UA = 3
    MA = 4
    DEGC = 5
    DEGF = 6
    K = 7


class DataFormat(enum.IntEnum):
    """Serial data format: data bits, parity, stop bits."""

    FORMAT_8N1 = 0
    FORMAT_8E1 = 1
    FORMAT_8O1 = 2
    FORMAT_8N2 = 3
    FORMAT_7E1 = 4
    FORMAT_7O1 = 5
    FORMAT_7N2 = 6
    FORMAT_7N1 = 7


class Waveform(enum.IntEnum):
    """Waveform of a sweep or list run."""

    SAWTOOTH = 0
    TRIANGLE = 1


class Mode(enum.IntEnum):
    """Output mode."""

    FIXED = 0
    SWEEP = 1
    LIST = 2


class RampRun(enum.IntEnum):
    """Start or stop of the ramp run."""

    STOP = 0
    START = 1


class RampStep(enum.IntEnum):
    """Direction of a manual ramp step."""

    DOWN = 0
    UP = 1


class Range(enum.IntEnum):
    """Voltage range; TOP is 60 V on the 60 V model, else 30 V."""

    AUTO = 0
    RANGE_300MV = 1
    RANGE_3V = 2
    TOP = 3


class Sense(enum.IntEnum):
    """Sense input of the voltage level control."""

    INTERNAL = 0
    EXTERNAL = 1


class DeltaQuantity(enum.IntEnum):
    """Quantity of a delta step."""

    VOLTAGE = 0
    CURRENT = 1
    TEMPERATURE = 2


class DeltaDirection(enum.IntEnum):
    """Direction in which the delta is applied."""

    SUBTRACT = 0
    ADD = 1


class Thermocouple(enum.IntEnum):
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


class Scale(enum.IntEnum):
    """Temperature scale."""

    IPTS68 = 0
    ITS90 = 1


class ReferenceJunction(enum.IntEnum):
    """Reference junction mode."""

    MANUAL = 0
    EXTERNAL = 1


class DisplayMenu(enum.IntEnum):
    """Display menu."""

    DX = 0
    RJTEMP = 1
    UT = 2
    U0 = 3
    SOURCE = 4
    PT100 = 5


class _Methods:
    """Every function of the library that takes an instrument handle."""

    def _returns_code(self, name: str, kind: str, *args: object) -> int:
        raise NotImplementedError

    def _raise(self, name: str, status: int) -> None:
        raise NotImplementedError

    def _handle(self, name: str) -> int:
        raise NotImplementedError

    def send_scpi(self, command: str) -> None:
        """Sends a command line as given.

        Sends command, as given, followed by a line feed; no answer is read. command may hold at most
        RK7153_MAX_COMMAND_LENGTH (98) characters.
        command: Command text, at most RK7153_MAX_COMMAND_LENGTH characters.
        Returns: 0; -1 handle; -2 command NULL or longer than 98 characters (nothing sent); or a link
            status (230, 231, 300, 301).

        Calls rk7153_send_scpi.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_send_scpi")
            status = _lib().rk7153_send_scpi(h, _text(command))
        if status:
            self._raise("rk7153_send_scpi", status)

    def receive_scpi(self, query: str) -> str:
        """Sends a query line as given and reads its answer.

        Sends query, as given, followed by a line feed and reads the answer, without its last two
        characters (the instrument's CR LF), into answer (at least RK7153_ANSWER_SIZE characters; an
        answer of fewer than two characters gives ""). The answer is NUL-terminated whenever the call
        returns 0 and after a failed GPIB read; when the exchange fails before an answer arrives
        (NAK, EOT, time-out, failed write) the array is left as it was. On the serial link an answer
        longer than 99 characters is cut to its first 99 (less the last two), and the rest of its
        frame is read and dropped before the acknowledge, so the next exchange starts in step; a
        frame that does not end within the time-out gives 231.
        query: Query text, at most RK7153_MAX_COMMAND_LENGTH characters.
        answer: Receives the answer; at least RK7153_ANSWER_SIZE characters.
        Returns: 0; -1 handle; -2 query NULL or longer than 98 characters; -3 answer NULL (nothing
            sent in either case); or a link status (230, 231, 300, 301).

        Calls rk7153_receive_scpi.
        Returns answer.
        Raises Rk7153Error when the status is not 0.
        """
        _answer = _buffer()
        with _LOCK:
            h = self._handle("rk7153_receive_scpi")
            status = _lib().rk7153_receive_scpi(h, _text(query), _answer)
        if status:
            self._raise("rk7153_receive_scpi", status)
        result: str = _decode(_answer)
        return result

    def set_config_output_status(self, unit: Union[Unit, int], value: float, model_variant: Union[Model, int]) -> None:
        """Sets the output set-point.

        Sets the output set-point: sends `"SOUR:VOLT <value><unit>"` for a voltage unit
        (RK7153_UNIT_UV, _MV, _V), `"SOUR:CURR <value><unit>"` for a current unit (_UA, _MA) or
        `"SOUR:TCO <value><unit>"` for a temperature unit (_DEGC, _DEGF, _K). value must lie within
        the output bounds of its unit for modelVariant (RK7153_MODEL_*).
        unit: Unit selector, RK7153_UNIT_*.
        value: Set-point, in unit.
        model_variant: Model variant, RK7153_MODEL_* (chooses bounds; never sent).
        Returns: 0; -1 handle; -2 unit outside 0..7; -3, -4 or -5 a voltage, current or temperature
            value outside its bounds; or a link status (230, 231, 300, 301).

        Calls rk7153_SetConfigOutputStatus.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetConfigOutputStatus")
            status = _lib().rk7153_SetConfigOutputStatus(h, _index(unit), value, _index(model_variant))
        if status:
            self._raise("rk7153_SetConfigOutputStatus", status)

    def get_config_output_status(self) -> Tuple[Unit, Optional[float]]:
        """Reads the output set-point.

        Reads the set-point: sends `"sour:volt?"` (for every kind of set-point). *value receives the
        answer's first number, written even when the unit is not recognised. *unit receives the
        selector of the first of UV, MV, V, UA, MA, C, F, K found anywhere in the answer, in this
        order (so `"MV"` gives RK7153_UNIT_MV).
        unit: Receives the unit selector, RK7153_UNIT_*.
        value: Receives the value.
        Returns: 0; -1 handle; -2 the answer names no unit (*unit untouched); or a link status (230,
            231, 300, 301) (nothing written).

        Calls rk7153_GetConfigOutputStatus.
        Returns (unit, value).
        None stands for an output that the answer left unwritten.
        Raises Rk7153Error when the status is not 0.
        """
        _unit = _c_int(_UNSET)
        _value = _c_double(_NAN)
        with _LOCK:
            h = self._handle("rk7153_GetConfigOutputStatus")
            status = _lib().rk7153_GetConfigOutputStatus(h, _byref(_unit), _byref(_value))
        if status:
            self._raise("rk7153_GetConfigOutputStatus", status)
        return (_selector(Unit, _unit.value), _number(_value.value))

    def set_config_output_mode(self, mode: Union[Mode, int]) -> None:
        """Sets the operating mode.

        Sets the operating mode: sends `"SOUR:MODE FIX"`, `"SOUR:MODE SWE"` or `"SOUR:MODE LIST"` for
        mode RK7153_MODE_FIXED, _SWEEP or _LIST.
        mode: Mode, RK7153_MODE_*.
        Returns: 0; -1 handle; -2 mode outside 0..2; or a link status (230, 231, 300, 301).

        Calls rk7153_SetConfigOutputMode.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetConfigOutputMode")
            status = _lib().rk7153_SetConfigOutputMode(h, _index(mode))
        if status:
            self._raise("rk7153_SetConfigOutputMode", status)

    def get_config_output_mode(self) -> Mode:
        """Reads the operating mode.

        Reads the operating mode: sends `"sour:mode?"`. *mode receives RK7153_MODE_FIXED when the
        answer contains FIX, else _SWEEP for SWE, else _LIST for LIST.
        mode: Receives the mode, RK7153_MODE_*.
        Returns: 0; -1 handle; -2 none of the three found (*mode untouched); or a link status (230,
            231, 300, 301).

        Calls rk7153_GetConfigOutputMode.
        Returns mode.
        Raises Rk7153Error when the status is not 0.
        """
        _mode = _c_int(_UNSET)
        with _LOCK:
            h = self._handle("rk7153_GetConfigOutputMode")
            status = _lib().rk7153_GetConfigOutputMode(h, _byref(_mode))
        if status:
            self._raise("rk7153_GetConfigOutputMode", status)
        result: Mode = _selector(Mode, _mode.value)
        return result

    def set_config_ramp1(self, waveform: Union[Waveform, int], sweep_count: int, dwell_hours: int, dwell_minutes: int, dwell_seconds: float, unit: Union[Unit, int], step_width: float, start_value: float, stop_value: float, model_variant: Union[Model, int]) -> None:
        """Configures the sweep.

        Configures the sweep. Checks, in this order: handle (-1), waveform RK7153_WAVE_* (-2), unit
        0..7 (-3), sweepCount 0..99 (-4), stepWidth 0.2..99999.9 (-5), dwellHours 0..99 (-6),
        dwellMinutes 0..59 (-7), dwellSeconds 0.0..59.9 (-8). Sends `"SOUR:SWE:WAV SAWT"` or
        `"SOUR:SWE:WAV TRI"`, `"SOUR:SWE:COUN <count>"` and `"SOUR:SWE:DWEL <h>,<m>,<s>"`; only then
        checks startValue (-9), stopValue (-10) and stepWidth (-11) against the output bounds of unit
        for modelVariant, so these three commands stay sent when a value fails. Then sends
        `"SOUR:VOLT:STAR <start><unit>"`, `"SOUR:VOLT:STOP <stop><unit>"` and `"SOUR:VOLT:STEP
        <step><unit>"`, with SOUR:CURR for a current unit and SOUR:TCO for a temperature unit
        (`"SOUR:TCO:STAR 10.000000C"`).
        waveform: Waveform, RK7153_WAVE_*.
        sweep_count: Sweep count (0 to 99).
        dwell_hours: Dwell time, hours (0 to 99).
        dwell_minutes: Dwell time, minutes (0 to 59).
        dwell_seconds: Dwell time, seconds (0.0 to 59.9).
        unit: Unit selector, RK7153_UNIT_*.
        step_width: Step width, in unit (0.2 to 99999.9).
        start_value: Start value, in unit.
        stop_value: Stop value, in unit.
        model_variant: Model variant, RK7153_MODEL_* (chooses bounds; never sent).
        Returns: 0, the failed check's code, or a link status (230, 231, 300, 301).

        Calls rk7153_SetConfigRamp1.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetConfigRamp1")
            status = _lib().rk7153_SetConfigRamp1(h, _index(waveform), _index(sweep_count), _index(dwell_hours), _index(dwell_minutes), dwell_seconds, _index(unit), step_width, start_value, stop_value, _index(model_variant))
        if status:
            self._raise("rk7153_SetConfigRamp1", status)

    def get_config_ramp1(self) -> Tuple[Waveform, Optional[int], Optional[int], Optional[int], Optional[float], Unit, Optional[float], Unit, Optional[float], Unit, Optional[float]]:
        """Reads the sweep configuration.

        Reads the sweep: `"sour:swe:wav?"` gives *waveform (SAWT sawtooth, else TRI triangle),
        `"sour:swe:coun?"` *sweepCount, `"sour:swe:dwel?"` *dwellHours, *dwellMinutes and
        *dwellSeconds; then `"sour:volt:start?"`, `"sour:volt:stop?"` and `"sour:volt:step?"` (for
        every kind of sweep) each give a value, written even when its unit is not recognised, and its
        unit selector, matched on the letters after the number (UV, MV, V, UA, MA, C, F, K in this
        order).
        waveform: Receives the waveform, RK7153_WAVE_*.
        sweep_count: Receives the sweep count.
        dwell_hours: Receives the dwell time, hours.
        dwell_minutes: Receives the dwell time, minutes.
        dwell_seconds: Receives the dwell time, seconds.
        step_unit: Receives the unit selector of the step width.
        step_width: Receives the step width.
        start_unit: Receives the unit selector of the start value.
        start_value: Receives the start value.
        stop_unit: Receives the unit selector of the stop value.
        stop_value: Receives the stop value.
        Returns: 0; -1 handle; -2 the waveform answer holds neither SAWT nor TRI (nothing written);
            -3, -4 or -5 the start, stop or step answer names no unit (that unit untouched, later
            queries not sent); or a link status (230, 231, 300, 301).

        Calls rk7153_GetConfigRamp1.
        Returns (waveform, sweep_count, dwell_hours, dwell_minutes, dwell_seconds, step_unit, step_width, start_unit, start_value, stop_unit, stop_value).
        None stands for an output that the answer left unwritten.
        Raises Rk7153Error when the status is not 0.
        """
        _waveform = _c_int(_UNSET)
        _sweep_count = _c_int(_UNSET)
        _dwell_hours = _c_int(_UNSET)
        _dwell_minutes = _c_int(_UNSET)
        _dwell_seconds = _c_double(_NAN)
        _step_unit = _c_int(_UNSET)
        _step_width = _c_double(_NAN)
        _start_unit = _c_int(_UNSET)
        _start_value = _c_double(_NAN)
        _stop_unit = _c_int(_UNSET)
        _stop_value = _c_double(_NAN)
        with _LOCK:
            h = self._handle("rk7153_GetConfigRamp1")
            status = _lib().rk7153_GetConfigRamp1(h, _byref(_waveform), _byref(_sweep_count), _byref(_dwell_hours), _byref(_dwell_minutes), _byref(_dwell_seconds), _byref(_step_unit), _byref(_step_width), _byref(_start_unit), _byref(_start_value), _byref(_stop_unit), _byref(_stop_value))
        if status:
            self._raise("rk7153_GetConfigRamp1", status)
        return (_selector(Waveform, _waveform.value), _integer(_sweep_count.value), _integer(_dwell_hours.value), _integer(_dwell_minutes.value), _number(_dwell_seconds.value), _selector(Unit, _step_unit.value), _number(_step_width.value), _selector(Unit, _start_unit.value), _number(_start_value.value), _selector(Unit, _stop_unit.value), _number(_stop_value.value))

    def set_ramp_start(self, run: Union[RampRun, int]) -> None:
        """Starts or stops the ramp run.

        Starts or stops the ramp run (sweep or list): sends `"ramp:start"` for RK7153_RAMP_START or
        `"ramp:stop"` for RK7153_RAMP_STOP.
        run: RK7153_RAMP_START or RK7153_RAMP_STOP.
        Returns: 0; -1 handle; -2 run outside 0..1; or a link status (230, 231, 300, 301).

        Calls rk7153_SetRampStart.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetRampStart")
            status = _lib().rk7153_SetRampStart(h, _index(run))
        if status:
            self._raise("rk7153_SetRampStart", status)

    def set_ramp_step(self, direction: Union[RampStep, int]) -> None:
        """Moves the ramp by one step.

        Moves the ramp by one step: sends `"ramp:step up"` for RK7153_STEP_UP or `"ramp:step down"`
        for RK7153_STEP_DOWN.
        direction: RK7153_STEP_UP or RK7153_STEP_DOWN.
        Returns: 0; -1 handle; -2 direction outside 0..1; or a link status (230, 231, 300, 301).

        Calls rk7153_SetRampStep.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetRampStep")
            status = _lib().rk7153_SetRampStep(h, _index(direction))
        if status:
            self._raise("rk7153_SetRampStep", status)

    def set_config_ramp2(self, waveform: Union[Waveform, int], list_count: int, number_of_points: int, point_number: int) -> None:
        """Configures the list run.

        Configures the list run. Checks, in this order: handle (-1), waveform RK7153_WAVE_* (-2),
        listCount 0..99 (-3), numberOfPoints 2..31 (-4), pointNumber 1..31 (-5). Sends
        `"sour:list:wav sawt"` or `"sour:list:wav tri"`, `"SOUR:LIST:COUN <listCount>"`,
        `"SOUR:LIST:POIN <numberOfPoints>"` and `"SOUR:LIST:NUMB <pointNumber>"` (the selected
        point). rk7153_SetRampStart and rk7153_SetRampStep run it.
        waveform: Waveform, RK7153_WAVE_*.
        list_count: List count (0 to 99).
        number_of_points: Number of points of the list (2 to 31).
        point_number: Point to select (1 to 31).
        Returns: 0, the failed check's code, or a link status (230, 231, 300, 301).

        Calls rk7153_SetConfigRamp2.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetConfigRamp2")
            status = _lib().rk7153_SetConfigRamp2(h, _index(waveform), _index(list_count), _index(number_of_points), _index(point_number))
        if status:
            self._raise("rk7153_SetConfigRamp2", status)

    def get_config_ramp2(self) -> Tuple[Optional[int], Waveform, Optional[int], Optional[int]]:
        """Reads the list run configuration.

        Reads the list run: `"SOUR:LIST:WAV?"` gives *waveform (SAWT sawtooth, else TRI triangle),
        `"SOUR:LIST:COUN?"` *listCount, `"SOUR:LIST:POIN?"` *numberOfPoints and `"SOUR:LIST:NUMB?"`
        *pointNumber (the selected point; note the argument order).
        point_number: Receives the selected point.
        waveform: Receives the waveform, RK7153_WAVE_*.
        list_count: Receives the list count.
        number_of_points: Receives the number of points.
        Returns: 0; -1 handle; -2 the waveform answer holds neither SAWT nor TRI (nothing written,
            nothing more sent); or a link status (230, 231, 300, 301).

        Calls rk7153_GetConfigRamp2.
        Returns (point_number, waveform, list_count, number_of_points).
        None stands for an output that the answer left unwritten.
        Raises Rk7153Error when the status is not 0.
        """
        _point_number = _c_int(_UNSET)
        _waveform = _c_int(_UNSET)
        _list_count = _c_int(_UNSET)
        _number_of_points = _c_int(_UNSET)
        with _LOCK:
            h = self._handle("rk7153_GetConfigRamp2")
            status = _lib().rk7153_GetConfigRamp2(h, _byref(_point_number), _byref(_waveform), _byref(_list_count), _byref(_number_of_points))
        if status:
            self._raise("rk7153_GetConfigRamp2", status)
        return (_integer(_point_number.value), _selector(Waveform, _waveform.value), _integer(_list_count.value), _integer(_number_of_points.value))

    def set_config_list_ramp2(self, unit: Union[Unit, int], point_number: int, value: float, dwell_hours: int, dwell_minutes: int, dwell_seconds: float, model_variant: Union[Model, int]) -> None:
        """Sets one list point.

        Sets one list point. Checks, in this order: handle (-1), unit 0..7 (-2), pointNumber 1..30
        (-3), dwellHours 0..99 (-4), dwellMinutes 0..59 (-5), dwellSeconds 0.0..59.9 (-6). Sends
        `"SOUR:LIST:NUMB <pointNumber>"` and `"SOUR:LIST:DWEL <h>,<m>,<s>"`; only then checks value
        against the output bounds of unit for modelVariant (-7; the point then stays selected with
        its new dwell time), and sends `"SOUR:LIST:VOLT <value><unit>"`, with SOUR:LIST:CURR for a
        current unit and SOUR:LIST:TCO for a temperature unit.
        unit: Unit selector, RK7153_UNIT_*.
        point_number: Point to set (1 to 30).
        value: Value of the point, in unit.
        dwell_hours: Dwell time, hours (0 to 99).
        dwell_minutes: Dwell time, minutes (0 to 59).
        dwell_seconds: Dwell time, seconds (0.0 to 59.9).
        model_variant: Model variant, RK7153_MODEL_* (chooses bounds; never sent).
        Returns: 0, the failed check's code, or a link status (230, 231, 300, 301).

        Calls rk7153_SetConfigListRamp2.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetConfigListRamp2")
            status = _lib().rk7153_SetConfigListRamp2(h, _index(unit), _index(point_number), value, _index(dwell_hours), _index(dwell_minutes), dwell_seconds, _index(model_variant))
        if status:
            self._raise("rk7153_SetConfigListRamp2", status)

    def get_config_list_ramp2(self, point_number: int) -> Tuple[Unit, Optional[float], Optional[int], Optional[int], Optional[float]]:
        """Reads one list point.

        Reads one list point: sends `"SOUR:LIST:NUMB <pointNumber>"` (any number, unchecked), then
        `"sour:list:dwel?"`, which gives *dwellHours, *dwellMinutes and *dwellSeconds, then
        `"SOUR:LIST:VAL?"`, which gives *value (written even when the unit is not recognised) and
        *unit (the first of UV, MV, V, UA, MA, C, F, K in the answer).
        point_number: Point to read (sent unchecked).
        unit: Receives the unit selector, RK7153_UNIT_*.
        value: Receives the value.
        dwell_hours: Receives the dwell time, hours.
        dwell_minutes: Receives the dwell time, minutes.
        dwell_seconds: Receives the dwell time, seconds.
        Returns: 0; -1 handle; -2 the value answer names no unit (*unit untouched); or a link status
            (230, 231, 300, 301).

        Calls rk7153_GetConfigListRamp2.
        Returns (unit, value, dwell_hours, dwell_minutes, dwell_seconds).
        None stands for an output that the answer left unwritten.
        Raises Rk7153Error when the status is not 0.
        """
        _unit = _c_int(_UNSET)
        _value = _c_double(_NAN)
        _dwell_hours = _c_int(_UNSET)
        _dwell_minutes = _c_int(_UNSET)
        _dwell_seconds = _c_double(_NAN)
        with _LOCK:
            h = self._handle("rk7153_GetConfigListRamp2")
            status = _lib().rk7153_GetConfigListRamp2(h, _index(point_number), _byref(_unit), _byref(_value), _byref(_dwell_hours), _byref(_dwell_minutes), _byref(_dwell_seconds))
        if status:
            self._raise("rk7153_GetConfigListRamp2", status)
        return (_selector(Unit, _unit.value), _number(_value.value), _integer(_dwell_hours.value), _integer(_dwell_minutes.value), _number(_dwell_seconds.value))

    def set_config_range_mode(self, range: Union[Range, int], model_variant: Union[Model, int]) -> None:
        """Sets the voltage range.

        Sets the voltage range: RK7153_RANGE_AUTO sends `"SOUR:VOLT:RANG:AUTO 1"` only; the fixed
        ranges send `"SOUR:VOLT:RANG:AUTO 0"`, then `"SOUR:VOLT:RANG 300MV"`, `"SOUR:VOLT:RANG 3V"`,
        or for RK7153_RANGE_TOP `"SOUR:VOLT:RANG 60V"` (modelVariant 1) or `"SOUR:VOLT:RANG 30V"`
        (any other).
        range: Voltage range, RK7153_RANGE_*.
        model_variant: Model variant, RK7153_MODEL_* (chooses bounds; never sent).
        Returns: 0; -1 handle; -2 range outside 0..3; or a link status (230, 231, 300, 301); automatic
            ranging stays off when the range command fails.

        Calls rk7153_SetConfigRangeMode.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetConfigRangeMode")
            status = _lib().rk7153_SetConfigRangeMode(h, _index(range), _index(model_variant))
        if status:
            self._raise("rk7153_SetConfigRangeMode", status)

    def get_config_range_mode(self) -> Range:
        """Reads the voltage range.

        Reads the voltage range: sends `"SOUR:VOLT:RANG:AUTO?"`; a number other than 0 writes
        RK7153_RANGE_AUTO to *range. For 0 it sends `"SOUR:VOLT:RANG?"` and writes the first found of
        300MV (RK7153_RANGE_300MV), 3V (_3V), 30V or 60V (_TOP).
        range: Receives the voltage range, RK7153_RANGE_*.
        Returns: 0; -1 handle; -2 the first answer holds no number (no second query) or the range
            answer names no range (*range untouched in both cases); or a link status (230, 231, 300,
            301).

        Calls rk7153_GetConfigRangeMode.
        Returns range.
        Raises Rk7153Error when the status is not 0.
        """
        _range = _c_int(_UNSET)
        with _LOCK:
            h = self._handle("rk7153_GetConfigRangeMode")
            status = _lib().rk7153_GetConfigRangeMode(h, _byref(_range))
        if status:
            self._raise("rk7153_GetConfigRangeMode", status)
        result: Range = _selector(Range, _range.value)
        return result

    def set_config_output_limit_v(self, voltage_limit: int, model_variant: Union[Model, int]) -> None:
        """Sets the voltage limit.

        Sets the voltage limit in whole volts: sends `"SOUR:VOLT:PROT:LEV <voltageLimit>V"`.
        voltage_limit: Voltage limit in whole volts.
        model_variant: Model variant, RK7153_MODEL_* (chooses bounds; never sent).
        Returns: 0; -1 handle; -2 voltageLimit outside 1..62 (modelVariant 1) or 1..32 (any other); or
            a link status (230, 231, 300, 301).

        Calls rk7153_SetConfigOutputLimitV.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetConfigOutputLimitV")
            status = _lib().rk7153_SetConfigOutputLimitV(h, _index(voltage_limit), _index(model_variant))
        if status:
            self._raise("rk7153_SetConfigOutputLimitV", status)

    def set_config_output_limit_c(self, current_limit: int, model_variant: Union[Model, int]) -> None:
        """Sets the current limit.

        Sets the current limit in whole milliamperes: sends `"sour:curr:prot:lev <currentLimit>MA"`.
        current_limit: Current limit in whole milliamperes.
        model_variant: Model variant, RK7153_MODEL_* (chooses bounds; never sent).
        Returns: 0; -1 handle; -2 currentLimit outside 1..24 (modelVariant 1) or 1..55 (any other); or
            a link status (230, 231, 300, 301).

        Calls rk7153_SetConfigOutputLimitC.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetConfigOutputLimitC")
            status = _lib().rk7153_SetConfigOutputLimitC(h, _index(current_limit), _index(model_variant))
        if status:
            self._raise("rk7153_SetConfigOutputLimitC", status)

    def get_config_output_limit(self) -> Tuple[Optional[int], Optional[int]]:
        """Reads the voltage and current limits.

        Reads both limits: `"sour:volt:prot:lev?"` gives *voltageLimit, then `"sour:curr:prot:lev?"`
        *currentLimit, each the whole number answered, unchecked.
        voltage_limit: Receives the voltage limit.
        current_limit: Receives the current limit.
        Returns: 0; -1 handle; or a link status (230, 231, 300, 301); *voltageLimit stays written when
            the second query fails.

        Calls rk7153_GetConfigOutputLimit.
        Returns (voltage_limit, current_limit).
        None stands for an output that the answer left unwritten.
        Raises Rk7153Error when the status is not 0.
        """
        _voltage_limit = _c_int(_UNSET)
        _current_limit = _c_int(_UNSET)
        with _LOCK:
            h = self._handle("rk7153_GetConfigOutputLimit")
            status = _lib().rk7153_GetConfigOutputLimit(h, _byref(_voltage_limit), _byref(_current_limit))
        if status:
            self._raise("rk7153_GetConfigOutputLimit", status)
        return (_integer(_voltage_limit.value), _integer(_current_limit.value))

    def set_config_sense(self, sense: Union[Sense, int]) -> None:
        """Chooses the sense input.

        Chooses the sense input: sends `"sour:volt:alc:sour int"` for RK7153_SENSE_INTERNAL or
        `"sour:volt:alc:sour ext"` for RK7153_SENSE_EXTERNAL.
        sense: Sense input, RK7153_SENSE_*.
        Returns: 0; -1 handle; -2 sense outside 0..1; or a link status (230, 231, 300, 301).

        Calls rk7153_SetConfigSense.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetConfigSense")
            status = _lib().rk7153_SetConfigSense(h, _index(sense))
        if status:
            self._raise("rk7153_SetConfigSense", status)

    def get_config_sense(self) -> Sense:
        """Reads the sense input.

        Reads the sense input: sends `"sour:volt:alc:sour?"`. *sense receives RK7153_SENSE_INTERNAL
        when the answer contains INT, else _EXTERNAL for EXT.
        sense: Receives the sense input, RK7153_SENSE_*.
        Returns: 0; -1 handle; -2 neither found (*sense untouched); or a link status (230, 231, 300,
            301).

        Calls rk7153_GetConfigSense.
        Returns sense.
        Raises Rk7153Error when the status is not 0.
        """
        _sense = _c_int(_UNSET)
        with _LOCK:
            h = self._handle("rk7153_GetConfigSense")
            status = _lib().rk7153_GetConfigSense(h, _byref(_sense))
        if status:
            self._raise("rk7153_GetConfigSense", status)
        result: Sense = _selector(Sense, _sense.value)
        return result

    def set_config_delta_value(self, unit: Union[Unit, int], delta: float, model_variant: Union[Model, int]) -> None:
        """Sets the delta step.

        Sets the delta step: sends `"SOUR:VOLT:DELT <delta><unit>"`, with SOUR:CURR:DELT for a
        current unit and SOUR:TCO:DELT for a temperature unit. delta runs from 0 to 120 V
        (modelVariant 1) or 60 V (other) in any voltage unit, 44 mA or 104 mA in any current unit,
        3000 degC, 5400 degF or 3000 K.
        unit: Unit selector, RK7153_UNIT_*.
        delta: Delta step, in unit.
        model_variant: Model variant, RK7153_MODEL_* (chooses bounds; never sent).
        Returns: 0; -1 handle; -2 unit outside 0..7; -3, -4 or -5 a voltage, current or temperature
            delta outside its bounds; or a link status (230, 231, 300, 301).

        Calls rk7153_SetConfigDeltaValue.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetConfigDeltaValue")
            status = _lib().rk7153_SetConfigDeltaValue(h, _index(unit), delta, _index(model_variant))
        if status:
            self._raise("rk7153_SetConfigDeltaValue", status)

    def get_config_delta_value(self, quantity: Union[DeltaQuantity, int]) -> Tuple[Unit, Optional[float]]:
        """Reads a delta step.

        Reads a delta step: sends `"SOUR:VOLT:DELT?"`, `"SOUR:CURR:DELT?"` or `"SOUR:TCO:DELT?"` for
        quantity RK7153_DELTA_VOLTAGE, _CURRENT or _TEMPERATURE. *unit receives the selector matched
        on the letters after the number (UV, MV, V, UA, MA, C, F, K in this order); only then *delta
        receives the number.
        quantity: Quantity, RK7153_DELTA_VOLTAGE, _CURRENT or _TEMPERATURE.
        unit: Receives the unit selector, RK7153_UNIT_*.
        delta: Receives the delta step.
        Returns: 0; -1 handle; -2 quantity outside 0..2; -3 no unit recognised (neither output
            written); or a link status (230, 231, 300, 301).

        Calls rk7153_GetConfigDeltaValue.
        Returns (unit, delta).
        None stands for an output that the answer left unwritten.
        Raises Rk7153Error when the status is not 0.
        """
        _unit = _c_int(_UNSET)
        _delta = _c_double(_NAN)
        with _LOCK:
            h = self._handle("rk7153_GetConfigDeltaValue")
            status = _lib().rk7153_GetConfigDeltaValue(h, _index(quantity), _byref(_unit), _byref(_delta))
        if status:
            self._raise("rk7153_GetConfigDeltaValue", status)
        return (_selector(Unit, _unit.value), _number(_delta.value))

    def set_add_delta_value(self, direction: Union[DeltaDirection, int]) -> None:
        """Applies the delta once.

        Applies the delta once: sends `"Sour:DELT:ADD"` for RK7153_DELTA_ADD or `"Sour:DELT:SUB"` for
        RK7153_DELTA_SUBTRACT.
        direction: RK7153_DELTA_ADD or RK7153_DELTA_SUBTRACT.
        Returns: 0; -1 handle; -2 direction outside 0..1; or a link status (230, 231, 300, 301).

        Calls rk7153_SetAddDeltaValue.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetAddDeltaValue")
            status = _lib().rk7153_SetAddDeltaValue(h, _index(direction))
        if status:
            self._raise("rk7153_SetAddDeltaValue", status)

    def set_config_voltage_div(self, factor: float) -> None:
        """Sets the voltage divider factor.

        Sets the divider factor: sends `"SOUR:VOLT:DIV <factor>"`.
        factor: Divider factor (1.0 to 1010.0).
        Returns: 0; -1 handle; -2 factor outside 1.0..1010.0; or a link status (230, 231, 300, 301).

        Calls rk7153_SetConfigVoltageDiv.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetConfigVoltageDiv")
            status = _lib().rk7153_SetConfigVoltageDiv(h, factor)
        if status:
            self._raise("rk7153_SetConfigVoltageDiv", status)

    def set_config_voltage_div_state(self, state: int) -> None:
        """Switches the voltage divider on or off.

        Switches the divider: sends `"SOUR:VOLT:DIV:STAT <state>"`, 1 on, 0 off.
        state: 1 switches the divider on, 0 off.
        Returns: 0; -1 handle; -2 state outside 0..1; or a link status (230, 231, 300, 301).

        Calls rk7153_SetConfigVoltageDivState.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetConfigVoltageDivState")
            status = _lib().rk7153_SetConfigVoltageDivState(h, _index(state))
        if status:
            self._raise("rk7153_SetConfigVoltageDivState", status)

    def get_config_voltage_div_state(self) -> Tuple[Optional[int], Optional[float]]:
        """Reads the voltage divider.

        Reads the divider: `"sour:volt:div?"` gives *factor, then `"sour:volt:div:stat?"` *state (the
        integer answered, unchecked).
        state: Receives the divider state.
        factor: Receives the divider factor.
        Returns: 0; -1 handle; or a link status (230, 231, 300, 301); *factor stays written when the
            second query fails.

        Calls rk7153_GetConfigVoltageDivState.
        Returns (state, factor).
        None stands for an output that the answer left unwritten.
        Raises Rk7153Error when the status is not 0.
        """
        _state = _c_int(_UNSET)
        _factor = _c_double(_NAN)
        with _LOCK:
            h = self._handle("rk7153_GetConfigVoltageDivState")
            status = _lib().rk7153_GetConfigVoltageDivState(h, _byref(_state), _byref(_factor))
        if status:
            self._raise("rk7153_GetConfigVoltageDivState", status)
        return (_integer(_state.value), _number(_factor.value))

    def set_config_tc(self, unit: Union[Unit, int], type: Union[Thermocouple, int], scale: Union[Scale, int]) -> None:
        """Configures the thermocouple simulation.

        Configures the thermocouple simulation. Checks, in this order (the unit last): handle (-1),
        type RK7153_TC_* 0..13 (-2), scale RK7153_SCALE_* 0..1 (-3), unit RK7153_UNIT_DEGC, _DEGF or
        _K (-4). Sends `"CONF:TEMP:TCO <type>"` (R, S, B, J, T, E, K, U, L, N, C, D, G2 or M),
        `"CONF:TEMP:SCAL IPTS68"` or `"CONF:TEMP:SCAL ITS90"`, and `"UNIT:TEMP:TCO C"`,
        `"UNIT:TEMP:TCO F"` or `"UNIT:TEMP:TCO K"`.
        unit: RK7153_UNIT_DEGC, _DEGF or _K.
        type: Thermocouple type, RK7153_TC_*.
        scale: Temperature scale, RK7153_SCALE_*.
        Returns: 0, the failed check's code, or a link status (230, 231, 300, 301).

        Calls rk7153_SetConfigTc.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetConfigTc")
            status = _lib().rk7153_SetConfigTc(h, _index(unit), _index(type), _index(scale))
        if status:
            self._raise("rk7153_SetConfigTc", status)

    def set_config_tc_unit(self, unit: Union[Unit, int]) -> None:
        """Sets the thermocouple temperature unit alone.

        Sets the thermocouple temperature unit alone: sends `"UNIT:TEMP:TCO C"`, `"UNIT:TEMP:TCO F"`
        or `"UNIT:TEMP:TCO K"` for RK7153_UNIT_DEGC, _DEGF or _K.
        unit: RK7153_UNIT_DEGC, _DEGF or _K.
        Returns: 0; -1 handle; -2 unit outside 5..7; or a link status (230, 231, 300, 301).

        Calls rk7153_SetConfigTcUnit.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetConfigTcUnit")
            status = _lib().rk7153_SetConfigTcUnit(h, _index(unit))
        if status:
            self._raise("rk7153_SetConfigTcUnit", status)

    def get_config_tc(self) -> Tuple[Unit, Thermocouple, Scale]:
        """Reads the thermocouple configuration.

        Reads the configuration, each query only after the previous answer was understood:
        `"conf:temp:tco?"` gives *type (the answer must begin with the type's letters, e.g. G2 for
        RK7153_TC_G2), `"conf:temp:scal?"` *scale (IPTS68, else ITS90, anywhere), and
        `"unit:temp:tco?"` *unit (the first of C, F, K anywhere: RK7153_UNIT_DEGC.._K).
        unit: Receives RK7153_UNIT_DEGC, _DEGF or _K.
        type: Receives the thermocouple type, RK7153_TC_*.
        scale: Receives the temperature scale, RK7153_SCALE_*.
        Returns: 0; -1 handle; -2 the type answer begins with no known type; -3 no scale found; -4 no
            unit found (the outputs before stay written); or a link status (230, 231, 300, 301).

        Calls rk7153_GetConfigTc.
        Returns (unit, type, scale).
        Raises Rk7153Error when the status is not 0.
        """
        _unit = _c_int(_UNSET)
        _type = _c_int(_UNSET)
        _scale = _c_int(_UNSET)
        with _LOCK:
            h = self._handle("rk7153_GetConfigTc")
            status = _lib().rk7153_GetConfigTc(h, _byref(_unit), _byref(_type), _byref(_scale))
        if status:
            self._raise("rk7153_GetConfigTc", status)
        return (_selector(Unit, _unit.value), _selector(Thermocouple, _type.value), _selector(Scale, _scale.value))

    def check_tc_option(self) -> Optional[int]:
        """Asks for the option catalogue.

        Asks for the option catalogue: sends `"INST:CAT?"`. *option receives the number the answer
        begins with; the answer is not examined further.
        option: Receives the number the catalogue answer begins with.
        Returns: 0; -1 handle; or a link status (230, 231, 300, 301).

        Calls rk7153_CheckTcOption.
        Returns option.
        None stands for an output that the answer left unwritten.
        Raises Rk7153Error when the status is not 0.
        """
        _option = _c_int(_UNSET)
        with _LOCK:
            h = self._handle("rk7153_CheckTcOption")
            status = _lib().rk7153_CheckTcOption(h, _byref(_option))
        if status:
            self._raise("rk7153_CheckTcOption", status)
        result: Optional[int] = _integer(_option.value)
        return result

    def set_config_rj_type(self, mode: Union[ReferenceJunction, int]) -> None:
        """Chooses the reference junction mode.

        Chooses the reference junction mode: sends `"SENS:TCO:REFJ RJ-MAN"` for RK7153_RJ_MANUAL or
        `"SENS:TCO:REFJ RJ-EXT"` for RK7153_RJ_EXTERNAL.
        mode: Reference junction mode, RK7153_RJ_*.
        Returns: 0; -1 handle; -2 mode outside 0..1; or a link status (230, 231, 300, 301).

        Calls rk7153_SetConfigRjType.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetConfigRjType")
            status = _lib().rk7153_SetConfigRjType(h, _index(mode))
        if status:
            self._raise("rk7153_SetConfigRjType", status)

    def get_config_rj_type(self) -> ReferenceJunction:
        """Reads the reference junction mode.

        Reads the mode: sends `"sens:tco:refj?"`. *mode receives RK7153_RJ_MANUAL when the answer
        contains RJ-MAN, else RK7153_RJ_EXTERNAL for RJ-EXT.
        mode: Receives the mode, RK7153_RJ_*.
        Returns: 0; -1 handle; -2 neither found (*mode untouched); or a link status (230, 231, 300,
            301).

        Calls rk7153_GetConfigRjType.
        Returns mode.
        Raises Rk7153Error when the status is not 0.
        """
        _mode = _c_int(_UNSET)
        with _LOCK:
            h = self._handle("rk7153_GetConfigRjType")
            status = _lib().rk7153_GetConfigRjType(h, _byref(_mode))
        if status:
            self._raise("rk7153_GetConfigRjType", status)
        result: ReferenceJunction = _selector(ReferenceJunction, _mode.value)
        return result

    def set_rj_temp_value_man(self, unit: Union[Unit, int], temperature: float) -> None:
        """Sets the manual reference-junction temperature.

        Sets the manual reference-junction temperature: sends `"SENS:TCO:REFJ:TMAN
        <temperature><unit>"` for unit RK7153_UNIT_DEGC (-50..150), _DEGF (-58..302) or _K
        (223.15..423.15).
        unit: RK7153_UNIT_DEGC, _DEGF or _K.
        temperature: Temperature, in unit.
        Returns: 0; -1 handle; -2 unit outside 5..7; -3 temperature outside the bounds of its unit; or
            a link status (230, 231, 300, 301).

        Calls rk7153_SetRjTempValueMan.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetRjTempValueMan")
            status = _lib().rk7153_SetRjTempValueMan(h, _index(unit), temperature)
        if status:
            self._raise("rk7153_SetRjTempValueMan", status)

    def get_rj_temp_value_man(self) -> Tuple[Optional[Unit], Optional[float]]:
        """Reads the manual reference-junction temperature.

        Reads the manual temperature: sends `"sens:tco:refj:tman?"`. *unit receives the first of C,
        F, K found anywhere in the answer (RK7153_UNIT_DEGC.._K) and is left untouched when there is
        none; *temperature receives the answer's first number.
        unit: Receives RK7153_UNIT_DEGC, _DEGF or _K.
        temperature: Receives the temperature.
        Returns: 0; -1 handle; or a link status (230, 231, 300, 301).

        Calls rk7153_GetRjTempValueMan.
        Returns (unit, temperature).
        None stands for an output that the answer left unwritten.
        Raises Rk7153Error when the status is not 0.
        """
        _unit = _c_int(_UNSET)
        _temperature = _c_double(_NAN)
        with _LOCK:
            h = self._handle("rk7153_GetRjTempValueMan")
            status = _lib().rk7153_GetRjTempValueMan(h, _byref(_unit), _byref(_temperature))
        if status:
            self._raise("rk7153_GetRjTempValueMan", status)
        return (_selector(Unit, _unit.value), _number(_temperature.value))

    def get_rj_temp_value(self) -> Tuple[Unit, Optional[float]]:
        """Reads the reference-junction temperature the instrument reports.

        Reads the reference-junction temperature the instrument reports: sends
        `"sens:tco:refj:temp?"`; *unit and *temperature as for rk7153_GetRjTempValueMan.
        unit: Receives RK7153_UNIT_DEGC, _DEGF or _K.
        temperature: Receives the temperature.
        Returns: 0; -1 handle; -2 the answer holds none of C, F, K (neither output written); or a link
            status (230, 231, 300, 301).

        Calls rk7153_GetRjTempValue.
        Returns (unit, temperature).
        None stands for an output that the answer left unwritten.
        Raises Rk7153Error when the status is not 0.
        """
        _unit = _c_int(_UNSET)
        _temperature = _c_double(_NAN)
        with _LOCK:
            h = self._handle("rk7153_GetRjTempValue")
            status = _lib().rk7153_GetRjTempValue(h, _byref(_unit), _byref(_temperature))
        if status:
            self._raise("rk7153_GetRjTempValue", status)
        return (_selector(Unit, _unit.value), _number(_temperature.value))

    def get_tc_voltage_extern(self) -> Tuple[Optional[float], Unit, Optional[float], Unit]:
        """Reads the thermocouple voltages UT and U0.

        Reads the thermocouple voltages: `"CALC:TCO:UT?"` gives *ut, written even when the unit is
        not recognised, and *utUnit, the first of UV, MV, V in the letters after the number
        (RK7153_UNIT_UV.._V); then `"CALC:TCO:U0?"` gives *u0 and *u0Unit alike.
        ut: Receives the voltage UT.
        ut_unit: Receives the unit selector of UT.
        u0: Receives the voltage U0.
        u0_unit: Receives the unit selector of U0.
        Returns: 0; -1 handle; -2 the unit of UT not recognised (U0 not queried); -3 the unit of U0
            not recognised; or a link status (230, 231, 300, 301).

        Calls rk7153_GetTcVoltageExtern.
        Returns (ut, ut_unit, u0, u0_unit).
        None stands for an output that the answer left unwritten.
        Raises Rk7153Error when the status is not 0.
        """
        _ut = _c_double(_NAN)
        _ut_unit = _c_int(_UNSET)
        _u0 = _c_double(_NAN)
        _u0_unit = _c_int(_UNSET)
        with _LOCK:
            h = self._handle("rk7153_GetTcVoltageExtern")
            status = _lib().rk7153_GetTcVoltageExtern(h, _byref(_ut), _byref(_ut_unit), _byref(_u0), _byref(_u0_unit))
        if status:
            self._raise("rk7153_GetTcVoltageExtern", status)
        return (_number(_ut.value), _selector(Unit, _ut_unit.value), _number(_u0.value), _selector(Unit, _u0_unit.value))

    def set_config_coefficient(self, c1: float, c2: float, c3: float, c4: float, c5: float) -> None:
        """Writes the Pt100 coefficient set in use.

        Writes the Pt100 coefficient set in use: sends `"scal:pt100 <c1>,<c2>,<c3>,<c4>,<c5>"`, each
        in fixed-point notation with at least six decimals and seven significant digits (-5.775E-07
        goes out as -0.0000005775).
        c1: Coefficient 1.
        c2: Coefficient 2.
        c3: Coefficient 3.
        c4: Coefficient 4.
        c5: Coefficient 5.
        Returns: 0; -1 handle; RK7153_ERR_COEFFICIENT1..5 (-2..-6) for the first coefficient that is
            not finite, too small to write (below 1E-24 but not 0) or whose text would make the line
            longer than 98 characters (nothing sent); or a link status (230, 231, 300, 301).

        Calls rk7153_SetConfigCoefficient.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetConfigCoefficient")
            status = _lib().rk7153_SetConfigCoefficient(h, c1, c2, c3, c4, c5)
        if status:
            self._raise("rk7153_SetConfigCoefficient", status)

    def get_config_coefficient(self) -> Tuple[Optional[float], Optional[float], Optional[float], Optional[float], Optional[float]]:
        """Reads the Pt100 coefficient set in use.

        Reads the set in use: sends `"scal:pt100?"`; *c1 to *c5 receive the answer's numbers
        (separated by commas or blanks) in order; an output without its number keeps its value.
        c1: Receives coefficient 1.
        c2: Receives coefficient 2.
        c3: Receives coefficient 3.
        c4: Receives coefficient 4.
        c5: Receives coefficient 5.
        Returns: 0; -1 handle; or a link status (230, 231, 300, 301), with nothing written.

        Calls rk7153_GetConfigCoefficient.
        Returns (c1, c2, c3, c4, c5).
        None stands for an output that the answer left unwritten.
        Raises Rk7153Error when the status is not 0.
        """
        _c1 = _c_double(_NAN)
        _c2 = _c_double(_NAN)
        _c3 = _c_double(_NAN)
        _c4 = _c_double(_NAN)
        _c5 = _c_double(_NAN)
        with _LOCK:
            h = self._handle("rk7153_GetConfigCoefficient")
            status = _lib().rk7153_GetConfigCoefficient(h, _byref(_c1), _byref(_c2), _byref(_c3), _byref(_c4), _byref(_c5))
        if status:
            self._raise("rk7153_GetConfigCoefficient", status)
        return (_number(_c1.value), _number(_c2.value), _number(_c3.value), _number(_c4.value), _number(_c5.value))

    def get_config_din_coefficient(self) -> Tuple[Optional[float], Optional[float], Optional[float], Optional[float], Optional[float]]:
        """Reads the instrument's standard (DIN) Pt100 coefficient set.

        Reads the instrument's standard (DIN) set: sends `"scal:pt100:din?"`; outputs and returns as
        for rk7153_GetConfigCoefficient.
        c1: Receives coefficient 1.
        c2: Receives coefficient 2.
        c3: Receives coefficient 3.
        c4: Receives coefficient 4.
        c5: Receives coefficient 5.
        Returns: as for rk7153_GetConfigCoefficient.

        Calls rk7153_GetConfigDinCoefficient.
        Returns (c1, c2, c3, c4, c5).
        None stands for an output that the answer left unwritten.
        Raises Rk7153Error when the status is not 0.
        """
        _c1 = _c_double(_NAN)
        _c2 = _c_double(_NAN)
        _c3 = _c_double(_NAN)
        _c4 = _c_double(_NAN)
        _c5 = _c_double(_NAN)
        with _LOCK:
            h = self._handle("rk7153_GetConfigDinCoefficient")
            status = _lib().rk7153_GetConfigDinCoefficient(h, _byref(_c1), _byref(_c2), _byref(_c3), _byref(_c4), _byref(_c5))
        if status:
            self._raise("rk7153_GetConfigDinCoefficient", status)
        return (_number(_c1.value), _number(_c2.value), _number(_c3.value), _number(_c4.value), _number(_c5.value))

    def set_config_display_mode(self, mode: Union[DisplayMenu, int]) -> None:
        """Chooses the display menu.

        Chooses the display menu: sends `"DISP:MENU DX"`, `"DISP:MENU RJTEMP"`, `"DISP:MENU UT"`,
        `"DISP:MENU U0"`, `"DISP:MENU SOUR"` or `"DISP:MENU PT100"` for RK7153_DISPLAY_DX, _RJTEMP,
        _UT, _U0, _SOURCE or _PT100.
        mode: Display menu, RK7153_DISPLAY_*.
        Returns: 0; -1 handle; -2 mode outside 0..5; or a link status (230, 231, 300, 301).

        Calls rk7153_SetConfigDisplayMode.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetConfigDisplayMode")
            status = _lib().rk7153_SetConfigDisplayMode(h, _index(mode))
        if status:
            self._raise("rk7153_SetConfigDisplayMode", status)

    def set_config_display_contrast(self, contrast: float) -> None:
        """Sets the display contrast.

        Sets the display contrast: sends `":DISP:CONT <contrast>"`.
        contrast: Contrast (0.0 to 1.0).
        Returns: 0; -1 handle; -2 contrast outside 0.0..1.0; or a link status (230, 231, 300, 301).

        Calls rk7153_SetConfigDisplayContrast.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetConfigDisplayContrast")
            status = _lib().rk7153_SetConfigDisplayContrast(h, contrast)
        if status:
            self._raise("rk7153_SetConfigDisplayContrast", status)

    def get_config_display_contrast(self) -> Optional[float]:
        """Reads the display contrast.

        Reads the contrast: sends `":DISP:CONT?"`; *contrast receives the number answered, unchecked.
        contrast: Receives the contrast.
        Returns: 0; -1 handle; or a link status (230, 231, 300, 301).

        Calls rk7153_GetConfigDisplayContrast.
        Returns contrast.
        None stands for an output that the answer left unwritten.
        Raises Rk7153Error when the status is not 0.
        """
        _contrast = _c_double(_NAN)
        with _LOCK:
            h = self._handle("rk7153_GetConfigDisplayContrast")
            status = _lib().rk7153_GetConfigDisplayContrast(h, _byref(_contrast))
        if status:
            self._raise("rk7153_GetConfigDisplayContrast", status)
        result: Optional[float] = _number(_contrast.value)
        return result

    def set_lock_system_keyboard(self, lock: int) -> None:
        """Locks or releases the front-panel keyboard.

        Locks (1) or releases (0) the front-panel keyboard: sends `"syst:kloc <lock>"`.
        lock: 1 locks the keyboard, 0 releases it.
        Returns: 0; -1 handle; -2 lock outside 0..1; or a link status (230, 231, 300, 301).

        Calls rk7153_SetLockSystemKeyboard.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetLockSystemKeyboard")
            status = _lib().rk7153_SetLockSystemKeyboard(h, _index(lock))
        if status:
            self._raise("rk7153_SetLockSystemKeyboard", status)

    def get_lock_system_keyboard(self) -> Optional[int]:
        """Reads the keyboard lock.

        Reads the keyboard lock: sends `"SYST:KLOC?"`; *lock receives the integer answered,
        unchecked.
        lock: Receives the keyboard lock.
        Returns: 0; -1 handle; or a link status (230, 231, 300, 301).

        Calls rk7153_GetLockSystemKeyboard.
        Returns lock.
        None stands for an output that the answer left unwritten.
        Raises Rk7153Error when the status is not 0.
        """
        _lock = _c_int(_UNSET)
        with _LOCK:
            h = self._handle("rk7153_GetLockSystemKeyboard")
            status = _lib().rk7153_GetLockSystemKeyboard(h, _byref(_lock))
        if status:
            self._raise("rk7153_GetLockSystemKeyboard", status)
        result: Optional[int] = _integer(_lock.value)
        return result

    def set_config_device_access(self, language: int, source: int, ramp: int, sweep_config: int, list_config: int, delta: int, store: int, recall: int, sense: int, protection: int, range: int, divider: int, thermocouple: int, reference_junction: int, scaling: int, config_store: int, config_recall: int, communication: int, contrast: int, status: int) -> None:
        """Writes all twenty front-panel access rights.

        Writes all twenty access rights, each 0 or 1. Every argument is checked before anything is
        sent; then `"acc:<item> <right>"` goes out for each item in argument order, from `"acc:lang
        <language>"` to `"acc:stat <status>"`.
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
        Returns: 0; -1 handle; -2..-21 the first bad right, by its argument position; or a link status
            (230, 231, 300, 301): the items sent before stay set, the later ones are not sent.

        Calls rk7153_SetConfigDeviceAccess.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetConfigDeviceAccess")
            status = _lib().rk7153_SetConfigDeviceAccess(h, _index(language), _index(source), _index(ramp), _index(sweep_config), _index(list_config), _index(delta), _index(store), _index(recall), _index(sense), _index(protection), _index(range), _index(divider), _index(thermocouple), _index(reference_junction), _index(scaling), _index(config_store), _index(config_recall), _index(communication), _index(contrast), _index(status))
        if status:
            self._raise("rk7153_SetConfigDeviceAccess", status)

    def get_config_device_access(self) -> Tuple[Optional[int], Optional[int], Optional[int], Optional[int], Optional[int], Optional[int], Optional[int], Optional[int], Optional[int], Optional[int], Optional[int], Optional[int], Optional[int], Optional[int], Optional[int], Optional[int], Optional[int], Optional[int], Optional[int], Optional[int]]:
        """Reads all twenty front-panel access rights.

        Reads all twenty access rights: sends `"acc:<item>?"` for each item in argument order, from
        `"acc:lang?"` to `"acc:stat?"`; each output receives the integer answered, unchecked, before
        the next query.
        language: Receives the right of `"acc:lang"`.
        source: Receives the right of `"acc:sour"`.
        ramp: Receives the right of `"acc:ramp"`.
        sweep_config: Receives the right of `"acc:swe:conf"`.
        list_config: Receives the right of `"acc:list:conf"`.
        delta: Receives the right of `"acc:delt"`.
        store: Receives the right of `"acc:stor"`.
        recall: Receives the right of `"acc:rec"`.
        sense: Receives the right of `"acc:sens"`.
        protection: Receives the right of `"acc:prot"`.
        range: Receives the right of `"acc:rang"`.
        divider: Receives the right of `"acc:div"`.
        thermocouple: Receives the right of `"acc:tco"`.
        reference_junction: Receives the right of `"acc:refj"`.
        scaling: Receives the right of `"acc:scal"`.
        config_store: Receives the right of `"acc:conf:stor"`.
        config_recall: Receives the right of `"acc:conf:rec"`.
        communication: Receives the right of `"acc:comm"`.
        contrast: Receives the right of `"acc:cont"`.
        status: Receives the right of `"acc:stat"`.
        Returns: 0; -1 handle; or a link status (230, 231, 300, 301); the outputs read before stay
            written.

        Calls rk7153_GetConfigDeviceAccess.
        Returns (language, source, ramp, sweep_config, list_config, delta, store, recall, sense, protection, range, divider, thermocouple, reference_junction, scaling, config_store, config_recall, communication, contrast, status).
        None stands for an output that the answer left unwritten.
        Raises Rk7153Error when the status is not 0.
        """
        _language = _c_int(_UNSET)
        _source = _c_int(_UNSET)
        _ramp = _c_int(_UNSET)
        _sweep_config = _c_int(_UNSET)
        _list_config = _c_int(_UNSET)
        _delta = _c_int(_UNSET)
        _store = _c_int(_UNSET)
        _recall = _c_int(_UNSET)
        _sense = _c_int(_UNSET)
        _protection = _c_int(_UNSET)
        _range = _c_int(_UNSET)
        _divider = _c_int(_UNSET)
        _thermocouple = _c_int(_UNSET)
        _reference_junction = _c_int(_UNSET)
        _scaling = _c_int(_UNSET)
        _config_store = _c_int(_UNSET)
        _config_recall = _c_int(_UNSET)
        _communication = _c_int(_UNSET)
        _contrast = _c_int(_UNSET)
        _status = _c_int(_UNSET)
        with _LOCK:
            h = self._handle("rk7153_GetConfigDeviceAccess")
            status = _lib().rk7153_GetConfigDeviceAccess(h, _byref(_language), _byref(_source), _byref(_ramp), _byref(_sweep_config), _byref(_list_config), _byref(_delta), _byref(_store), _byref(_recall), _byref(_sense), _byref(_protection), _byref(_range), _byref(_divider), _byref(_thermocouple), _byref(_reference_junction), _byref(_scaling), _byref(_config_store), _byref(_config_recall), _byref(_communication), _byref(_contrast), _byref(_status))
        if status:
            self._raise("rk7153_GetConfigDeviceAccess", status)
        return (_integer(_language.value), _integer(_source.value), _integer(_ramp.value), _integer(_sweep_config.value), _integer(_list_config.value), _integer(_delta.value), _integer(_store.value), _integer(_recall.value), _integer(_sense.value), _integer(_protection.value), _integer(_range.value), _integer(_divider.value), _integer(_thermocouple.value), _integer(_reference_junction.value), _integer(_scaling.value), _integer(_config_store.value), _integer(_config_recall.value), _integer(_communication.value), _integer(_contrast.value), _integer(_status.value))

    def set_store_output_value(self, memory: int) -> None:
        """Stores the present output value in a memory.

        Stores the present output value in memory 0..99: sends `"sour:stor <memory>"`.
        memory: Memory number (0 to 99).
        Returns: 0; -1 handle; -2 memory outside 0..99; or a link status (230, 231, 300, 301).

        Calls rk7153_SetStoreOutputValue.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetStoreOutputValue")
            status = _lib().rk7153_SetStoreOutputValue(h, _index(memory))
        if status:
            self._raise("rk7153_SetStoreOutputValue", status)

    def get_store_output_value(self, memory: int) -> Tuple[Unit, Optional[float], Unit, Optional[float]]:
        """Reads a value memory.

        Reads memory 0..99: sends `"sour:stor? <memory>"`. *unit1 and *unit2 receive the selectors
        matched on the letters after the first and second number (UV, MV, V, UA, MA, C, F, K in this
        order); only when both are recognised do *value1 and *value2 receive the numbers.
        memory: Memory number (0 to 99).
        unit1: Receives the unit selector of the first value.
        value1: Receives the first value.
        unit2: Receives the unit selector of the second value.
        value2: Receives the second value.
        Returns: 0; -1 handle; -2 memory outside 0..99; -3 first unit not recognised (nothing
            written); -4 second unit not recognised (only *unit1 written); or a link status (230,
            231, 300, 301).

        Calls rk7153_GetStoreOutputValue.
        Returns (unit1, value1, unit2, value2).
        None stands for an output that the answer left unwritten.
        Raises Rk7153Error when the status is not 0.
        """
        _unit1 = _c_int(_UNSET)
        _value1 = _c_double(_NAN)
        _unit2 = _c_int(_UNSET)
        _value2 = _c_double(_NAN)
        with _LOCK:
            h = self._handle("rk7153_GetStoreOutputValue")
            status = _lib().rk7153_GetStoreOutputValue(h, _index(memory), _byref(_unit1), _byref(_value1), _byref(_unit2), _byref(_value2))
        if status:
            self._raise("rk7153_GetStoreOutputValue", status)
        return (_selector(Unit, _unit1.value), _number(_value1.value), _selector(Unit, _unit2.value), _number(_value2.value))

    def set_store_id_output_value(self, memory: int, unit1: Union[Unit, int], value1: float, unit2: Union[Unit, int], value2: float, model_variant: Union[Model, int]) -> None:
        """Writes two values of one quantity into a memory.

        Writes two values of one quantity into memory 0..99: sends `"SOUR:STOR:VOLT
        <memory>,<value1><unit1>,<value2><unit2>"`, with SOUR:STOR:CURR for current units and
        SOUR:STOR:TCO for temperature units; the two units may differ within the quantity (V and MV).
        Checks, in this order: handle (-1), memory 0..99 (-2), unit1 0..7 (-3), unit2 0..7 (-4),
        value1 against the output bounds of unit1 for modelVariant (-5 voltage, -6 current, -7
        temperature), value2 likewise (-8, -9, -10).
        memory: Memory number (0 to 99).
        unit1: Unit selector of value1, RK7153_UNIT_*.
        value1: First value, in unit1.
        unit2: Unit selector of value2, RK7153_UNIT_*.
        value2: Second value, in unit2.
        model_variant: Model variant, RK7153_MODEL_* (chooses bounds; never sent).
        Returns: 0, the failed check's code, -11 the units belong to two quantities (nothing sent), or
            a link status (230, 231, 300, 301).

        Calls rk7153_SetStoreIdOutputValue.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetStoreIdOutputValue")
            status = _lib().rk7153_SetStoreIdOutputValue(h, _index(memory), _index(unit1), value1, _index(unit2), value2, _index(model_variant))
        if status:
            self._raise("rk7153_SetStoreIdOutputValue", status)

    def get_memory_label(self, label_number: int) -> str:
        """Reads a memory label.

        Reads memory label 1..33: sends `"mem:stat:name? <labelNumber>"`. label (at least
        RK7153_ANSWER_SIZE characters) receives the answer's first word, NUL-terminated, or "" for a
        blank answer.
        label_number: Label number (1 to 33).
        label: Receives the label; at least RK7153_ANSWER_SIZE characters.
        Returns: 0; -1 handle; -2 labelNumber outside 1..33; or a link status (230, 231, 300, 301),
            with label untouched.

        Calls rk7153_GetMemoryLabel.
        Returns label.
        Raises Rk7153Error when the status is not 0.
        """
        _label = _buffer()
        with _LOCK:
            h = self._handle("rk7153_GetMemoryLabel")
            status = _lib().rk7153_GetMemoryLabel(h, _index(label_number), _label)
        if status:
            self._raise("rk7153_GetMemoryLabel", status)
        result: str = _decode(_label)
        return result

    def set_memory_label(self, label_number: int, label: str) -> None:
        """Writes a memory label.

        Writes memory label 1..33: sends `"mem:stat:def <label>,<labelNumber>"`, the label unchanged
        (blanks included, no quotes added).
        label_number: Label number (1 to 33).
        label: Label text, sent unchanged.
        Returns: 0; -1 handle; -2 labelNumber outside 1..33; RK7153_ERR_LABEL (-3) label NULL, holding
            a control character, ';' or ',', or making the line longer than 98 characters (nothing
            sent); or a link status (230, 231, 300, 301).

        Calls rk7153_SetMemoryLabel.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_SetMemoryLabel")
            status = _lib().rk7153_SetMemoryLabel(h, _index(label_number), _text(label))
        if status:
            self._raise("rk7153_SetMemoryLabel", status)

    def get_system_error(self) -> int:
        """Empties the instrument's error queue.

        Empties the instrument's error queue: sends `"SYSTEM:ERROR?"` until the answer's number is 0
        or the answer holds no number, at most RK7153_SYSTEM_ERROR_MAX_QUERIES times.
        Returns: the first non-zero error number read (the oldest, e.g. -113), 0 when the queue was
            empty, -1 for a bad handle, or a link status (230, 231, 300, 301); the entries read
            before are gone from the queue.

        Calls rk7153_GetSystemError.
        Returns the instrument's error number (0: none).
        Raises Rk7153Error for a link status.
        """
        return self._returns_code("rk7153_GetSystemError", "error_number")

    def check_error_status_output(self) -> int:
        """Checks the output problem bits of `"S:Q:C?"`.

        Sends `"S:Q:C?"` and reads the register as hexadecimal; an answer without a number reads
        as 0, that is as "no problem": the call returns 0.
        Returns: the code of the first set bit in the order listed, bits 0 (310), 1 (311), 4 (313), 3
            (312), 8 (314), 9 (315), or 0 when none of the listed bits is set (other bits are
            ignored); -1 for a bad handle, or a link status (230, 231, 300, 301).

        Calls rk7153_CheckErrorStatusOutput.
        Returns the problem code (0: none), as a Status member.
        Raises Rk7153Error for a link status.
        """
        return self._returns_code("rk7153_CheckErrorStatusOutput", "problem")

    def check_error_status_source(self) -> int:
        """Checks the source problem bits of `"S:Q:S?"`.

        Sends `"S:Q:S?"` and reads the register as decimal; an answer without a number reads
        as 0, that is as "no problem": the call returns 0.
        Returns: the code of the first set bit in the order listed, bits 0 (316), 4 (318), 3 (317), or
            0 when none of the listed bits is set (other bits are ignored); -1 for a bad handle, or a
            link status (230, 231, 300, 301).

        Calls rk7153_CheckErrorStatusSource.
        Returns the problem code (0: none), as a Status member.
        Raises Rk7153Error for a link status.
        """
        return self._returns_code("rk7153_CheckErrorStatusSource", "problem")

    def check_error_status_temp(self) -> int:
        """Checks the temperature problem bits of `"S:Q:T?"`.

        Sends `"S:Q:T?"` and reads the register as decimal; an answer without a number reads
        as 0, that is as "no problem": the call returns 0.
        Returns: the code of the first set bit in the order listed, bits 3 (323), 2 (322), 0 (320), 1
            (321), or 0 when none of the listed bits is set (other bits are ignored); -1 for a bad
            handle, or a link status (230, 231, 300, 301).

        Calls rk7153_CheckErrorStatusTemp.
        Returns the problem code (0: none), as a Status member.
        Raises Rk7153Error for a link status.
        """
        return self._returns_code("rk7153_CheckErrorStatusTemp", "problem")

    def read_std_event_status_reg(self) -> Tuple[int, int, int, int, int, int]:
        """Reads the standard event status register.

        Sends `"*ESR?"` and writes the register value, read as octal, to *value (0 when the answer holds
        no number), then 1 or 0 to each flag by its bit, in argument order: bits 0, 2, 3, 4, 5 (operation
        complete, query, device, execution, command error).
        value: Receives the register value.
        operation_complete: Receives bit 0, operation complete (1 or 0).
        query_error: Receives bit 2, query error (1 or 0).
        device_error: Receives bit 3, device error (1 or 0).
        execution_error: Receives bit 4, execution error (1 or 0).
        command_error: Receives bit 5, command error (1 or 0).
        Returns: 0, -1 for a bad handle, or a link status (230, 231, 300, 301) with nothing written.

        Calls rk7153_ReadStdEventStatusReg.
        Returns (value, operation_complete, query_error, device_error, execution_error, command_error).
        Raises Rk7153Error when the status is not 0.
        """
        _value = _c_int(_UNSET)
        _operation_complete = _c_int(_UNSET)
        _query_error = _c_int(_UNSET)
        _device_error = _c_int(_UNSET)
        _execution_error = _c_int(_UNSET)
        _command_error = _c_int(_UNSET)
        with _LOCK:
            h = self._handle("rk7153_ReadStdEventStatusReg")
            status = _lib().rk7153_ReadStdEventStatusReg(h, _byref(_value), _byref(_operation_complete), _byref(_query_error), _byref(_device_error), _byref(_execution_error), _byref(_command_error))
        if status:
            self._raise("rk7153_ReadStdEventStatusReg", status)
        return (_value.value, _operation_complete.value, _query_error.value, _device_error.value, _execution_error.value, _command_error.value)

    def read_quest_status_event_reg(self) -> Tuple[int, int, int, int, int, int, int]:
        """Reads the questionable status event register.

        Sends `"S:Q:E?"` and writes the register value, read as hexadecimal, to *value (0 when the answer
        holds no number), then 1 or 0 to each flag by its bit, in argument order: bits 0, 1, 3, 4, 8,
        9.
        value: Receives the register value.
        bit0: Receives bit 0 (1 or 0).
        bit1: Receives bit 1 (1 or 0).
        bit3: Receives bit 3 (1 or 0).
        bit4: Receives bit 4 (1 or 0).
        bit8: Receives bit 8 (1 or 0).
        bit9: Receives bit 9 (1 or 0).
        Returns: 0, -1 for a bad handle, or a link status (230, 231, 300, 301) with nothing written.

        Calls rk7153_ReadQuestStatusEventReg.
        Returns (value, bit0, bit1, bit3, bit4, bit8, bit9).
        Raises Rk7153Error when the status is not 0.
        """
        _value = _c_int(_UNSET)
        _bit0 = _c_int(_UNSET)
        _bit1 = _c_int(_UNSET)
        _bit3 = _c_int(_UNSET)
        _bit4 = _c_int(_UNSET)
        _bit8 = _c_int(_UNSET)
        _bit9 = _c_int(_UNSET)
        with _LOCK:
            h = self._handle("rk7153_ReadQuestStatusEventReg")
            status = _lib().rk7153_ReadQuestStatusEventReg(h, _byref(_value), _byref(_bit0), _byref(_bit1), _byref(_bit3), _byref(_bit4), _byref(_bit8), _byref(_bit9))
        if status:
            self._raise("rk7153_ReadQuestStatusEventReg", status)
        return (_value.value, _bit0.value, _bit1.value, _bit3.value, _bit4.value, _bit8.value, _bit9.value)

    def read_quest_status_temp_reg(self) -> Tuple[int, int, int, int, int]:
        """Reads the questionable temperature status register.

        Sends `"S:Q:T?"` and writes the register value, read as decimal, to *value (0 when the answer
        holds no number), then 1 or 0 to each flag by its bit, in argument order: bits 0 to 3.
        value: Receives the register value.
        bit0: Receives bit 0 (1 or 0).
        bit1: Receives bit 1 (1 or 0).
        bit2: Receives bit 2 (1 or 0).
        bit3: Receives bit 3 (1 or 0).
        Returns: 0, -1 for a bad handle, or a link status (230, 231, 300, 301) with nothing written.

        Calls rk7153_ReadQuestStatusTempReg.
        Returns (value, bit0, bit1, bit2, bit3).
        Raises Rk7153Error when the status is not 0.
        """
        _value = _c_int(_UNSET)
        _bit0 = _c_int(_UNSET)
        _bit1 = _c_int(_UNSET)
        _bit2 = _c_int(_UNSET)
        _bit3 = _c_int(_UNSET)
        with _LOCK:
            h = self._handle("rk7153_ReadQuestStatusTempReg")
            status = _lib().rk7153_ReadQuestStatusTempReg(h, _byref(_value), _byref(_bit0), _byref(_bit1), _byref(_bit2), _byref(_bit3))
        if status:
            self._raise("rk7153_ReadQuestStatusTempReg", status)
        return (_value.value, _bit0.value, _bit1.value, _bit2.value, _bit3.value)

    def read_quest_status_output_reg(self) -> Tuple[int, int, int, int]:
        """Reads the questionable output status register.

        Sends `"S:Q:S?"` and writes the register value, read as decimal, to *value (0 when the answer
        holds no number), then 1 or 0 to each flag by its bit, in argument order: bits 0, 3, 4.
        value: Receives the register value.
        bit0: Receives bit 0 (1 or 0).
        bit3: Receives bit 3 (1 or 0).
        bit4: Receives bit 4 (1 or 0).
        Returns: 0, -1 for a bad handle, or a link status (230, 231, 300, 301) with nothing written.

        Calls rk7153_ReadQuestStatusOutputReg.
        Returns (value, bit0, bit3, bit4).
        Raises Rk7153Error when the status is not 0.
        """
        _value = _c_int(_UNSET)
        _bit0 = _c_int(_UNSET)
        _bit3 = _c_int(_UNSET)
        _bit4 = _c_int(_UNSET)
        with _LOCK:
            h = self._handle("rk7153_ReadQuestStatusOutputReg")
            status = _lib().rk7153_ReadQuestStatusOutputReg(h, _byref(_value), _byref(_bit0), _byref(_bit3), _byref(_bit4))
        if status:
            self._raise("rk7153_ReadQuestStatusOutputReg", status)
        return (_value.value, _bit0.value, _bit3.value, _bit4.value)

    def read_oper_status_cond_reg(self) -> Tuple[int, int, int]:
        """Reads the operation status condition register.

        Sends `"S:O:C?"` and writes the register value, read as decimal, to *value (0 when the answer
        holds no number), then 1 or 0 to each flag by its bit, in argument order: bits 0, 8.
        value: Receives the register value.
        bit0: Receives bit 0 (1 or 0).
        bit8: Receives bit 8 (1 or 0).
        Returns: 0, -1 for a bad handle, or a link status (230, 231, 300, 301) with nothing written.

        Calls rk7153_ReadOperStatusCondReg.
        Returns (value, bit0, bit8).
        Raises Rk7153Error when the status is not 0.
        """
        _value = _c_int(_UNSET)
        _bit0 = _c_int(_UNSET)
        _bit8 = _c_int(_UNSET)
        with _LOCK:
            h = self._handle("rk7153_ReadOperStatusCondReg")
            status = _lib().rk7153_ReadOperStatusCondReg(h, _byref(_value), _byref(_bit0), _byref(_bit8))
        if status:
            self._raise("rk7153_ReadOperStatusCondReg", status)
        return (_value.value, _bit0.value, _bit8.value)

    def read_oper_status_event_reg(self) -> Tuple[int, int, int]:
        """Reads the operation status event register.

        Sends `"S:O:E?"` and writes the register value, read as hexadecimal, to *value (0 when the answer
        holds no number), then 1 or 0 to each flag by its bit, in argument order: bits 0, 8.
        value: Receives the register value.
        bit0: Receives bit 0 (1 or 0).
        bit8: Receives bit 8 (1 or 0).
        Returns: 0, -1 for a bad handle, or a link status (230, 231, 300, 301) with nothing written.

        Calls rk7153_ReadOperStatusEventReg.
        Returns (value, bit0, bit8).
        Raises Rk7153Error when the status is not 0.
        """
        _value = _c_int(_UNSET)
        _bit0 = _c_int(_UNSET)
        _bit8 = _c_int(_UNSET)
        with _LOCK:
            h = self._handle("rk7153_ReadOperStatusEventReg")
            status = _lib().rk7153_ReadOperStatusEventReg(h, _byref(_value), _byref(_bit0), _byref(_bit8))
        if status:
            self._raise("rk7153_ReadOperStatusEventReg", status)
        return (_value.value, _bit0.value, _bit8.value)

    def reset_quest_oper_st_en_reg(self) -> None:
        """Presets the questionable and operation status enable registers.

        Presets the questionable and operation status enable registers: sends `"STAT:PRES"`.
        Returns: 0; -1 handle; or a link status (230, 231, 300, 301).

        Calls rk7153_ResetQuestOperStEnReg.
        Raises Rk7153Error when the status is not 0.
        """
        with _LOCK:
            h = self._handle("rk7153_ResetQuestOperStEnReg")
            status = _lib().rk7153_ResetQuestOperStEnReg(h)
        if status:
            self._raise("rk7153_ResetQuestOperStEnReg", status)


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
