#include "ecc/hamming.h"

namespace ecc {

LineColumnParity line_column_parity(std::span<const u8> block, u32 index_xor)
{
    const unsigned address_bits = block.empty() ? 0 : static_cast<unsigned>(std::bit_width(block.size() - 1));
    return line_column_parity_bits(block, address_bits, index_xor);
}

LineColumnParity line_column_parity_bits(std::span<const u8> block, unsigned address_bits, u32 index_xor)
{
    LineColumnParity r;
    u32 odd_indices = 0; // XOR of the indices of the bytes of odd parity
    bool total = false;
    for (std::size_t i = 0; i < block.size(); ++i) {
        const u8 b = block[i];
        r.column ^= b;
        if (parity8(b)) {
            odd_indices ^= static_cast<u32>(i) ^ index_xor;
            total = !total;
        }
    }
    // A byte whose index has bit k clear counts in line_clear; over all bytes of odd parity the
    // two parities of bit k add up to the total parity.
    const u32 index_mask = address_bits >= 32 ? ~u32{0} : (u32{1} << address_bits) - 1;
    r.line_set = odd_indices & index_mask;
    r.line_clear = r.line_set ^ (total ? index_mask : 0);
    return r;
}

BitAddressParity bit_address_parity(std::span<const u8> block, u32 index_xor)
{
    // Bits of a byte whose bit number has bit k set, and those with it clear.
    constexpr u8 kBitSet[3] = {0xAA, 0xCC, 0xF0};
    constexpr u8 kBitClear[3] = {0x55, 0x33, 0x0F};
    const LineColumnParity lc = line_column_parity(block, index_xor);
    BitAddressParity r;
    for (unsigned k = 0; k < 3; ++k) {
        r.P |= u32{parity8(static_cast<u8>(lc.column & kBitSet[k]))} << k;
        r.Q |= u32{parity8(static_cast<u8>(lc.column & kBitClear[k]))} << k;
    }
    r.P |= lc.line_set << 3;
    r.Q |= lc.line_clear << 3;
    r.T = parity8(lc.column);
    return r;
}

} // namespace ecc
