/*
 * Produces three-byte spare codes by two routes. The sector codes take P and Q parities from the
 * shared Hamming engine and pack them through an arrangement table; the spare code folds its own
 * words and takes masked parities.
 */
#include "ecc/xsr_ecc.h"

#include <bit>
#include <span>

#include "ecc/hamming.h"
#include "platform/endian.h"

namespace ecc::xsr {

namespace {

using Arrangement = u8[3][4];

// Each row is one output byte, its address bits listed from the top pair down. The 16-bit table is
// this one with every entry raised by 1 modulo 12.
constexpr Arrangement kGetEcc8 = {{8, 7, 6, 5}, {0, 11, 10, 9}, {4, 3, 2, 1}};
constexpr Arrangement kGetEcc16 = {{9, 8, 7, 6}, {1, 0, 11, 10}, {5, 4, 3, 2}};
constexpr Arrangement kEccGenM = {{7, 6, 5, 4}, {11, 10, 9, 8}, {3, 2, 1, 0}};

// The parities of the sector packed by `arrangement`, inverted.
void pack_inverted(const u8* data, u32 index_xor, const Arrangement& arrangement, u8* ecc)
{
    const BitAddressParity p = bit_address_parity(std::span<const u8>(data, kSectorBytes), index_xor);
    for (unsigned byte = 0; byte < 3; ++byte) {
        unsigned v = 0;
        for (u8 j : arrangement[byte])
            v = (v << 2) | (((p.P >> j) & 1u) << 1) | ((p.Q >> j) & 1u);
        ecc[byte] = static_cast<u8>(~v);
    }
}

} // namespace

void GetECC(const u8* data, u8* ecc, u32 dev_word_size)
{
    pack_inverted(data, 0, dev_word_size == 1 ? kGetEcc8 : kGetEcc16, ecc);
}

// XOR with 3 maps indexes 0, 1, 2, 3 to 3, 2, 1, 0.
void ECC_GenM(u8* ecc, const u8* data) { pack_inverted(data, 3, kEccGenM, ecc); }

void ECC_SpareGen(const u8* q, u8* ecc)
{
    static constexpr u32 kMasks[3] = {0x3E8A993C, 0xE1D1EE60, 0x443F13C7};
    const u32 w = load_le32(q);
    const auto parity16 = [](u32 v) { return static_cast<unsigned>(std::popcount(v & 0xFFFFu) & 1); };
    const u32 x = (w & 0xFFFF) ^ (w >> 16);
    // With x in both halves, one 32-bit mask selects two different parities of the same 16 bits.
    const u32 v = x | (x << 16);
    const u32 t = parity16(w) * 4 + parity16(w >> 16) * 2;
    const u32 u = t | (t << 16);
    unsigned vb = 0, ub = 0;
    for (u32 mask : kMasks) {
        vb = (vb << 2) | (parity16(v & mask) << 1) | parity16((v & mask) >> 16);
        ub = (ub << 2) | (parity16(u & mask) << 1) | parity16((u & mask) >> 16);
    }
    // Only six bits are filled, so the complement leaves bits 7 and 6 set.
    ecc[0] = static_cast<u8>(~vb);
    ecc[1] = static_cast<u8>(~ub);
    unsigned zeros = 0;
    // Bytes q[4] and q[5] enter the code only through this count, which is at most 48.
    for (int i = 0; i < 6; ++i)
        zeros += 8u - static_cast<unsigned>(std::popcount(q[i]));
    ecc[2] = static_cast<u8>(zeros);
}

} // namespace ecc::xsr
