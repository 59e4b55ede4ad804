#include "ecc/hamming.h"

namespace ecc {

namespace {
// The parities with the line parities of the index bits in index_mask.
LineColumnParity accumulate(std::span<const u8> bytes, u32 index_xor, u32 index_mask)
{
    LineColumnParity r;
    u32 odd_indices = 0; // XOR of the indices of the bytes of odd parity
    bool total = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const u8 b = bytes[i];
        r.column ^= b;
        if (parity8(b)) {
            odd_indices ^= static_cast<u32>(i) ^ index_xor;
            total = !total;
        }
    }
    // A byte whose index has bit k clear counts in line_clear; over all bytes of odd parity the
    // two parities of bit k add up to the total parity.
    r.line_set = odd_indices & index_mask;
    r.line_clear = r.line_set ^ (total ? index_mask : 0);
    return r;
}
} // namespace

LineColumnParity line_column_parity(std::span<const u8> block, u32 index_xor)
{
    return accumulate(block, index_xor, block.empty() ? 0 : static_cast<u32>(block.size() - 1));
}

LineColumnParity line_column_parity_run(std::span<const u8> run, unsigned index_bits)
{
    const u32 mask = index_bits >= 32 ? ~u32{0} : (u32{1} << index_bits) - 1;
    return accumulate(run, 0, mask);
}

} // namespace ecc
