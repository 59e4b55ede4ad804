// The Reed-Solomon parity of the JOVU bad-block-table pages: 8 parity symbols of 10 bits over
// GF(2^10) (x^10 + x^3 + 1), narrow sense (roots alpha^1 .. alpha^8), for each 512 data bytes.
//
// Message symbol i is data byte i XOR 0xFF (the first byte the highest power); the parity
// symbols r_7 .. r_0 of m(x) * x^8 mod g(x) are complemented (XOR 0x3FF) and packed r_7 first,
// 10 bits each, into one 80-bit stream least significant bit first: stream bit b is bit b mod 8
// of byte b / 8. An erased block (512 x 0xFF) is the zero message and gets ten bytes of 0xFF.
//
// The division runs on the shared Reed-Solomon engine; nothing is kept between calls.
// Lengths the code does not serve raise std::length_error.
#pragma once

#include <cstddef>
#include <span>

#include "platform/types.h"

namespace jovu {

inline constexpr std::size_t kDataBytes = 512;
inline constexpr std::size_t kParitySymbols = 8;
inline constexpr std::size_t kParityBytes = 10;
// Longest message: a code word holds at most 2^10 - 1 symbols.
inline constexpr std::size_t kMaxDataBytes = 1023 - kParitySymbols;

// The parity registers r_0 .. r_7 (10-bit values; r[k] the coefficient of x^k) of the message
// symbols, message[0] the coefficient of the highest power.
void encode_rs(std::span<const u16> message, std::span<u16, kParitySymbols> r);

// The ten parity bytes of data[0 .. length - 1] (512 in every use; fewer bytes encode as that
// many bytes preceded by 0xFF bytes).
void CalculateECC(std::span<u8, kParityBytes> parity, std::span<const u8> data, u32 length);

} // namespace jovu
