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
 * call: "ibdev" (returns -1), "ibpad", "ibeos" (error bit in the status word),
 * "ibwrt", "ibrd" (error bit, iberr non-zero, nothing transferred). */
void gpibsim_fail(const char *call, int count);
/* The same after letting the next `skip` calls of `call` succeed. */
void gpibsim_fail_after(const char *call, int skip, int count);

/* Instrument-side faults of the calibrator at an address, for its next
 * `count` answers (-1: until reset): GPIBSIM_FAULT_* below. */
#define GPIBSIM_FAULT_NONE 0
#define GPIBSIM_FAULT_SILENCE 1   /* no answer: the read times out */
#define GPIBSIM_FAULT_GARBAGE 2   /* the answer's bytes are replaced by garbage */
#define GPIBSIM_FAULT_LONG 3      /* an answer of 150 bytes */
#define GPIBSIM_FAULT_SHORT 4     /* an answer of one byte */
void gpibsim_set_fault(int address, int fault, int count);

/* Record of the calls made since the last reset or clear, ThreadIberr and
 * ThreadIbcntl not included. Each entry is the call as text with its
 * arguments in decimal and byte buffers as C string literals, e.g.
 *   ibdev(0,0,0,13,1,0)  ibpad(1,5)  ibeos(1,1034)  ibconfig(1,6,1)
 *   ibwrt(1,"STAT:PRES\n",10)  ibrd(1,100)  ibonl(1,0)
 * Bytes other than printable ASCII are written \n, \r, \t or \xNN; '"' and
 * '\\' are escaped. */
int gpibsim_call_count(void);
const char *gpibsim_call(int index); /* NULL when out of range */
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
