/*
 * Loads the simulated GPIB library once and forwards each control to the C function it exports.
 * The wrappers go through need(), which takes the shared function table from controls() and throws
 * if it is incomplete; available() reads the same table without throwing, so a fixture can check
 * it first. Call records and written lines are copied into C++ strings on the way out.
 */
#include "gpibsim_ctl.h"

#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>

namespace gpibsim {
namespace {

struct Controls {
    void (*reset)();
    void (*set_model)(int);
    void (*set_scripted)(int);
    void (*set_stale_iberr)(int);
    void (*queue_answer)(const char *, int);
    void (*fail)(const char *, int);
    void (*fail_after)(const char *, int, int);
    void (*set_fault)(int, int, int);
    int (*call_count)();
    const char *(*call)(int);
    void (*clear_calls)();
    int (*written)(int, char *, int);
    int (*write_count)();
    int (*error_count)(int);
    bool ok;
};

// The function type comes from the field passed as fn, so a field's signature must match the
// exported function; dlsym cannot check it. A missing name clears ok, and no later bind sets it
// again.
template <typename F> void bind(void *lib, const char *name, F &fn, bool &ok) {
    fn = reinterpret_cast<F>(dlsym(lib, name));
    if (!fn)
        ok = false;
}

const Controls &controls() {
    // Runs on the first use only: RK7153_GPIB_LIBRARY must be set by then, and a failed load is
    // remembered too. The library is not closed, so the pointers stay valid.
    static Controls c = [] {
        Controls k{};
        const char *path = std::getenv("RK7153_GPIB_LIBRARY");
        void *lib = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (!lib)
            return k;
        k.ok = true;
        bind(lib, "gpibsim_reset", k.reset, k.ok);
        bind(lib, "gpibsim_set_model", k.set_model, k.ok);
        bind(lib, "gpibsim_set_scripted", k.set_scripted, k.ok);
        bind(lib, "gpibsim_set_stale_iberr", k.set_stale_iberr, k.ok);
        bind(lib, "gpibsim_queue_answer", k.queue_answer, k.ok);
        bind(lib, "gpibsim_fail", k.fail, k.ok);
        bind(lib, "gpibsim_fail_after", k.fail_after, k.ok);
        bind(lib, "gpibsim_set_fault", k.set_fault, k.ok);
        bind(lib, "gpibsim_call_count", k.call_count, k.ok);
        bind(lib, "gpibsim_call", k.call, k.ok);
        bind(lib, "gpibsim_clear_calls", k.clear_calls, k.ok);
        bind(lib, "gpibsim_written", k.written, k.ok);
        bind(lib, "gpibsim_write_count", k.write_count, k.ok);
        bind(lib, "gpibsim_error_count", k.error_count, k.ok);
        return k;
    }();
    return c;
}

const Controls &need() {
    const Controls &c = controls();
    if (!c.ok)
        throw std::runtime_error("simulated GPIB library not available");
    return c;
}

} // namespace

bool available() {
    return controls().ok;
}
void reset() {
    need().reset();
}
void set_model(int variant) {
    need().set_model(variant);
}
void set_scripted(bool on) {
    need().set_scripted(on ? 1 : 0);
}
void set_stale_iberr(bool on) {
    need().set_stale_iberr(on ? 1 : 0);
}
void queue_answer(const std::string &bytes) {
    need().queue_answer(bytes.data(), static_cast<int>(bytes.size()));
}
void fail(const char *call, int count) {
    need().fail(call, count);
}
void fail_after(const char *call, int skip, int count) {
    need().fail_after(call, skip, count);
}
void set_fault(int address, int fault, int count) {
    need().set_fault(address, fault, count);
}

std::vector<std::string> calls() {
    std::vector<std::string> out;
    const Controls &c = need();
    for (int i = 0, n = c.call_count(); i < n; ++i)
        out.emplace_back(c.call(i));
    return out;
}

void clear_calls() {
    need().clear_calls();
}

std::vector<std::string> writes() {
    std::vector<std::string> out;
    const Controls &c = need();
    for (int i = 0, n = c.write_count(); i < n; ++i) {
        // The first call, without a buffer, asks for the length; the second fills a string of that
        // size. A record without bytes still adds an empty string, so positions match the write
        // order.
        int len = c.written(i, nullptr, 0);
        std::string s(static_cast<size_t>(len > 0 ? len : 0), '\0');
        if (len > 0)
            c.written(i, s.data(), len);
        out.push_back(s);
    }
    return out;
}

int error_count(int address) {
    return need().error_count(address);
}

} // namespace gpibsim
