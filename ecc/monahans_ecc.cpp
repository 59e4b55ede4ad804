#include "ecc/monahans_ecc.h"

#include <array>
#include <span>

#include "ecc/hamming.h"

namespace {
constexpr unsigned kHalfBytes = 256;
constexpr u8 kLaneMask[2] = {0x55, 0xAA}; // even and odd bit positions of every byte

// Column parities of the accumulated column byte, by the bit of the position within a byte
// (bits 1 and 2 of a data bit's address): CP2/CP3 for bit 1 clear/set, CP4/CP5 for bit 2.
constexpr unsigned kColumnBit1Clear = 2;
constexpr unsigned kColumnBit2Clear = 4;

void pack3(const unsigned char* data, u32 index_xor, unsigned char* ecc)
{
    const ecc::LineColumnParity p = ecc::line_column_parity(std::span<const u8>(data, kHalfBytes), index_xor);
    ecc[0] = static_cast<u8>(~ecc::interleave_lines(p, 4));
    ecc[1] = static_cast<u8>(~ecc::interleave_lines(p, 0));
    ecc[2] = static_cast<u8>(~(ecc::column_parities(p.column) << 2));
}
} // namespace

void ECC_Monahans_6BYTE(const unsigned char* data, unsigned char* ecc, unsigned char word_size)
{
    // Within a 16-bit word the address runs over the low byte first; on a 16-bit bus the page
    // buffer holds the high byte first, so the bytes of each pair count the other way round.
    const u32 index_xor = word_size == 2 ? 1 : 0;
    u64 v = 0;
    std::array<u8, kMonahansSectorBytes> lane{};
    for (unsigned q = 0; q < 2; ++q) {
        for (unsigned i = 0; i < kMonahansSectorBytes; ++i)
            lane[i] = static_cast<u8>(data[i] & kLaneMask[q]);
        const ecc::LineColumnParity p = ecc::line_column_parity(lane, index_xor);
        const u8 cp = ecc::column_parities(p.column);
        // parity[s][k - 1] for address bits k = 1 .. 11
        u32 parity[2][11] = {};
        for (unsigned s = 0; s < 2; ++s) {
            parity[s][0] = (cp >> (kColumnBit1Clear + s)) & 1;
            parity[s][1] = (cp >> (kColumnBit2Clear + s)) & 1;
            const u32 lines = s ? p.line_set : p.line_clear;
            for (unsigned k = 3; k <= 11; ++k)
                parity[s][k - 1] = (lines >> (k - 3)) & 1;
        }
        for (unsigned s = 0; s < 2; ++s)
            for (unsigned k = 1; k <= 11; ++k)
                v |= u64{parity[s][k - 1]} << (22 * s + 2 * (k - 1) + q);
    }
    for (unsigned j = 0; j < kMonahansCodeBytes; ++j)
        ecc[j] = static_cast<u8>(v >> (8 * j));
}

void Compute256(const unsigned char* data, unsigned char* ecc) { pack3(data, 0, ecc); }

void ECC_Monahans_2_3BByte(const unsigned char* data, unsigned char* ecc)
{
    // Byte i of a half with its pairs exchanged is byte i ^ 1 of the half itself.
    for (unsigned h = 0; h < 2; ++h)
        pack3(data + kHalfBytes * h, 1, ecc + 3 * h);
}
