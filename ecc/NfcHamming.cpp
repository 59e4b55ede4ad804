#include "ecc/NfcHamming.h"

#include "ecc/hamming.h"

namespace {

// The complemented code of a block with m address bits (2m + 6 bits).
int complemented_code(std::span<const u8> block, unsigned m)
{
    const ecc::LineColumnParity p = ecc::line_column_parity_bits(block, m);
    u32 code = 0;
    unsigned bit = 0;
    for (unsigned k = 1; k < m; ++k) {
        code |= ((p.line_clear >> k) & 1) << bit++;
        code |= ((p.line_set >> k) & 1) << bit++;
    }
    code |= u32{ecc::column_parities(p.column)} << bit;
    bit += 6;
    code |= (p.line_clear & 1) << bit++;
    code |= (p.line_set & 1) << bit++;
    return static_cast<int>(code ^ ((u32{1} << bit) - 1));
}

} // namespace

void parity_code(char c, std::span<int, 9> bits)
{
    const u8 v = static_cast<u8>(c);
    for (unsigned k = 0; k < 8; ++k)
        bits[k] = (v >> k) & 1;
    bits[8] = ecc::parity8(v) ? 1 : 0;
}

int make_ecc_512byte(std::span<const u8, 512> data) { return complemented_code(data, 9); }

int make_ecc_3byte(std::span<const u8, 3> data) { return complemented_code(data, 2); }
