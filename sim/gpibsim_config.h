// The GPIB stand-in's faults written as text, for GPIBSIM_FAULTS and
// gpibsim_configure(): items separated by commas or blanks,
//   KIND@ADDRESS[:COUNT]     the calibrator at ADDRESS answers its next COUNT
//                            reads wrongly; KIND silence, garbage, long, short
//   CALL[:COUNT[:SKIP]]      the next COUNT calls of CALL fail after SKIP that
//                            succeed; CALL ibdev, ibonl, ibpad, ibeos,
//                            ibconfig, ibwrt or ibrd
//   stale-iberr              iberr keeps the last error after a success
// COUNT defaults to 1; -1 means always.
#pragma once

#include <string>
#include <vector>

struct GpibPlanItem {
    enum Kind { instrument_fault, call_failure, stale_iberr } kind = stale_iberr;
    int address = 0;
    int fault = 0; // GPIBSIM_FAULT_*
    std::string call;
    int count = 1;
    int skip = 0;
};

// False, with the offending item in error, when any item is malformed.
bool parse_gpib_plan(const std::string &text, std::vector<GpibPlanItem> &items, std::string &error);
