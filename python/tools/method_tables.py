"""What the header does not say of each function's method, by the
function's name without the prefix: which selector an argument takes, what
a call returns, what it changes and how its values are sent."""

import re
from typing import Dict, Optional

# Arguments whose name alone does not tell the selector.
SELECTOR_OVERRIDES = {
    ("SetConfigOutputMode", "mode"): "Mode",
    ("GetConfigOutputMode", "mode"): "Mode",
    ("SetConfigRjType", "mode"): "ReferenceJunction",
    ("GetConfigRjType", "mode"): "ReferenceJunction",
    ("SetConfigDisplayMode", "mode"): "DisplayMenu",
    ("SetRampStart", "run"): "RampRun",
    ("SetRampStep", "direction"): "RampStep",
    ("SetAddDeltaValue", "direction"): "DeltaDirection",
    ("GetConfigDeltaValue", "quantity"): "DeltaQuantity",
    ("SetConfigRangeMode", "range"): "Range",
    ("GetConfigRangeMode", "range"): "Range",
    ("SetConfigSense", "sense"): "Sense",
    ("GetConfigSense", "sense"): "Sense",
}
SELECTOR_NAMES = {
    "modelVariant": "Model",
    "dataFormat": "DataFormat",
    "waveform": "Waveform",
    "type": "Thermocouple",
    "scale": "Scale",
}
AMBIGUOUS = {"mode", "run", "direction", "quantity", "range", "sense"}
# Their int arguments are access rights (0 or 1), whatever their names.
NO_SELECTORS = {"SetConfigDeviceAccess", "GetConfigDeviceAccess"}

# Functions that return a result code instead of a status: the codes in
# their set are returned, every other non-zero code is raised.
RETURNS_CODE = {
    "GetSystemError": "error_number",
    "CheckErrorStatusOutput": "problem",
    "CheckErrorStatusSource": "problem",
    "CheckErrorStatusTemp": "problem",
}
# A getter's codes below those of its checked inputs say its answer was not
# understood. Its inputs are checked in order, but for these:
CHECKED_INPUTS = {"GetConfigListRamp2": 0, "receive_scpi": 2}

# Outputs that a successful call may leave unwritten, beyond plain numbers
# (every number output is, unless its answer always gives one).
SELECTOR_MAY_STAY = {("GetRjTempValueMan", "unit")}
NUMBERS_ALWAYS_WRITTEN = re.compile(r"^Read\w+Reg$")

NOT_METHODS = {"InitSerial", "InitGpib", "close"}
# The doubles the library sends with "%f" (six decimals), each with its unit
# argument (None: a plain number); a value those cannot carry is refused unsent.
SIX_DECIMALS: Dict[str, Dict[str, Optional[str]]] = {
    "SetConfigOutputStatus": {"value": "unit"},
    "SetConfigRamp1": {"dwellSeconds": None, "stepWidth": "unit", "startValue": "unit", "stopValue": "unit"},
    "SetConfigListRamp2": {"value": "unit", "dwellSeconds": None},
    "SetConfigDeltaValue": {"delta": "unit"},
    "SetConfigVoltageDiv": {"factor": None},
    "SetRjTempValueMan": {"temperature": "unit"},
    "SetConfigDisplayContrast": {"contrast": None},
    "SetStoreIdOutputValue": {"value1": "unit1", "value2": "unit2"},
}
# Setters whose doubles the library formats in its own way.
FORMATTED_OTHERWISE = {"SetConfigCoefficient"}
# The setters whose values check_errors reads back (_READ_BACKS of _read_back.py).
READ_BACKS = {
    "SetConfigOutputStatus", "SetConfigRamp1", "SetConfigListRamp2", "SetConfigDeltaValue",
    "SetConfigVoltageDiv", "SetRjTempValueMan", "SetConfigDisplayContrast", "SetStoreIdOutputValue",
}
# Besides the Set* functions, the calls that change the instrument: check_errors
# reads its error queue after them.
CHANGES = {"send_scpi", "ResetQuestOperStEnReg"}
# Where the header speaks of C buffers, the method's own words.
DESCRIPTIONS = {
    "receive_scpi": "Sends a query line as given and reads its answer.\n\nSends query, as given, followed "
    "by a line feed and returns the answer without the instrument's CR LF. On the serial link an "
    "answer longer than 99 characters is cut to its first 97, and the rest of its frame is read and "
    "dropped, so the next exchange starts in step.",
}
