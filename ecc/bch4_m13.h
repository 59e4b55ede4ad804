// The BCH-4 sector code of the MBBS bad-block table pages: the binary BCH code over GF(2^13)
// (x^13 + x^11 + x^10 + x^9 + x^7 + x^4 + 1) correcting 4 bit errors, 52 parity bits for a
// 512-byte sector. The sector enters byte 0 first, each byte most significant bit first; the
// remainder is stored highest degree first from bit 7 of parity byte 0, followed by 12 zero
// bits, 8 bytes in all. No inversion.
#pragma once

#include <span>

#include "platform/types.h"

namespace ecc {

inline constexpr u32 kBch4M13DataBytes = 512;
inline constexpr u32 kBch4M13ParityBytes = 8;

// Parity of `data` into all of `parity` (52 bits, then zero bits up to its end). The table pages
// always pass 512 data and 8 parity bytes; parity of fewer than 7 bytes is cut short.
void BCH_4bits_m13(std::span<const u8> data, std::span<u8> parity);

} // namespace ecc
