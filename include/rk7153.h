/**
 * @file rk7153.h
 * @brief Driver for the RK7153 precision DC calibrator.
 *
 * Every function returns an int status code: 0 on success, a negative code
 * for an argument out of range or an answer the driver could not understand
 * (each function lists its own), a serial port service code (`RK7153_SERIAL_*`)
 * when opening or closing the COM port fails, or a positive code of the
 * `RK7153_ERR_*` list for link and instrument conditions. "A link status" below
 * is the code of a failed exchange: 230 (write failed), 231 (read failed or
 * timed out), and on the serial link 300 (NAK) or 301 (EOT). On the serial
 * link only ACK accepts a line: any other reply byte is 231 (out of step).
 * After a failed exchange the next one first waits for a quiet line and polls
 * the instrument for the end of the failed one, so a late reply is dropped,
 * never taken for the next exchange's.
 *
 * The instrument handle is the first argument of every function but the two
 * open functions, and is checked first (-1 when outside 1 to 30; rk7153_close
 * excepted). A serial connection always gets handle 1; a GPIB connection
 * gets 1 to 30. Each open call selects the link of every handle at its start,
 * also when it then fails.
 *
 * @par Threads
 * Every function may be called from any thread. Calls are atomic with respect
 * to each other: a call waits while another thread's call runs, so exchanges
 * never interleave and no call reaches another thread's instrument. The link
 * in use (the transport mode) is process-wide: an open of one link moves
 * every handle to it, also the handles other threads hold, so threads sharing
 * the driver use one kind of link. Waiting calls go in the order they
 * arrived: a thread calling back to back cannot keep another waiting.
 *
 * A fork() of the calling process waits for the call in progress, if any:
 * the library's pthread_atfork() handlers take the lock before the fork and
 * release it after, in the parent and in the child, so the child may call
 * the driver (an open connection is then shared by both processes; use it
 * from one of them).
 *
 * @par Bounded calls
 * No exchange waits without bound. A serial exchange (a command and its
 * reply, or a query with its poll, answer and acknowledge) ends within one
 * serial time-out (the setting `RK7153_SERIAL_TIMEOUT` below) from its start;
 * a GPIB write or read within the bus device's time-out (`RK7153_GPIB_TIMEOUT`, 10 s). A function
 * that sends several lines is bounded by its number of exchanges, each by one
 * time-out: a getter's count is the number of queries it lists;
 * rk7153_GetSystemError() sends up to RK7153_SYSTEM_ERROR_MAX_QUERIES (100).
 * An open with its reset flag set waits 1 s more. A serial open of a device
 * server (`socket://`, `rfc2217://`) ends within two serial time-outs: the
 * name's lookup and the connection within one, then the COM-PORT agreement
 * and settings, and the wait until the server has sent what it sends first,
 * within what is left of the two. A call that waits for another thread's
 * call adds that call's time.
 *
 * Arguments are checked in the order each function lists; the first failure
 * ends the call before anything is sent, unless the function says otherwise.
 * A setter that sends several commands stops at the first that fails; the
 * commands sent before it stay in effect. A getter writes each output as soon
 * as its answer has been read, so after a failure the outputs written before
 * keep their new values and the others are untouched. Output pointers must be
 * valid. A number output is left as it was when its answer holds no number,
 * unless the function says otherwise.
 *
 * A getter that splits an answer into numbers and unit letters reads only the
 * answer it received: a field the answer does not hold is empty, never left
 * over from an earlier answer. An answer without unit letters thus gives the
 * function's no-unit code (and leaves the unit untouched), and a dwell answer
 * with fewer than three numbers leaves the missing outputs untouched.
 *
 * Numbers go out in fixed-point notation with six decimals, a unit keyword
 * (UV, MV, V, UA, MA, C, F or K) directly after the number: `"5.000000V"`.
 * Answers are matched without regard to case.
 *
 * @par Settings
 * The driver reads these machine settings at every open (RK7153_TRACE at the
 * first call of the process), each from the environment variable of its name
 * unless rk7153_set_setting() (since 1.2.0) set it; each is optional:
 * - `RK7153_COM1` ... `RK7153_COM4`: the device of COM port n; default
 *   `/dev/ttyS<n-1>` (Linux), `\\.\COM<n>` (Windows). A serial device server
 *   is named `socket://HOST:PORT` (raw TCP) or `rfc2217://HOST:PORT` (telnet
 *   with the COM-PORT option, which also sets the far port's baud rate and
 *   format and asks for no flow control); HOST is a name, an IPv4 address or
 *   an IPv6 address in brackets. A second open of the same server address on
 *   this machine, however it is spelled (`localhost` and `127.0.0.1` are one),
 *   fails with RK7153_SERIAL_BUSY while the first is open.
 * - `RK7153_SERIAL_TIMEOUT`: the serial time-out in seconds; default 5.0.
 * - `RK7153_GPIB_TIMEOUT`: the time-out of each GPIB device in seconds, rounded up to the
 *   bus library's next step (10 us to 1000 s); default 10.
 * - `RK7153_GPIB_LIBRARY`: the GPIB library to load; default `libgpib.so.0`
 *   (Linux), `ni4882.dll`, then `gpib-32.dll` (Windows).
 * - `RK7153_GPIB_ADAPTER`: the GPIB link through an adapter of the `++` command set in place
 *   of the GPIB library: `prologix:PORT` on a serial port (PORT as `RK7153_COM1` takes it) or
 *   `prologix://HOST[:PORT]` over TCP (port 1234 by default); default unset. Its read time-out is
 *   `RK7153_GPIB_TIMEOUT` (not rounded); the open fails with status 220 when no adapter answers.
 * - `RK7153_TRACE`: the communication trace, as rk7153_trace() takes it; default off.
 *
 * Valid C89 and C++.
 */
#ifndef RK7153_H
#define RK7153_H

/**
 * @defgroup version Version
 * @brief The version of this header; the library built from it carries the same.
 *
 * A program built against this header runs against a library of the same major version and an equal
 * or higher minor version: a minor version adds functions and keeps the existing ones as they are,
 * a patch version only mends faults. The macros let a program test at compile time for the
 * functions it uses.
 * @{
 */
#define RK7153_VERSION_MAJOR 1        /**< Major version: changes when the ABI does. */
#define RK7153_VERSION_MINOR 2        /**< Minor version: new functions, same ABI. */
#define RK7153_VERSION_PATCH 0        /**< Patch version: fixes only. */
#define RK7153_VERSION_STRING "1.2.0" /**< "MAJOR.MINOR.PATCH" as a string literal. */
/** @} */

