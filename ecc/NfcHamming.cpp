/*
 * Derives several code layouts from the same line and column parities; they differ in bit order
 * and in when the result is inverted. The 512-byte, 256-word and 3-byte forms all end in
 * complemented_code, the word form after laying its words out as bytes, while Compute512_Xil packs
 * its own layout. parity_code stands apart and works on a single character.
 */
#include "ecc/NfcHamming.h"

#include <array>

#include "ecc/hamming.h"
#include "platform/endian.h"

namespace {

// The complemented code of a block with m address bits (2m + 6 bits).
int complemented_code(std::span<const u8> block, unsigned m)
{
    const ecc::LineColumnParity p = ecc::line_column_parity_bits(block, m);
    u32 code = 0;
    unsigned bit = 0;
    // Starts at 1 because the pair of address bit 0 goes last, above the columns. The counter bit
    // is the next free position, so the order of these steps is the code's layout.
    for (unsigned k = 1; k < m; ++k) {
        code |= ((p.line_clear >> k) & 1) << bit++;
        code |= ((p.line_set >> k) & 1) << bit++;
    }
    code |= u32{ecc::column_parities(p.column)} << bit;
    bit += 6;
    code |= (p.line_clear & 1) << bit++;
    code |= (p.line_set & 1) << bit++;
    // By now bit counts the stored parities, 24 for m = 9 and 10 for m = 2, so the mask (0xFFFFFF
    // or 0x3FF) inverts just those and the result is not negative.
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

int make_ecc_256word(std::span<const u16, 256> words)
{
    std::array<u8, 512> bytes{};
    // Word 0x1234 becomes bytes 0x34, 0x12 whatever the host's byte order.
    for (std::size_t w = 0; w < words.size(); ++w)
        store_le16(bytes.data() + 2 * w, words[w]);
    return make_ecc_512byte(bytes);
}

int make_ecc_3byte(std::span<const u8, 3> data) { return complemented_code(data, 2); }

int Compute512_Xil(std::span<const u8> page, std::span<u8, 3> code, std::size_t offset)
{
    constexpr std::size_t kBytes = 512;
    if (offset > page.size() || page.size() - offset < kBytes)
        return -1;
    const ecc::LineColumnParity p = ecc::line_column_parity_bits(page.subspan(offset, kBytes), 9);
    const u8 cp = ecc::column_parities(p.column);
    const auto clear = [&](unsigned k) { return static_cast<u8>((p.line_clear >> k) & 1); };
    const auto set = [&](unsigned k) { return static_cast<u8>((p.line_set >> k) & 1); };
    const auto column = [&](unsigned c) { return static_cast<u8>((cp >> c) & 1); };
    // LP(2k) is the "clear" parity of address bit k, LP(2k + 1) the "set" one.
    const u8 b0 = static_cast<u8>(clear(4) << 7 | clear(3) << 6 | clear(2) << 5 | clear(1) << 4 | clear(0) << 3 |
                                  column(4) << 2 | column(2) << 1 | column(0));
    const u8 b1 = static_cast<u8>(set(0) << 7 | column(5) << 6 | column(3) << 5 | column(1) << 4 | clear(8) << 3 |
                                  clear(7) << 2 | clear(6) << 1 | clear(5));
    const u8 b2 = static_cast<u8>(set(8) << 7 | set(7) << 6 | set(6) << 5 | set(5) << 4 | set(4) << 3 | set(3) << 2 |
                                  set(2) << 1 | set(1));
    // The parity of the column byte is that of all 4096 data bits. An erased block has an even
    // count and all parities 0, so the inversion gives FF FF FF.
    const u8 invert = ecc::parity8(p.column) ? 0x00 : 0xFF;
    code[0] = static_cast<u8>(b0 ^ invert);
    code[1] = static_cast<u8>(b1 ^ invert);
    code[2] = static_cast<u8>(b2 ^ invert);
    return 0;
}
