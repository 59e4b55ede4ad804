// The BCH-4 raw page of the i.MX6 boot devices: chunk parities through the generic encoder,
// the worked example pages byte for byte, and every chunk of a laid-out page read back as a
// code word of the definition.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "ecc/imx_bch4.h"
#include "tests/ecc/bch_reference.h"
#include "tests/support/HexBytes.h"

namespace {

namespace bch4 = ecc::imx_bch4;
using testsupport::Hex;

constexpr unsigned kM13 = 13;
constexpr u32 kPoly13 = 0x201B;
// Page byte 2048 falls in the last chunk, whose data begins half way through byte 1565: 10
// metadata bytes, 1536 main bytes and three 52-bit parities make 12524 bits. That is 482.5 bytes
// before byte 2048, and 1536 + 482.5 gives main byte 2018, upper half first.
constexpr u32 kMain = 2048, kPage = 2112, kMarker = 2018;

// Four guard bytes after the capacity stay 0xEE unless the encoder writes past its span. nbits,
// not the padded size of data, sets how much is encoded.
std::vector<u8> calc(std::vector<u8> data, int nbits, std::size_t capacity)
{
    data.resize(524, 0); // the encoder's whole-word read
    std::vector<u8> out(capacity + 4, 0xEE);
    bch4::CalcBCH4ECC7(nbits, data, std::span<u8>(out).first(capacity));
    return out;
}

// 10 metadata bytes and M main bytes, main byte i = main(i).
template <class F>
std::vector<u8> built_page(u8 meta, F main, std::size_t size = kPage)
{
    std::vector<u8> p(size, 0x99);
    for (u32 i = 0; i < 10; ++i)
        p[i] = meta;
    for (u32 i = 0; i < kMain; ++i)
        p[10 + i] = main(i);
    return p;
}

std::vector<u8> laid_out(const std::vector<u8>& in, u32 marker = kMarker, std::size_t page = kPage)
{
    // A page byte that layout_page fails to write keeps 0x77, including the tail that must become
    // 0xFF.
    std::vector<u8> out(page, 0x77);
    bch4::layout_page(in, kMain, marker, out);
    return out;
}

void expect_bytes(const std::vector<u8>& page, std::size_t from, const std::string& hex)
{
    const std::vector<u8> want = Hex(hex);
    EXPECT_EQ(std::vector<u8>(page.begin() + static_cast<long>(from), page.begin() + static_cast<long>(from + want.size())), want)
        << "at " << from;
}

void expect_fill(const std::vector<u8>& page, std::size_t from, std::size_t to, u8 value)
{
    for (std::size_t i = from; i <= to; ++i)
        ASSERT_EQ(page[i], value) << "byte " << i;
}

TEST(ImxBch4, ChunkParities)
{
    std::vector<u8> first01(512, 0), last80(512, 0), counting(512);
    first01[0] = 0x01;
    last80[511] = 0x80;
    for (u32 i = 0; i < 512; ++i)
        counting[i] = static_cast<u8>(i);
    // The 52 parity bits are packed from the low bit up, so the seventh byte carries four of them
    // in its low half and its high half is zero, as in 0D.
    const struct {
        const char* name;
        std::vector<u8> data;
        int nbits;
        const char* parity;
    } cases[] = {
        {"512 x 00", std::vector<u8>(512, 0), 4096, "00 00 00 00 00 00 00"},
        {"512 x FF", std::vector<u8>(512, 0xFF), 4096, "EB 37 CC 63 96 CA 01"},
        {"522 x FF", std::vector<u8>(522, 0xFF), 4176, "1F AD 9C EA EE D8 06"},
        {"01 first", first01, 4096, "3C 58 54 A4 BA 5F 02"},
        {"80 last", last80, 4096, "A2 C4 20 5C 1D 56 0D"},
        {"i mod 256", counting, 4096, "76 E5 0E 06 68 99 02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // an 8-byte output gets a zero eighth byte, a 12-byte one zeros to its end, 7 bytes only 7
        std::vector<u8> want = Hex(c.parity);
        want.push_back(0);
        want.insert(want.end(), 4, 0xEE);
        EXPECT_EQ(calc(c.data, c.nbits, 8), want);
        want = Hex(c.parity);
        want.insert(want.end(), 5, 0);
        want.insert(want.end(), 4, 0xEE);
        EXPECT_EQ(calc(c.data, c.nbits, 12), want);
        want = Hex(c.parity);
        want.insert(want.end(), 4, 0xEE);
        EXPECT_EQ(calc(c.data, c.nbits, 7), want);
    }
    EXPECT_THROW(calc({}, 4096, 6), std::length_error);
}

TEST(ImxBch4, GeneratorIsTheProductOfItsFourFactors)
{
    // g = 0x14523043AB86AB = 0x201B * 0x26B1 * 0x2993 * 0x274F over GF(2)
    auto bits = [](u64 v) {
        bchref::Bits b;
        for (; v; v >>= 1)
            b.push_back(static_cast<u8>(v & 1));
        return b;
    };
    const bchref::Bits g = bchref::generator(kM13, kPoly13, 4);
    EXPECT_EQ(g, bits(0x14523043AB86ABull));
    EXPECT_EQ(bchref::multiply(bchref::multiply(bits(0x201B), bits(0x26B1)), bchref::multiply(bits(0x2993), bits(0x274F))), g);
}

TEST(ImxBch4, ExamplePageCounting)
{
    const std::vector<u8> page = laid_out(built_page(0xFF, [](u32 i) { return static_cast<u8>(i); }));
    // Main bytes 2018 and 2019 are E2 and E3. Page byte 2048 would hold the high half of the first
    // and the low half of the second, so byte 0 saves 0E | 30 = 3E.
    EXPECT_EQ(page[0], 0x3E);
    expect_fill(page, 1, 9, 0xFF);
    for (u32 i = 0; i < 512; ++i)
        ASSERT_EQ(page[10 + i], static_cast<u8>(i));
    // After 52 parity bits the second chunk starts in the high half of byte 528: 0B takes the low
    // half of main byte 512, then 10 and 20 join halves of neighbouring bytes.
    expect_bytes(page, 522, "A6 30 01 FE 9C 4A 0B 10 20");
    // The chunk ends half way through byte 1040, so 6F is the high half of its last FF plus the
    // first parity half. Another 6.5 bytes end at 1047, where the third chunk starts on a byte
    // boundary and its equal data gives the same parity unshifted at 1559.
    expect_bytes(page, 1040, "6F 57 EE 60 80 96 29 00 01 02 03");
    expect_bytes(page, 1559, "76 E5 0E 06 68 99 02 10");
    expect_bytes(page, 2047, "2E FF 4E");
    expect_bytes(page, 2077, "BF 43 57 18 51 99 F2");
    expect_fill(page, 2084, kPage - 1, 0xFF);
}

TEST(ImxBch4, ExamplePageZeros)
{
    const std::vector<u8> page = laid_out(built_page(0xFF, [](u32) { return u8{0}; }));
    EXPECT_EQ(page[0], 0x00);
    expect_fill(page, 1, 9, 0xFF);
    expect_fill(page, 10, 521, 0x00);
    // Not zero although the main area is: the chunk also covers metadata bytes 1 to 9, which are
    // FF.
    expect_bytes(page, 522, "05 D5 44 B6 02 36 02");
    expect_fill(page, 529, 2047, 0x00);
    EXPECT_EQ(page[2048], 0xFF);
    expect_fill(page, 2049, 2076, 0x00);
    // The FF at byte 2048 belongs to the data this parity covers, so the marker must be in place
    // before the last chunk is encoded.
    expect_bytes(page, 2077, "10 A8 0F 0E FC 83 8C");
    expect_fill(page, 2084, kPage - 1, 0xFF);
}

TEST(ImxBch4, ExamplePageAllFF)
{
    const std::vector<u8> page = laid_out(built_page(0xFF, [](u32) { return u8{0xFF}; }));
    expect_fill(page, 0, 521, 0xFF);
    expect_bytes(page, 522, "1F AD 9C EA EE D8 F6");
    expect_fill(page, 529, 1039, 0xFF);
    expect_bytes(page, 1040, "BF 7E C3 3C 66 A9 1C");
    expect_fill(page, 1047, 1558, 0xFF);
    expect_bytes(page, 1559, "EB 37 CC 63 96 CA F1");
    expect_fill(page, 1566, 2076, 0xFF);
    expect_bytes(page, 2077, "BF 7E C3 3C 66 A9 1C");
    expect_fill(page, 2084, kPage - 1, 0xFF);
}

TEST(ImxBch4, EveryChunkReadBackIsACodeWord)
{
    const bchref::Bits g = bchref::generator(kM13, kPoly13, 4);
    for (const u32 main : {2048u, 4096u}) {
        SCOPED_TRACE(main);
        const u32 page_bytes = main == 2048 ? 2112 : 4224;
        const u32 marker = main - 4 - 13 * main / 1024; // where page byte M falls
        std::vector<u8> in = bchref::pattern(10 + main, main);
        std::vector<u8> out(page_bytes);
        bch4::layout_page(in, main, marker, out);
        EXPECT_EQ(out[main], 0xFF);
        EXPECT_EQ(out[0], static_cast<u8>((in[10 + marker] >> 4) | (in[10 + marker + 1] << 4)));
        // Metadata bytes 1 to 9 and the first 512 main bytes keep their input offsets, as no
        // parity comes before them.
        EXPECT_TRUE(std::equal(in.begin() + 1, in.begin() + 522, out.begin() + 1));
        const bchref::Bits stream = bchref::stream_of(out, true);
        std::size_t at = 0;
        for (u32 c = 0; c < main / 512; ++c) {
            const std::size_t bits = (c == 0 ? 4176 : 4096) + 52;
            const bchref::Bits word(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + bits));
            // The word already includes its parity. The model multiplies by x^52 before dividing,
            // but g has a nonzero constant term, so the result is zero exactly when g divides the
            // word.
            const bchref::Bits r = bchref::remainder(word, g);
            EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](u8 b) { return b == 0; })) << "chunk " << c;
            at += bits;
        }
        EXPECT_EQ(at, 8 * bch4::stream_end(main));
        for (std::size_t i = at / 8; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xFF) << i;

        // Metadata byte 0 and bytes after the main area play no part.
        std::vector<u8> other = in;
        other[0] ^= 0x5A;
        other.resize(10 + main + 50, 0x12);
        std::vector<u8> out2(page_bytes);
        bch4::layout_page(other, main, marker, out2);
        EXPECT_EQ(out2, out);
    }
}