#if defined(_WIN32) && !defined(_WIN64)
#define RK7153_CALL __stdcall
#else
/** Calling convention of every function: `__stdcall` on 32-bit Windows, the default elsewhere.
 * A caller that declares its own function pointers uses it too. */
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
/** Marks the exported functions while the library itself is built; empty for a caller. */
#define RK7153_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/**
 * @defgroup status Status codes
 * @brief The codes the functions return, each with its text.
 *
 * Every function returns one of these codes or one of its own. 0 is success. A negative code
 * is an argument out of range or an answer the driver could not understand: -1 the first
 * checked argument (the handle, COM port or GPIB address), -2 to -99 the function's own
 * arguments and answers as it lists them, -101 to -109 the serial port service when opening
 * or closing the COM port fails. A positive code is a link or instrument condition: 220 to 237
 * the GPIB link, @linkstatus of a failed exchange, 310 to 323 a problem bit of the
 * instrument's status registers. Each entry below begins with the text rk7153_error_message()
 * writes for its code. The function's own codes -2 to -99 share one text, "argument N out of
 * range or not a number, or an answer not understood" (N the code without its sign); any
 * other value gives "unknown status N".
 * @{
 */

#define RK7153_SUCCESS 0 /**< "success": the call succeeded. @anchor status0 */
/** "argument 1 out of range: instrument handle, COM port or GPIB address": the first checked
 * argument is out of range; from rk7153_trace(), the trace file cannot be opened.
 * @anchor status-1 */
#define RK7153_ERR_FIRST_ARGUMENT (-1)
/** "GPIB: no free slot, or no device could be opened (also when no GPIB
 * library can be loaded)": all 30 slots are in use, or the open failed. @anchor status220 */
#define RK7153_ERR_GPIB_NO_SLOT 220
/** "GPIB: the slot to close holds no device"; never returned:
 * rk7153_close() reports 232 first. @anchor status221 */
#define RK7153_ERR_GPIB_NO_DEVICE 221
#define RK7153_ERR_WRITE 230 /**< "writing to the link failed" @anchor status230 */
/** "reading from the link failed or timed out"; from the status register and error queue
 * functions also an answer without the number they read. @anchor status231 */
#define RK7153_ERR_READ 231
/** "GPIB: the handle names no open device" @anchor status232 */
#define RK7153_ERR_GPIB_NOT_OPEN 232
/** "GPIB: the primary address was refused" @anchor status233 */
#define RK7153_ERR_GPIB_ADDRESS 233
/** "GPIB: the end-of-string mode was refused" @anchor status237 */
#define RK7153_ERR_GPIB_EOS 237
/** "serial: the instrument refused the line (NAK)" @anchor status300 */
#define RK7153_ERR_NAK 300
/** "serial: the instrument answered EOT (nothing to send)" @anchor status301 */
#define RK7153_ERR_EOT 301

/** @name Problem bits of "S:Q:C?" (rk7153_CheckErrorStatusOutput)
 * @{ */
#define RK7153_ERR_OUTPUT_BIT0 310 /**< "output problem: bit 0 of S:Q:C? set" @anchor status310 */
#define RK7153_ERR_OUTPUT_BIT1 311 /**< "output problem: bit 1 of S:Q:C? set" @anchor status311 */
#define RK7153_ERR_OUTPUT_BIT3 312 /**< "output problem: bit 3 of S:Q:C? set" @anchor status312 */
#define RK7153_ERR_OUTPUT_BIT4 313 /**< "output problem: bit 4 of S:Q:C? set" @anchor status313 */
#define RK7153_ERR_OUTPUT_BIT8 314 /**< "output problem: bit 8 of S:Q:C? set" @anchor status314 */
#define RK7153_ERR_OUTPUT_BIT9 315 /**< "output problem: bit 9 of S:Q:C? set" @anchor status315 */
/** @} */
/** @name Problem bits of "S:Q:S?" (rk7153_CheckErrorStatusSource)
 * @{ */
#define RK7153_ERR_SOURCE_BIT0 316 /**< "source problem: bit 0 of S:Q:S? set" @anchor status316 */
#define RK7153_ERR_SOURCE_BIT3 317 /**< "source problem: bit 3 of S:Q:S? set" @anchor status317 */
#define RK7153_ERR_SOURCE_BIT4 318 /**< "source problem: bit 4 of S:Q:S? set" @anchor status318 */
/** @} */
/** @name Problem bits of "S:Q:T?" (rk7153_CheckErrorStatusTemp)
 * @{ */
/** "temperature problem: bit 0 of S:Q:T? set" @anchor status320 */
#define RK7153_ERR_TEMP_BIT0 320
/** "temperature problem: bit 1 of S:Q:T? set" @anchor status321 */
#define RK7153_ERR_TEMP_BIT1 321
/** "temperature problem: bit 2 of S:Q:T? set" @anchor status322 */
#define RK7153_ERR_TEMP_BIT2 322
/** "temperature problem: bit 3 of S:Q:T? set" @anchor status323 */
#define RK7153_ERR_TEMP_BIT3 323
/** @} */

/** @name Codes of the serial port service
 * @anchor serialcodes
 * Returned when opening or closing the COM port fails.
 * @{ */
/** "serial port not open": a second close. @anchor status-101 */
#define RK7153_SERIAL_NOT_OPEN (-101)
/** "serial port cannot be opened: missing device, no permission or no
 * server" @anchor status-102 */
#define RK7153_SERIAL_CANNOT_OPEN (-102)
/** "serial port in use by another program": another program holds the
 * port, or the same device server address is open already on this machine. @anchor status-103 */
#define RK7153_SERIAL_BUSY (-103)
/** "device is not a serial port (or no COM-PORT option)" @anchor status-104 */
#define RK7153_SERIAL_NOT_TERMINAL (-104)
/** "baud rate refused by the serial port" @anchor status-105 */
#define RK7153_SERIAL_BAD_BAUD (-105)
/** "parity, data bits or stop bits refused by the serial port" @anchor status-106 */
#define RK7153_SERIAL_BAD_FORMAT (-106)
#define RK7153_SERIAL_TIMEOUT (-107) /**< "serial read timed out" @anchor status-107 */
/** "a system call on the serial port failed" @anchor status-108 */
#define RK7153_SERIAL_IO (-108)
#define RK7153_SERIAL_HANGUP (-109) /**< "serial device or server hung up" @anchor status-109 */
/** @} */

/** @name Coefficient codes of rk7153_SetConfigCoefficient
 * A coefficient that is not finite or does not fit the command line; the first
 * offender decides. Being argument codes, they have the shared text.
 * @{ */
/** "argument 2 out of range or not a number, or an answer not understood": c1 refused. */
#define RK7153_ERR_COEFFICIENT1 (-2)
/** "argument 3 out of range or not a number, or an answer not understood": c2 refused. */
#define RK7153_ERR_COEFFICIENT2 (-3)
/** "argument 4 out of range or not a number, or an answer not understood": c3 refused. */
#define RK7153_ERR_COEFFICIENT3 (-4)
/** "argument 5 out of range or not a number, or an answer not understood": c4 refused. */
#define RK7153_ERR_COEFFICIENT4 (-5)
/** "argument 6 out of range or not a number, or an answer not understood": c5 refused. */
#define RK7153_ERR_COEFFICIENT5 (-6)
/** @} */

/** "argument 3 out of range or not a number, or an answer not understood": in
 * rk7153_SetMemoryLabel, a label with a control character, ';' or ',', or one whose line would
 * not fit. */
#define RK7153_ERR_LABEL (-3)

/** @} */

/**
 * @defgroup limits Limits
 * @brief Sizes and counts callers plan for.
 *
 * A command or query passed to rk7153_send_scpi() or rk7153_receive_scpi() holds at most
 * RK7153_MAX_COMMAND_LENGTH characters; the functions that return a text (rk7153_receive_scpi(),
 * rk7153_GetMemoryLabel()) write it into an array of at least RK7153_ANSWER_SIZE characters that
 * the caller passes in. rk7153_GetSystemError() reads the error queue at most
 * RK7153_SYSTEM_ERROR_MAX_QUERIES times, which bounds how long it may take.
 * @{
 */

/** rk7153_GetSystemError sends at most this many "SYSTEM:ERROR?" queries. */
#define RK7153_SYSTEM_ERROR_MAX_QUERIES 100

/** Longest command or query text that the exchange functions accept. */
#define RK7153_MAX_COMMAND_LENGTH 98
/** Size of the answer arrays the caller passes in. */
#define RK7153_ANSWER_SIZE 100

/** @} */

/**
 * @defgroup selectors Selector values
 * @brief The values of the selector arguments and outputs.
 *
 * A selector argument takes one of these values; a value outside them is refused with the
 * argument's code before anything is sent. A getter writes one of them to its output when it
 * recognises the answer. The model variant is the exception: it chooses the bounds a value is
 * checked against, takes any value and is never sent.
 * @{
 */

/** @name Model variant
 * 1 is the 60 V / 22 mA model, every other value the 30 V / 52 mA one.
 * It only chooses bounds (and the top voltage range) and is never sent. The output
 * bounds of a set-point, sweep value, list point or memory value, inclusive, are:
 * uV +-30000000, mV +-30000 (both models), V +-60 or +-30, uA +-22000 or +-52000,
 * mA +-22 or +-52 (model 1 or other), degC -270 to 2314.99, degF -453.99 to 4198.98,
 * K 3.15 to 2588.14. Above 30 V only V will do.
 * @{ */
#define RK7153_MODEL_30V_52MA 0 /**< the 30 V / 52 mA model (any value but 1) */
#define RK7153_MODEL_60V_22MA 1 /**< the 60 V / 22 mA model */
/** The model the tool, the simulators, the examples and the Python package assume when none is
 * given (the setting RK7153_MODEL overrides it in the tool and the package). */
#define RK7153_MODEL_DEFAULT RK7153_MODEL_30V_52MA
/** @} */

/** @name Unit selector
 * @{ */
#define RK7153_UNIT_UV 0   /**< microvolts, keyword UV */
#define RK7153_UNIT_MV 1   /**< millivolts, keyword MV */
#define RK7153_UNIT_V 2    /**< volts, keyword V */
#define RK7153_UNIT_UA 3   /**< microamperes, keyword UA */
#define RK7153_UNIT_MA 4   /**< milliamperes, keyword MA */
#define RK7153_UNIT_DEGC 5 /**< degrees Celsius, keyword C */
#define RK7153_UNIT_DEGF 6 /**< degrees Fahrenheit, keyword F */
#define RK7153_UNIT_K 7    /**< kelvin, keyword K */
/** @} */

/** @name Serial data format selector of rk7153_InitSerial: data bits, parity, stop bits
 * @{ */
#define RK7153_FORMAT_8N1 0 /**< 8 data bits, no parity, 1 stop bit */
#define RK7153_FORMAT_8E1 1 /**< 8 data bits, even parity, 1 stop bit */
#define RK7153_FORMAT_8O1 2 /**< 8 data bits, odd parity, 1 stop bit */
#define RK7153_FORMAT_8N2 3 /**< 8 data bits, no parity, 2 stop bits */
#define RK7153_FORMAT_7E1 4 /**< 7 data bits, even parity, 1 stop bit */
#define RK7153_FORMAT_7O1 5 /**< 7 data bits, odd parity, 1 stop bit */
#define RK7153_FORMAT_7N2 6 /**< 7 data bits, no parity, 2 stop bits */
#define RK7153_FORMAT_7N1 7 /**< 7 data bits, no parity, 1 stop bit */
/** @} */

/** @name Waveform of a sweep or list run
 * @{ */
#define RK7153_WAVE_SAWTOOTH 0 /**< sawtooth (SAWT) */
#define RK7153_WAVE_TRIANGLE 1 /**< triangle (TRI) */
/** @} */

/** @name Output mode
 * @{ */
#define RK7153_MODE_FIXED 0 /**< fixed set-point (FIX) */
#define RK7153_MODE_SWEEP 1 /**< sweep (SWE) */
#define RK7153_MODE_LIST 2  /**< point list (LIST) */
/** @} */

/** @name Ramp run and manual step
 * @{ */
#define RK7153_RAMP_STOP 0  /**< stop the ramp run */
#define RK7153_RAMP_START 1 /**< start the ramp run */
#define RK7153_STEP_DOWN 0  /**< one step down */
#define RK7153_STEP_UP 1    /**< one step up */
/** @} */

/** @name Voltage range
 * RK7153_RANGE_TOP is 60 V on model variant 1, else 30 V.
 * @{ */
#define RK7153_RANGE_AUTO 0  /**< automatic ranging */
#define RK7153_RANGE_300MV 1 /**< 300 mV */
#define RK7153_RANGE_3V 2    /**< 3 V */
#define RK7153_RANGE_TOP 3   /**< 60 V (model variant 1) or 30 V */
/** @} */

/** @name Sense input of the voltage level control
 * @{ */
#define RK7153_SENSE_INTERNAL 0 /**< internal (INT) */
#define RK7153_SENSE_EXTERNAL 1 /**< external (EXT) */
/** @} */

/** @name Delta quantity and direction
 * @{ */
#define RK7153_DELTA_VOLTAGE 0     /**< the voltage delta */
#define RK7153_DELTA_CURRENT 1     /**< the current delta */
#define RK7153_DELTA_TEMPERATURE 2 /**< the temperature delta */
#define RK7153_DELTA_SUBTRACT 0    /**< subtract the delta once */
#define RK7153_DELTA_ADD 1         /**< add the delta once */
/** @} */

/** @name Thermocouple type
 * @{ */
#define RK7153_TC_R 0   /**< type R */
#define RK7153_TC_S 1   /**< type S */
#define RK7153_TC_B 2   /**< type B */
#define RK7153_TC_J 3   /**< type J */
#define RK7153_TC_T 4   /**< type T */
#define RK7153_TC_E 5   /**< type E */
#define RK7153_TC_K 6   /**< type K */
#define RK7153_TC_U 7   /**< type U */
#define RK7153_TC_L 8   /**< type L */
#define RK7153_TC_N 9   /**< type N */
#define RK7153_TC_C 10  /**< type C */
#define RK7153_TC_D 11  /**< type D */
#define RK7153_TC_G2 12 /**< type G2 */
#define RK7153_TC_M 13  /**< type M */
/** @} */

/** @name Temperature scale
 * @{ */
#define RK7153_SCALE_IPTS68 0 /**< IPTS-68 (IPTS68) */
#define RK7153_SCALE_ITS90 1  /**< ITS-90 (ITS90) */
/** @} */

/** @name Reference junction mode
 * @{ */
#define RK7153_RJ_MANUAL 0   /**< manual temperature (RJ-MAN) */
#define RK7153_RJ_EXTERNAL 1 /**< external sensor (RJ-EXT) */
/** @} */

/** @name Display menu
 * @{ */
#define RK7153_DISPLAY_DX 0     /**< DX */
#define RK7153_DISPLAY_RJTEMP 1 /**< RJTEMP */
#define RK7153_DISPLAY_UT 2     /**< UT */
#define RK7153_DISPLAY_U0 3     /**< U0 */
#define RK7153_DISPLAY_SOURCE 4 /**< SOUR */
#define RK7153_DISPLAY_PT100 5  /**< PT100 */
/** @} */

/** @} */

/**
 * @defgroup connection Connections and raw command exchange
 * @brief Opening and closing a connection, and sending any command line as given.
 *
 * A program opens the calibrator with rk7153_InitSerial() on a COM port (a local serial device, or
 * a serial device server, as the environment variable `RK7153_COM<n>` names it) or with
 * rk7153_InitGpib() at a GPIB address, and passes the handle it receives to every other function;
 * rk7153_close() ends the connection. rk7153_send_scpi() and rk7153_receive_scpi() send a command
 * or query that has no function of its own.
 * @{
 */

/**
 * @brief Opens the serial connection to the calibrator.
 *
 * Opens COM port comPort (1..4; its device is named by the environment variable `RK7153_COM<n>`)
 * at baudRate (300..38400) with dataFormat (`RK7153_FORMAT_*`, 0..7). reset 1 waits one second
 * after the open and sends `"*RST"`; 0 sends nothing. *instrHandle receives 1 on success only
 * (NULL is allowed). A port opened before is closed first: the driver serves one serial port.
 *
 * @param comPort COM port number (1 to 4).
 * @param baudRate Baud rate (300 to 38400).
 * @param dataFormat Data format, `RK7153_FORMAT_*`.
 * @param reset 1 resets the instrument after the open, 0 does not.
 * @param[out] instrHandle Receives the handle on success; may be NULL.
 * @return @status{0}; @status{-1} comPort, -2 baudRate, -3 dataFormat, -4 reset out of range
 *     (nothing opened); an @ref serialcodes "RK7153_SERIAL_*" code when the port cannot be opened;
 *     or, when `"*RST"` fails, the port is closed again and the link status of `"*RST"`
 *     (@status{230}, @status{231}, @status{300}, @status{301}) is returned, or the close's
 *     @ref serialcodes "RK7153_SERIAL_*" code if the close fails too.
 */
RK7153_API int RK7153_CALL rk7153_InitSerial(int comPort, int baudRate, int dataFormat, int reset,
                                             int *instrHandle);
/**
 * @brief Opens a GPIB connection to the calibrator.
 *
 * Opens the calibrator at GPIB primary address gpibAddress (0..31) on board 0; an address that
 * is already open gets its handle again. Address 0 is an address like any other: its connection
 * keeps its own slot until it is closed, and a second open of address 0 gets that handle again.
 * Reads end at the line feed. reset 1 waits one second
 * and sends `"*RST"` (on failure the slot is closed again). *instrHandle receives the handle
 * (1..30) on success only (NULL is allowed).
 *
 * @param gpibAddress GPIB primary address (0 to 31).
 * @param reset 1 resets the instrument after the open, 0 does not.
 * @param[out] instrHandle Receives the handle on success; may be NULL.
 * @return @status{0}; @status{-1} gpibAddress, -2 reset out of range; @status{220} no free slot, or
 *     no device could be opened (also when no GPIB library can be loaded, or, with
 *     `RK7153_GPIB_ADAPTER`, the adapter's port cannot be opened or no adapter answers on it);
 *     @status{233} the address
 *     was refused; @status{237} the end-of-string mode was refused; or the link status of a failed
 *     `"*RST"` (@status{230}, @status{231}). A refused open closes the device it opened and frees
 *     its slot; an address already open keeps its connection.
 */
RK7153_API int RK7153_CALL rk7153_InitGpib(int gpibAddress, int reset, int *instrHandle);
/**
 * @brief Closes a connection.
 *
 * Closes the connection: on the serial link the COM port, whatever instrHandle; on the GPIB
 * link the device of the handle's slot, which becomes free.
 *
 * @param instrHandle Instrument handle; on the serial link any value.
 * @return @status{0}; @status{232} (GPIB) the handle names no open device, a handle outside 1..30
 *     included; an @ref serialcodes "RK7153_SERIAL_*" code when closing the port fails
 *     (@ref RK7153_SERIAL_NOT_OPEN for a second close).
 */
RK7153_API int RK7153_CALL rk7153_close(int instrHandle);
/**
 * @brief Sends a command line as given.
 *
 * Sends command, as given, followed by a line feed; no answer is read. command may hold at most
 * RK7153_MAX_COMMAND_LENGTH (98) characters.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param command Command text, at most RK7153_MAX_COMMAND_LENGTH characters.
 * @return @status{0}; @status{-1} handle; -2 command NULL or longer than 98 characters (nothing
 *     sent); or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_send_scpi(int instrHandle, const char *command);
/**
 * @brief Sends a query line as given and reads its answer.
 *
 * Sends query, as given, followed by a line feed and reads the answer, without its last two
 * characters (the instrument's CR LF), into answer (at least RK7153_ANSWER_SIZE characters; an
 * answer of fewer than two characters gives ""). The answer is NUL-terminated whenever the call
 * returns 0 and after a failed GPIB read; when the exchange fails before an answer arrives
 * (NAK, EOT, time-out, failed write) the array is left as it was. On the serial link an answer
 * longer than 99 characters is cut to its first 99 (less the last two), and the rest of its
 * frame is read and dropped before the acknowledge, so the next exchange starts in step; a
 * frame that does not end within the time-out, or within 65635 bytes, gives 231.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param query Query text, at most RK7153_MAX_COMMAND_LENGTH characters.
 * @param[out] answer Receives the answer; at least RK7153_ANSWER_SIZE characters.
 * @return @status{0}; @status{-1} handle; -2 query NULL or longer than 98 characters; -3 answer
 *     NULL (nothing sent in either case); or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_receive_scpi(int instrHandle, const char *query, char *answer);
/** @} */

/**
 * @defgroup output Output set-point and mode
 * @brief The output set-point and the operating mode.
 *
 * The set-point is a voltage, a current or a thermocouple temperature in one of the eight units
 * (`RK7153_UNIT_*`), checked against the output bounds of its unit for the model variant before it
 * is sent. The operating mode chooses whether the output holds the set-point, runs the sweep or
 * runs the point list.
 * @{
 */

/**
 * @brief Sets the output set-point.
 *
 * Sets the output set-point: sends `"SOUR:VOLT <value><unit>"` for a voltage unit (RK7153_UNIT_UV,
 * RK7153_UNIT_MV, RK7153_UNIT_V), `"SOUR:CURR <value><unit>"` for a current unit (RK7153_UNIT_UA,
 * RK7153_UNIT_MA) or `"SOUR:TCO <value><unit>"` for a temperature unit (RK7153_UNIT_DEGC,
 * RK7153_UNIT_DEGF, RK7153_UNIT_K). value must lie within the output bounds of its unit for
 * modelVariant (`RK7153_MODEL_*`).
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param unit Unit selector, `RK7153_UNIT_*`.
 * @param value Set-point, in unit.
 * @param modelVariant Model variant, `RK7153_MODEL_*` (chooses bounds; never sent).
 * @return @status{0}; @status{-1} handle; -2 unit outside 0..7; -3, -4 or -5 a voltage, current or
 *     temperature value outside its bounds; or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_SetConfigOutputStatus(int instrHandle, int unit, double value,
                                                        int modelVariant);
/**
 * @brief Reads the output set-point.
 *
 * Reads the set-point: sends `"sour:volt?"` (for every kind of set-point). *value receives the
 * answer's first number, written even when the unit is not recognised. *unit receives the
 * selector of the first of UV, MV, V, UA, MA, C, F, K found anywhere in the answer, in this
 * order (so `"MV"` gives RK7153_UNIT_MV).
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param[out] unit Receives the unit selector, `RK7153_UNIT_*`.
 * @param[out] value Receives the value.
 * @return @status{0}; @status{-1} handle; -2 the answer names no unit (*unit untouched); or
 *     @linkstatus (nothing written).
 */
RK7153_API int RK7153_CALL rk7153_GetConfigOutputStatus(int instrHandle, int *unit, double *value);
/**
 * @brief Sets the operating mode.
 *
 * Sets the operating mode: sends `"SOUR:MODE FIX"`, `"SOUR:MODE SWE"` or `"SOUR:MODE LIST"` for
 * mode RK7153_MODE_FIXED, RK7153_MODE_SWEEP or RK7153_MODE_LIST.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param mode Mode, `RK7153_MODE_*`.
 * @return @status{0}; @status{-1} handle; -2 mode outside 0..2; or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_SetConfigOutputMode(int instrHandle, int mode);
/**
 * @brief Reads the operating mode.
 *
 * Reads the operating mode: sends `"sour:mode?"`. *mode receives RK7153_MODE_FIXED when the
 * answer contains FIX, else RK7153_MODE_SWEEP for SWE, else RK7153_MODE_LIST for LIST.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param[out] mode Receives the mode, `RK7153_MODE_*`.
 * @return @status{0}; @status{-1} handle; -2 none of the three found (*mode untouched); or
 *     @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_GetConfigOutputMode(int instrHandle, int *mode);
/** @} */

/**
 * @defgroup sweep Sweeps
 * @brief The sweep: a run from a start to a stop value in steps of one width.
 *
 * rk7153_SetConfigRamp1() sets the waveform, the number of sweeps, the dwell time of each step and
 * the start, stop and step values, which rk7153_GetConfigRamp1() reads back. rk7153_SetRampStart()
 * starts or stops the run, of the sweep or of the point list, and rk7153_SetRampStep() moves it by
 * one step.
 * @{
 */

/**
 * @brief Configures the sweep.
 *
 * Configures the sweep. Checks, in this order: handle (-1), waveform `RK7153_WAVE_*` (-2), unit
 * 0..7 (-3), sweepCount 0..99 (-4), stepWidth 0.2..99999.9 (-5), dwellHours 0..99 (-6),
 * dwellMinutes 0..59 (-7), dwellSeconds 0.0..59.9 (-8). Sends `"SOUR:SWE:WAV SAWT"` or
 * `"SOUR:SWE:WAV TRI"`, `"SOUR:SWE:COUN <count>"` and `"SOUR:SWE:DWEL <h>,<m>,<s>"`; only then
 * checks startValue (-9), stopValue (-10) and stepWidth (-11) against the output bounds of unit
 * for modelVariant, so these three commands stay sent when a value fails. Then sends
 * `"SOUR:VOLT:STAR <start><unit>"`, `"SOUR:VOLT:STOP <stop><unit>"` and `"SOUR:VOLT:STEP
 * <step><unit>"`, with SOUR:CURR for a current unit and SOUR:TCO for a temperature unit
 * (`"SOUR:TCO:STAR 10.000000C"`).
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param waveform Waveform, `RK7153_WAVE_*`.
 * @param sweepCount Sweep count (0 to 99).
 * @param dwellHours Dwell time, hours (0 to 99).
 * @param dwellMinutes Dwell time, minutes (0 to 59).
 * @param dwellSeconds Dwell time, seconds (0.0 to 59.9).
 * @param unit Unit selector, `RK7153_UNIT_*`.
 * @param stepWidth Step width, in unit (0.2 to 99999.9).
 * @param startValue Start value, in unit.
 * @param stopValue Stop value, in unit.
 * @param modelVariant Model variant, `RK7153_MODEL_*` (chooses bounds; never sent).
 * @return @status{0}, the failed check's code, or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_SetConfigRamp1(int instrHandle, int waveform, int sweepCount,
                                                 int dwellHours, int dwellMinutes,
                                                 double dwellSeconds, int unit, double stepWidth,
                                                 double startValue, double stopValue,
                                                 int modelVariant);
/**
 * @brief Reads the sweep configuration.
 *
 * Reads the sweep: `"sour:swe:wav?"` gives *waveform (SAWT sawtooth, else TRI triangle),
 * `"sour:swe:coun?"` *sweepCount, `"sour:swe:dwel?"` *dwellHours, *dwellMinutes and
 * *dwellSeconds; then `"sour:volt:start?"`, `"sour:volt:stop?"` and `"sour:volt:step?"` (for
 * every kind of sweep) each give a value, written even when its unit is not recognised, and its
 * unit selector, matched on the letters after the number (UV, MV, V, UA, MA, C, F, K in this
 * order).
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param[out] waveform Receives the waveform, `RK7153_WAVE_*`.
 * @param[out] sweepCount Receives the sweep count.
 * @param[out] dwellHours Receives the dwell time, hours.
 * @param[out] dwellMinutes Receives the dwell time, minutes.
 * @param[out] dwellSeconds Receives the dwell time, seconds.
 * @param[out] stepUnit Receives the unit selector of the step width.
 * @param[out] stepWidth Receives the step width.
 * @param[out] startUnit Receives the unit selector of the start value.
 * @param[out] startValue Receives the start value.
 * @param[out] stopUnit Receives the unit selector of the stop value.
 * @param[out] stopValue Receives the stop value.
 * @return @status{0}; @status{-1} handle; -2 the waveform answer holds neither SAWT nor TRI
 *     (nothing written); -3, -4 or -5 the start, stop or step answer names no unit (that unit
 *     untouched, later queries not sent); or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_GetConfigRamp1(int instrHandle, int *waveform, int *sweepCount,
                                                 int *dwellHours, int *dwellMinutes,
                                                 double *dwellSeconds, int *stepUnit,
                                                 double *stepWidth, int *startUnit,
                                                 double *startValue, int *stopUnit,
                                                 double *stopValue);
/**
 * @brief Starts or stops the ramp run.
 *
 * Starts or stops the ramp run (sweep or list): sends `"ramp:start"` for RK7153_RAMP_START or
 * `"ramp:stop"` for RK7153_RAMP_STOP.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param run RK7153_RAMP_START or RK7153_RAMP_STOP.
 * @return @status{0}; @status{-1} handle; -2 run outside 0..1; or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_SetRampStart(int instrHandle, int run);
/**
 * @brief Moves the ramp by one step.
 *
 * Moves the ramp by one step: sends `"ramp:step up"` for RK7153_STEP_UP or `"ramp:step down"`
 * for RK7153_STEP_DOWN.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param direction RK7153_STEP_UP or RK7153_STEP_DOWN.
 * @return @status{0}; @status{-1} handle; -2 direction outside 0..1; or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_SetRampStep(int instrHandle, int direction);
/** @} */

/**
 * @defgroup list Point lists
 * @brief The point list: a run through 2 to 31 points, each with its value and dwell time.
 *
 * rk7153_SetConfigRamp2() sets the list's waveform, its number of runs and of points, and selects a
 * point; rk7153_SetConfigListRamp2() sets one point's value and dwell time and
 * rk7153_GetConfigListRamp2() reads them. The list runs, and steps, with the functions of the
 * sweep: rk7153_SetRampStart() and rk7153_SetRampStep().
 * @{
 */

/**
 * @brief Configures the list run.
 *
 * Configures the list run. Checks, in this order: handle (-1), waveform `RK7153_WAVE_*` (-2),
 * listCount 0..99 (-3), numberOfPoints 2..31 (-4), pointNumber 1..31 (-5). Sends
 * `"sour:list:wav sawt"` or `"sour:list:wav tri"`, `"SOUR:LIST:COUN <listCount>"`,
 * `"SOUR:LIST:POIN <numberOfPoints>"` and `"SOUR:LIST:NUMB <pointNumber>"` (the selected
 * point). rk7153_SetRampStart and rk7153_SetRampStep run it.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param waveform Waveform, `RK7153_WAVE_*`.
 * @param listCount List count (0 to 99).
 * @param numberOfPoints Number of points of the list (2 to 31).
 * @param pointNumber Point to select (1 to 31).
 * @return @status{0}, the failed check's code, or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_SetConfigRamp2(int instrHandle, int waveform, int listCount,
                                                 int numberOfPoints, int pointNumber);
/**
 * @brief Reads the list run configuration.
 *
 * Reads the list run: `"SOUR:LIST:WAV?"` gives *waveform (SAWT sawtooth, else TRI triangle),
 * `"SOUR:LIST:COUN?"` *listCount, `"SOUR:LIST:POIN?"` *numberOfPoints and `"SOUR:LIST:NUMB?"`
 * *pointNumber (the selected point; note the argument order).
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param[out] pointNumber Receives the selected point.
 * @param[out] waveform Receives the waveform, `RK7153_WAVE_*`.
 * @param[out] listCount Receives the list count.
 * @param[out] numberOfPoints Receives the number of points.
 * @return @status{0}; @status{-1} handle; -2 the waveform answer holds neither SAWT nor TRI
 *     (nothing written, nothing more sent); or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_GetConfigRamp2(int instrHandle, int *pointNumber, int *waveform,
                                                 int *listCount, int *numberOfPoints);
/**
 * @brief Sets one list point.
 *
 * Sets one list point. Checks, in this order: handle (-1), unit 0..7 (-2), pointNumber 1..30
 * (-3), dwellHours 0..99 (-4), dwellMinutes 0..59 (-5), dwellSeconds 0.0..59.9 (-6). Sends
 * `"SOUR:LIST:NUMB <pointNumber>"` and `"SOUR:LIST:DWEL <h>,<m>,<s>"`; only then checks value
 * against the output bounds of unit for modelVariant (-7; the point then stays selected with
 * its new dwell time), and sends `"SOUR:LIST:VOLT <value><unit>"`, with SOUR:LIST:CURR for a
 * current unit and SOUR:LIST:TCO for a temperature unit.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param unit Unit selector, `RK7153_UNIT_*`.
 * @param pointNumber Point to set (1 to 30).
 * @param value Value of the point, in unit.
 * @param dwellHours Dwell time, hours (0 to 99).
 * @param dwellMinutes Dwell time, minutes (0 to 59).
 * @param dwellSeconds Dwell time, seconds (0.0 to 59.9).
 * @param modelVariant Model variant, `RK7153_MODEL_*` (chooses bounds; never sent).
 * @return @status{0}, the failed check's code, or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_SetConfigListRamp2(int instrHandle, int unit, int pointNumber,
                                                     double value, int dwellHours, int dwellMinutes,
                                                     double dwellSeconds, int modelVariant);
/**
 * @brief Reads one list point.
 *
 * Reads one list point: sends `"SOUR:LIST:NUMB <pointNumber>"` (any number, unchecked), then
 * `"sour:list:dwel?"`, which gives *dwellHours, *dwellMinutes and *dwellSeconds, then
 * `"SOUR:LIST:VAL?"`, which gives *value (written even when the unit is not recognised) and
 * *unit (the first of UV, MV, V, UA, MA, C, F, K in the answer).
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param pointNumber Point to read (sent unchecked).
 * @param[out] unit Receives the unit selector, `RK7153_UNIT_*`.
 * @param[out] value Receives the value.
 * @param[out] dwellHours Receives the dwell time, hours.
 * @param[out] dwellMinutes Receives the dwell time, minutes.
 * @param[out] dwellSeconds Receives the dwell time, seconds.
 * @return @status{0}; @status{-1} handle; -2 the value answer names no unit (*unit untouched); or
 *     @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_GetConfigListRamp2(int instrHandle, int pointNumber, int *unit,
                                                     double *value, int *dwellHours,
                                                     int *dwellMinutes, double *dwellSeconds);
/** @} */

/**
 * @defgroup range Range, sense and output limits
 * @brief The voltage range, the sense input and the output limits.
 *
 * The voltage range is automatic or one of three fixed ranges, the top one 60 V or 30 V by model
 * variant. The sense input of the voltage level control is internal or external. The voltage and
 * current limits are whole volts and milliamperes, with bounds by model variant.
 * @{
 */

/**
 * @brief Sets the voltage range.
 *
 * Sets the voltage range: RK7153_RANGE_AUTO sends `"SOUR:VOLT:RANG:AUTO 1"` only; the fixed
 * ranges send `"SOUR:VOLT:RANG:AUTO 0"`, then `"SOUR:VOLT:RANG 300MV"`, `"SOUR:VOLT:RANG 3V"`,
 * or for RK7153_RANGE_TOP `"SOUR:VOLT:RANG 60V"` (modelVariant 1) or `"SOUR:VOLT:RANG 30V"`
 * (any other).
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param range Voltage range, `RK7153_RANGE_*`.
 * @param modelVariant Model variant, `RK7153_MODEL_*` (chooses bounds; never sent).
 * @return @status{0}; @status{-1} handle; -2 range outside 0..3; or @linkstatus; automatic ranging
 *     stays off when the range command fails.
 */
RK7153_API int RK7153_CALL rk7153_SetConfigRangeMode(int instrHandle, int range, int modelVariant);
/**
 * @brief Reads the voltage range.
 *
 * Reads the voltage range: sends `"SOUR:VOLT:RANG:AUTO?"`; a number other than 0 writes
 * RK7153_RANGE_AUTO to *range. For 0 it sends `"SOUR:VOLT:RANG?"` and writes the first found of
 * 300MV (RK7153_RANGE_300MV), 3V (RK7153_RANGE_3V), 30V or 60V (RK7153_RANGE_TOP).
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param[out] range Receives the voltage range, `RK7153_RANGE_*`.
 * @return @status{0}; @status{-1} handle; -2 the first answer holds no number (no second query) or
 *     the range answer names no range (*range untouched in both cases); or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_GetConfigRangeMode(int instrHandle, int *range);
/**
 * @brief Sets the voltage limit.
 *
 * Sets the voltage limit in whole volts: sends `"SOUR:VOLT:PROT:LEV <voltageLimit>V"`.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param voltageLimit Voltage limit in whole volts.
 * @param modelVariant Model variant, `RK7153_MODEL_*` (chooses bounds; never sent).
 * @return @status{0}; @status{-1} handle; -2 voltageLimit outside 1..62 (modelVariant 1) or 1..32
 *     (any other); or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_SetConfigOutputLimitV(int instrHandle, int voltageLimit,
                                                        int modelVariant);
/**
 * @brief Sets the current limit.
 *
 * Sets the current limit in whole milliamperes: sends `"sour:curr:prot:lev <currentLimit>MA"`.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param currentLimit Current limit in whole milliamperes.
 * @param modelVariant Model variant, `RK7153_MODEL_*` (chooses bounds; never sent).
 * @return @status{0}; @status{-1} handle; -2 currentLimit outside 1..24 (modelVariant 1) or 1..55
 *     (any other); or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_SetConfigOutputLimitC(int instrHandle, int currentLimit,
                                                        int modelVariant);
/**
 * @brief Reads the voltage and current limits.
 *
 * Reads both limits: `"sour:volt:prot:lev?"` gives *voltageLimit, then `"sour:curr:prot:lev?"`
 * *currentLimit, each the whole number answered, unchecked.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param[out] voltageLimit Receives the voltage limit.
 * @param[out] currentLimit Receives the current limit.
 * @return @status{0}; @status{-1} handle; or @linkstatus; *voltageLimit stays written when the
 *     second query fails.
 */
RK7153_API int RK7153_CALL rk7153_GetConfigOutputLimit(int instrHandle, int *voltageLimit,
                                                       int *currentLimit);
/**
 * @brief Chooses the sense input.
 *
 * Chooses the sense input: sends `"sour:volt:alc:sour int"` for RK7153_SENSE_INTERNAL or
 * `"sour:volt:alc:sour ext"` for RK7153_SENSE_EXTERNAL.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param sense Sense input, `RK7153_SENSE_*`.
 * @return @status{0}; @status{-1} handle; -2 sense outside 0..1; or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_SetConfigSense(int instrHandle, int sense);
/**
 * @brief Reads the sense input.
 *
 * Reads the sense input: sends `"sour:volt:alc:sour?"`. *sense receives RK7153_SENSE_INTERNAL
 * when the answer contains INT, else RK7153_SENSE_EXTERNAL for EXT.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param[out] sense Receives the sense input, `RK7153_SENSE_*`.
 * @return @status{0}; @status{-1} handle; -2 neither found (*sense untouched); or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_GetConfigSense(int instrHandle, int *sense);
/** @} */

/**
 * @defgroup delta Delta stepping and voltage divider
 * @brief Stepping the output by a delta, and the voltage divider.
 *
 * A delta step is set for each quantity (voltage, current, temperature) and added to or subtracted
 * from the output once by each rk7153_SetAddDeltaValue() call. The voltage divider has a factor
 * from 1.0 to 1010.0 and is switched on or off.
 * @{
 */

/**
 * @brief Sets the delta step.
 *
 * Sets the delta step: sends `"SOUR:VOLT:DELT <delta><unit>"`, with SOUR:CURR:DELT for a
 * current unit and SOUR:TCO:DELT for a temperature unit. delta runs from 0 to 120 V
 * (modelVariant 1) or 60 V (other) in any voltage unit, 44 mA or 104 mA in any current unit,
 * 3000 degC, 5400 degF or 3000 K.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param unit Unit selector, `RK7153_UNIT_*`.
 * @param delta Delta step, in unit.
 * @param modelVariant Model variant, `RK7153_MODEL_*` (chooses bounds; never sent).
 * @return @status{0}; @status{-1} handle; -2 unit outside 0..7; -3, -4 or -5 a voltage, current or
 *     temperature delta outside its bounds; or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_SetConfigDeltaValue(int instrHandle, int unit, double delta,
                                                      int modelVariant);
/**
 * @brief Reads a delta step.
 *
 * Reads a delta step: sends `"SOUR:VOLT:DELT?"`, `"SOUR:CURR:DELT?"` or `"SOUR:TCO:DELT?"` for
 * quantity RK7153_DELTA_VOLTAGE, RK7153_DELTA_CURRENT or RK7153_DELTA_TEMPERATURE. *unit receives
 * the selector matched on the letters after the number (UV, MV, V, UA, MA, C, F, K in this order);
 * only then *delta receives the number.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param quantity Quantity, RK7153_DELTA_VOLTAGE, RK7153_DELTA_CURRENT or RK7153_DELTA_TEMPERATURE.
 * @param[out] unit Receives the unit selector, `RK7153_UNIT_*`.
 * @param[out] delta Receives the delta step.
 * @return @status{0}; @status{-1} handle; -2 quantity outside 0..2; -3 no unit recognised (neither
 *     output written); or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_GetConfigDeltaValue(int instrHandle, int quantity, int *unit,
                                                      double *delta);
/**
 * @brief Applies the delta once.
 *
 * Applies the delta once: sends `"Sour:DELT:ADD"` for RK7153_DELTA_ADD or `"Sour:DELT:SUB"` for
 * RK7153_DELTA_SUBTRACT.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param direction RK7153_DELTA_ADD or RK7153_DELTA_SUBTRACT.
 * @return @status{0}; @status{-1} handle; -2 direction outside 0..1; or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_SetAddDeltaValue(int instrHandle, int direction);
/**
 * @brief Sets the voltage divider factor.
 *
 * Sets the divider factor: sends `"SOUR:VOLT:DIV <factor>"`.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param factor Divider factor (1.0 to 1010.0).
 * @return @status{0}; @status{-1} handle; -2 factor outside 1.0..1010.0; or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_SetConfigVoltageDiv(int instrHandle, double factor);
/**
 * @brief Switches the voltage divider on or off.
 *
 * Switches the divider: sends `"SOUR:VOLT:DIV:STAT <state>"`, 1 on, 0 off.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param state 1 switches the divider on, 0 off.
 * @return @status{0}; @status{-1} handle; -2 state outside 0..1; or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_SetConfigVoltageDivState(int instrHandle, int state);
/**
 * @brief Reads the voltage divider.
 *
 * Reads the divider: `"sour:volt:div?"` gives *factor, then `"sour:volt:div:stat?"` *state (the
 * integer answered, unchecked).
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param[out] state Receives the divider state.
 * @param[out] factor Receives the divider factor.
 * @return @status{0}; @status{-1} handle; or @linkstatus; *factor stays written when the second
 *     query fails.
 */
RK7153_API int RK7153_CALL rk7153_GetConfigVoltageDivState(int instrHandle, int *state,
                                                           double *factor);
/** @} */

/**
 * @defgroup thermocouple Thermocouple configuration
 * @brief The thermocouple the calibrator simulates: its type, temperature scale and unit.
 *
 * rk7153_SetConfigTc() sets the type (one of fourteen, `RK7153_TC_*`), the temperature scale
 * (IPTS-68 or ITS-90) and the temperature unit (degC, degF or K), which rk7153_GetConfigTc() reads
 * back; rk7153_SetConfigTcUnit() sets the unit alone. rk7153_CheckTcOption() asks which options the
 * instrument has.
 * @{
 */

/**
 * @brief Configures the thermocouple simulation.
 *
 * Configures the thermocouple simulation. Checks, in this order (the unit last): handle (-1), type
 * `RK7153_TC_*` 0..13 (-2), scale `RK7153_SCALE_*` 0..1 (-3), unit RK7153_UNIT_DEGC,
 * RK7153_UNIT_DEGF or RK7153_UNIT_K (-4). Sends `"CONF:TEMP:TCO <type>"` (R, S, B, J, T, E, K, U,
 * L, N, C, D, G2 or M), `"CONF:TEMP:SCAL IPTS68"` or `"CONF:TEMP:SCAL ITS90"`, and
 * `"UNIT:TEMP:TCO C"`, `"UNIT:TEMP:TCO F"` or `"UNIT:TEMP:TCO K"`.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param unit RK7153_UNIT_DEGC, RK7153_UNIT_DEGF or RK7153_UNIT_K.
 * @param type Thermocouple type, `RK7153_TC_*`.
 * @param scale Temperature scale, `RK7153_SCALE_*`.
 * @return @status{0}, the failed check's code, or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_SetConfigTc(int instrHandle, int unit, int type, int scale);
/**
 * @brief Sets the thermocouple temperature unit alone.
 *
 * Sets the thermocouple temperature unit alone: sends `"UNIT:TEMP:TCO C"`, `"UNIT:TEMP:TCO F"`
 * or `"UNIT:TEMP:TCO K"` for RK7153_UNIT_DEGC, RK7153_UNIT_DEGF or RK7153_UNIT_K.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param unit RK7153_UNIT_DEGC, RK7153_UNIT_DEGF or RK7153_UNIT_K.
 * @return @status{0}; @status{-1} handle; -2 unit outside 5..7; or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_SetConfigTcUnit(int instrHandle, int unit);
/**
 * @brief Reads the thermocouple configuration.
 *
 * Reads the configuration, each query only after the previous answer was understood:
 * `"conf:temp:tco?"` gives *type (the answer must begin with the type's letters, e.g. G2 for
 * RK7153_TC_G2), `"conf:temp:scal?"` *scale (IPTS68, else ITS90, anywhere), and
 * `"unit:temp:tco?"` *unit (the first of C, F, K anywhere: RK7153_UNIT_DEGC to RK7153_UNIT_K).
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param[out] unit Receives RK7153_UNIT_DEGC, RK7153_UNIT_DEGF or RK7153_UNIT_K.
 * @param[out] type Receives the thermocouple type, `RK7153_TC_*`.
 * @param[out] scale Receives the temperature scale, `RK7153_SCALE_*`.
 * @return @status{0}; @status{-1} handle; -2 the type answer begins with no known type; -3 no scale
 *     found; -4 no unit found (the outputs before stay written); or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_GetConfigTc(int instrHandle, int *unit, int *type, int *scale);
/**
 * @brief Asks for the option catalogue.
 *
 * Asks for the option catalogue: sends `"INST:CAT?"`. *option receives the number the answer
 * begins with; the answer is not examined further.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param[out] option Receives the number the catalogue answer begins with.
 * @return @status{0}; @status{-1} handle; or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_CheckTcOption(int instrHandle, int *option);
/** @} */

/**
 * @defgroup refjunction Reference junction
 * @brief The thermocouple's reference junction: its mode and temperature, and the voltages UT and
 * U0.
 *
 * The reference-junction temperature is either set by hand (the manual mode,
 * rk7153_SetRjTempValueMan()) or taken from an external sensor; rk7153_GetRjTempValue() reads the
 * temperature the instrument reports. rk7153_GetTcVoltageExtern() reads the thermocouple voltages
 * UT and U0.
 * @{
 */

/**
 * @brief Chooses the reference junction mode.
 *
 * Chooses the reference junction mode: sends `"SENS:TCO:REFJ RJ-MAN"` for RK7153_RJ_MANUAL or
 * `"SENS:TCO:REFJ RJ-EXT"` for RK7153_RJ_EXTERNAL.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param mode Reference junction mode, `RK7153_RJ_*`.
 * @return @status{0}; @status{-1} handle; -2 mode outside 0..1; or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_SetConfigRjType(int instrHandle, int mode);
/**
 * @brief Reads the reference junction mode.
 *
 * Reads the mode: sends `"sens:tco:refj?"`. *mode receives RK7153_RJ_MANUAL when the answer
 * contains RJ-MAN, else RK7153_RJ_EXTERNAL for RJ-EXT.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param[out] mode Receives the mode, `RK7153_RJ_*`.
 * @return @status{0}; @status{-1} handle; -2 neither found (*mode untouched); or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_GetConfigRjType(int instrHandle, int *mode);
/**
 * @brief Sets the manual reference-junction temperature.
 *
 * Sets the manual reference-junction temperature: sends `"SENS:TCO:REFJ:TMAN <temperature><unit>"`
 * for unit RK7153_UNIT_DEGC (-50..150), RK7153_UNIT_DEGF (-58..302) or RK7153_UNIT_K
 * (223.15..423.15).
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param unit RK7153_UNIT_DEGC, RK7153_UNIT_DEGF or RK7153_UNIT_K.
 * @param temperature Temperature, in unit.
 * @return @status{0}; @status{-1} handle; -2 unit outside 5..7; -3 temperature outside the bounds
 *     of its unit; or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_SetRjTempValueMan(int instrHandle, int unit, double temperature);
/**
 * @brief Reads the manual reference-junction temperature.
 *
 * Reads the manual temperature: sends `"sens:tco:refj:tman?"`. *unit receives the first of C, F, K
 * found anywhere in the answer (RK7153_UNIT_DEGC to RK7153_UNIT_K) and is left untouched when there
 * is none; *temperature receives the answer's first number.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param[out] unit Receives RK7153_UNIT_DEGC, RK7153_UNIT_DEGF or RK7153_UNIT_K.
 * @param[out] temperature Receives the temperature.
 * @return @status{0}; @status{-1} handle; or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_GetRjTempValueMan(int instrHandle, int *unit,
                                                    double *temperature);
/**
 * @brief Reads the reference-junction temperature the instrument reports.
 *
 * Reads the reference-junction temperature the instrument reports: sends
 * `"sens:tco:refj:temp?"`; *unit and *temperature as for rk7153_GetRjTempValueMan.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param[out] unit Receives RK7153_UNIT_DEGC, RK7153_UNIT_DEGF or RK7153_UNIT_K.
 * @param[out] temperature Receives the temperature.
 * @return @status{0}; @status{-1} handle; -2 the answer holds none of C, F, K (neither output
 *     written); or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_GetRjTempValue(int instrHandle, int *unit, double *temperature);
/**
 * @brief Reads the thermocouple voltages UT and U0.
 *
 * Reads the thermocouple voltages: `"CALC:TCO:UT?"` gives *ut, written even when the unit is
 * not recognised, and *utUnit, the first of UV, MV, V in the letters after the number
 * (RK7153_UNIT_UV to RK7153_UNIT_V); then `"CALC:TCO:U0?"` gives *u0 and *u0Unit alike.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param[out] ut Receives the voltage UT.
 * @param[out] utUnit Receives the unit selector of UT.
 * @param[out] u0 Receives the voltage U0.
 * @param[out] u0Unit Receives the unit selector of U0.
 * @return @status{0}; @status{-1} handle; -2 the unit of UT not recognised (U0 not queried); -3 the
 *     unit of U0 not recognised; or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_GetTcVoltageExtern(int instrHandle, double *ut, int *utUnit,
                                                     double *u0, int *u0Unit);
/** @} */

/**
 * @defgroup pt100 Pt100 coefficients
 * @brief The Pt100 coefficient set in use, and the instrument's standard (DIN) set.
 *
 * A set has five coefficients. They go out in fixed-point notation with at least six decimals and
 * seven significant digits; a coefficient that is not finite or would not fit the command line is
 * refused, with its own code, before anything is sent.
 * @{
 */

/**
 * @brief Writes the Pt100 coefficient set in use.
 *
 * Writes the Pt100 coefficient set in use: sends `"scal:pt100 <c1>,<c2>,<c3>,<c4>,<c5>"`, each
 * in fixed-point notation with at least six decimals and seven significant digits (-5.775E-07
 * goes out as -0.0000005775).
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param c1 Coefficient 1.
 * @param c2 Coefficient 2.
 * @param c3 Coefficient 3.
 * @param c4 Coefficient 4.
 * @param c5 Coefficient 5.
 * @return @status{0}; @status{-1} handle; @ref RK7153_ERR_COEFFICIENT1 "RK7153_ERR_COEFFICIENT1..5"
 *     (-2..-6) for the first coefficient that is not finite, too small to write (below 1E-24 but
 *     not 0) or whose text would make the line longer than 98 characters (nothing sent); or
 *     @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_SetConfigCoefficient(int instrHandle, double c1, double c2,
                                                       double c3, double c4, double c5);
/**
 * @brief Reads the Pt100 coefficient set in use.
 *
 * Reads the set in use: sends `"scal:pt100?"`; *c1 to *c5 receive the answer's numbers
 * (separated by commas or blanks) in order; an output without its number keeps its value.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param[out] c1 Receives coefficient 1.
 * @param[out] c2 Receives coefficient 2.
 * @param[out] c3 Receives coefficient 3.
 * @param[out] c4 Receives coefficient 4.
 * @param[out] c5 Receives coefficient 5.
 * @return @status{0}; @status{-1} handle; or @linkstatus, with nothing written.
 */
RK7153_API int RK7153_CALL rk7153_GetConfigCoefficient(int instrHandle, double *c1, double *c2,
                                                       double *c3, double *c4, double *c5);
/**
 * @brief Reads the instrument's standard (DIN) Pt100 coefficient set.
 *
 * Reads the instrument's standard (DIN) set: sends `"scal:pt100:din?"`; outputs and returns as
 * for rk7153_GetConfigCoefficient.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param[out] c1 Receives coefficient 1.
 * @param[out] c2 Receives coefficient 2.
 * @param[out] c3 Receives coefficient 3.
 * @param[out] c4 Receives coefficient 4.
 * @param[out] c5 Receives coefficient 5.
 * @return as for rk7153_GetConfigCoefficient.
 */
RK7153_API int RK7153_CALL rk7153_GetConfigDinCoefficient(int instrHandle, double *c1, double *c2,
                                                          double *c3, double *c4, double *c5);
/** @} */

/**
 * @defgroup display Display and keyboard
 * @brief The display menu and contrast, and the lock of the front-panel keyboard.
 *
 * The display menu chooses what the front panel shows (`RK7153_DISPLAY_*`: DX, the
 * reference-junction temperature, UT, U0, the source or Pt100); the contrast runs from 0.0 to 1.0;
 * the keyboard is locked or released.
 * @{
 */

/**
 * @brief Chooses the display menu.
 *
 * Chooses the display menu: sends `"DISP:MENU DX"`, `"DISP:MENU RJTEMP"`, `"DISP:MENU UT"`,
 * `"DISP:MENU U0"`, `"DISP:MENU SOUR"` or `"DISP:MENU PT100"` for RK7153_DISPLAY_DX,
 * RK7153_DISPLAY_RJTEMP, RK7153_DISPLAY_UT, RK7153_DISPLAY_U0, RK7153_DISPLAY_SOURCE or
 * RK7153_DISPLAY_PT100.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param mode Display menu, `RK7153_DISPLAY_*`.
 * @return @status{0}; @status{-1} handle; -2 mode outside 0..5; or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_SetConfigDisplayMode(int instrHandle, int mode);
/**
 * @brief Sets the display contrast.
 *
 * Sets the display contrast: sends `":DISP:CONT <contrast>"`.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param contrast Contrast (0.0 to 1.0).
 * @return @status{0}; @status{-1} handle; -2 contrast outside 0.0..1.0; or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_SetConfigDisplayContrast(int instrHandle, double contrast);
/**
 * @brief Reads the display contrast.
 *
 * Reads the contrast: sends `":DISP:CONT?"`; *contrast receives the number answered, unchecked.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param[out] contrast Receives the contrast.
 * @return @status{0}; @status{-1} handle; or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_GetConfigDisplayContrast(int instrHandle, double *contrast);
/**
 * @brief Locks or releases the front-panel keyboard.
 *
 * Locks (1) or releases (0) the front-panel keyboard: sends `"syst:kloc <lock>"`.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param lock 1 locks the keyboard, 0 releases it.
 * @return @status{0}; @status{-1} handle; -2 lock outside 0..1; or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_SetLockSystemKeyboard(int instrHandle, int lock);
/**
 * @brief Reads the keyboard lock.
 *
 * Reads the keyboard lock: sends `"SYST:KLOC?"`; *lock receives the integer answered,
 * unchecked.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param[out] lock Receives the keyboard lock.
 * @return @status{0}; @status{-1} handle; or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_GetLockSystemKeyboard(int instrHandle, int *lock);
/** @} */

/**
 * @defgroup access Front-panel access rights
 * @brief The twenty access rights of the front panel.
 *
 * The items, in this order: lang, sour, ramp, swe:conf, list:conf, delt, stor, rec, sens,
 * prot, rang, div, tco, refj, scal, conf:stor, conf:rec, comm, cont, stat. A bad right gives
 * minus its argument position (-2 .. -21).
 * @{
 */

/**
 * @brief Writes all twenty front-panel access rights.
 *
 * Writes all twenty access rights, each 0 or 1. Every argument is checked before anything is
 * sent; then `"acc:<item> <right>"` goes out for each item in argument order, from `"acc:lang
 * <language>"` to `"acc:stat <status>"`.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param language Right of `"acc:lang"` (0 or 1).
 * @param source Right of `"acc:sour"` (0 or 1).
 * @param ramp Right of `"acc:ramp"` (0 or 1).
 * @param sweepConfig Right of `"acc:swe:conf"` (0 or 1).
 * @param listConfig Right of `"acc:list:conf"` (0 or 1).
 * @param delta Right of `"acc:delt"` (0 or 1).
 * @param store Right of `"acc:stor"` (0 or 1).
 * @param recall Right of `"acc:rec"` (0 or 1).
 * @param sense Right of `"acc:sens"` (0 or 1).
 * @param protection Right of `"acc:prot"` (0 or 1).
 * @param range Right of `"acc:rang"` (0 or 1).
 * @param divider Right of `"acc:div"` (0 or 1).
 * @param thermocouple Right of `"acc:tco"` (0 or 1).
 * @param referenceJunction Right of `"acc:refj"` (0 or 1).
 * @param scaling Right of `"acc:scal"` (0 or 1).
 * @param configStore Right of `"acc:conf:stor"` (0 or 1).
 * @param configRecall Right of `"acc:conf:rec"` (0 or 1).
 * @param communication Right of `"acc:comm"` (0 or 1).
 * @param contrast Right of `"acc:cont"` (0 or 1).
 * @param status Right of `"acc:stat"` (0 or 1).
 * @return @status{0}; @status{-1} handle; -2..-21 the first bad right, by its argument position; or
 *     @linkstatus: the items sent before stay set, the later ones are not sent.
 */
RK7153_API int RK7153_CALL rk7153_SetConfigDeviceAccess(
    int instrHandle, int language, int source, int ramp, int sweepConfig, int listConfig, int delta,
    int store, int recall, int sense, int protection, int range, int divider, int thermocouple,
    int referenceJunction, int scaling, int configStore, int configRecall, int communication,
    int contrast, int status);
/**
 * @brief Reads all twenty front-panel access rights.
 *
 * Reads all twenty access rights: sends `"acc:<item>?"` for each item in argument order, from
 * `"acc:lang?"` to `"acc:stat?"`; each output receives the integer answered, unchecked, before
 * the next query.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param[out] language Receives the right of `"acc:lang"`.
 * @param[out] source Receives the right of `"acc:sour"`.
 * @param[out] ramp Receives the right of `"acc:ramp"`.
 * @param[out] sweepConfig Receives the right of `"acc:swe:conf"`.
 * @param[out] listConfig Receives the right of `"acc:list:conf"`.
 * @param[out] delta Receives the right of `"acc:delt"`.
 * @param[out] store Receives the right of `"acc:stor"`.
 * @param[out] recall Receives the right of `"acc:rec"`.
 * @param[out] sense Receives the right of `"acc:sens"`.
 * @param[out] protection Receives the right of `"acc:prot"`.
 * @param[out] range Receives the right of `"acc:rang"`.
 * @param[out] divider Receives the right of `"acc:div"`.
 * @param[out] thermocouple Receives the right of `"acc:tco"`.
 * @param[out] referenceJunction Receives the right of `"acc:refj"`.
 * @param[out] scaling Receives the right of `"acc:scal"`.
 * @param[out] configStore Receives the right of `"acc:conf:stor"`.
 * @param[out] configRecall Receives the right of `"acc:conf:rec"`.
 * @param[out] communication Receives the right of `"acc:comm"`.
 * @param[out] contrast Receives the right of `"acc:cont"`.
 * @param[out] status Receives the right of `"acc:stat"`.
 * @return @status{0}; @status{-1} handle; or @linkstatus; the outputs read before stay written.
 */
RK7153_API int RK7153_CALL rk7153_GetConfigDeviceAccess(
    int instrHandle, int *language, int *source, int *ramp, int *sweepConfig, int *listConfig,
    int *delta, int *store, int *recall, int *sense, int *protection, int *range, int *divider,
    int *thermocouple, int *referenceJunction, int *scaling, int *configStore, int *configRecall,
    int *communication, int *contrast, int *status);
/** @} */

/**
 * @defgroup memory Value memories and labels
 * @brief The value memories 0 to 99 and the memory labels 1 to 33.
 *
 * rk7153_SetStoreOutputValue() stores the present output value in a memory and
 * rk7153_SetStoreIdOutputValue() writes two values of one quantity into one;
 * rk7153_GetStoreOutputValue() reads a memory's two values with their units. Each label holds a
 * text, read with rk7153_GetMemoryLabel() and written with rk7153_SetMemoryLabel().
 * @{
 */

/**
 * @brief Stores the present output value in a memory.
 *
 * Stores the present output value in memory 0..99: sends `"sour:stor <memory>"`.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param memory Memory number (0 to 99).
 * @return @status{0}; @status{-1} handle; -2 memory outside 0..99; or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_SetStoreOutputValue(int instrHandle, int memory);
/**
 * @brief Reads a value memory.
 *
 * Reads memory 0..99: sends `"sour:stor? <memory>"`. *unit1 and *unit2 receive the selectors
 * matched on the letters after the first and second number (UV, MV, V, UA, MA, C, F, K in this
 * order); only when both are recognised do *value1 and *value2 receive the numbers.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param memory Memory number (0 to 99).
 * @param[out] unit1 Receives the unit selector of the first value.
 * @param[out] value1 Receives the first value.
 * @param[out] unit2 Receives the unit selector of the second value.
 * @param[out] value2 Receives the second value.
 * @return @status{0}; @status{-1} handle; -2 memory outside 0..99; -3 first unit not recognised
 *     (nothing written); -4 second unit not recognised (only *unit1 written); or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_GetStoreOutputValue(int instrHandle, int memory, int *unit1,
                                                      double *value1, int *unit2, double *value2);
/**
 * @brief Writes two values of one quantity into a memory.
 *
 * Writes two values of one quantity into memory 0..99: sends `"SOUR:STOR:VOLT
 * <memory>,<value1><unit1>,<value2><unit2>"`, with SOUR:STOR:CURR for current units and
 * SOUR:STOR:TCO for temperature units; the two units may differ within the quantity (V and MV).
 * Checks, in this order: handle (-1), memory 0..99 (-2), unit1 0..7 (-3), unit2 0..7 (-4),
 * value1 against the output bounds of unit1 for modelVariant (-5 voltage, -6 current, -7
 * temperature), value2 likewise (-8, -9, -10).
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param memory Memory number (0 to 99).
 * @param unit1 Unit selector of value1, `RK7153_UNIT_*`.
 * @param value1 First value, in unit1.
 * @param unit2 Unit selector of value2, `RK7153_UNIT_*`.
 * @param value2 Second value, in unit2.
 * @param modelVariant Model variant, `RK7153_MODEL_*` (chooses bounds; never sent).
 * @return @status{0}, the failed check's code, -11 the units belong to two quantities (nothing
 *     sent), or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_SetStoreIdOutputValue(int instrHandle, int memory, int unit1,
                                                        double value1, int unit2, double value2,
                                                        int modelVariant);
/**
 * @brief Reads a memory label.
 *
 * Reads memory label 1..33: sends `"mem:stat:name? <labelNumber>"`. label (at least
 * RK7153_ANSWER_SIZE characters) receives the answer's first word, NUL-terminated, or "" for a
 * blank answer.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param labelNumber Label number (1 to 33).
 * @param[out] label Receives the label; at least RK7153_ANSWER_SIZE characters.
 * @return @status{0}; @status{-1} handle; -2 labelNumber outside 1..33; or @linkstatus, with label
 *     untouched.
 */
RK7153_API int RK7153_CALL rk7153_GetMemoryLabel(int instrHandle, int labelNumber, char *label);
/**
 * @brief Writes a memory label.
 *
 * Writes memory label 1..33: sends `"mem:stat:def <label>,<labelNumber>"`, the label unchanged
 * (blanks included, no quotes added).
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param labelNumber Label number (1 to 33).
 * @param label Label text, sent unchanged.
 * @return @status{0}; @status{-1} handle; -2 labelNumber outside 1..33; @ref RK7153_ERR_LABEL (-3)
 *     label NULL, holding a control character, ';' or ',', or making the line longer than 98
 *     characters (nothing sent); or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_SetMemoryLabel(int instrHandle, int labelNumber,
                                                 const char *label);
/** @} */

/**
 * @defgroup registers Status registers and error queue
 * @brief The instrument's status registers and its error queue.
 *
 * The three check functions read one questionable status register and return the code of the first
 * problem bit set in it (@status{310} to @status{323}), or 0 when none is; the read functions write
 * a register's value and each of its bits. rk7153_GetSystemError() empties the error queue and
 * returns the oldest error, and rk7153_ResetQuestOperStEnReg() presets the enable registers.
 * An answer without the number a function reads fails with @status{231}: it is never read as a
 * clear register or an empty queue.
 * @{
 */

/**
 * @brief Empties the instrument's error queue.
 *
 * Empties the instrument's error queue: sends `"SYSTEM:ERROR?"` until the answer's number is 0,
 * at most RK7153_SYSTEM_ERROR_MAX_QUERIES times. An answer without a decimal number may have
 * been an error, so it ends the call with @status{231}, the detail (rk7153_last_error()) naming
 * the query and the answer.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @return the first non-zero error number read (the oldest, e.g. -113), @status{0} when the queue
 *     was empty, @status{-1} for a bad handle, @status{231} for an answer without a number, or
 *     @linkstatus; the entries read before are gone from the queue.
 */
RK7153_API int RK7153_CALL rk7153_GetSystemError(int instrHandle);
/**
 * @brief Checks the output problem bits of `"S:Q:C?"`.
 *
 * Sends `"S:Q:C?"` and reads the register as hexadecimal. An answer without a hexadecimal
 * number is no "no problem": the call fails with @status{231}, the detail
 * (rk7153_last_error()) naming the query and the answer.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @return the code of the first set bit in the order listed, bits 0 (@status{310}), 1
 *     (@status{311}), 4 (@status{313}), 3 (@status{312}), 8 (@status{314}), 9 (@status{315}), or
 *     @status{0} when none of the listed bits is set (other bits are ignored); @status{-1} for a
 *     bad handle, @status{231} for an answer without a number, or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_CheckErrorStatusOutput(int instrHandle);
/**
 * @brief Checks the source problem bits of `"S:Q:S?"`.
 *
 * Sends `"S:Q:S?"` and reads the register as decimal. An answer without a decimal
 * number is no "no problem": the call fails with @status{231}, the detail
 * (rk7153_last_error()) naming the query and the answer.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @return the code of the first set bit in the order listed, bits 0 (@status{316}), 4
 *     (@status{318}), 3 (@status{317}), or @status{0} when none of the listed bits is set (other
 *     bits are ignored); @status{-1} for a bad handle, @status{231} for an answer without a
 *     number, or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_CheckErrorStatusSource(int instrHandle);
/**
 * @brief Checks the temperature problem bits of `"S:Q:T?"`.
 *
 * Sends `"S:Q:T?"` and reads the register as decimal. An answer without a decimal
 * number is no "no problem": the call fails with @status{231}, the detail
 * (rk7153_last_error()) naming the query and the answer.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @return the code of the first set bit in the order listed, bits 3 (@status{323}), 2
 *     (@status{322}), 0 (@status{320}), 1 (@status{321}), or @status{0} when none of the listed
 *     bits is set (other bits are ignored); @status{-1} for a bad handle, @status{231} for an
 *     answer without a number, or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_CheckErrorStatusTemp(int instrHandle);
/**
 * @brief Reads the standard event status register.
 *
 * Sends `"*ESR?"` and writes the register value, read as octal, to *value, then 1 or 0 to each
 * flag by its bit, in argument order: bits 0, 2, 3, 4, 5 (operation complete, query, device,
 * execution, command error). An answer without an octal number fails with @status{231}, the
 * detail (rk7153_last_error()) naming the query and the answer.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param[out] value Receives the register value.
 * @param[out] operationComplete Receives bit 0, operation complete (1 or 0).
 * @param[out] queryError Receives bit 2, query error (1 or 0).
 * @param[out] deviceError Receives bit 3, device error (1 or 0).
 * @param[out] executionError Receives bit 4, execution error (1 or 0).
 * @param[out] commandError Receives bit 5, command error (1 or 0).
 * @return @status{0}, @status{-1} for a bad handle, @status{231} for an answer without a number,
 *     or @linkstatus, with nothing written.
 */
RK7153_API int RK7153_CALL rk7153_ReadStdEventStatusReg(int instrHandle, int *value,
                                                        int *operationComplete, int *queryError,
                                                        int *deviceError, int *executionError,
                                                        int *commandError);
/**
 * @brief Reads the questionable status event register.
 *
 * Sends `"S:Q:E?"` and writes the register value, read as hexadecimal, to *value, then 1 or 0 to
 * each flag by its bit, in argument order: bits 0, 1, 3, 4, 8, 9. An answer without a hexadecimal
 * number fails with @status{231}, the detail (rk7153_last_error()) naming the query and the
 * answer.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param[out] value Receives the register value.
 * @param[out] bit0 Receives bit 0 (1 or 0).
 * @param[out] bit1 Receives bit 1 (1 or 0).
 * @param[out] bit3 Receives bit 3 (1 or 0).
 * @param[out] bit4 Receives bit 4 (1 or 0).
 * @param[out] bit8 Receives bit 8 (1 or 0).
 * @param[out] bit9 Receives bit 9 (1 or 0).
 * @return @status{0}, @status{-1} for a bad handle, @status{231} for an answer without a number,
 *     or @linkstatus, with nothing written.
 */
RK7153_API int RK7153_CALL rk7153_ReadQuestStatusEventReg(int instrHandle, int *value, int *bit0,
                                                          int *bit1, int *bit3, int *bit4,
                                                          int *bit8, int *bit9);
/**
 * @brief Reads the questionable temperature status register.
 *
 * Sends `"S:Q:T?"` and writes the register value, read as decimal, to *value, then 1 or 0 to each
 * flag by its bit, in argument order: bits 0 to 3. An answer without a decimal number fails with
 * @status{231}, the detail (rk7153_last_error()) naming the query and the answer.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param[out] value Receives the register value.
 * @param[out] bit0 Receives bit 0 (1 or 0).
 * @param[out] bit1 Receives bit 1 (1 or 0).
 * @param[out] bit2 Receives bit 2 (1 or 0).
 * @param[out] bit3 Receives bit 3 (1 or 0).
 * @return @status{0}, @status{-1} for a bad handle, @status{231} for an answer without a number,
 *     or @linkstatus, with nothing written.
 */
RK7153_API int RK7153_CALL rk7153_ReadQuestStatusTempReg(int instrHandle, int *value, int *bit0,
                                                         int *bit1, int *bit2, int *bit3);
/**
 * @brief Reads the questionable output status register.
 *
 * Sends `"S:Q:S?"` and writes the register value, read as decimal, to *value, then 1 or 0 to each
 * flag by its bit, in argument order: bits 0, 3, 4. An answer without a decimal number fails with
 * @status{231}, the detail (rk7153_last_error()) naming the query and the answer.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param[out] value Receives the register value.
 * @param[out] bit0 Receives bit 0 (1 or 0).
 * @param[out] bit3 Receives bit 3 (1 or 0).
 * @param[out] bit4 Receives bit 4 (1 or 0).
 * @return @status{0}, @status{-1} for a bad handle, @status{231} for an answer without a number,
 *     or @linkstatus, with nothing written.
 */
RK7153_API int RK7153_CALL rk7153_ReadQuestStatusOutputReg(int instrHandle, int *value, int *bit0,
                                                           int *bit3, int *bit4);
/**
 * @brief Reads the operation status condition register.
 *
 * Sends `"S:O:C?"` and writes the register value, read as decimal, to *value, then 1 or 0 to each
 * flag by its bit, in argument order: bits 0, 8. An answer without a decimal number fails with
 * @status{231}, the detail (rk7153_last_error()) naming the query and the answer.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param[out] value Receives the register value.
 * @param[out] bit0 Receives bit 0 (1 or 0).
 * @param[out] bit8 Receives bit 8 (1 or 0).
 * @return @status{0}, @status{-1} for a bad handle, @status{231} for an answer without a number,
 *     or @linkstatus, with nothing written.
 */
RK7153_API int RK7153_CALL rk7153_ReadOperStatusCondReg(int instrHandle, int *value, int *bit0,
                                                        int *bit8);
/**
 * @brief Reads the operation status event register.
 *
 * Sends `"S:O:E?"` and writes the register value, read as hexadecimal, to *value, then 1 or 0 to
 * each flag by its bit, in argument order: bits 0, 8. An answer without a hexadecimal number fails
 * with @status{231}, the detail (rk7153_last_error()) naming the query and the answer.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @param[out] value Receives the register value.
 * @param[out] bit0 Receives bit 0 (1 or 0).
 * @param[out] bit8 Receives bit 8 (1 or 0).
 * @return @status{0}, @status{-1} for a bad handle, @status{231} for an answer without a number,
 *     or @linkstatus, with nothing written.
 */
RK7153_API int RK7153_CALL rk7153_ReadOperStatusEventReg(int instrHandle, int *value, int *bit0,
                                                         int *bit8);
/**
 * @brief Presets the questionable and operation status enable registers.
 *
 * Presets the questionable and operation status enable registers: sends `"STAT:PRES"`.
 *
 * @param instrHandle Instrument handle (1 to 30).
 * @return @status{0}; @status{-1} handle; or @linkstatus.
 */
RK7153_API int RK7153_CALL rk7153_ResetQuestOperStEnReg(int instrHandle);
/** @} */

/**
 * @defgroup diagnostics Diagnostics: status texts, failure details and the trace
 * @brief What a status means, why a call failed, and the trace of the exchanges.
 *
 * rk7153_error_message() gives the fixed text of a status code (the texts of @ref status), and
 * rk7153_last_error() the detail of the calling thread's last failure: the value, the device or the
 * system's reason. rk7153_trace() writes a line for each call and each exchange to a file or to
 * standard error; the environment variable `RK7153_TRACE` switches it on without a change to the
 * program. A trace that cannot be written never changes a status.
 * @{
 */

/**
 * @brief Writes the English text of a status code.
 *
 * Every code of this header has its own text; a function's own argument codes (-2 to -99)
 * share a generic one ("argument 2 out of range or not a number, or an answer not
 * understood"); 0 gives "success" and any other value "unknown status N". Takes no lock and
 * changes nothing.
 *
 * @param status A status code returned by any function.
 * @param[out] text Receives the NUL-terminated text, cut to size - 1 characters.
 * @param size The size of text in bytes.
 * @return @status{0}; -2 text is NULL or size is below 1 (nothing written).
 */
RK7153_API int RK7153_CALL rk7153_error_message(int status, char *text, int size);
/**
 * @brief Writes the detail of the calling thread's last failed call.
 *
 * The detail names the function, the value or device at fault, the allowed range or the
 * system's reason, and the status, e.g.
 * `rk7153_receive_scpi: no answer within 5.000 s on COM1 (231)` or
 * `rk7153_SetConfigOutputStatus: value 99 outside -60 to 60 (-3)`. Each thread has its own;
 * a successful call keeps it; a thread without a failure gets "".
 *
 * @param[out] text Receives the NUL-terminated text, cut to size - 1 characters.
 * @param size The size of text in bytes.
 * @return @status{0}; -2 text is NULL or size is below 1 (nothing written).
 */
RK7153_API int RK7153_CALL rk7153_last_error(char *text, int size);
/**
 * @brief Switches the communication trace.
 *
 * The trace has one line per call (local time, thread id, the function with its arguments,
 * the status and its text, the outputs of a successful call, the duration) and under it one
 * line per exchange on the link (`->` sent, `<-` received, control bytes by name) or link
 * event (`!!`: time-out, hang-up, stale bytes flushed). Each block of lines is written at
 * once, whole lines at a time, and never waited on: lines a sink cannot take at once (a pipe
 * nobody reads, a stopped terminal) are dropped, and the next line that goes out says how
 * many were lost. On Windows, standard error that is a pipe or a console is written by a
 * thread of the driver's (a call waits for it at most 5 ms); a console named as the file
 * ("CON", "CONOUT$") is written directly, and a stopped one holds the call. A sink whose
 * write fails is closed, with one line on standard error. The environment variable
 * RK7153_TRACE, with the same values, sets the trace at the first call of the process. A
 * trace that cannot be written never changes a status.
 *
 * @param path NULL or "" switches the trace off, "stderr" (in any case, blanks around it
 *     ignored) writes it to standard error, any other text names a file that it is appended
 *     to.
 * @return @status{0}; @status{-1} the file cannot be opened, or is a named pipe nobody reads yet
 *     (the previous setting stays; rk7153_last_error tells why).
 */
RK7153_API int RK7153_CALL rk7153_trace(const char *path);

/** @} */

/**
 * @defgroup settings Settings
 * @brief The machine settings (ports, time-outs, GPIB library, trace) set by the program.
 *
 * Each setting of the driver is read from the environment variable of its name unless the
 * program set it with rk7153_set_setting(); a program that opens connections from several
 * threads passes its devices and time-outs this way, never by writing its own environment.
 * @{
 */

/**
 * @brief Sets one of the driver's settings, over the environment variable of its name.
 *
 * A program passes a port's device or a time-out with this call rather than by writing its
 * environment, which another thread may be reading. A set value wins over the environment's
 * for every later read; NULL returns the setting to the environment's value. The settings
 * are process-wide and read where the driver uses them (the table below), so a value
 * takes effect at the next open; a connection already open keeps what it was opened with.
 * A name or value refused changes nothing, and rk7153_last_error tells which and why.
 *
 * | Name | Value taken | Default | Read |
 * |------|-------------|---------|------|
 * | `RK7153_COM1` ... `RK7153_COM4` | the device of COM port n, a `socket://HOST:PORT` or `rfc2217://HOST:PORT` server; not empty, at most 511 characters | `/dev/ttyS<n-1>`, `\\.\COM<n>` | at each serial open |
 * | `RK7153_SERIAL_TIMEOUT` | seconds, above 0 up to 1000000000 | 5 | at each serial open |
 * | `RK7153_GPIB_TIMEOUT` | seconds, above 0 up to 1000, rounded up to the bus library's next step | 10 | at each GPIB open |
 * | `RK7153_GPIB_LIBRARY` | the GPIB library to load; not empty, at most 4095 characters (511 on Windows) | `libgpib.so.0`; `ni4882.dll`, then `gpib-32.dll` | at a GPIB open while no GPIB device is open |
 * | `RK7153_GPIB_ADAPTER` | `prologix:PORT` or `prologix://HOST[:PORT]`, at most 511 characters | unset: the GPIB library | at each GPIB open |
 * | `RK7153_TRACE` | as rk7153_trace() takes it, at most 1023 characters | off | now: the call switches the trace |
 *
 * A time-out is a decimal number, blanks around it ignored. The trace is switched by the call
 * itself (the environment's RK7153_TRACE is read only at the first call of the process): to
 * the value set, or with NULL to the environment's, off when that is unset; a file that cannot
 * be opened is refused and the trace stays as it was. rk7153_trace() and this call switch the
 * same trace; the later call wins.
 *
 * @param name The setting's name, exactly as the table spells it.
 * @param value Its value, NUL-terminated; NULL returns it to the environment's.
 * @return @status{0}; -3 the name is NULL or not in the table, or the value is not one the
 *     setting takes (empty, too long, not a time-out in range, a trace file that cannot be
 *     opened): nothing changed.
 */
RK7153_API int RK7153_CALL rk7153_set_setting(const char *name, const char *value);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* RK7153_H */
