// The controls of the simulated GPIB library, reached through the same
// library instance that the driver loads (the path in RK7153_GPIB_LIBRARY).
#pragma once

#include <string>
#include <vector>

namespace gpibsim {

// True when the library could be loaded and every control resolved.
bool available();
void reset();
void set_model(int variant);
void set_scripted(bool on);
// iberr left at the last error after a success, as real libraries do.
void set_stale_iberr(bool on);
void queue_answer(const std::string &bytes);
void fail(const char *call, int count);
void fail_after(const char *call, int skip, int count);
void set_fault(int address, int fault, int count);
std::vector<std::string> calls();
void clear_calls();
std::vector<std::string> writes();
int error_count(int address);

} // namespace gpibsim
