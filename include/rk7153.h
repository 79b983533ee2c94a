/*
 * rk7153.h - driver for the RK7153 precision DC calibrator.
 *
 * Every function returns an int status code: 0 on success, a negative code
 * for an argument out of range or an answer the driver could not understand
 * (each function lists its own), a serial port service code (RK7153_SERIAL_*)
 * when opening or closing the COM port fails, or a positive code of the
 * RK7153_ERR_* list for link and instrument conditions.
 *
 * The instrument handle is the first argument of every function but the two
 * open functions. A serial connection always gets handle 1; a GPIB connection
 * gets 1 to 30. The driver keeps one set of buffers for the whole process:
 * calls must not overlap, from one thread or several.
 *
 * Valid C89 and C++.
 */
#ifndef RK7153_H
#define RK7153_H

#if defined(_WIN32) && !defined(_WIN64)
#define RK7153_CALL __stdcall
#else
#define RK7153_CALL
#endif

#if defined(_WIN32)
#if defined(RK7153_BUILDING)
#define RK7153_API __declspec(dllexport)
#else
#define RK7153_API
#endif
#elif defined(RK7153_BUILDING) && defined(__GNUC__)
#define RK7153_API __attribute__((visibility("default")))
#else
#define RK7153_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Status codes ------------------------------------------------------ */

#define RK7153_SUCCESS 0
/* -1: the first checked argument (handle, COM port or GPIB address) is out of range. */
#define RK7153_ERR_FIRST_ARGUMENT (-1)
#define RK7153_ERR_GPIB_NO_SLOT 220      /* all 30 slots in use, or no device could be opened */
#define RK7153_ERR_GPIB_NO_DEVICE 221    /* internal: closing a slot without device */
#define RK7153_ERR_WRITE 230             /* writing to the link failed */
#define RK7153_ERR_READ 231              /* reading from the link failed or timed out */
#define RK7153_ERR_GPIB_NOT_OPEN 232     /* the handle's GPIB slot holds no open device */
#define RK7153_ERR_GPIB_ADDRESS 233      /* setting the primary address failed */
#define RK7153_ERR_GPIB_EOS 237          /* setting the end-of-string mode failed */
#define RK7153_ERR_NAK 300               /* serial: the instrument refused a line (NAK) */
#define RK7153_ERR_EOT 301               /* serial: the instrument answered EOT */
/* Problem bits of "S:Q:C?" (rk7153_CheckErrorStatusOutput). */
#define RK7153_ERR_OUTPUT_BIT0 310
#define RK7153_ERR_OUTPUT_BIT1 311
#define RK7153_ERR_OUTPUT_BIT3 312
#define RK7153_ERR_OUTPUT_BIT4 313
#define RK7153_ERR_OUTPUT_BIT8 314
#define RK7153_ERR_OUTPUT_BIT9 315
/* Problem bits of "S:Q:S?" (rk7153_CheckErrorStatusSource). */
#define RK7153_ERR_SOURCE_BIT0 316
#define RK7153_ERR_SOURCE_BIT3 317
#define RK7153_ERR_SOURCE_BIT4 318
/* Problem bits of "S:Q:T?" (rk7153_CheckErrorStatusTemp). */
#define RK7153_ERR_TEMP_BIT0 320
#define RK7153_ERR_TEMP_BIT1 321
#define RK7153_ERR_TEMP_BIT2 322
#define RK7153_ERR_TEMP_BIT3 323

/* Codes of the serial port service, returned when opening or closing the
 * COM port fails. */
#define RK7153_SERIAL_NOT_OPEN (-101)     /* the port is not open (a second close) */
#define RK7153_SERIAL_CANNOT_OPEN (-102)  /* missing device or no permission */
#define RK7153_SERIAL_BUSY (-103)         /* another program holds the port */
#define RK7153_SERIAL_NOT_TERMINAL (-104) /* the device is not a serial port */
#define RK7153_SERIAL_BAD_BAUD (-105)     /* the port cannot take this baud rate */
#define RK7153_SERIAL_BAD_FORMAT (-106)   /* parity, data bits or stop bits refused */
#define RK7153_SERIAL_TIMEOUT (-107)      /* a read timed out */
#define RK7153_SERIAL_IO (-108)           /* a system call on the port failed */
#define RK7153_SERIAL_HANGUP (-109)       /* the device hung up */

