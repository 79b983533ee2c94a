// The audit trail: one JSON line per change of the instrument (--audit FILE,
// else RK7153_AUDIT), appended with one write per line so that several
// programs, the Python package among them, can share a file.
#pragma once

#include <string>
#include <vector>

#include "cli.h"

namespace tool {

// Where --audit writes (empty: RK7153_AUDIT, else no trail).
std::string &audit_option();
// The link whose changes are audited, named in each line.
void audit_link(const LinkOptions *link);
// "/dev/ttyUSB0", "COM1", "GPIB0::5::INSTR": the link as the tool opened it.
std::string link_resource(const LinkOptions &link);
// Before a change: opens the trail when there is one; throws DriverError
// when it cannot be written, so no change goes unrecorded.
void audit_ready();

// One change: what was asked (a JSON object's text), what the instrument
// holds after it (read with holds when given and the link still answers),
// its status, and the instrument's error if it refused.
void audit_change(Session &s, const std::string &call, const std::string &asked, const Show &holds,
                  const DriverError *failure);

} // namespace tool