TEST(ImxBch4, GeometryAndMarkerLimits)
{
    EXPECT_TRUE(bch4::layout_fits(2048, 2112));
    // 2084 is where the fourth parity ends for 2048 main bytes, so one byte less no longer fits.
    EXPECT_TRUE(bch4::layout_fits(2048, 2084));
    EXPECT_FALSE(bch4::layout_fits(2048, 2083));
    EXPECT_TRUE(bch4::layout_fits(4096, 4224));
    EXPECT_FALSE(bch4::layout_fits(1536, 2112));
    EXPECT_FALSE(bch4::layout_fits(0, 2112));
    EXPECT_FALSE(bch4::layout_fits(8192, 8192));
    // The stream of 4096 main bytes needs 4158 bytes, so this page is refused for being too large
    // rather than too small.
    EXPECT_FALSE(bch4::layout_fits(4096, 8193));
    // Main byte 1536 is the first of the last chunk. The upper limit is 2046 because the marker
    // spans two halves, and byte marker + 1 must still lie within the 2048.
    EXPECT_TRUE(bch4::marker_in_last_chunk(2048, 1536));
    EXPECT_TRUE(bch4::marker_in_last_chunk(2048, 2046));
    EXPECT_FALSE(bch4::marker_in_last_chunk(2048, 1535));
    EXPECT_FALSE(bch4::marker_in_last_chunk(2048, 2047));

    const std::vector<u8> in(10 + kMain, 0);
    std::vector<u8> out(kPage);
    EXPECT_THROW(bch4::layout_page(in, kMain, 2047, out), std::invalid_argument);
    EXPECT_THROW(bch4::layout_page(in, 1536, 1100, out), std::invalid_argument);
    EXPECT_THROW(bch4::layout_page(std::span<const u8>(in).first(2057), kMain, kMarker, out), std::length_error);
    std::vector<u8> short_out(2083);
    EXPECT_THROW(bch4::layout_page(in, kMain, kMarker, short_out), std::invalid_argument);
}

} // namespace

