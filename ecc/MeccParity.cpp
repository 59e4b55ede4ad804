/*
 * Folds 512 bytes into line and column parities with the shared Hamming helpers, then gathers them
 * into two 12-bit words, one for clear address bits and one for set ones, which are stored
 * inverted.
 */
#include "ecc/MeccParity.h"

#include "ecc/hamming.h"
#include "platform/endian.h"

namespace {
constexpr std::size_t kDataBytes = 512;
constexpr u32 kPower2[14] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};
constexpr unsigned kRowBits = 9; // byte index bits of 512 bytes
} // namespace

u32 Power2(int i) { return i >= 0 && i < 14 ? kPower2[i] : 0; }

int ComputeECC_V1(std::span<const u8> buffer, std::span<u8, 4> out, std::size_t offset)
{
    // Testing offset first keeps the unsigned subtraction from wrapping.
    if (offset > buffer.size() || buffer.size() - offset < kDataBytes)
        return -1;
    const ecc::LineColumnParity p = ecc::line_column_parity(buffer.subspan(offset, kDataBytes));
    // Column parity CP(2j) covers the bit positions with bit j clear, CP(2j + 1) those with it set.
    const u8 cp = ecc::column_parities(p.column);
    u32 even = 0;
    u32 odd = 0;
    for (int j = 0; j < 3; ++j) {
        even += Power2(j) * ((cp >> (2 * j)) & 1u);
        odd += Power2(j) * ((cp >> (2 * j + 1)) & 1u);
    }
    for (int k = 0; k < static_cast<int>(kRowBits); ++k) {
        // Each weight is added at most once, so the sum acts as an OR; k = 8 lands on 2^11.
        even += Power2(3 + k) * ((p.line_clear >> k) & 1u);
        odd += Power2(3 + k) * ((p.line_set >> k) & 1u);
    }
    // Bits 12 .. 15 are 0 before the inversion and so are stored as ones: odd = 0x001 gives FF FE.
    store_be16(out.data(), static_cast<u16>(~odd));
    store_be16(out.data() + 2, static_cast<u16>(~even));
    return 0;
}
