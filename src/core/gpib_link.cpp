#include "core/gpib_link.h"

#include "core/state.h"
#include "platform/gpib.h"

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
            return -1;
        }
    }
    if (failed(plat_gpib_ibpad(s.device, address))) {
        // A device this open made goes again; a connection handed out before stays.
        if (!s.in_use)
            free_slot(s);
        rk7153_err = RK7153_ERR_GPIB_ADDRESS;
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
    rk7153_err = failed(status) ? RK7153_ERR_WRITE : 0;
    return rk7153_err;
}

int rk7153_read_msg_gpib(int slot, char *answer, int count) {
    if (!slot_has_device(slot)) {
        answer[0] = '\0';
        rk7153_err = RK7153_ERR_READ;
        return rk7153_err;
    }
    const int status = plat_gpib_ibrd(rk7153_gpib_table[slot].device, answer, count);
    rk7153_err = failed(status) ? RK7153_ERR_READ : 0;
    long received = plat_gpib_ibcntl();
    if (received < 0)
        received = 0;
    if (received > count)
        received = count;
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