// A laid-out page read back: every metadata and main byte at its place again (metadata byte 0
// is the marker byte the page holds), the marker's halves from byte 0 where page byte M covers
// them.
TEST(ImxBch4, ReadPageTakesTheDataBack)
{
    for (const u32 main : {2048u, 4096u}) {
        SCOPED_TRACE(main);
        const u32 page_bytes = main == 2048 ? 2176 : 4320;
        const u32 marker = main - 4 - 13 * main / 1024;
        const std::vector<u8> in = bchref::pattern(10 + main, main + 7);
        std::vector<u8> raw(page_bytes);
        bch4::layout_page(in, main, marker, raw);
        ASSERT_EQ(raw[main], 0xFF);
        std::vector<u8> back(10 + main);
        bch4::read_page(raw, main, marker, back);
        EXPECT_EQ(back[0], raw[0]);
        // Includes main bytes marker and marker + 1, whose halves at page byte M were replaced by
        // FF and have to come from byte 0.
        EXPECT_TRUE(std::equal(in.begin() + 1, in.end(), back.begin() + 1));
    }
    std::vector<u8> raw(2176), small(100);
    EXPECT_THROW(bch4::read_page(raw, 2048, kMarker, small), std::length_error);
    // The output is large enough at 2176 bytes, so the refusal comes from the page being shorter
    // than its 2084-byte stream.
    EXPECT_THROW(bch4::read_page(std::span<const u8>(raw).first(2000), 2048, kMarker, raw), std::invalid_argument);
}
