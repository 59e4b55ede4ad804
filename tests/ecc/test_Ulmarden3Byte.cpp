// The NewQBV 3-byte Hamming code: check values, the parity definitions with bytes numbered
// p XOR 3, the 256-byte form, and the SmartMedia code of the group-reversed block.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

#include "ecc/Hamming512.h"
#include "ecc/Ulmarden3Byte.h"
#include "tests/ecc/bch_reference.h"
#include "tests/ecc/hamming_reference.h"

namespace {

using Code = std::array<u8, 3>;

Code code_of(std::span<const u8> block)
{
    // Starts from arbitrary nonzero bytes, so a code merged into the old contents and not assigned
    // would be noticed.
    Code c{0x12, 0x34, 0x56};
    ECC_Ulmarden_3BYTE(block, c);
    return c;
}

std::vector<u8> block_with(std::vector<std::pair<std::size_t, u8>> bytes, std::size_t size = 512, u8 fill = 0)
{
    std::vector<u8> b(size, fill);
    for (const auto& [at, v] : bytes)
        b[at] = v;
    return b;
}

// From the definitions: inverted parities, [P15..P8], [P7..P0], [C5..C0, P17, P16].
Code reference(const std::vector<u8>& block)
{
    const unsigned address_bits = block.size() == 512 ? 9 : 8;
    const hamref::Parities p = hamref::of(block, address_bits, 3);
    const u32 lp = p.lp; // a 256-byte block has no P16, P17: 0, stored as 1
    // With 0x10 at input 7, which is address 4, lp = 0x15565 and cp = 0x25. The bytes before
    // inversion are 0x55, 0x65 and 0x01 | 0x94 = 0x95, so the code is AA 9A 6A.
    return {static_cast<u8>(~(lp >> 8)), static_cast<u8>(~lp), static_cast<u8>(~((lp >> 16) | (p.cp << 2)))};
}

TEST(Ulmarden3Byte, CheckValues)
{
    // Input 3 is address 0 and its bit 0 sets the even-numbered parity of each pair; input 508 is
    // address 508 ^ 3 = 511 and its bit 7 sets the odd-numbered ones. Together they set all of
    // them, which inverts to 00 00 00.
    const struct {
        const char* name;
        std::vector<u8> block;
        Code code;
    } cases[] = {
        {"zeros", block_with({}), {0xFF, 0xFF, 0xFF}},
        {"all 0xFF", block_with({}, 512, 0xFF), {0xFF, 0xFF, 0xFF}},
        {"256 x 0x00", block_with({}, 256), {0xFF, 0xFF, 0xFF}},
        {"256 x 0xFF", block_with({}, 256, 0xFF), {0xFF, 0xFF, 0xFF}},
        {"0x01 at input 3 (address 0)", block_with({{3, 0x01}}), {0xAA, 0xAA, 0xAA}},
        {"0x01 at input 0 (address 3)", block_with({{0, 0x01}}), {0xAA, 0xA5, 0xAA}},
        {"0x80 at input 508 (address 511)", block_with({{508, 0x80}}), {0x55, 0x55, 0x55}},
        {"both", block_with({{3, 0x01}, {508, 0x80}}), {0x00, 0x00, 0x00}},
        {"0x10 at input 7 (address 4)", block_with({{7, 0x10}}), {0xAA, 0x9A, 0x6A}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(code_of(c.block), c.code);
    }
}

TEST(Ulmarden3Byte, MatchesTheDefinitionsOnRandomBlocksOfBothLengths)
{
    for (u32 seed = 1; seed <= 6; ++seed)
        for (const std::size_t size : {256u, 512u}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " size " << size);
            const std::vector<u8> block = bchref::pattern(size, seed);
            const Code c = code_of(block);
            EXPECT_EQ(c, reference(block));
            if (size == 256) {
                EXPECT_EQ(c[2] & 0x03, 0x03);
            }
        }
}

TEST(Ulmarden3Byte, GroupReversedBlockGivesTheSmartMediaCodeWithItsFirstTwoBytesExchanged)
{
    for (u32 seed = 11; seed <= 18; ++seed) {
        const std::vector<u8> natural = bchref::pattern(512, seed);
        // Reversed groups, placed at an odd address: the code reads bytes, never words.
        std::vector<u8> buffer(513);
        // i ^ 3 reverses each group of four bytes: 0, 1, 2, 3 go to 3, 2, 1, 0. The code's own
        // numbering by p ^ 3 undoes that, so its parities are those of the natural order.
        for (std::size_t i = 0; i < 512; ++i)
            buffer[1 + (i ^ 3)] = natural[i];
        const Code c = code_of(std::span<const u8>(buffer).subspan(1, 512));
        Code smart_media{};
        EccGen_S(natural.data(), smart_media.data());
        // Both functions arrive at the same parities and differ in which of the two line parity
        // bytes is stored first.
        EXPECT_EQ((Code{c[1], c[0], c[2]}), smart_media);
    }
}

TEST(Ulmarden3Byte, OtherLengthsRaise)
{
    const std::vector<u8> block(1024, 0);
    Code c{};
    // The tests above encode 256 and 512 bytes. An empty block, one just short of 256, one in
    // between and a larger power of two must all raise.
    for (const std::size_t size : {0u, 255u, 300u, 1024u})
        EXPECT_THROW(ECC_Ulmarden_3BYTE(std::span<const u8>(block).first(size), c), std::invalid_argument) << size;
}

} // namespace
