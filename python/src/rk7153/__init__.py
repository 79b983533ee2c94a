"""Remote control of the RK7153 precision DC calibrator through librk7153.

    import rk7153

    with rk7153.open_serial(1) as cal:          # RK7153_COM1 names the device
        cal.set_config_output_status(rk7153.Unit.V, 5.0, rk7153.Model.MODEL_30V_52MA)
        unit, value = cal.get_config_output_status()

Every library function that takes an instrument handle is a Calibrator
method, named in snake_case without the prefix; outputs are returned, and a
non-zero status raises Rk7153Error. rk7153.ffi holds the raw ctypes
declarations.
"""

from . import ffi
from ._core import (
    GPIB,
    AnswerError,
    SERIAL,
    ArgumentError,
    Calibrator,
    GpibError,
    LibraryError,
    LinkError,
    LinkTimeoutError,
    NotOpenError,
    RefusedError,
    Rk7153Error,
    SerialPortError,
    error_message,
    find_library,
    last_error,
    load_library,
    open_gpib,
    open_serial,
    trace,
)
from ._generated import (
    DataFormat,
    DeltaDirection,
    DeltaQuantity,
    DisplayMenu,
    Mode,
    Model,
    RampRun,
    RampStep,
    Range,
    ReferenceJunction,
    Scale,
    Sense,
    Status,
    Thermocouple,
    Unit,
    Waveform,
)

ANSWER_SIZE = ffi.RK7153_ANSWER_SIZE
MAX_COMMAND_LENGTH = ffi.RK7153_MAX_COMMAND_LENGTH

__version__ = ffi.RK7153_VERSION_STRING

__all__ = [
    "ANSWER_SIZE",
    "AnswerError",
    "ArgumentError",
    "Calibrator",
    "DataFormat",
    "DeltaDirection",
    "DeltaQuantity",
    "DisplayMenu",
    "GPIB",
    "GpibError",
    "LibraryError",
    "LinkError",
    "LinkTimeoutError",
    "MAX_COMMAND_LENGTH",
    "Mode",
    "Model",
    "NotOpenError",
    "RampRun",
    "RampStep",
    "Range",
    "ReferenceJunction",
    "RefusedError",
    "Rk7153Error",
    "SERIAL",
    "Scale",
    "SerialPortError",
    "Sense",
    "Status",
    "Thermocouple",
    "Unit",
    "Waveform",
    "error_message",
    "ffi",
    "find_library",
    "last_error",
    "load_library",
    "open_gpib",
    "open_serial",
    "trace",
]
