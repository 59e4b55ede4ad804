// The software Hamming code of the FlashFX Pro 3.3 header pages on BCM5892 targets: one-bit
// correcting parity over a run of bytes (the schemes pass 512), 24 significant bits:
//   bits 0 .. 2    column parities of bits 1, 3, 5, 7 | 2, 3, 6, 7 | 4 .. 7
//   bits 3 .. 11   line parities of the bytes whose index has bit 0 .. 8 set
//   bits 12 .. 14  column parities of bits 0, 2, 4, 6 | 0, 1, 4, 5 | 0 .. 3
//   bits 15 .. 23  line parities of the bytes whose index has bit 0 .. 8 clear
// Stored as three bytes, the complements of bits 0 .. 7, 8 .. 15 and 16 .. 23.
#pragma once

#include <array>
#include <span>

#include "platform/types.h"

namespace ecc {

u32 NANDCalcSwEcc(std::span<const u8> data);

// The three stored bytes of a code.
std::array<u8, 3> NANDSwEccStored(u32 code);

} // namespace ecc
