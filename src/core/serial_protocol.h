// The bytes of the serial link's protocol, and the part of an answer it keeps.
#pragma once

constexpr int RK7153_STX = 0x02;
constexpr int RK7153_ETX = 0x03;
constexpr int RK7153_EOT = 0x04;
constexpr int RK7153_ACK = 0x06;
constexpr int RK7153_NAK = 0x15;

// The bytes of an answer the link keeps; the rest up to its <ETX> is dropped.
constexpr int RK7153_SERIAL_ANSWER_KEPT = 99;
