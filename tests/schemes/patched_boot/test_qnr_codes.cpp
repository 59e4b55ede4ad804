// The chunk codes of the QNR header pages: the 24-bit code of 512 bytes (also read as 256
// little-endian words) and the 10-bit code of three spare bytes, against their known vectors and
// an independent bit-by-bit model.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "ecc/NfcHamming.h"
#include "schemes/patched_boot/qnr_header.h"
#include "tests/schemes/patched_boot/qnr_model.h"

namespace {
std::array<u8, 528> Chunk(u8 fill)
{
    std::array<u8, 528> c{};
    c.fill(fill);
    return c;
}
std::vector<u8> CodeBytes(const std::array<u8, 528>& c) { return {c.begin() + 518, c.begin() + 523}; }
} // namespace

TEST(QnrCodes, KnownVectors)
{
    struct Case {
        u8 fill;
        std::size_t byte;
        u8 value;
        std::vector<u8> code; // chunk bytes 518 .. 522
    };
    const Case cases[] = {
        {0x00, 0, 0x00, {0xFF, 0xFF, 0xFF, 0xFF, 0x03}},
        {0xFF, 0, 0xFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x03}},
        {0x00, 0, 0x01, {0xAA, 0xAA, 0xAA, 0xFF, 0x03}},
        {0x00, 511, 0x80, {0x55, 0x55, 0x55, 0xFF, 0x03}},
        {0x00, 512, 0x01, {0xFF, 0xFF, 0xFF, 0xAA, 0x02}},
    };
    for (const Case& k : cases) {
        std::array<u8, 528> c = Chunk(k.fill);
        c[k.byte] = k.value;
        patched_boot::stamp_chunk_codes(c, true);
        EXPECT_EQ(CodeBytes(c), k.code) << "byte " << k.byte;
    }
    // Without the spare code, bytes 521 and 522 keep what they held.
    std::array<u8, 528> c = Chunk(0x00);
    c[521] = 0x5A;
    patched_boot::stamp_chunk_codes(c, false);
    EXPECT_EQ(CodeBytes(c), (std::vector<u8>{0xFF, 0xFF, 0xFF, 0x5A, 0x00}));
}

TEST(QnrCodes, WordFormAndModelAgree)
{
    for (u32 seed : {1u, 7u, 200u}) {
        std::array<u8, 512> bytes{};
        std::array<u16, 256> words{};
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<u8>(i * seed + (i >> 3) * 5 + seed);
        for (std::size_t w = 0; w < words.size(); ++w)
            words[w] = static_cast<u16>(bytes[2 * w] | bytes[2 * w + 1] << 8);
        const int code = make_ecc_512byte(bytes);
        EXPECT_EQ(make_ecc_256word(words), code) << seed;
        EXPECT_EQ(static_cast<u32>(code), qnrtest::NfcHamming({bytes.begin(), bytes.end()}, 9)) << seed;
        const std::array<u8, 3> spare = {bytes[0], bytes[1], bytes[2]};
        EXPECT_EQ(static_cast<u32>(make_ecc_3byte(spare)), qnrtest::NfcHamming({spare.begin(), spare.end()}, 2));
    }
}
