// The library's unload without a close: a program that unloads the driver
// (dlclose, FreeLibrary) must not leave its ports and locks held, or the next
// load in the same process finds them busy.
#pragma once

// close_all runs when the library is unloaded from a running process (on
// POSIX also at exit); not at a Windows process exit, where the system
// closes what is open. It runs under the system's loader lock: it may close
// handles, never wait for a thread or load or unload a library.
void plat_at_unload(void (*close_all)(void));
// Keeps the library loaded for good: a thread of ours that may outlive any
// call (a name lookup given up on) must never return into unloaded code.
void plat_pin_module(void);
