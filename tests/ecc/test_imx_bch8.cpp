// The i.MX boot BCH-8 steps: the field tables, the generator against the code's definition and
// the shared engine, and chunk parities against the worked values, the independent model and
// the shared engine's encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ecc/bch_engine.h"
#include "ecc/imx_bch8.h"
#include "tests/ecc/bch_reference.h"

namespace {

using namespace ecc::imx_bch8;

// The tables of one set-up, in plain vectors.
struct Tables {
    std::vector<s32> alpah_to = std::vector<s32>(kFieldEntries, 0x7777);
    std::vector<s32> index_of = std::vector<s32>(kFieldEntries, 0x7777);
    std::vector<s32> gen_roots = std::vector<s32>(kFieldEntries), gen_roots_true = std::vector<s32>(kFieldEntries);
    std::vector<s32> tg = std::vector<s32>(kMatrixEntries), tgr_temp = std::vector<s32>(kMatrixEntries),
                     tgr = std::vector<s32>(kMatrixEntries);
    GenCoef gen{};
    TgrRows rows{};
    u32 roots = 0;

    Tables()
    {
        generate_gf(alpah_to, index_of);
        roots = gen_poly(alpah_to, index_of, gen_roots, gen_roots_true, gen);
        step_matrix(gen, tg, tgr_temp, tgr, rows);
    }

