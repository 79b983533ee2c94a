# Generated from include/rk7153.h by python/tools/generate.py; do not edit.
"""Raw ctypes declarations of librk7153: every constant of rk7153.h and every
function's argument and result types. declare() sets them on a loaded
library; FUNCTIONS lists each function's parameters in the C order.
"""

from ctypes import POINTER, c_char_p, c_double, c_int
from typing import Any, Dict, List, Tuple

RK7153_VERSION_MAJOR = 1
RK7153_VERSION_MINOR = 2
RK7153_VERSION_PATCH = 0
RK7153_VERSION_STRING = "1.2.0"
RK7153_SUCCESS = 0
RK7153_ERR_FIRST_ARGUMENT = -1
RK7153_ERR_GPIB_NO_SLOT = 220
RK7153_ERR_GPIB_NO_DEVICE = 221
RK7153_ERR_WRITE = 230
RK7153_ERR_READ = 231
RK7153_ERR_GPIB_NOT_OPEN = 232
RK7153_ERR_GPIB_ADDRESS = 233
RK7153_ERR_GPIB_EOS = 237
RK7153_ERR_NAK = 300
RK7153_ERR_EOT = 301
RK7153_ERR_OUTPUT_BIT0 = 310
RK7153_ERR_OUTPUT_BIT1 = 311
RK7153_ERR_OUTPUT_BIT3 = 312
RK7153_ERR_OUTPUT_BIT4 = 313
RK7153_ERR_OUTPUT_BIT8 = 314
RK7153_ERR_OUTPUT_BIT9 = 315
RK7153_ERR_SOURCE_BIT0 = 316
RK7153_ERR_SOURCE_BIT3 = 317
RK7153_ERR_SOURCE_BIT4 = 318
RK7153_ERR_TEMP_BIT0 = 320
RK7153_ERR_TEMP_BIT1 = 321
RK7153_ERR_TEMP_BIT2 = 322
RK7153_ERR_TEMP_BIT3 = 323
RK7153_SERIAL_NOT_OPEN = -101
RK7153_SERIAL_CANNOT_OPEN = -102
RK7153_SERIAL_BUSY = -103
RK7153_SERIAL_NOT_TERMINAL = -104
RK7153_SERIAL_BAD_BAUD = -105
RK7153_SERIAL_BAD_FORMAT = -106
RK7153_SERIAL_TIMEOUT = -107
RK7153_SERIAL_IO = -108
RK7153_SERIAL_HANGUP = -109
RK7153_ERR_COEFFICIENT1 = -2
RK7153_ERR_COEFFICIENT2 = -3
RK7153_ERR_COEFFICIENT3 = -4
RK7153_ERR_COEFFICIENT4 = -5
RK7153_ERR_COEFFICIENT5 = -6
RK7153_ERR_LABEL = -3
RK7153_SYSTEM_ERROR_MAX_QUERIES = 100
RK7153_MAX_COMMAND_LENGTH = 98
RK7153_ANSWER_SIZE = 100
RK7153_MODEL_30V_52MA = 0
RK7153_MODEL_60V_22MA = 1
RK7153_UNIT_UV = 0
RK7153_UNIT_MV = 1
RK7153_UNIT_V = 2
RK7153_UNIT_UA = 3
RK7153_UNIT_MA = 4
RK7153_UNIT_DEGC = 5
RK7153_UNIT_DEGF = 6
RK7153_UNIT_K = 7
RK7153_FORMAT_8N1 = 0
RK7153_FORMAT_8E1 = 1
RK7153_FORMAT_8O1 = 2
RK7153_FORMAT_8N2 = 3
RK7153_FORMAT_7E1 = 4
RK7153_FORMAT_7O1 = 5
RK7153_FORMAT_7N2 = 6
RK7153_FORMAT_7N1 = 7
RK7153_WAVE_SAWTOOTH = 0
RK7153_WAVE_TRIANGLE = 1
RK7153_MODE_FIXED = 0
RK7153_MODE_SWEEP = 1
RK7153_MODE_LIST = 2
RK7153_RAMP_STOP = 0
RK7153_RAMP_START = 1
RK7153_STEP_DOWN = 0
RK7153_STEP_UP = 1
RK7153_RANGE_AUTO = 0
RK7153_RANGE_300MV = 1
RK7153_RANGE_3V = 2
RK7153_RANGE_TOP = 3
RK7153_SENSE_INTERNAL = 0
RK7153_SENSE_EXTERNAL = 1
RK7153_DELTA_VOLTAGE = 0
RK7153_DELTA_CURRENT = 1
RK7153_DELTA_TEMPERATURE = 2
RK7153_DELTA_SUBTRACT = 0
RK7153_DELTA_ADD = 1
RK7153_TC_R = 0
RK7153_TC_S = 1
RK7153_TC_B = 2
RK7153_TC_J = 3
RK7153_TC_T = 4
RK7153_TC_E = 5
RK7153_TC_K = 6
RK7153_TC_U = 7
RK7153_TC_L = 8
RK7153_TC_N = 9
RK7153_TC_C = 10
RK7153_TC_D = 11
RK7153_TC_G2 = 12
RK7153_TC_M = 13
RK7153_SCALE_IPTS68 = 0
RK7153_SCALE_ITS90 = 1
RK7153_RJ_MANUAL = 0
RK7153_RJ_EXTERNAL = 1
RK7153_DISPLAY_DX = 0
RK7153_DISPLAY_RJTEMP = 1
RK7153_DISPLAY_UT = 2
RK7153_DISPLAY_U0 = 3
RK7153_DISPLAY_SOURCE = 4
RK7153_DISPLAY_PT100 = 5

