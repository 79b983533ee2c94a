// GPIB through an adapter that speaks the ++ command set over a serial port
// of the serial service (a USB serial device, COMn, or TCP): the backend the
// GPIB service (gpib.cpp) uses while RK7153_GPIB_ADAPTER is set. It gives
// the same calls, status words, iberr codes and counts as the library
// backend. Called under the front door's lock, as every call of the driver
// is.
#pragma once

#include <cstddef>

// Room for the setting RK7153_GPIB_ADAPTER: prologix: and a serial port's name.
constexpr std::size_t PLAT_GPIB_ADAPTER_SETTING_SIZE = 512;

// The serial port a setting names: "prologix:PORT" gives PORT (a device,
// COMn, socket:// or rfc2217://), "prologix://HOST[:PORT]" gives
// socket://HOST:PORT (TCP, 1234 by default). False for any other text.
bool plat_gpib_adapter_port(const char *setting, char *port, std::size_t size);

// True while the setting RK7153_GPIB_ADAPTER is set: opens go to the adapter.
bool plat_gpib_adapter_chosen(void);
// True for a descriptor this backend handed out.
bool plat_gpib_adapter_owns(int ud);

// As plat_gpib_open_dev: the first device on an adapter opens its port and
// sets the adapter's state; -1, with the detail, when no adapter answers.
int plat_gpib_adapter_open_dev(const char *prefix);
int plat_gpib_adapter_close_dev(int ud);
void plat_gpib_adapter_close_instr_devs(const char *prefix);
int plat_gpib_adapter_ibpad(int ud, int pad);
int plat_gpib_adapter_ibeos(int ud, int v);
int plat_gpib_adapter_ibconfig(int ud, int option, int value);
int plat_gpib_adapter_ibwrt(int ud, const char *bytes, long count);
int plat_gpib_adapter_ibrd(int ud, char *buffer, long count);
// The calling thread's error code and byte count of its last adapter call.
int plat_gpib_adapter_iberr(void);
long plat_gpib_adapter_ibcntl(void);
// Closes every adapter and forgets every device (tests only).
void plat_gpib_adapter_reset_for_tests(void);
