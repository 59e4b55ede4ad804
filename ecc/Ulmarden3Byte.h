// The 3-byte Hamming code of the NewQBV table pages: one-bit correcting parity of a 512-byte
// (or 256-byte) block, 18 (16) line and 6 column parities, every parity bit stored inverted.
//
// The code numbers the bytes of each group of four from its end: input byte p has the address
// p XOR 3 (a caller that wants the code of a block in natural order passes each 4-byte group
// reversed). P(2k) covers the bytes whose address has bit k clear, P(2k + 1) those with it set;
// C0 .. C5 cover bit positions 0, 2, 4, 6 | 1, 3, 5, 7 | 0, 1, 4, 5 | 2, 3, 6, 7 | 0 .. 3 | 4 .. 7.
// Code bytes: [P15 .. P8], [P7 .. P0], [C5 .. C0, P17, P16] (bit 7 first); a 256-byte block has
// no P16 and P17, so bits 1 and 0 of its byte 2 are 1.
//
// Bytes are read one by one, so the block needs no alignment.
#pragma once

#include <span>

#include "platform/types.h"

// The code of block (256 or 512 bytes; any other length raises std::invalid_argument) into
// code[0 .. 2].
void ECC_Ulmarden_3BYTE(std::span<const u8> block, std::span<u8, 3> code);