/* rk7153_SetConfigCoefficient: a coefficient that is not finite or does not
 * fit the command line; the first offender decides. */
#define RK7153_ERR_COEFFICIENT1 (-2)
#define RK7153_ERR_COEFFICIENT2 (-3)
#define RK7153_ERR_COEFFICIENT3 (-4)
#define RK7153_ERR_COEFFICIENT4 (-5)
#define RK7153_ERR_COEFFICIENT5 (-6)

/* rk7153_SetMemoryLabel: a label with a control character, ';' or ',', or
 * one whose line would not fit. */
#define RK7153_ERR_LABEL (-3)

/* rk7153_GetSystemError sends at most this many "SYSTEM:ERROR?" queries. */
#define RK7153_SYSTEM_ERROR_MAX_QUERIES 100

/* Longest command or query text that the exchange functions accept. */
#define RK7153_MAX_COMMAND_LENGTH 98
/* Size of the answer arrays the caller passes in. */
#define RK7153_ANSWER_SIZE 100

/* ---- Selector values --------------------------------------------------- */

/* Model variant: 1 is the 60 V / 22 mA model, every other value the 30 V / 52 mA one. */
#define RK7153_MODEL_30V_52MA 0
#define RK7153_MODEL_60V_22MA 1

/* Unit selector. */
#define RK7153_UNIT_UV 0
#define RK7153_UNIT_MV 1
#define RK7153_UNIT_V 2
#define RK7153_UNIT_UA 3
#define RK7153_UNIT_MA 4
#define RK7153_UNIT_DEGC 5
#define RK7153_UNIT_DEGF 6
#define RK7153_UNIT_K 7

/* Serial data format selector of rk7153_InitSerial: data bits, parity, stop bits. */
#define RK7153_FORMAT_8N1 0
#define RK7153_FORMAT_8E1 1
#define RK7153_FORMAT_8O1 2
#define RK7153_FORMAT_8N2 3
#define RK7153_FORMAT_7E1 4
#define RK7153_FORMAT_7O1 5
#define RK7153_FORMAT_7N2 6
#define RK7153_FORMAT_7N1 7

/* Waveform of a sweep or list run. */
#define RK7153_WAVE_SAWTOOTH 0
#define RK7153_WAVE_TRIANGLE 1

/* Output mode. */
#define RK7153_MODE_FIXED 0
#define RK7153_MODE_SWEEP 1
#define RK7153_MODE_LIST 2

/* Ramp run and manual step. */
#define RK7153_RAMP_STOP 0
#define RK7153_RAMP_START 1
#define RK7153_STEP_DOWN 0
#define RK7153_STEP_UP 1

/* Voltage range; RK7153_RANGE_TOP is 60 V on model variant 1, else 30 V. */
#define RK7153_RANGE_AUTO 0
#define RK7153_RANGE_300MV 1
#define RK7153_RANGE_3V 2
#define RK7153_RANGE_TOP 3

/* Sense input of the voltage level control. */
#define RK7153_SENSE_INTERNAL 0
#define RK7153_SENSE_EXTERNAL 1

/* Delta quantity and direction. */
#define RK7153_DELTA_VOLTAGE 0
#define RK7153_DELTA_CURRENT 1
#define RK7153_DELTA_TEMPERATURE 2
#define RK7153_DELTA_SUBTRACT 0
#define RK7153_DELTA_ADD 1

/* Thermocouple type. */
#define RK7153_TC_R 0
#define RK7153_TC_S 1
#define RK7153_TC_B 2
#define RK7153_TC_J 3
#define RK7153_TC_T 4
#define RK7153_TC_E 5
#define RK7153_TC_K 6
#define RK7153_TC_U 7
#define RK7153_TC_L 8
#define RK7153_TC_N 9
#define RK7153_TC_C 10
#define RK7153_TC_D 11
#define RK7153_TC_G2 12
#define RK7153_TC_M 13

/* Temperature scale. */
#define RK7153_SCALE_IPTS68 0
#define RK7153_SCALE_ITS90 1

/* Reference junction mode. */
#define RK7153_RJ_MANUAL 0
#define RK7153_RJ_EXTERNAL 1

