// The two integrity codes of the i.MX28/i.MX6 boot ROM's firmware control block (FCB):
// the 32-bit checksum (bitwise NOT of the byte sum) and the 5-bit Hamming parity that the
// boot ROM stores beside every FCB byte.
#pragma once

#include <span>

#include "platform/types.h"

namespace ecc {

// Hamming parity of one byte: bits 0 .. 4 are P0 .. P4, bits 5 .. 7 are 0. Linear over XOR;
// bit d0 .. d7 alone give 0x1C, 0x16, 0x13, 0x19, 0x1A, 0x07, 0x15, 0x0E.
u8 imx_fcb_parity(u8 d);

// Bitwise NOT of the 32-bit (wrapping) sum of the bytes, each taken unsigned; an empty range
// gives 0xFFFFFFFF. Stored little-endian where the boot structures carry it.
u32 imx_checksum32(std::span<const u8> bytes);

} // namespace ecc
