/*
 * Packs the line and column parity of a 512-byte sector into three bytes; the entry points differ
 * in index_xor, inversion and where the result goes.
 */
#include "ecc/Hamming512.h"

#include <span>

#include "ecc/hamming.h"

// Shared result of EccGen3 and make_ecc_512: each call overwrites the last one's bytes, so copy
// them out first. No lock guards it. EccGen_S writes to the caller's buffer instead.
unsigned char ecc_gen[3];

void ecc::reset_ecc_gen()
{
    for (auto& b : ecc_gen)
        b = 0;
}

void ecc::hamming512(std::span<const u8, 512> sector, unsigned index_xor, bool invert, std::span<u8, 3> out)
{
    const LineColumnParity p = line_column_parity(sector, index_xor);
    const u8 mask = invert ? 0xFF : 0x00;
    out[0] = static_cast<u8>(interleave_lines(p, 0) ^ mask);
    out[1] = static_cast<u8>(interleave_lines(p, 4) ^ mask);
    out[2] = static_cast<u8>(columns_and_line(p, 8) ^ mask);
}

namespace {
constexpr std::size_t kSector = 512;

void pack(const unsigned char* sector, unsigned index_xor, bool invert, unsigned char* out)
{
    ecc::hamming512(std::span<const u8, kSector>(sector, kSector), index_xor, invert, std::span<u8, 3>(out, 3));
}
} // namespace

int EccGen3(const unsigned char* sector, bool invert)
{
    pack(sector, 0, invert, ecc_gen);
    return 0;
}

void EccGen_S(const unsigned char* sector, unsigned char* out) { pack(sector, 0, true, out); }

int make_ecc_512(const unsigned char* sector)
{
    pack(sector, 3, false, ecc_gen);
    return 0;
}
