// The BCH-8 code of the i.MX28/i.MX6 boot ROM's pages: a binary BCH code over GF(2^13)
// (x^13 + x^4 + x^3 + x + 1) correcting t = 8 bit errors, 104 parity bits (13 bytes) per chunk
// of 512 data bytes, the first chunk of a page encoded together with the 10 metadata bytes in
// front of it (522 bytes). It is the shared engine's code (ecc/bch_engine.h) in this layout:
//
// every byte least significant bit first, bytes in address order, the first bit the
// highest-degree coefficient; the parity bytes continue that stream (bit 0 of parity byte 0 is
// the coefficient of x^103, bit 7 of byte 12 that of x^0), so a chunk followed by its parity,
// read so, is a multiple of g(x). Nothing is inverted.
#pragma once

#include <span>

#include "platform/types.h"

namespace ecc::imx_bch8 {

inline constexpr u32 kM = 13;
inline constexpr u32 kT = 8;
inline constexpr u32 kPrimPoly = 0x201B;
inline constexpr u32 kParityBits = 104;  // degree of g(x)
inline constexpr u32 kParityBytes = 13;
inline constexpr u32 kChunkBytes = 512;
inline constexpr u32 kMetaBytes = 10;    // in front of a page's first chunk

// Parity of the covered bytes (512, or 522 with the metadata) into parity; std::invalid_argument
// for another length.
void encode(std::span<const u8> covered, std::span<u8, kParityBytes> parity);

} // namespace ecc::imx_bch8
