/*
 * Gets the block's parities from the shared helper, with byte addresses XORed by 3, and stores
 * them inverted.
 */
#include "ecc/Ulmarden3Byte.h"

#include <stdexcept>

#include "ecc/hamming.h"

void ECC_Ulmarden_3BYTE(std::span<const u8> block, std::span<u8, 3> code)
{
    if (block.size() != 256 && block.size() != 512)
        throw std::invalid_argument("ECC_Ulmarden_3BYTE: block is not 256 or 512 bytes");
    constexpr u32 kGroupReversed = 3;
    const ecc::LineColumnParity p = ecc::line_column_parity(block, kGroupReversed);
    // The argument is the lowest address bit taken: 4 gives P8 .. P15.
    code[0] = static_cast<u8>(~ecc::interleave_lines(p, 4));
    code[1] = static_cast<u8>(~ecc::interleave_lines(p, 0));
    code[2] = static_cast<u8>(~ecc::columns_and_line(p, 8));
}
