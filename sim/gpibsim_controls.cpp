// The controls of gpibsim_control.h.
#include <cstring>
#include <vector>

#include "gpibsim_state.h"

using namespace gpibsim_detail;

extern "C" {

// The trace fields stay untouched. The environment is not read again, so a model or faults that
// came from it are gone after a reset.
GPIBSIM_EXPORT void gpibsim_reset(void) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    s.next_ud = 1;
    s.model = default_model;
    s.scripted = false;
    s.stale_iberr = false;
    s.devices.clear();
    s.instruments.clear();
    s.faults.clear();
    s.failures.clear();
    s.queued.clear();
    s.calls.clear();
    s.writes.clear();
}

GPIBSIM_EXPORT void gpibsim_set_stale_iberr(int on) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    s.stale_iberr = on != 0;
}

GPIBSIM_EXPORT void gpibsim_set_model(int variant) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    s.model = variant;
}

GPIBSIM_EXPORT void gpibsim_set_scripted(int on) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    s.scripted = on != 0;
}

GPIBSIM_EXPORT void gpibsim_queue_answer(const char *bytes, int len) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    // A null pointer or a length of 0 or less queues an empty answer, which still takes its place
    // in the queue. The explicit length lets an answer hold zero bytes.
    s.queued.emplace_back(bytes && len > 0 ? std::string(bytes, static_cast<size_t>(len))
                                           : std::string());
}

// Takes no lock here: gpibsim_fail_after() locks, and std::mutex must not be locked twice by one
// thread.
GPIBSIM_EXPORT void gpibsim_fail(const char *call, int count) {
    gpibsim_fail_after(call, 0, count);
}

GPIBSIM_EXPORT void gpibsim_fail_after(const char *call, int skip, int count) {
    if (!call)
        return;
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    fail_call(s, call, skip, count);
}

GPIBSIM_EXPORT void gpibsim_set_fault(int address, int fault, int count) {
    if (address < 0 || address > 30)
        return;
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    // Replaces a fault already set at this address instead of queuing behind it. Every negative
    // count is stored as -1, so -5 also means until reset.
    s.faults[address] = Fault{fault, count < 0 ? -1 : count};
}

// Items are applied in order and a later one replaces an earlier one for the same address or call:
// "long@5:2 short@5" leaves address 5 with one short answer.
GPIBSIM_EXPORT int gpibsim_configure(const char *plan) {
    std::vector<GpibPlanItem> items;
    std::string bad;
    if (!plan || !parse_gpib_plan(plan, items, bad))
        return -1;
    Sim &s = sim();
    // One guard spans the whole loop, so no other thread that takes the lock sees half a plan.
    std::lock_guard<std::mutex> guard(s.lock);
    for (const GpibPlanItem &item : items)
        apply(s, item);
    return 0;
}

GPIBSIM_EXPORT int gpibsim_trace(const char *path) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    return open_trace(s, path);
}

GPIBSIM_EXPORT int gpibsim_call_count(void) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    return static_cast<int>(s.calls.size());
}

GPIBSIM_EXPORT const char *gpibsim_call(int index) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    if (index < 0 || index >= static_cast<int>(s.calls.size()))
        return nullptr;
    // Points into the stored record, not at a copy, so the text lives only as long as that record
    // stays unchanged in the queue.
    return s.calls[static_cast<size_t>(index)].c_str();
}

// Both records are emptied together, so call and write indexes restart at 0. Devices, faults,
// failures and queued answers stay, unlike after gpibsim_reset().
GPIBSIM_EXPORT void gpibsim_clear_calls(void) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    s.calls.clear();
    s.writes.clear();
}

GPIBSIM_EXPORT int gpibsim_written(int index, char *buffer, int size) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    if (index < 0 || index >= static_cast<int>(s.writes.size()))
        return -1;
    const std::string &w = s.writes[static_cast<size_t>(index)];
    // Adds no terminating zero. A write of 10 bytes read with size 4 copies 4 and returns 10; a
    // null buffer or size 0 just asks for the length.
    if (buffer && size > 0)
        std::memcpy(buffer, w.data(),
                    w.size() < static_cast<size_t>(size) ? w.size() : static_cast<size_t>(size));
    return static_cast<int>(w.size());
}

GPIBSIM_EXPORT int gpibsim_write_count(void) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    return static_cast<int>(s.writes.size());
}

GPIBSIM_EXPORT int gpibsim_error_count(int address) {
    Sim &s = sim();
    std::lock_guard<std::mutex> guard(s.lock);
    // find() rather than [] because [] would insert a null pointer for an address without a
    // calibrator, and the next line would then follow it.
    auto it = s.instruments.find(address);
    return it == s.instruments.end() ? 0 : it->second->error_count();
}

} // extern "C"
