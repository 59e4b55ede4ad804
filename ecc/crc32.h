// 32-bit cyclic redundancy checks of table pages, in the two bit orders the targets' loaders use.
#pragma once

#include <span>

#include "platform/types.h"

namespace ecc {

// Bit-serial CRC, each byte least significant bit first: for every bit, when (register XOR bit)
// has bit 0 set the register becomes (register >> 1) XOR `poly`, else register >> 1. `poly` is
// the bit-reversed generator; the register starts at `init` and the answer is not inverted.
u32 crc32_lsb_first(std::span<const u8> bytes, u32 poly, u32 init);

// CRC-32 with generator 0x04C11DB7, reflected (each byte least significant bit first), byte by
// byte through a 256-entry table: the register starts at `preset`; with `complement` the answer
// is the register's complement. UBI's headers take it from 0xFFFFFFFF without the complement
// ("123456789": 0x340BC6D9); with it, it is the CRC-32 of IEEE 802.3 (0xCBF43926).
u32 crc32_reflected(std::span<const u8> bytes, u32 preset = 0xFFFFFFFF, bool complement = false);

// CRC-32 with generator 0x04C11DB7, most significant bit first, in the direct form without
// augmentation: the register starts as the complement of the first four bytes (big-endian),
// every further byte is shifted in through a 256-entry table, and the answer is the register's
// complement. A buffer of at most four bytes answers those bytes as a big-endian word (missing
// bytes as 0). Over a string followed by four zero bytes it is the CRC-32/BZIP2 of the string.
u32 crc32_direct(std::span<const u8> bytes);

// The word CRC of the PRUV block heads: the buffer as little-endian 32-bit words w0, w1, ...;
// the register starts as NOT w0; for each further word it takes four table steps
// r = T[r AND 0xFF] XOR (r >> 8) with the most-significant-bit-first table of 0x04C11DB7 and
// then r = r XOR w; the answer is NOT r. 0xFFFFFFFF for a buffer that is empty or not whole
// words.
u32 crc32word(std::span<const u8> bytes);

} // namespace ecc
