#include "core/gpib_link.h"

#include "core/link_trace.h"
#include "core/state.h"
#include "diag/fail_detail.h"
#include "diag/trace_sink.h"
#include "platform/gpib.h"
#include "platform/os.h"

namespace {

constexpr const char *INSTRUMENT_PREFIX = "rk7153";

bool valid_slot(int slot) {
    return slot >= 1 && slot < RK7153_GPIB_SLOTS;
}

// Only a handed-out connection reaches the library: descriptor 0 is the board
// itself, so a line would go to whatever device is addressed.
bool slot_has_device(int slot) {
    return valid_slot(slot) && rk7153_gpib_table[slot].in_use && rk7153_gpib_table[slot].device > 0;
}

void free_slot(rk7153_gpib_slot &s) {
    if (s.device > 0)
        plat_gpib_close_dev(s.device);
    s = {};
}

// The status word decides: iberr is meaningful only with the error bit set,
// and a library may leave it from an earlier error.
bool failed(int status) {
    if (!(status & RK7153_GPIB_ERROR_BIT))
        return false;
    rk7153_gpib_last_iberr = plat_gpib_iberr();
    return true;
}

// The library's error code in words, for the trace and the failure detail.
const char *iberr_text(int error) {
    switch (error) {
    case -1:
        return "no GPIB library loaded";
    case 0:
        return "EDVR, system error";
    case 1:
        return "ECIC, not controller-in-charge";
    case 2:
        return "ENOL, no listener";
    case 3:
        return "EADR, not addressed";
    case 4:
        return "EARG, invalid argument";
    case 6:
        return "EABO, time-out";
    case 7:
        return "ENEB, no board";
    case 14:
        return "EBUS, bus error";
    default:
        return "library error";
    }
}

// After a bus write or read; a failure's code is in rk7153_gpib_last_iberr.
void report(int slot, bool sent, const char *bytes, long count, bool error) {
    if (!error) {
        // Only traced successes come here.
        rk7153_trace_gpib(slot, sent, bytes, static_cast<std::size_t>(count > 0 ? count : 0));
        return;
    }
    const int address = valid_slot(slot) ? rk7153_gpib_table[slot].address : -1;
    const int code = rk7153_gpib_last_iberr;
    rk7153_fail_detail(sent ? RK7153_ERR_WRITE : RK7153_ERR_READ, "%s GPIB %d failed: %s (%d)",
                       sent ? "writing to" : "reading from", address, iberr_text(code), code);
    if (!rk7153_tracing())
        return;
    if (count > 0)
        rk7153_trace_gpib(slot, sent, bytes, static_cast<std::size_t>(count));
    rk7153_trace_gpib_event(slot, "%s failed: %s (%d)", sent ? "ibwrt" : "ibrd", iberr_text(code),
                            code);
}

// The usual case, a success without a trace, costs two tests.
inline void observe(int slot, bool sent, const char *bytes, long count, bool error) {
    if (error || rk7153_tracing()) [[unlikely]]
        report(slot, sent, bytes, count, error);
}

} // namespace

int rk7153_gpib_slot_of(int address) {
    for (int i = 1; i < RK7153_GPIB_SLOTS; ++i)
        if (rk7153_gpib_table[i].in_use && rk7153_gpib_table[i].address == address)
            return i;
    return 0;
}

int rk7153_open_instr_gpib(int address) {
    int slot = rk7153_gpib_slot_of(address);
    // A slot is free until its close, whatever its address (0 included).
    for (int i = 1; i < RK7153_GPIB_SLOTS && slot == 0; ++i)
        if (!rk7153_gpib_table[i].in_use)
            slot = i;
    if (slot == 0) {
        rk7153_err = RK7153_ERR_GPIB_NO_SLOT;
        rk7153_fail_detail(rk7153_err, "all %d slots in use", RK7153_GPIB_SLOTS - 1);
        return -1;
    }
    rk7153_gpib_slot &s = rk7153_gpib_table[slot];
    if (!s.in_use) {
        // Until the first successful open, drop devices an earlier user of
        // the library left under our prefix.
        if (rk7153_gpib_cleanup_pending)
            plat_gpib_close_instr_devs(INSTRUMENT_PREFIX);
        s.device = plat_gpib_open_dev(INSTRUMENT_PREFIX);
        if (s.device <= 0) {
            s = {};
            rk7153_err = RK7153_ERR_GPIB_NO_SLOT;
            if (plat_detail()[0] != '\0')
                rk7153_fail_detail(rk7153_err, "%s", plat_detail());
            else
                rk7153_fail_detail(rk7153_err, "no device could be opened on board 0: %s",
                                   iberr_text(plat_gpib_iberr()));
            return -1;
        }
    }
    if (failed(plat_gpib_ibpad(s.device, address))) {
        // A device this open made goes again; a connection handed out before stays.
        if (!s.in_use)
            free_slot(s);
        rk7153_err = RK7153_ERR_GPIB_ADDRESS;
        rk7153_fail_detail(rk7153_err, "primary address %d refused: %s", address,
                           iberr_text(rk7153_gpib_last_iberr));
        return -1;
    }
    s.address = address;
    s.in_use = 1;
    rk7153_gpib_cleanup_pending = 0;
    return slot;
}

int rk7153_close_instr_gpib(int slot) {
    if (!valid_slot(slot) || rk7153_gpib_table[slot].device == 0) {
        rk7153_err = RK7153_ERR_GPIB_NO_DEVICE;
        return rk7153_err;
    }
    free_slot(rk7153_gpib_table[slot]);
    return rk7153_err;
}

int rk7153_check_open_gpib(int slot) {
    if (slot_has_device(slot))
        return 0;
    rk7153_err = RK7153_ERR_GPIB_NOT_OPEN;
    return -1;
}

int rk7153_write_msg_gpib(int slot, const char *bytes, int count) {
    if (!slot_has_device(slot)) {
        rk7153_err = RK7153_ERR_WRITE;
        return rk7153_err;
    }
    const int status = plat_gpib_ibwrt(rk7153_gpib_table[slot].device, bytes, count);
    const bool error = failed(status);
    observe(slot, true, bytes, count, error);
    rk7153_err = error ? RK7153_ERR_WRITE : 0;
    return rk7153_err;
}

int rk7153_read_msg_gpib(int slot, char *answer, int count) {
    if (!slot_has_device(slot)) {
        answer[0] = '\0';
        rk7153_err = RK7153_ERR_READ;
        return rk7153_err;
    }
    const int status = plat_gpib_ibrd(rk7153_gpib_table[slot].device, answer, count);
    const bool error = failed(status);
    rk7153_err = error ? RK7153_ERR_READ : 0;
    long received = plat_gpib_ibcntl();
    if (received < 0)
        received = 0;
    if (received > count)
        received = count;
    observe(slot, false, answer, received, error);
    // The last two bytes (CR LF) are cut; a shorter answer becomes "".
    answer[received >= 2 ? received - 2 : 0] = '\0';
    return rk7153_err;
}

int rk7153_set_eos_gpib(int slot, int mode) {
    return plat_gpib_ibeos(rk7153_gpib_table[slot].device, mode);
}

int rk7153_config_gpib(int slot, int option, int value) {
    return plat_gpib_ibconfig(rk7153_gpib_table[slot].device, option, value);
}

void rk7153_unload_gpib_for_tests(void) {
    plat_gpib_unload_for_tests();
}
