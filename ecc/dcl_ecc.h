// The byte-run code of the Datalight flash translation layer: the SmartMedia (256-byte NAND)
// Hamming parity taken over a run of any length, every parity bit stored inverted (1 when the
// bits it covers hold an even number of ones), so runs of all 0x00 or all 0xFF give all ones.
//
// Result bits 5 .. 0 are the column parities CP5 .. CP0; for byte-index bit k = 0 .. 12, bit
// 6 + 2k is the parity of the bytes whose index has bit k clear and bit 7 + 2k of those with it
// set. Index bits above 12 are not covered.
#pragma once

#include <array>
#include <span>

#include "ecc/hamming.h"
#include "platform/types.h"

namespace ecc {

// Per byte value: the six column parities in bits 0 .. 5 and the parity of all eight bits in
// bit 6; bit 7 is 0.
inline constexpr std::array<u8, 256> ECC_CP_TABLE = [] {
    std::array<u8, 256> t{};
    for (unsigned v = 0; v < 256; ++v)
        t[v] = static_cast<u8>(column_parities(static_cast<u8>(v)) | (parity8(static_cast<u8>(v)) << 6));
    return t;
}();

// A nibble with its bit k moved to bit 2k.
inline constexpr u8 merge[16] = {0x00, 0x01, 0x04, 0x05, 0x10, 0x11, 0x14, 0x15,
                                 0x40, 0x41, 0x44, 0x45, 0x50, 0x51, 0x54, 0x55};

// The code of the run.
u32 dcl_ecc_generate(std::span<const u8> run);

} // namespace ecc
