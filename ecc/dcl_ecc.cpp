#include "ecc/dcl_ecc.h"

namespace ecc {

namespace {
constexpr unsigned kIndexBits = 13;
} // namespace

u32 dcl_ecc_generate(std::span<const u8> run)
{
    const LineColumnParity p = line_column_parity_bits(run, kIndexBits);
    // Inverted: the parities of the bytes whose index has bit k set (high) and clear (low).
    const u32 set = ~p.line_set;
    const u32 clear = ~p.line_clear;
    // Four bytes, one per nibble of the index bits from the highest, each interleaving the set
    // and clear parities of its four bits.
    u32 lines = 0;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const u32 byte = static_cast<u32>(merge[(set >> shift) & 0xF] << 1) | merge[(clear >> shift) & 0xF];
        lines = (lines << 8) | byte;
    }
    const u32 columns = ~ECC_CP_TABLE[p.column] & 0x3Fu;
    return (lines << 6) | columns;
}

} // namespace ecc
