// Through the simulator's adapter, over its pseudo-terminal and over TCP,
// the driver puts the same lines on the bus as through the stand-in GPIB
// library: a call of each function family, the bus lines of both traces
// compared.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "adapter_sim.h"
#include "core/state.h"
#include "gpibsim_ctl.h"
#include "platform/gpib.h"
#include "platform/os.h"
#include "rk7153.h"

namespace {

constexpr int MODEL = RK7153_MODEL_30V_52MA;

// The name only labels a failure. The call gets the open handle and returns the driver's status,
// so an entry of several driver calls has to fold their statuses into one.
struct Family {
    const char *name;
    std::function<int(int)> call;
};

// One call or two of each family; their statuses must be 0 on both paths.
const std::vector<Family> &families() {
    // Built on the first call and returned by reference, so the loop in run_families and the size
    // check in the test look at the same 17 entries.
    static const std::vector<Family> list = {
        {"exchange",
         [](int h) {
             char answer[RK7153_ANSWER_SIZE];
             return rk7153_receive_scpi(h, "*IDN?", answer);
         }},
        {"set-point",
         [](int h) { return rk7153_SetConfigOutputStatus(h, RK7153_UNIT_V, 1.25, MODEL); }},
        {"set-point read",
         [](int h) {
             int unit;
             double value;
             return rk7153_GetConfigOutputStatus(h, &unit, &value);
         }},
        {"mode", [](int h) { return rk7153_SetConfigOutputMode(h, 1); }},
        {"sweep",
         [](int h) {
             int w, c, dh, dm, su, st, sp;
             double ds, sw, sv, spv;
             return rk7153_GetConfigRamp1(h, &w, &c, &dh, &dm, &ds, &su, &sw, &st, &sv, &sp, &spv);
         }},
        {"list",
         [](int h) {
             int p, w, c, n;
             return rk7153_GetConfigRamp2(h, &p, &w, &c, &n);
         }},
        {"range",
         [](int h) {
             int r;
             return rk7153_GetConfigRangeMode(h, &r);
         }},
        {"limits and sense",
         [](int h) {
             int v, c, s;
             // The second query goes out only if the first succeeded, and the first non-zero
             // status is the one returned, so a failure is not hidden by a later success.
             const int status = rk7153_GetConfigOutputLimit(h, &v, &c);
             return status != 0 ? status : rk7153_GetConfigSense(h, &s);
         }},
        {"delta and divider",
         [](int h) {
             int u, s;
             double d, f;
             const int status = rk7153_GetConfigDeltaValue(h, 0, &u, &d);
             return status != 0 ? status : rk7153_GetConfigVoltageDivState(h, &s, &f);
         }},
        {"thermocouple",
         [](int h) {
             int u, t, s;
             return rk7153_GetConfigTc(h, &u, &t, &s);
         }},
        {"reference junction",
         [](int h) {
             int m;
             return rk7153_GetConfigRjType(h, &m);
         }},
        {"Pt100",
         [](int h) {
             double c1, c2, c3, c4, c5;
             return rk7153_GetConfigCoefficient(h, &c1, &c2, &c3, &c4, &c5);
         }},
        {"display",
         [](int h) {
             double c;
             return rk7153_GetConfigDisplayContrast(h, &c);
         }},
        {"keyboard",
         [](int h) {
             int l;
             return rk7153_GetLockSystemKeyboard(h, &l);
         }},
        {"memories",
         [](int h) {
             char label[RK7153_ANSWER_SIZE];
             return rk7153_GetMemoryLabel(h, 1, label);
         }},
        {"status registers",
         [](int h) {
             int v, a, b, c, d, e;
             return rk7153_ReadStdEventStatusReg(h, &v, &a, &b, &c, &d, &e);
         }},
        {"error queue", [](int h) { return rk7153_GetSystemError(h); }},
    };
    return list;
}

std::string trace_call(const std::string &name) {
    return std::string("family ") + name;
}

// Runs every family at address 5 of whatever RK7153_GPIB_ADAPTER chooses.
void run_families() {
    int handle = 0;
    // A failed ASSERT leaves this helper but not the test that called it: the caller goes on and
    // compares a trace with few lines or none.
    ASSERT_EQ(rk7153_InitGpib(5, 0, &handle), 0);
    for (const Family &f : families())
        EXPECT_EQ(f.call(handle), 0) << trace_call(f.name);
    EXPECT_EQ(rk7153_close(handle), 0);
}

// The stand-in library's trace of its bus, through the library the driver loaded.
std::vector<std::string> library_bus_lines() {
    const char *path = std::getenv("RK7153_GPIB_LIBRARY");
    // Loading a path that is already loaded gives the same library object, so tracing switched on
    // through this handle also holds for the calls the driver makes into it. The handle is kept
    // until the families have run.
    void *lib = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
    auto trace =
        lib ? reinterpret_cast<int (*)(const char *)>(dlsym(lib, "gpibsim_trace")) : nullptr;
    // Having no library, no trace function or no temporary file gives an empty list, which the
    // size check in the test turns into a failure.
    if (!trace)
        return {};
    char file[] = "/tmp/rk7153-gpibsim-trace-XXXXXX";
    // mkstemp is used for its unique name; the descriptor is closed at once because the library is
    // given the path.
    const int fd = mkstemp(file);
    if (fd < 0)
        return {};
    close(fd);
    // The reset comes before the trace is switched on, so nothing it causes can appear among the
    // lines to compare.
    gpibsim::reset();
    trace(file);
    run_families();
    // Tracing ends before the library handle is given up and before the file is read back.
    trace(nullptr);
    dlclose(lib);
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const std::string text = trace_text(line);
        // Keeps lines that start with "GPIB " and drops those marked " !! ", leaving what went
        // over the bus.
        if (text.rfind("GPIB ", 0) == 0 && text.find(" !! ") == std::string::npos)
            lines.push_back(text);
    }
    unlink(file);
    return lines;
}

class AdapterBus : public ::testing::Test {
  protected:
    // Resetting on both sides of a test keeps a setting or an open adapter from reaching the next
    // one.
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        rk7153_reset_state_for_tests();
        plat_gpib_unload_for_tests();
        plat_settings_reset_for_tests();
    }
};

TEST_F(AdapterBus, EveryFamilyPutsTheSameLinesOnTheBusAsTheLibrary) {
    ASSERT_TRUE(gpibsim::available());
    const std::vector<std::string> library = library_bus_lines();
    // With 17 families at least 18 lines are needed. Without this check two empty traces would
    // compare equal and the test would pass having shown nothing.
    ASSERT_GT(library.size(), families().size());
    for (bool tcp : {false, true}) {
        SCOPED_TRACE(tcp ? "tcp" : "pseudo-terminal");
        // The second pass must not go on with the adapter that the first one opened over the
        // pseudo-terminal.
        reset();
        AdapterSim sim({}, tcp);
        ASSERT_TRUE(sim.running());
        ASSERT_EQ(rk7153_set_setting("RK7153_GPIB_ADAPTER", sim.setting().c_str()), 0);
        run_families();
        // The whole lists are compared: an extra line, a lost one or two in another order fail as
        // much as a changed text.
        EXPECT_EQ(sim.bus_lines(), library);
    }
}

} // namespace
