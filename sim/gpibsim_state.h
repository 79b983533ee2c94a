// The state of the GPIB stand-in, shared by its bus calls (gpibsim.cpp) and
// its controls (gpibsim_controls.cpp). Every access holds Sim::lock.
#pragma once

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "gpibsim_config.h"
#include "gpibsim_control.h"
#include "instrument.h"
#include "rk7153.h"

#if defined(_WIN32) && !defined(_WIN64)
#define GPIBSIM_CALL __stdcall
#else
#define GPIBSIM_CALL
#endif

#if defined(_WIN32)
#define GPIBSIM_EXPORT __declspec(dllexport)
#else
#define GPIBSIM_EXPORT __attribute__((visibility("default")))
#endif

namespace gpibsim_detail {

constexpr int default_model = RK7153_MODEL_DEFAULT;
// Bounds of what the library keeps, so a long-running caller's memory stays flat.
constexpr size_t record_limit = 1000; // entries of each record, the newest kept
constexpr size_t bytes_limit = 4096;  // bytes of a recorded write, of a line being written

struct Device {
    int pad = 0;
    bool eoi = true;     // EOI with the last byte of a write ends the message
    std::string partial; // bytes written after the last line feed
};

struct Failure {
    int skip = 0;
    int count = 0; // -1: forever
};

struct Fault {
    int kind = GPIBSIM_FAULT_NONE;
    int count = 0; // -1: until reset
};

struct Sim {
    std::mutex lock;
    int next_ud = 1;
    int model = default_model;
    bool scripted = false;
    bool stale_iberr = false;
    std::map<int, Device> devices;
    std::map<int, std::unique_ptr<Instrument>> instruments;
    std::map<int, Fault> faults;
    std::map<std::string, Failure> failures;
    std::deque<std::string> queued;
    std::deque<std::string> calls;
    std::deque<std::string> writes;
    std::FILE *trace = nullptr;
    bool trace_owned = false; // a file we opened, not stderr
};

// The one state of the process; reads GPIBSIM_TRACE and GPIBSIM_FAULTS at
// the first call.
Sim &sim();
void apply(Sim &s, const GpibPlanItem &item);
// Only the names of the seven calls; others are ignored.
void fail_call(Sim &s, const char *call, int skip, int count);
// NULL or "" off, "stderr", or a file to append to; -1 when it cannot be opened.
int open_trace(Sim &s, const char *path);

} // namespace gpibsim_detail
