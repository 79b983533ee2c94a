// Opening and closing connections, and the one road of every exchange.
#include <cstring>

#include "core/api.h"
#include "core/command.h"
#include "core/gpib_link.h"
#include "core/serial_link.h"
#include "core/state.h"
#include "platform/text.h"

namespace {

constexpr int GPIB_EOS_LINE_FEED = 0x40A; // end reads on the byte 0x0A
constexpr int GPIB_OPTION_READDRESS = 6;
constexpr double RESET_DELAY_SECONDS = 1.0;

// Puts text and a line feed into the command buffer; text may be the buffer
// itself. Returns the line's length, or -1 (code -2 stored) when the text is
// missing or longer than a command may be.
int build_line(const char *text) {
    // The result is a length, so the reason travels in rk7153_err; callers test for a negative
    // length and return that code.
    if (text == nullptr) {
        rk7153_err = -2;
        return -1;
    }
    // Reading at most one byte past the limit is enough to tell a text of exactly
    // RK7153_MAX_COMMAND_LENGTH, accepted, from a longer one, refused.
    std::size_t length = strnlen(text, RK7153_MAX_COMMAND_LENGTH + 1);
    if (length > RK7153_MAX_COMMAND_LENGTH) {
        rk7153_err = -2;
        return -1;
    }
    // memmove because source and destination are the same when the text was formatted in the
    // buffer. "*RST" becomes five bytes with its line feed and 5 is returned; the terminator is
    // stored but not counted, so the longest command needs two bytes more than its own length.
    std::memmove(rk7153_command_buffer, text, length);
    rk7153_command_buffer[length] = '\n';
    rk7153_command_buffer[length + 1] = '\0';
    return static_cast<int>(length + 1);
}

} // namespace

static int init_serial(int comPort, int baudRate, int dataFormat, int reset, int *instrHandle) {
    rk7153_transport_mode = RK7153_TRANSPORT_SERIAL;
    rk7153_err = 0;
    rk7153_first_use_setup();
    // The checks stop at the first refusal, and each code is the argument's position: comPort 5
    // with baudRate 200 reports -1, not -2.
    if (rk7153_invalid_integer_range(comPort, 1, 4, -1) ||
        rk7153_invalid_integer_range(baudRate, 300, 38400, -2) ||
        rk7153_invalid_real_range(dataFormat, 0.0, 7.0, -3) ||
        rk7153_invalid_integer_range(reset, 0, 1, -4))
        return rk7153_err;
    rk7153_serial_port = comPort;
    int parity, data_bits, stop_bits;
    rk7153_decode_data_format(dataFormat, &parity, &data_bits, &stop_bits);
    // Here 1 means success, unlike the status codes elsewhere, where 0 does.
    if (rk7153_open_instr_serial(comPort, baudRate, parity, data_bits, stop_bits) != 1)
        return rk7153_err;
    if (reset == 1) {
        plat_delay(RESET_DELAY_SECONDS);
        if (rk7153_send_scpi_body(1, "*RST") != 0)
            return rk7153_close_instr_serial(1);
    }
    // The handle is optional and written only on success. Serial has a single connection, so its
    // handle is the constant 1.
    if (instrHandle != nullptr)
        *instrHandle = 1;
    return 0;
}

int RK7153_CALL rk7153_InitSerial(int comPort, int baudRate, int dataFormat, int reset,
                                  int *instrHandle) {
    return rk7153_api_call(__func__, init_serial, comPort, baudRate, dataFormat, reset,
                           instrHandle);
}

