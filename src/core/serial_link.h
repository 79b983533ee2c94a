// The serial link: framing and acknowledge protocol over the COM port.
#pragma once

// The line settings of a data format selector 0..7 (parity 0 none, 1 odd, 2 even).
void rk7153_decode_data_format(int selector, int *parity, int *data_bits, int *stop_bits);

// 1 when the port is open, -1 otherwise (rk7153_err holds the service's code).
int rk7153_open_instr_serial(int port, int baud, int parity, int data_bits, int stop_bits);
int rk7153_close_instr_serial(int instrHandle);
// line ends in its line feed already.
int rk7153_send_rs232(int instrHandle, const char *line);
int rk7153_receive_rs232(int instrHandle, const char *query, char *answer);