    std::vector<u8> parity(const std::vector<u8>& covered) const
    {
        std::vector<s32> data_bits(kDataBitsEntries);
        std::vector<std::vector<s32>> lane_store(kLanes, std::vector<s32>(kLaneEntries));
        Lanes lanes;
        for (u32 j = 0; j < kLanes; ++j)
            lanes[j] = lane_store[j];
        std::vector<u8> p(kParityBytes, 0xA5);
        encode(rows, covered, data_bits, lanes, std::span<u8, kParityBytes>(p.data(), kParityBytes));
        return p;
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

// The remainder from the code's definition: bytes least significant bit first, parity bytes
// continuing the stream.
std::vector<u8> reference(const std::vector<u8>& covered)
{
    const bchref::Bits r =
        bchref::remainder(bchref::stream_of(covered, true), bchref::generator(kM, kPrimPoly, kT));
    std::vector<u8> p(kParityBytes, 0);
    for (u32 s = 0; s < kParityBits; ++s)
        if (r[kParityBits - 1 - s])
            p[s / 8] = static_cast<u8>(p[s / 8] | (1u << (s % 8)));
    return p;
}

TEST(ImxBch8, FieldTables)
{
    const Tables& t = tables();
    EXPECT_EQ(t.alpah_to[13], 0x1B);
    EXPECT_EQ(t.alpah_to[8190], 0x100D);
    EXPECT_EQ(t.alpah_to[8191], 0x7777); // not set
    EXPECT_EQ(t.index_of[0], -1);
    EXPECT_EQ(t.index_of[2], 1);
    std::vector<bool> seen(kFieldEntries, false);
    for (u32 i = 0; i < kN; ++i) {
        const s32 v = t.alpah_to[i];
        ASSERT_TRUE(v >= 1 && v <= 8191) << i;
        EXPECT_FALSE(seen[static_cast<std::size_t>(v)]) << v;
        seen[static_cast<std::size_t>(v)] = true;
        EXPECT_EQ(t.index_of[static_cast<std::size_t>(v)], static_cast<s32>(i));
        EXPECT_EQ(static_cast<u32>(v), bchref::gf_pow(2, i, kM, kPrimPoly));
    }
}

TEST(ImxBch8, GeneratorIsTheT8CodesOfTheDefinitionAndTheEngine)
{
    const Tables& t = tables();
    EXPECT_EQ(t.roots, 104u);
    for (s32 i = 1; i <= 16; ++i)
        EXPECT_EQ(t.gen_roots[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(t.gen_roots[17], 18);

    // 0x115F914E07B0C138741C5C4FB23, bit i = coefficient of x^i
    const std::string hex = "115F914E07B0C138741C5C4FB23";
    std::vector<u8> expected(105, 0);
    for (std::size_t k = 0; k < hex.size(); ++k) {
        const unsigned nibble = static_cast<unsigned>(std::stoi(hex.substr(hex.size() - 1 - k, 1), nullptr, 16));
        for (unsigned b = 0; b < 4 && 4 * k + b < expected.size(); ++b)
            expected[4 * k + b] = static_cast<u8>((nibble >> b) & 1);
    }
    std::vector<u8> got(t.gen.begin(), t.gen.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(std::count(got.begin(), got.end(), 1), 49);
    EXPECT_EQ(got, bchref::generator(kM, kPrimPoly, kT));
    EXPECT_EQ(got, ecc::BchCode::get(kM, kT, kPrimPoly)->generator());
}

TEST(ImxBch8, StepMatrixIsTheEighthPowerOfTheShift)
{
    // Column j of TGR is TGR applied to x^j: x^(j + 8) mod g(x). Below x^104 that is the
    // power itself; from there the model's remainder of x^(j + 8 - 104) * x^104.
    const Tables& t = tables();
    for (u32 j = 0; j < kParityBits; ++j) {
        bchref::Bits expect(kParityBits, 0);
        if (j + 8 < kParityBits) {
            expect[j + 8] = 1;
        } else {
            bchref::Bits msg(j + 8 - kParityBits + 1, 0);
            msg[0] = 1;
            expect = bchref::remainder(msg, bchref::generator(kM, kPrimPoly, kT));
        }
        for (u32 r = 0; r < kParityBits; ++r)
            EXPECT_EQ(t.tgr[r * kParityBits + j], expect[r]) << r << "," << j;
    }
}

TEST(ImxBch8, ChunkParities)
{
    auto chunk = [](std::size_t size, u8 fill, std::size_t at, u8 value) {
        std::vector<u8> d(size, fill);
        if (at < size)
            d[at] = value;
        return d;
    };
    const struct {
        const char* name;
        std::vector<u8> covered;
        std::vector<u8> parity;
    } cases[] = {
        {"512 x 00", chunk(512, 0, 512, 0), std::vector<u8>(13, 0)},
        {"522 x 00", chunk(522, 0, 522, 0), std::vector<u8>(13, 0)},
        {"512 x FF", chunk(512, 0xFF, 512, 0),
         {0x08, 0x75, 0x8B, 0x6F, 0x48, 0x36, 0xA6, 0xBC, 0x16, 0x61, 0x58, 0xDB, 0x52}},
        {"522 x FF", chunk(522, 0xFF, 522, 0),
         {0xD4, 0x9D, 0x8B, 0x30, 0x8A, 0x8E, 0x08, 0xA2, 0x72, 0x32, 0xBF, 0x3C, 0xA4}},
        {"01 first", chunk(512, 0, 0, 0x01),
         {0x19, 0x9F, 0x9D, 0xB0, 0xD8, 0x5A, 0xEA, 0xC5, 0x3B, 0xA3, 0xE8, 0x6D, 0xF7}},
        {"80 last", chunk(512, 0, 511, 0x80),
         {0xA8, 0x9F, 0x28, 0x07, 0xDE, 0x30, 0xC8, 0xE1, 0x82, 0xA3, 0x23, 0xDF, 0xC4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tables().parity(c.covered), c.parity);
    }
}

TEST(ImxBch8, EveryChunkIsACodeWordOfTheDefinition)
{
    for (const std::size_t size : {std::size_t{512}, std::size_t{522}})
        for (u32 seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(testing::Message() << size << " seed " << seed);
            const std::vector<u8> data = bchref::pattern(size, seed);
            const std::vector<u8> p = tables().parity(data);
            EXPECT_EQ(p, reference(data));
            std::vector<u8> engine(kParityBytes);
            ecc::BchCode::get(kM, kT, kPrimPoly)
                ->encode(data, engine, {.message = ecc::BitOrder::LsbFirst, .parity = ecc::BitOrder::LsbFirst});
            EXPECT_EQ(p, engine);
            std::vector<u8> word = data;
            word.insert(word.end(), p.begin(), p.end());
            const bchref::Bits stream = bchref::stream_of(word, true);
            const bchref::Bits message(stream.begin(), stream.end() - kParityBits);
            bchref::Bits rem(kParityBits);
            for (u32 i = 0; i < kParityBits; ++i)
                rem[i] = stream[stream.size() - 1 - i];
            EXPECT_TRUE(bchref::syndromes_zero(message, rem, kM, kPrimPoly, kT));
        }
}

} // namespace
