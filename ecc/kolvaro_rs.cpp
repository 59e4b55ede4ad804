/*
 * Maps chunk bytes to 10-bit symbols, takes their remainder from the shared Reed-Solomon encoder
 * and packs the six parity symbols into eight bytes.
 */
#include "ecc/kolvaro_rs.h"

#include <array>

#include "ecc/bch_engine.h"
#include "ecc/reed_solomon.h"

namespace ecc {

void kolvaro_rs_parity(std::span<const u8, kKolvaroChunk> chunk, std::span<u8, kKolvaroParity> out)
{
    constexpr unsigned kRoots = 6;
    static const ReedSolomonEncoder* const code = ReedSolomonEncoder::get(10, 0x409, kRoots, 0);
    std::array<u16, kKolvaroChunk> symbols;
    // Byte 0x01 reverses to 0x80 and becomes symbol 0x200.
    for (std::size_t i = 0; i < kKolvaroChunk; ++i)
        symbols[i] = static_cast<u16>(reverse_bits8(chunk[i]) << 2);
    std::array<u16, kRoots> parity; // parity[k]: coefficient of x^k
    code->remainder(symbols, parity);
    u64 bits = 0;
    // Only 60 bits are shifted in, so the high nibble of out[0] stays 0.
    for (unsigned k = kRoots; k-- > 0;)
        for (unsigned j = 0; j < 10; ++j)
            bits = bits << 1 | ((parity[k] >> j) & 1u);
    for (std::size_t i = 0; i < kKolvaroParity; ++i)
        out[i] = static_cast<u8>(bits >> (8 * (kKolvaroParity - 1 - i)));
}

} // namespace ecc