static int init_gpib(int gpibAddress, int reset, int *instrHandle) {
    rk7153_err = 0;
    rk7153_first_use_setup();
    rk7153_transport_mode = RK7153_TRANSPORT_GPIB;
    if (rk7153_invalid_integer_range(gpibAddress, 0, 31, -1) ||
        rk7153_invalid_integer_range(reset, 0, 1, -2))
        return rk7153_err;
    // A slot this call takes is freed again when the open fails; one handed
    // out before stays with its caller.
    const bool taken = rk7153_gpib_slot_of(gpibAddress) == 0;
    int slot = rk7153_open_instr_gpib(gpibAddress);
    if (slot == -1)
        return rk7153_err;
    // The call returns the library's status word, not a driver code, so only its error bit is
    // tested and the driver's own code is stored.
    if (rk7153_set_eos_gpib(slot, GPIB_EOS_LINE_FEED) & RK7153_GPIB_ERROR_BIT) {
        if (taken)
            rk7153_close_instr_gpib(slot);
        rk7153_err = RK7153_ERR_GPIB_EOS;
        return rk7153_err;
    }
    rk7153_config_gpib(slot, GPIB_OPTION_READDRESS, 1);
    if (reset == 1) {
        plat_delay(RESET_DELAY_SECONDS);
        if (rk7153_send_scpi_body(slot, "*RST") != 0) {
            // The failure of *RST is kept across the close, which can store a code of its own in
            // rk7153_err.
            int status = rk7153_err;
            rk7153_close_instr_gpib(slot);
            rk7153_err = status;
            return rk7153_err;
        }
    }
    if (instrHandle != nullptr)
        *instrHandle = slot;
    return 0;
}

int RK7153_CALL rk7153_InitGpib(int gpibAddress, int reset, int *instrHandle) {
    return rk7153_api_call(__func__, init_gpib, gpibAddress, reset, instrHandle);
}

static int close_connection(int instrHandle) {
    rk7153_err = 0;
    if (rk7153_transport_mode == RK7153_TRANSPORT_GPIB) {
        // Refuses a handle that is out of range, not in use or without a device. After a good
        // close rk7153_err is still the 0 set above.
        if (rk7153_check_open_gpib(instrHandle) != 0)
            return rk7153_err;
        rk7153_close_instr_gpib(instrHandle);
        return rk7153_err;
    }
    // The serial port is closed whatever the handle.
    return rk7153_close_instr_serial(instrHandle);
}

int RK7153_CALL rk7153_close(int instrHandle) {
    return rk7153_api_call(__func__, close_connection, instrHandle);
}

// The init functions call this body directly because they already run inside their own
// rk7153_api_call. The command may already lie in rk7153_command_buffer.
int rk7153_send_scpi_body(int instrHandle, const char *command) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle))
        return rk7153_err;
    int length = build_line(command);
    if (length < 0)
        return rk7153_err;
    int status;
    // The serial sender gets the terminated text alone, the GPIB one also the byte count, which
    // includes the line feed.
    if (rk7153_transport_mode == RK7153_TRANSPORT_SERIAL)
        status = rk7153_send_rs232(instrHandle, rk7153_command_buffer);
    else
        status = rk7153_write_msg_gpib(instrHandle, rk7153_command_buffer, length);
    rk7153_err = status;
    return rk7153_err;
}

int RK7153_CALL rk7153_send_scpi(int instrHandle, const char *command) {
    return rk7153_api_call(__func__, rk7153_send_scpi_body, instrHandle, command);
}

// answer must have room for RK7153_ANSWER_SIZE bytes, since the GPIB read may fill that many.
int rk7153_receive_scpi_body(int instrHandle, const char *query, char *answer) {
    rk7153_err = 0;
    if (rk7153_invalid_handle(instrHandle))
        return rk7153_err;
    int length = build_line(query);
    if (length < 0)
        return rk7153_err;
    // Tested before anything is sent, so the instrument is not left with an answer nobody reads. A
    // bad query is reported first, as -2.
    if (answer == nullptr) {
        rk7153_err = -3;
        return rk7153_err;
    }
    int status;
    if (rk7153_transport_mode == RK7153_TRANSPORT_SERIAL) {
        status = rk7153_receive_rs232(instrHandle, rk7153_command_buffer, answer);
    } else {
        // GPIB needs a write and then a read; a failed write returns at once, without waiting for
        // an answer, and leaves answer untouched.
        status = rk7153_write_msg_gpib(instrHandle, rk7153_command_buffer, length);
        if (status != 0) {
            rk7153_err = status;
            return rk7153_err;
        }
        status = rk7153_read_msg_gpib(instrHandle, answer, RK7153_ANSWER_SIZE);
    }
    rk7153_err = status;
    return rk7153_err;
}

int RK7153_CALL rk7153_receive_scpi(int instrHandle, const char *query, char *answer) {
    return rk7153_api_call(__func__, rk7153_receive_scpi_body, instrHandle, query, answer);
}
