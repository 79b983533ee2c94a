// The GPIB link: the connection table and the bus exchange of each slot.
#pragma once

// Slot index 1..30, or -1 with rk7153_err 220 or 233; a refused open leaves
// no device behind in a slot it took.
int rk7153_open_instr_gpib(int address);
int rk7153_close_instr_gpib(int slot);
// The open slot that has the address, or 0.
int rk7153_gpib_slot_of(int address);
// 0 when the slot holds an open device; -1 with rk7153_err 232 otherwise.
int rk7153_check_open_gpib(int slot);
int rk7153_write_msg_gpib(int slot, const char *bytes, int count);
int rk7153_read_msg_gpib(int slot, char *answer, int count);
// End-of-string mode and readdressing of the slot's device; status words.
int rk7153_set_eos_gpib(int slot, int mode);
int rk7153_config_gpib(int slot, int option, int value);
// Forgets the loaded GPIB library, so a test can load another.
void rk7153_unload_gpib_for_tests(void);

constexpr int RK7153_GPIB_ERROR_BIT = 0x8000;
