// The XSR spare-area codes: 3-byte Hamming codes of 512-byte sectors over the bit addresses
// a = 8 i' + b (bit b of the byte at address i'). For each address bit j (0 to 11), P1(j) is
// the parity of the data bits whose address has bit j set, P0(j) of those with it clear. A code
// byte packs four address bits (j1, j2, j3, j4) as P1(j1) P0(j1) P1(j2) P0(j2) ... from bit 7
// down to bit 0; both codes store every parity inverted.
//
//   GetECC, word size 1:  i' = i,      bytes (8, 7, 6, 5), (0, 11, 10, 9), (4, 3, 2, 1)
//   GetECC, word size 2:  i' = i,      bytes (9, 8, 7, 6), (1, 0, 11, 10), (5, 4, 3, 2)
//   ECC_GenM:             i' = i ^ 3,  bytes (7, 6, 5, 4), (11, 10, 9, 8), (3, 2, 1, 0)
#pragma once

#include "platform/types.h"

namespace ecc::xsr {

inline constexpr u32 kSectorBytes = 512;

// The code of data[0..511] into ecc[0..2], arranged by the device's bytes per bus word (1, or
// any other value for the 16-bit arrangement). The data is left as it is.
void GetECC(const u8* data, u8* ecc, u32 dev_word_size);

// The code of data[0..511] with the bytes of each aligned group of four taken in reverse order,
// into ecc[0..2].
void ECC_GenM(u8* ecc, const u8* data);

// The 3-byte code of six spare bytes q[0..5] of the ZoFFS map pages, into ecc[0..2]. With
// W = q0..q3 little-endian: X = low half ^ high half of W, V = X in both 16-bit halves; T =
// parity(low half) * 4 + parity(high half) * 2, U = T in both halves. For each mask
// 0x3E8A993C, 0xE1D1EE60, 0x443F13C7 in turn, two bits of V (parity of the low and of the high
// half of V & mask) and two of U. ecc[0]: the six V bits (first as bit 5) complemented, ecc[1]
// the six U bits so, ecc[2] the number of 0 bits of q0..q5 modulo 256.
void ECC_SpareGen(const u8* q, u8* ecc);

} // namespace ecc::xsr
