// The 16-bit single-error-correcting parity word of 256 data bytes that the older VJ table pages
// carry in their spare area. Data bit a = 8 x byte index + bit number (bit 0 the least
// significant); then, in the word:
//   bits 0 .. 10  bit i = XOR of the data bits whose number a has bit i set
//   bit 11, 14    0
//   bit 12        XOR of the data bits whose number a has bit 0 clear
//   bit 13        XOR of the data bits whose number a has bit 1 clear
//   bit 15        XOR of bits 1 .. 10 and 13 of the word
// Built on the line and column parities of the shared Hamming engine.
#pragma once

#include <cstddef>
#include <span>

#include "platform/types.h"

namespace ecc {

inline constexpr std::size_t kHamming256Bytes = 256;

u16 hamming256_word(std::span<const u8, kHamming256Bytes> data);

} // namespace ecc
