// The spare code of the Kolvaro system-block pages: Reed-Solomon over GF(2^10)
// (x^10 + x^3 + 1) with six parity symbols and the roots alpha^0 .. alpha^5, over a 520-byte
// chunk. Each byte is a symbol with its bits reversed into symbol bits 9 .. 2 (bit j of the
// byte is symbol bit 9 - j); the first byte is the highest-degree coefficient. The parity
// symbols, from the highest-degree one down, each from its bit 0 to its bit 9, form 60 bits that
// fill 8 bytes most significant bit first behind four zero bits.
#pragma once

#include <span>

#include "platform/types.h"

namespace ecc {

inline constexpr std::size_t kKolvaroChunk = 520, kKolvaroParity = 8;

void kolvaro_rs_parity(std::span<const u8, kKolvaroChunk> chunk, std::span<u8, kKolvaroParity> out);

} // namespace ecc
