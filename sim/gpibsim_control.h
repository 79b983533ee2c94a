/*
 * Controls of the simulated NI-488.2 library (libgpibsim.so), for tests and
 * for users who want to exercise their own error handling. The library also
 * exports the nine NI-488.2 calls the driver uses.
 *
 * Normally every primary address hosts one simulated calibrator, created on
 * first use; lines written to a device go to the calibrator at its address
 * and reads return its answers. In scripted mode the calibrators are bypassed:
 * writes are only recorded, reads return queued answers.
 */
#ifndef GPIBSIM_CONTROL_H
#define GPIBSIM_CONTROL_H

#ifdef __cplusplus
extern "C" {
#endif

/* Forget every device, record, fault, queued answer and calibrator. */
void gpibsim_reset(void);
/* Stale iberr on (1) or off (0, the default): when on, a successful call
 * leaves iberr at the last error, as real libraries do (iberr is meaningful
 * only when the status word has its error bit). */
void gpibsim_set_stale_iberr(int on);
/* Model variant of calibrators created from now on: 1 the 60 V / 22 mA model, else 30 V / 52 mA. */
void gpibsim_set_model(int variant);

/* Scripted mode on (1) or off (0). */
void gpibsim_set_scripted(int on);
/* Queue the bytes of one answer (len bytes) for a later ibrd in scripted mode.
 * Each ibrd takes the next queued answer (at most its count; the rest of that
 * answer is dropped); with none queued it fails with a time-out (iberr 6, EABO). */
void gpibsim_queue_answer(const char *bytes, int len);

/* Make the next `count` calls of `call` fail; count -1: every call until reset.
 * call: "ibdev" (returns -1), "ibonl", "ibpad", "ibeos", "ibconfig" (error bit
 * in the status word), "ibwrt", "ibrd" (error bit, iberr non-zero, nothing
 * transferred); other names are ignored. */
void gpibsim_fail(const char *call, int count);
/* The same after letting the next `skip` calls of `call` succeed. */
void gpibsim_fail_after(const char *call, int skip, int count);

/* Instrument-side faults of the calibrator at an address, for its next
 * `count` answers (-1: until reset): GPIBSIM_FAULT_* below. */
#define GPIBSIM_FAULT_NONE 0
#define GPIBSIM_FAULT_SILENCE 1 /* no answer: the read times out */
#define GPIBSIM_FAULT_GARBAGE 2 /* the answer's bytes are replaced by garbage */
#define GPIBSIM_FAULT_LONG 3    /* an answer of 150 bytes */
#define GPIBSIM_FAULT_SHORT 4   /* an answer of one byte */
void gpibsim_set_fault(int address, int fault, int count);

/* Faults written as text, as the environment variable GPIBSIM_FAULTS gives
 * them at the first call of the process: items separated by commas or blanks,
 *   KIND@ADDRESS[:COUNT]   the calibrator at ADDRESS (0..30) misbehaves on its
 *                          next COUNT answers; KIND silence, garbage, long, short
 *   CALL[:COUNT[:SKIP]]    the next COUNT calls of CALL fail after SKIP calls
 *                          that succeed; CALL one of ibdev, ibonl, ibpad, ibeos,
 *                          ibconfig, ibwrt, ibrd
 *   stale-iberr            as gpibsim_set_stale_iberr(1)
 * COUNT defaults to 1; -1 means until reset. Example: "long@5:-1 ibrd:1:3".
 * Returns 0, or -1 (nothing applied) when an item cannot be read. */
int gpibsim_configure(const char *plan);

/* Trace of every call in the driver's trace line format: NULL or "" off,
 * "stderr" to standard error, anything else appends to that file. Each call
 * gives its line, e.g.
 *   12:00:00.000001 [4242] ibwrt(1, "*IDN?\n", 6) -> 0x0100 (CMPL) [iberr 0, ibcntl 6]
 * followed by what went over the bus ("  GPIB 5 <- *IDN?\n" received by the
 * calibrator, "  GPIB 5 -> ..." sent by it) and what a fault did
 * ("  GPIB 5 !! fault long: ..."). The environment variable GPIBSIM_TRACE sets
 * it at the first call of the process. Returns 0, or -1 when the file cannot be
 * opened (the setting stays). gpibsim_reset() leaves it as it is. */
int gpibsim_trace(const char *path);

/* Record of the calls made since the last reset or clear, ThreadIberr and
 * ThreadIbcntl not included. Each entry is the call as text with its
 * arguments in decimal and byte buffers as C string literals, e.g.
 *   ibdev(0,0,0,13,1,0)  ibpad(1,5)  ibeos(1,1034)  ibconfig(1,6,1)
 *   ibwrt(1,"STAT:PRES\n",10)  ibrd(1,100)  ibonl(1,0)
 * Bytes other than printable ASCII are written \n, \r, \t or \xNN; '"' and
 * '\\' are escaped. */
int gpibsim_call_count(void);
/* NULL when out of range; valid until the next call into the library. The
 * records keep the newest 1000 entries, and of each write its first 4096 bytes. */
const char *gpibsim_call(int index);
void gpibsim_clear_calls(void);

/* The bytes of the index-th ibwrt since the last reset or clear: copies at
 * most size bytes, returns the full length, or -1 when out of range. */
int gpibsim_written(int index, char *buffer, int size);
/* Number of successful ibwrt calls: a failed one is in the call record only. */
int gpibsim_write_count(void);

/* Number of entries in the error queue of the calibrator at an address
 * (0 when none exists there). */
int gpibsim_error_count(int address);

#ifdef __cplusplus
}
#endif

#endif
