// The MECC row and column parity code: four bytes over 512 data bytes, for the table pages of
// the MECC partition scheme.
//
// Twelve pairs of parity bits, each pair splitting the 4096 data bits by one bit of their
// address: bits 0 .. 2 by the bit position within the byte, bits 3 .. 11 by the byte index.
// The even word E has bit j = the parity of the data bits whose address bit is 0, the odd word
// O the same over address bit 1:
//   E bits 0 .. 2: bit positions with bit 0, 1, 2 clear (masks 0x55, 0x33, 0x0F of every byte),
//   O bits 0 .. 2: the same with the bit set (0xAA, 0xCC, 0xF0),
//   E bit 3 + k / O bit 3 + k: the bytes whose index has bit k clear / set (k = 0 .. 8).
// Stored as the inverted 16-bit words O then E, high byte first: NOT(O >> 8), NOT(O & 0xFF),
// NOT(E >> 8), NOT(E & 0xFF). A single flipped data bit changes one bit of every pair.
#pragma once

#include <cstddef>
#include <span>

#include "platform/types.h"

// 2^i for i = 0 .. 13 (the bit weights of the parity words); 0 for any other i.
u32 Power2(int i);

// The code of buffer[offset .. offset + 511] into out[0 .. 3]; the buffer is not changed.
// Answers 0; answers -1 and writes nothing when the buffer ends before those 512 bytes.
int ComputeECC_V1(std::span<const u8> buffer, std::span<u8, 4> out, std::size_t offset);
