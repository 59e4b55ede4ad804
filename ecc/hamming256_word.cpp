#include "ecc/hamming256_word.h"

#include "ecc/hamming.h"

namespace ecc {

u16 hamming256_word(std::span<const u8, kHamming256Bytes> data)
{
    const LineColumnParity p = line_column_parity(data);
    const u8 cp = column_parities(p.column); // CP0 .. CP5: bit 0, 1, 2 of a clear / set in turn
    const auto bit = [](u32 v, unsigned k) { return (v >> k) & 1u; };
    u32 w = bit(cp, 1) | (bit(cp, 3) << 1) | (bit(cp, 5) << 2); // a's bits 0 .. 2 set
    w |= (p.line_set & 0xFFu) << 3;                             // a's bits 3 .. 10 set
    w |= bit(cp, 0) << 12;                                      // a's bit 0 clear
    w |= bit(cp, 2) << 13;                                      // a's bit 1 clear
    const u32 check = std::popcount((w >> 1) & 0x3FFu) + bit(w, 13);
    w |= (check & 1u) << 15;
    return static_cast<u16>(w);
}

} // namespace ecc
