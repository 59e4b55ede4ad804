// The BCH-8 code of the i.MX28/i.MX6 boot ROM's pages, in the form its boot-page builders
// compute it: a binary BCH code over GF(2^13) (x^13 + x^4 + x^3 + x + 1) correcting t = 8 bit
// errors, 104 parity bits (13 bytes) per chunk of 512 data bytes, the first chunk of a page
// encoded together with the 10 metadata bytes in front of it (522 bytes).
//
// Bit order: every byte least significant bit first, bytes in address order, the first bit the
// highest-degree coefficient; the parity bytes continue that stream, so a chunk followed by its
// parity, read so, is a multiple of g(x).
//
// The steps work on tables of one 32-bit integer per entry, held by the caller:
// - the field tables (generate_gf), 8192 entries each;
// - the generator (gen_poly) from the cyclotomic cosets of 1 .. 16, with two root tables as work;
// - the one-step matrix TG of the division by g(x), raised to the 8th power (step_matrix), and
//   its rows packed 32 columns to a word;
// - the division of a chunk eight message bits per step with those rows (encode).
#pragma once

#include <array>
#include <span>

#include "platform/types.h"

namespace ecc::imx_bch8 {

inline constexpr u32 kM = 13;
inline constexpr u32 kN = 8191;          // 2^13 - 1
inline constexpr u32 kT = 8;
inline constexpr u32 kStepBits = 8;      // message bits per encoder step
inline constexpr u32 kParityBits = 104;  // degree of g(x)
inline constexpr u32 kParityBytes = 13;
inline constexpr u32 kChunkBytes = 512;
inline constexpr u32 kMetaBytes = 10;    // in front of a page's first chunk
inline constexpr u32 kPrimPoly = 0x201B;

inline constexpr u32 kFieldEntries = 8192;                      // alpah_to, index_of, root tables
inline constexpr u32 kMatrixEntries = kParityBits * kParityBits + 1; // TG, TGR_Temp, TGR (one spare)
inline constexpr u32 kDataBitsEntries = 8191;
inline constexpr u32 kLaneEntries = 8192;
inline constexpr u32 kLanes = kStepBits;

// Rows of TG^8: column c of row r is bit 31 - (c mod 32) of word c / 32 for c < 96, and columns
// 96 .. 103 are bits 7 .. 0 of word 3.
using TgrRows = std::array<std::array<u32, 4>, kParityBits>;
// Coefficients of g(x), entry i for x^i.
using GenCoef = std::array<s32, kParityBits + 1>;
using Lanes = std::array<std::span<s32>, kLanes>;

// alpah_to[i] = alpha^i (i = 0 .. 8190; entry 8191 is left as it is), index_of[x] = log x,
// index_of[0] = -1. Both need kFieldEntries entries.
void generate_gf(std::span<s32> alpah_to, std::span<s32> index_of);

// The generator: the product of (x + alpha^r) over the roots r, the conjugates of alpha^1 ..
// alpha^16. gen_roots_true flags the root exponents, gen_roots lists them from entry 1 on
// (kFieldEntries entries each, cleared here). Answers the number of roots, the parity bits.
u32 gen_poly(std::span<const s32> alpah_to, std::span<const s32> index_of, std::span<s32> gen_roots,
             std::span<s32> gen_roots_true, GenCoef& gen);

// TG (row-major, 104 entries a row): the sub-diagonal and g's coefficients in the last column,
// so TG * s is s * x mod g(x); tgr = TG^8 through tgr_temp; rows = tgr packed. Each matrix needs
// kParityBits^2 entries.
void step_matrix(const GenCoef& gen, std::span<s32> tg, std::span<s32> tgr_temp, std::span<s32> tgr, TgrRows& rows);

// Parity of the covered bytes (512, or 522 with the metadata) into parity: the bits go to
// data_bits (bit b of byte q to entry 8L - 1 - 8q - b), are dealt into the 8 lanes, and divided
// by g(x) eight bits a step. Bit b of parity[i] is the coefficient of x^(103 - 8i - b).
void encode(const TgrRows& rows, std::span<const u8> covered, std::span<s32> data_bits, const Lanes& lanes,
            std::span<u8, kParityBytes> parity);

} // namespace ecc::imx_bch8
