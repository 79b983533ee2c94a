#include "core/serial_link.h"

#include "core/diag.h"
#include "core/state.h"
#include "platform/os.h"
#include "platform/serial.h"
#include "platform/text.h"

namespace {

constexpr int FRAME_SIZE = 102;
constexpr int RECEIVE_SIZE = 100;

char frame_buffer[FRAME_SIZE];
char receive_buffer[RECEIVE_SIZE];

// What the service's last call did, for the trace and the failure detail;
// link is the status the failure becomes.
void observe_write(const char *bytes, int count) {
    const int error = plat_serial_last_error();
    if (rk7153_tracing()) [[unlikely]] {
        if (error == 0)
            rk7153_trace_serial(true, bytes, static_cast<std::size_t>(count));
        else
            rk7153_trace_serial_event("write failed (%d)", error);
    }
    if (error != 0)
        rk7153_fail_detail(RK7153_ERR_WRITE, "writing to COM%d failed (%d)", rk7153_serial_port,
                           error);
}

void observe_read(const char *bytes, int count, bool terminated) {
    const int error = plat_serial_last_error();
    if (error == 0) {
        if (rk7153_tracing()) [[unlikely]] {
            char line[RECEIVE_SIZE + 1];
            plat_copy_string(line, bytes, count);
            int n = count;
            if (terminated)
                line[n++] = static_cast<char>(RK7153_ETX);
            rk7153_trace_serial(false, line, static_cast<std::size_t>(n));
        }
        return;
    }
    char timeout[32];
    plat_format(timeout, sizeof timeout, "%.3f", plat_serial_timeout(rk7153_serial_port));
    if (error == RK7153_SERIAL_TIMEOUT) {
        rk7153_fail_detail(RK7153_ERR_READ, "no answer within %s s on COM%d", timeout,
                           rk7153_serial_port);
        if (rk7153_tracing()) [[unlikely]]
            rk7153_trace_serial_event("time-out after %s s", timeout);
    } else if (error == RK7153_SERIAL_HANGUP) {
        rk7153_fail_detail(RK7153_ERR_READ, "COM%d hung up", rk7153_serial_port);
        if (rk7153_tracing()) [[unlikely]]
            rk7153_trace_serial_event("hang-up");
    } else {
        rk7153_fail_detail(RK7153_ERR_READ, "reading COM%d failed (%d)", rk7153_serial_port, error);
        if (rk7153_tracing()) [[unlikely]]
            rk7153_trace_serial_event("read failed (%d)", error);
    }
}

int read_byte(int port) {
    const int byte = plat_serial_read_byte(port);
    const char c = static_cast<char>(byte);
    observe_read(&c, 1, false);
    return byte;
}

void flush_input(int port) {
    plat_serial_flush_input(port);
    const char *stale = nullptr;
    if (rk7153_tracing()) [[unlikely]]
        if (int n = plat_serial_flushed(port, &stale); n > 0) {
            rk7153_line bytes;
            rk7153_line_start(bytes);
            rk7153_line_bytes(bytes, stale, static_cast<std::size_t>(n));
            rk7153_trace_serial_event("flushed %d stale bytes %s", n, bytes.text);
        }
}

} // namespace

int rk7153_open_instr_serial(int port, int baud, int parity, int data_bits, int stop_bits) {
    rk7153_err = 0;
    rk7153_err = plat_serial_open(port, baud, parity, data_bits, stop_bits);
    if (rk7153_err != 0 && plat_detail()[0] != '\0')
        rk7153_fail_detail(rk7153_err, "%s", plat_detail());
    return rk7153_err == 0 ? 1 : -1;
}

int rk7153_close_instr_serial(int /*instrHandle*/) {
    plat_serial_close(rk7153_serial_port);
    if (plat_serial_last_error() != 0)
        rk7153_err = plat_serial_last_error();
    return rk7153_err;
}

int rk7153_send_rs232(int instrHandle, const char *line) {
    if (rk7153_invalid_integer_range(instrHandle, 1, 30, -1))
        return -1;
    const int port = rk7153_serial_port;
    flush_input(port);
    int length =
        plat_format(frame_buffer, sizeof frame_buffer, "%c%s%c", RK7153_STX, line, RK7153_ETX);
    if (length < 0)
        return RK7153_ERR_WRITE;
    plat_serial_write(port, frame_buffer, length);
    observe_write(frame_buffer, length);
    if (plat_serial_last_error() != 0)
        return RK7153_ERR_WRITE;
    int reply = read_byte(port);
    if (plat_serial_last_error() != 0)
        return RK7153_ERR_READ;
    if (reply == RK7153_EOT)
        return RK7153_ERR_EOT;
    if (reply == RK7153_NAK)
        return RK7153_ERR_NAK;
    return 0;
}

int rk7153_receive_rs232(int instrHandle, const char *query, char *answer) {
    if (rk7153_invalid_integer_range(instrHandle, 1, 30, -1))
        return -1;
    int status = rk7153_send_rs232(instrHandle, query);
    rk7153_err = status;
    if (status != 0)
        return status;
    flush_input(rk7153_serial_port);
    return rk7153_receive_rs232_message(instrHandle, answer);
}

int rk7153_receive_rs232_message(int instrHandle, char *answer) {
    if (rk7153_invalid_integer_range(instrHandle, 1, 30, -1))
        return -1;
    const int port = rk7153_serial_port;
    const char eot = static_cast<char>(RK7153_EOT), ack = static_cast<char>(RK7153_ACK);
    plat_serial_write_byte(port, RK7153_EOT);
    observe_write(&eot, 1);
    // The byte that opens the answer frame is dropped; EOT means no answer.
    if (read_byte(port) == RK7153_EOT)
        return RK7153_ERR_EOT;
    int received = plat_serial_read_until(port, receive_buffer, RECEIVE_SIZE - 1, RK7153_ETX);
    observe_read(receive_buffer, received, received < RECEIVE_SIZE - 1);
    if (plat_serial_last_error() != 0 || received < 0)
        return RK7153_ERR_READ;
    receive_buffer[received] = '\0';
    // The instrument ends its text with CR LF; fewer than two bytes give "".
    plat_copy_string(answer, receive_buffer, received - 2);
    plat_serial_write_byte(port, RK7153_ACK);
    observe_write(&ack, 1);
    read_byte(port);
    return 0;
}