/* Display menu. */
#define RK7153_DISPLAY_DX 0
#define RK7153_DISPLAY_RJTEMP 1
#define RK7153_DISPLAY_UT 2
#define RK7153_DISPLAY_U0 3
#define RK7153_DISPLAY_SOURCE 4
#define RK7153_DISPLAY_PT100 5

/* ---- Connections and raw command exchange ------------------------------ */

/* Opens COM port 1..4 at 300..38400 baud with data format 0..7; reset 1
 * sends "*RST" one second after the open. Writes handle 1 on success.
 * -1 port, -2 baud, -3 format, -4 reset flag; RK7153_SERIAL_* when the port
 * cannot be opened; the exchange status when "*RST" fails. */
RK7153_API int RK7153_CALL rk7153_InitSerial(int comPort, int baudRate, int dataFormat,
                                             int reset, int *instrHandle);
/* Opens the calibrator at GPIB primary address 0..31; writes the handle
 * (1..30) on success. -1 address, -2 reset flag, 220, 233, 237. */
RK7153_API int RK7153_CALL rk7153_InitGpib(int gpibAddress, int reset, int *instrHandle);
/* Closes the connection: the serial port whatever the handle, or the GPIB
 * slot of the handle (232 when it holds no open device). */
RK7153_API int RK7153_CALL rk7153_close(int instrHandle);
/* Sends one command line (at most 98 characters; -2 when longer or NULL). */
RK7153_API int RK7153_CALL rk7153_send_scpi(int instrHandle, const char *command);
/* Sends one query and reads its answer, without its last two characters
 * (the instrument's CR LF), into answer (at least RK7153_ANSWER_SIZE
 * characters). The answer is NUL-terminated whenever the call returns 0 and
 * after a failed GPIB read; when the exchange fails before an answer arrives
 * (NAK, EOT, time-out) the array is left as it was. -2 when the query is NULL
 * or longer than 98 characters, -3 when answer is NULL. */
RK7153_API int RK7153_CALL rk7153_receive_scpi(int instrHandle, const char *query, char *answer);

/* ---- Output set-point and mode ----------------------------------------- */

/* -2 unit, -3/-4/-5 voltage/current/temperature value out of bounds. */
RK7153_API int RK7153_CALL rk7153_SetConfigOutputStatus(int instrHandle, int unit, double value,
                                                        int modelVariant);
/* -2 the answer names no unit (the value is written). */
RK7153_API int RK7153_CALL rk7153_GetConfigOutputStatus(int instrHandle, int *unit, double *value);
RK7153_API int RK7153_CALL rk7153_SetConfigOutputMode(int instrHandle, int mode);
RK7153_API int RK7153_CALL rk7153_GetConfigOutputMode(int instrHandle, int *mode);

/* ---- Sweeps ------------------------------------------------------------ */

RK7153_API int RK7153_CALL rk7153_SetConfigRamp1(int instrHandle, int waveform, int sweepCount,
                                                 int dwellHours, int dwellMinutes,
                                                 double dwellSeconds, int unit, double stepWidth,
                                                 double startValue, double stopValue,
                                                 int modelVariant);
RK7153_API int RK7153_CALL rk7153_GetConfigRamp1(int instrHandle, int *waveform, int *sweepCount,
                                                 int *dwellHours, int *dwellMinutes,
                                                 double *dwellSeconds, int *stepUnit,
                                                 double *stepWidth, int *startUnit,
                                                 double *startValue, int *stopUnit,
                                                 double *stopValue);
RK7153_API int RK7153_CALL rk7153_SetRampStart(int instrHandle, int run);
RK7153_API int RK7153_CALL rk7153_SetRampStep(int instrHandle, int direction);

/* ---- Point lists ------------------------------------------------------- */

RK7153_API int RK7153_CALL rk7153_SetConfigRamp2(int instrHandle, int waveform, int listCount,
                                                 int numberOfPoints, int pointNumber);
RK7153_API int RK7153_CALL rk7153_GetConfigRamp2(int instrHandle, int *pointNumber, int *waveform,
                                                 int *listCount, int *numberOfPoints);
RK7153_API int RK7153_CALL rk7153_SetConfigListRamp2(int instrHandle, int unit, int pointNumber,
                                                     double value, int dwellHours,
                                                     int dwellMinutes, double dwellSeconds,
                                                     int modelVariant);
