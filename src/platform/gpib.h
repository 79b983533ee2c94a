// GPIB service over an NI-488.2-compatible library loaded at run time from
// the setting RK7153_GPIB_LIBRARY (default libgpib.so.0), or, while the
// setting RK7153_GPIB_ADAPTER is set, over an adapter of the ++ command set
// on a serial port (gpib_adapter.h). Device bookkeeping by instrument prefix
// is ours.
#pragma once

constexpr int PLAT_GPIB_ERR = 0x8000; // error bit of the status word
// The longest device time-out the bus library has (RK7153_GPIB_TIMEOUT).
constexpr double PLAT_GPIB_MAX_TIMEOUT_S = 1000;

// Opens a device on board 0 (no primary address yet; 10 s time-out, EOI on
// the last byte) and files it under prefix. Returns its descriptor, or 0 or
// below on failure (also when no library can be loaded).
int plat_gpib_open_dev(const char *prefix);
// Takes the device offline and forgets it.
int plat_gpib_close_dev(int ud);
// Closes every device filed under prefix.
void plat_gpib_close_instr_devs(const char *prefix);
// Status words; PLAT_GPIB_ERR set when the call failed or no library is loaded.
int plat_gpib_ibpad(int ud, int pad);
int plat_gpib_ibeos(int ud, int v);
int plat_gpib_ibconfig(int ud, int option, int value);
int plat_gpib_ibwrt(int ud, const char *bytes, long count);
int plat_gpib_ibrd(int ud, char *buffer, long count);
// Error code and byte count of the last call (ThreadIberr, ThreadIbcntl).
int plat_gpib_iberr(void);
long plat_gpib_ibcntl(void);
// Unloads the library, closes the adapters and forgets every device (tests only).
void plat_gpib_unload_for_tests(void);