# name: ((parameter name, ctypes type), ...); every function returns a C int.
FUNCTIONS: Dict[str, Tuple[Tuple[str, Any], ...]] = {
    "rk7153_InitSerial": (("comPort", c_int), ("baudRate", c_int), ("dataFormat", c_int), ("reset", c_int), ("instrHandle", POINTER(c_int)),),
    "rk7153_InitGpib": (("gpibAddress", c_int), ("reset", c_int), ("instrHandle", POINTER(c_int)),),
    "rk7153_close": (("instrHandle", c_int),),
    "rk7153_send_scpi": (("instrHandle", c_int), ("command", c_char_p),),
    "rk7153_receive_scpi": (("instrHandle", c_int), ("query", c_char_p), ("answer", c_char_p),),
    "rk7153_SetConfigOutputStatus": (("instrHandle", c_int), ("unit", c_int), ("value", c_double), ("modelVariant", c_int),),
    "rk7153_GetConfigOutputStatus": (("instrHandle", c_int), ("unit", POINTER(c_int)), ("value", POINTER(c_double)),),
    "rk7153_SetConfigOutputMode": (("instrHandle", c_int), ("mode", c_int),),
    "rk7153_GetConfigOutputMode": (("instrHandle", c_int), ("mode", POINTER(c_int)),),
    "rk7153_SetConfigRamp1": (("instrHandle", c_int), ("waveform", c_int), ("sweepCount", c_int), ("dwellHours", c_int), ("dwellMinutes", c_int), ("dwellSeconds", c_double), ("unit", c_int), ("stepWidth", c_double), ("startValue", c_double), ("stopValue", c_double), ("modelVariant", c_int),),
    "rk7153_GetConfigRamp1": (("instrHandle", c_int), ("waveform", POINTER(c_int)), ("sweepCount", POINTER(c_int)), ("dwellHours", POINTER(c_int)), ("dwellMinutes", POINTER(c_int)), ("dwellSeconds", POINTER(c_double)), ("stepUnit", POINTER(c_int)), ("stepWidth", POINTER(c_double)), ("startUnit", POINTER(c_int)), ("startValue", POINTER(c_double)), ("stopUnit", POINTER(c_int)), ("stopValue", POINTER(c_double)),),
    "rk7153_SetRampStart": (("instrHandle", c_int), ("run", c_int),),
    "rk7153_SetRampStep": (("instrHandle", c_int), ("direction", c_int),),
    "rk7153_SetConfigRamp2": (("instrHandle", c_int), ("waveform", c_int), ("listCount", c_int), ("numberOfPoints", c_int), ("pointNumber", c_int),),
    "rk7153_GetConfigRamp2": (("instrHandle", c_int), ("pointNumber", POINTER(c_int)), ("waveform", POINTER(c_int)), ("listCount", POINTER(c_int)), ("numberOfPoints", POINTER(c_int)),),
    "rk7153_SetConfigListRamp2": (("instrHandle", c_int), ("unit", c_int), ("pointNumber", c_int), ("value", c_double), ("dwellHours", c_int), ("dwellMinutes", c_int), ("dwellSeconds", c_double), ("modelVariant", c_int),),
    "rk7153_GetConfigListRamp2": (("instrHandle", c_int), ("pointNumber", c_int), ("unit", POINTER(c_int)), ("value", POINTER(c_double)), ("dwellHours", POINTER(c_int)), ("dwellMinutes", POINTER(c_int)), ("dwellSeconds", POINTER(c_double)),),
    "rk7153_SetConfigRangeMode": (("instrHandle", c_int), ("range", c_int), ("modelVariant", c_int),),
    "rk7153_GetConfigRangeMode": (("instrHandle", c_int), ("range", POINTER(c_int)),),
    "rk7153_SetConfigOutputLimitV": (("instrHandle", c_int), ("voltageLimit", c_int), ("modelVariant", c_int),),
    "rk7153_SetConfigOutputLimitC": (("instrHandle", c_int), ("currentLimit", c_int), ("modelVariant", c_int),),
    "rk7153_GetConfigOutputLimit": (("instrHandle", c_int), ("voltageLimit", POINTER(c_int)), ("currentLimit", POINTER(c_int)),),
    "rk7153_SetConfigSense": (("instrHandle", c_int), ("sense", c_int),),
    "rk7153_GetConfigSense": (("instrHandle", c_int), ("sense", POINTER(c_int)),),
    "rk7153_SetConfigDeltaValue": (("instrHandle", c_int), ("unit", c_int), ("delta", c_double), ("modelVariant", c_int),),
    "rk7153_GetConfigDeltaValue": (("instrHandle", c_int), ("quantity", c_int), ("unit", POINTER(c_int)), ("delta", POINTER(c_double)),),
    "rk7153_SetAddDeltaValue": (("instrHandle", c_int), ("direction", c_int),),
    "rk7153_SetConfigVoltageDiv": (("instrHandle", c_int), ("factor", c_double),),
    "rk7153_SetConfigVoltageDivState": (("instrHandle", c_int), ("state", c_int),),
    "rk7153_GetConfigVoltageDivState": (("instrHandle", c_int), ("state", POINTER(c_int)), ("factor", POINTER(c_double)),),
    "rk7153_SetConfigTc": (("instrHandle", c_int), ("unit", c_int), ("type", c_int), ("scale", c_int),),
    "rk7153_SetConfigTcUnit": (("instrHandle", c_int), ("unit", c_int),),
    "rk7153_GetConfigTc": (("instrHandle", c_int), ("unit", POINTER(c_int)), ("type", POINTER(c_int)), ("scale", POINTER(c_int)),),
    "rk7153_CheckTcOption": (("instrHandle", c_int), ("option", POINTER(c_int)),),
    "rk7153_SetConfigRjType": (("instrHandle", c_int), ("mode", c_int),),
    "rk7153_GetConfigRjType": (("instrHandle", c_int), ("mode", POINTER(c_int)),),
    "rk7153_SetRjTempValueMan": (("instrHandle", c_int), ("unit", c_int), ("temperature", c_double),),
    "rk7153_GetRjTempValueMan": (("instrHandle", c_int), ("unit", POINTER(c_int)), ("temperature", POINTER(c_double)),),
    "rk7153_GetRjTempValue": (("instrHandle", c_int), ("unit", POINTER(c_int)), ("temperature", POINTER(c_double)),),
    "rk7153_GetTcVoltageExtern": (("instrHandle", c_int), ("ut", POINTER(c_double)), ("utUnit", POINTER(c_int)), ("u0", POINTER(c_double)), ("u0Unit", POINTER(c_int)),),
    "rk7153_SetConfigCoefficient": (("instrHandle", c_int), ("c1", c_double), ("c2", c_double), ("c3", c_double), ("c4", c_double), ("c5", c_double),),
    "rk7153_GetConfigCoefficient": (("instrHandle", c_int), ("c1", POINTER(c_double)), ("c2", POINTER(c_double)), ("c3", POINTER(c_double)), ("c4", POINTER(c_double)), ("c5", POINTER(c_double)),),
    "rk7153_GetConfigDinCoefficient": (("instrHandle", c_int), ("c1", POINTER(c_double)), ("c2", POINTER(c_double)), ("c3", POINTER(c_double)), ("c4", POINTER(c_double)), ("c5", POINTER(c_double)),),
    "rk7153_SetConfigDisplayMode": (("instrHandle", c_int), ("mode", c_int),),
    "rk7153_SetConfigDisplayContrast": (("instrHandle", c_int), ("contrast", c_double),),
    "rk7153_GetConfigDisplayContrast": (("instrHandle", c_int), ("contrast", POINTER(c_double)),),
    "rk7153_SetLockSystemKeyboard": (("instrHandle", c_int), ("lock", c_int),),
    "rk7153_GetLockSystemKeyboard": (("instrHandle", c_int), ("lock", POINTER(c_int)),),
    "rk7153_SetConfigDeviceAccess": (("instrHandle", c_int), ("language", c_int), ("source", c_int), ("ramp", c_int), ("sweepConfig", c_int), ("listConfig", c_int), ("delta", c_int), ("store", c_int), ("recall", c_int), ("sense", c_int), ("protection", c_int), ("range", c_int), ("divider", c_int), ("thermocouple", c_int), ("referenceJunction", c_int), ("scaling", c_int), ("configStore", c_int), ("configRecall", c_int), ("communication", c_int), ("contrast", c_int), ("status", c_int),),
    "rk7153_GetConfigDeviceAccess": (("instrHandle", c_int), ("language", POINTER(c_int)), ("source", POINTER(c_int)), ("ramp", POINTER(c_int)), ("sweepConfig", POINTER(c_int)), ("listConfig", POINTER(c_int)), ("delta", POINTER(c_int)), ("store", POINTER(c_int)), ("recall", POINTER(c_int)), ("sense", POINTER(c_int)), ("protection", POINTER(c_int)), ("range", POINTER(c_int)), ("divider", POINTER(c_int)), ("thermocouple", POINTER(c_int)), ("referenceJunction", POINTER(c_int)), ("scaling", POINTER(c_int)), ("configStore", POINTER(c_int)), ("configRecall", POINTER(c_int)), ("communication", POINTER(c_int)), ("contrast", POINTER(c_int)), ("status", POINTER(c_int)),),
    "rk7153_SetStoreOutputValue": (("instrHandle", c_int), ("memory", c_int),),
    "rk7153_GetStoreOutputValue": (("instrHandle", c_int), ("memory", c_int), ("unit1", POINTER(c_int)), ("value1", POINTER(c_double)), ("unit2", POINTER(c_int)), ("value2", POINTER(c_double)),),
    "rk7153_SetStoreIdOutputValue": (("instrHandle", c_int), ("memory", c_int), ("unit1", c_int), ("value1", c_double), ("unit2", c_int), ("value2", c_double), ("modelVariant", c_int),),
    "rk7153_GetMemoryLabel": (("instrHandle", c_int), ("labelNumber", c_int), ("label", c_char_p),),
    "rk7153_SetMemoryLabel": (("instrHandle", c_int), ("labelNumber", c_int), ("label", c_char_p),),
    "rk7153_GetSystemError": (("instrHandle", c_int),),
    "rk7153_CheckErrorStatusOutput": (("instrHandle", c_int),),
    "rk7153_CheckErrorStatusSource": (("instrHandle", c_int),),
    "rk7153_CheckErrorStatusTemp": (("instrHandle", c_int),),
    "rk7153_ReadStdEventStatusReg": (("instrHandle", c_int), ("value", POINTER(c_int)), ("operationComplete", POINTER(c_int)), ("queryError", POINTER(c_int)), ("deviceError", POINTER(c_int)), ("executionError", POINTER(c_int)), ("commandError", POINTER(c_int)),),
    "rk7153_ReadQuestStatusEventReg": (("instrHandle", c_int), ("value", POINTER(c_int)), ("bit0", POINTER(c_int)), ("bit1", POINTER(c_int)), ("bit3", POINTER(c_int)), ("bit4", POINTER(c_int)), ("bit8", POINTER(c_int)), ("bit9", POINTER(c_int)),),
    "rk7153_ReadQuestStatusTempReg": (("instrHandle", c_int), ("value", POINTER(c_int)), ("bit0", POINTER(c_int)), ("bit1", POINTER(c_int)), ("bit2", POINTER(c_int)), ("bit3", POINTER(c_int)),),
    "rk7153_ReadQuestStatusOutputReg": (("instrHandle", c_int), ("value", POINTER(c_int)), ("bit0", POINTER(c_int)), ("bit3", POINTER(c_int)), ("bit4", POINTER(c_int)),),
    "rk7153_ReadOperStatusCondReg": (("instrHandle", c_int), ("value", POINTER(c_int)), ("bit0", POINTER(c_int)), ("bit8", POINTER(c_int)),),
    "rk7153_ReadOperStatusEventReg": (("instrHandle", c_int), ("value", POINTER(c_int)), ("bit0", POINTER(c_int)), ("bit8", POINTER(c_int)),),
    "rk7153_ResetQuestOperStEnReg": (("instrHandle", c_int),),
    "rk7153_error_message": (("status", c_int), ("text", c_char_p), ("size", c_int),),
    "rk7153_last_error": (("text", c_char_p), ("size", c_int),),
    "rk7153_trace": (("path", c_char_p),),
    "rk7153_set_setting": (("name", c_char_p), ("value", c_char_p),),
}


def declare(lib: Any) -> List[str]:
    """Sets argtypes and restype of every function the library has; returns
    the names of those it lacks."""
    missing = []
    for name, params in FUNCTIONS.items():
        try:
            function = getattr(lib, name)
        except AttributeError:
            missing.append(name)
            continue
        function.argtypes = [ctype for _, ctype in params]
        function.restype = c_int
    return missing