RK7153_API int RK7153_CALL rk7153_GetConfigListRamp2(int instrHandle, int pointNumber, int *unit,
                                                     double *value, int *dwellHours,
                                                     int *dwellMinutes, double *dwellSeconds);

/* ---- Range, sense and output limits ------------------------------------ */

RK7153_API int RK7153_CALL rk7153_SetConfigRangeMode(int instrHandle, int range, int modelVariant);
RK7153_API int RK7153_CALL rk7153_GetConfigRangeMode(int instrHandle, int *range);
RK7153_API int RK7153_CALL rk7153_SetConfigOutputLimitV(int instrHandle, int voltageLimit,
                                                        int modelVariant);
RK7153_API int RK7153_CALL rk7153_SetConfigOutputLimitC(int instrHandle, int currentLimit,
                                                        int modelVariant);
RK7153_API int RK7153_CALL rk7153_GetConfigOutputLimit(int instrHandle, int *voltageLimit,
                                                       int *currentLimit);
RK7153_API int RK7153_CALL rk7153_SetConfigSense(int instrHandle, int sense);
RK7153_API int RK7153_CALL rk7153_GetConfigSense(int instrHandle, int *sense);

/* ---- Delta stepping and voltage divider -------------------------------- */

RK7153_API int RK7153_CALL rk7153_SetConfigDeltaValue(int instrHandle, int unit, double delta,
                                                      int modelVariant);
RK7153_API int RK7153_CALL rk7153_GetConfigDeltaValue(int instrHandle, int quantity, int *unit,
                                                      double *delta);
RK7153_API int RK7153_CALL rk7153_SetAddDeltaValue(int instrHandle, int direction);
RK7153_API int RK7153_CALL rk7153_SetConfigVoltageDiv(int instrHandle, double factor);
RK7153_API int RK7153_CALL rk7153_SetConfigVoltageDivState(int instrHandle, int state);
RK7153_API int RK7153_CALL rk7153_GetConfigVoltageDivState(int instrHandle, int *state,
                                                           double *factor);

/* ---- Thermocouple configuration ---------------------------------------- */

RK7153_API int RK7153_CALL rk7153_SetConfigTc(int instrHandle, int unit, int type, int scale);
RK7153_API int RK7153_CALL rk7153_SetConfigTcUnit(int instrHandle, int unit);
RK7153_API int RK7153_CALL rk7153_GetConfigTc(int instrHandle, int *unit, int *type, int *scale);
RK7153_API int RK7153_CALL rk7153_CheckTcOption(int instrHandle, int *option);

/* ---- Reference junction ------------------------------------------------ */

RK7153_API int RK7153_CALL rk7153_SetConfigRjType(int instrHandle, int mode);
RK7153_API int RK7153_CALL rk7153_GetConfigRjType(int instrHandle, int *mode);
RK7153_API int RK7153_CALL rk7153_SetRjTempValueMan(int instrHandle, int unit, double temperature);
RK7153_API int RK7153_CALL rk7153_GetRjTempValueMan(int instrHandle, int *unit,
                                                    double *temperature);
RK7153_API int RK7153_CALL rk7153_GetRjTempValue(int instrHandle, int *unit, double *temperature);
RK7153_API int RK7153_CALL rk7153_GetTcVoltageExtern(int instrHandle, double *ut, int *utUnit,
                                                     double *u0, int *u0Unit);

/* ---- Pt100 coefficients ------------------------------------------------ */

RK7153_API int RK7153_CALL rk7153_SetConfigCoefficient(int instrHandle, double c1, double c2,
                                                       double c3, double c4, double c5);
RK7153_API int RK7153_CALL rk7153_GetConfigCoefficient(int instrHandle, double *c1, double *c2,
                                                       double *c3, double *c4, double *c5);
RK7153_API int RK7153_CALL rk7153_GetConfigDinCoefficient(int instrHandle, double *c1, double *c2,
                                                          double *c3, double *c4, double *c5);

/* ---- Display and keyboard ---------------------------------------------- */

RK7153_API int RK7153_CALL rk7153_SetConfigDisplayMode(int instrHandle, int mode);
RK7153_API int RK7153_CALL rk7153_SetConfigDisplayContrast(int instrHandle, double contrast);
RK7153_API int RK7153_CALL rk7153_GetConfigDisplayContrast(int instrHandle, double *contrast);
RK7153_API int RK7153_CALL rk7153_SetLockSystemKeyboard(int instrHandle, int lock);
RK7153_API int RK7153_CALL rk7153_GetLockSystemKeyboard(int instrHandle, int *lock);

/* ---- Front-panel access rights, in this order: lang, sour, ramp, swe:conf,
 * list:conf, delt, stor, rec, sens, prot, rang, div, tco, refj, scal,
 * conf:stor, conf:rec, comm, cont, stat. A bad right gives minus its
 * argument position (-2 .. -21). ------------------------------------------ */

RK7153_API int RK7153_CALL rk7153_SetConfigDeviceAccess(
    int instrHandle, int language, int source, int ramp, int sweepConfig, int listConfig,
    int delta, int store, int recall, int sense, int protection, int range, int divider,
    int thermocouple, int referenceJunction, int scaling, int configStore, int configRecall,
    int communication, int contrast, int status);
RK7153_API int RK7153_CALL rk7153_GetConfigDeviceAccess(
    int instrHandle, int *language, int *source, int *ramp, int *sweepConfig, int *listConfig,
    int *delta, int *store, int *recall, int *sense, int *protection, int *range, int *divider,
    int *thermocouple, int *referenceJunction, int *scaling, int *configStore, int *configRecall,
    int *communication, int *contrast, int *status);

/* ---- Value memories and labels ----------------------------------------- */

RK7153_API int RK7153_CALL rk7153_SetStoreOutputValue(int instrHandle, int memory);
RK7153_API int RK7153_CALL rk7153_GetStoreOutputValue(int instrHandle, int memory, int *unit1,
                                                      double *value1, int *unit2, double *value2);
RK7153_API int RK7153_CALL rk7153_SetStoreIdOutputValue(int instrHandle, int memory, int unit1,
                                                        double value1, int unit2, double value2,
                                                        int modelVariant);
/* label receives the first word of the answer; give it RK7153_ANSWER_SIZE characters. */
RK7153_API int RK7153_CALL rk7153_GetMemoryLabel(int instrHandle, int labelNumber, char *label);
RK7153_API int RK7153_CALL rk7153_SetMemoryLabel(int instrHandle, int labelNumber,
                                                 const char *label);

/* ---- Status registers and error queue ---------------------------------- */

/* Returns the oldest error number of the instrument's queue (0 when empty)
 * after reading the queue empty, or a failure status. */
RK7153_API int RK7153_CALL rk7153_GetSystemError(int instrHandle);
RK7153_API int RK7153_CALL rk7153_CheckErrorStatusOutput(int instrHandle);
RK7153_API int RK7153_CALL rk7153_CheckErrorStatusSource(int instrHandle);
RK7153_API int RK7153_CALL rk7153_CheckErrorStatusTemp(int instrHandle);
RK7153_API int RK7153_CALL rk7153_ReadStdEventStatusReg(int instrHandle, int *value,
                                                        int *operationComplete, int *queryError,
                                                        int *deviceError, int *executionError,
                                                        int *commandError);
RK7153_API int RK7153_CALL rk7153_ReadQuestStatusEventReg(int instrHandle, int *value, int *bit0,
                                                          int *bit1, int *bit3, int *bit4,
                                                          int *bit8, int *bit9);
RK7153_API int RK7153_CALL rk7153_ReadQuestStatusTempReg(int instrHandle, int *value, int *bit0,
                                                         int *bit1, int *bit2, int *bit3);
RK7153_API int RK7153_CALL rk7153_ReadQuestStatusOutputReg(int instrHandle, int *value, int *bit0,
                                                           int *bit3, int *bit4);
RK7153_API int RK7153_CALL rk7153_ReadOperStatusCondReg(int instrHandle, int *value, int *bit0,
                                                        int *bit8);
RK7153_API int RK7153_CALL rk7153_ReadOperStatusEventReg(int instrHandle, int *value, int *bit0,
                                                         int *bit8);
RK7153_API int RK7153_CALL rk7153_ResetQuestOperStEnReg(int instrHandle);

#ifdef __cplusplus
}
#endif

#endif /* RK7153_H */
