// The Tolbrixan2 region map as pure functions: the parity, group placement, translation by
// regions and the management page of both layouts, on the build's 2048 blocks.
#include <gtest/gtest.h>

#include <vector>

#include "platform/endian.h"
#include "schemes/bbt/tolbrixan2_layouts.h"
#include "support/BadList.h"
#include "support/HexBytes.h"
#include "tests/schemes/bbt/tolbrixan2_model.h"

using namespace tolbrixan2;
using testsupport::Hex;
using tolbrixan2test::RefParity;

namespace {
const Layout& Layout51() { return kTolbrixan2; }
const Layout& Layout65() { return kTolbrixan2_1; }
} // namespace

namespace {
// Main-area bytes of one block, 64 pages of 2048. The management page stores block b as the byte
// address b * kA; even the end of the device, 2048 * kA = 0x10000000, fits in 32 bits.
constexpr u32 kN = 2048, kA = 2048 * 64;

// One socket seen through the pure functions. Members initialise in declaration order, so p must
// stay last: Place reads l, langs and list. The layout is held by reference and has to outlive the
// object.
struct Socket {
    const Layout& l;
    u32 langs;
    std::vector<bbm::BadBlkTable> list;
    Placement p;
    Socket(const Layout& layout, u32 langs_, std::initializer_list<u32> bad)
        : l(layout), langs(langs_), list(testsupport::listed(bad)), p(Place(l, kN, langs, list))
    {
    }
    u32 at(u32 b) const
    {
        // EXPECT_TRUE does not stop the test, so value_or keeps a missing translation from being
        // dereferenced and makes the caller's comparison fail too.
        const std::optional<u32> d = Translate(l, kN, langs, list, p, b);
        EXPECT_TRUE(d.has_value()) << b;
        return d.value_or(0xFFFFFFFF);
    }
    std::vector<u8> page() const
    {
        // The vector starts as zeros, yet the tests expect 0xFF in unused entries, so those bytes
        // must come from the two calls below. StartPage takes neither bad list nor placement;
        // FinishPage adds what depends on them.
        std::vector<u8> pg(2048 + 128);
        StartPage(pg, l, kN, kA);
        FinishPage(pg, l, kN, langs, kA, list, p);
        return pg;
    }
};

std::vector<u32> Words(const std::vector<u8>& page, u32 first_byte, u32 count)
{
    // Returns block numbers, not addresses. first_byte may be unaligned, as the first table starts
    // at byte 10; an empty word 0xFFFFFFFF would come out as 32767.
    std::vector<u32> w;
    for (u32 i = 0; i < count; ++i)
        w.push_back(load_be32(&page[first_byte + 4 * i]) / kA);
    return w;
}
} // namespace

TEST(Tolbrixan2Parity, ExamplesAndModel)
{
    const auto parity = [](std::vector<u8> v) { return tools_calculate_ecc(v.data(), static_cast<u8>(v.size())); };
    EXPECT_EQ(parity(Hex("00 82 00 00")), 0x003C0000u);
    EXPECT_EQ(parity(Hex("00 02 00 00")), 0x00160006u);
    EXPECT_EQ(parity(Hex("FF FF FF FF")), 0u);
    EXPECT_EQ(parity(std::vector<u8>(4, 0)), 0u);
    EXPECT_EQ(parity(std::vector<u8>(128, 0)), 0u);
    // Lengths run from a single byte to 255, the largest the u8 length argument can carry; 128 is
    // the half page protected on the management page.
    for (u8 n : {1, 3, 4, 5, 100, 128, 255}) {
        std::vector<u8> v(n);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<u8>(i * 37 + n);
        EXPECT_EQ(parity(v), RefParity(v.data(), v.size())) << int(n);
    }
}

TEST(Tolbrixan2Map, RegionsOfBothLayouts)
{
    // The language regions must start at 513 or later, just past region 449..512: 2037 - 1524 =
    // 513 fits, 2036 gives 512 and does not.
    EXPECT_TRUE(RegionsFit(Layout51(), 2037, 3));
    EXPECT_FALSE(RegionsFit(Layout51(), 2036, 3));
    // Here regions of 398 blocks end at the device's end and may start no lower than 449: 2048 - 4
    // * 398 = 456 fits, 2040 gives 448 and fails, 2439 - 5 * 398 is exactly 449.
    EXPECT_TRUE(RegionsFit(Layout65(), 2048, 4));
    EXPECT_FALSE(RegionsFit(Layout65(), 2048, 5));
    EXPECT_FALSE(RegionsFit(Layout65(), 2040, 4));
    EXPECT_TRUE(RegionsFit(Layout65(), 2439, 5));
    EXPECT_EQ(LangBase(Layout51(), kN, 3), 524u);
    EXPECT_EQ(LangBase(Layout65(), kN, 4), 456u);
    // The counts equal five times the table and parity blocks: 5 * (2 + 3 * 6) = 100 here, and 5 *
    // (4 + 4 * 6) = 140 for the other layout.
    EXPECT_EQ(WorkSpaceBlocks(Layout51(), 3), 100u);
    EXPECT_EQ(WorkSpaceBlocks(Layout65(), 4), 140u);
}

// 51 without bad blocks: the right-hand columns, every block on itself but 82 .. 191.
TEST(Tolbrixan2Map, Layout51NoBadBlocks)
{
    const Socket s(Layout51(), 3, {});
    for (u32 b = 0; b < kN; ++b)
        EXPECT_EQ(s.at(b), b >= 82 && b < 192 ? 192u : b) << b;
    EXPECT_FALSE(Translate(Layout51(), kN, 3, s.list, s.p, kN).has_value());

    const std::vector<u8> page = s.page();
    EXPECT_EQ(std::string(page.begin(), page.begin() + 10), "Tolbrixan2");
    // After the first good block and 65, each group gives its start and its end, the end being
    // exclusive: the triple at 79 gives 79 and 82. 1718 is where the third language region ends,
    // 524 + 3 * 398.
    EXPECT_EQ(Words(page, 10, 26), (std::vector<u32>{1, 65, 65, 67, 67, 69, 69, 71, 71, 73, 73, 75, 75, 77, 77, 79, 79,
                                                      82, 82, 193, 193, 449, 449, 513, 1718, 2048}));
    EXPECT_EQ(std::vector<u8>(page.begin() + 114, page.begin() + 124), std::vector<u8>(10, 0xFF));
    std::vector<u8> half(page.begin(), page.begin() + 128);
    // The parity covers all 128 bytes with its own word still 0xFF, so the stored value is blanked
    // before the model runs.
    std::fill(half.begin() + 124, half.end(), u8{0xFF});
    EXPECT_EQ(load_be32(&page[124]), RefParity(half.data(), 128));
    // Six words per region: first pair, second pair, the fixed start at +68, the first two good
    // blocks from there, and the region's end.
    EXPECT_EQ(Words(page, 128, 18), (std::vector<u32>{524, 526, 592, 592, 593, 922, 922, 924, 990, 990, 991, 1320,
                                                       1320, 1322, 1388, 1388, 1389, 1718}));
    EXPECT_EQ(std::vector<u8>(page.begin() + 200, page.begin() + 252), std::vector<u8>(52, 0xFF));
    half.assign(page.begin() + 128, page.begin() + 256);
    std::fill(half.begin() + 124, half.end(), u8{0xFF});
    EXPECT_EQ(load_be32(&page[252]), RefParity(half.data(), 128));
    EXPECT_EQ(std::vector<u8>(page.begin() + 256, page.end()), std::vector<u8>(page.size() - 256, 0xFF));
}

TEST(Tolbrixan2Map, Layout51BadBlocks)
{
    {
        // Bad 66: pairs from 67, the triple at 81, logical 65 .. 81 on 67 .. 83.
        const Socket s(Layout51(), 3, {66});
        // The pair at 65 would include 66, so the first pair starts at 67; seven pairs fill 67 ..
        // 80.
        for (u32 b = 65; b <= 81; ++b)
            EXPECT_EQ(s.at(b), b + 2) << b;
        EXPECT_EQ(s.p.group_start[7], 81u);
        EXPECT_EQ(Words(s.page(), 10 + 4 * 16, 3), (std::vector<u32>{81, 84, 84}));
    }
    {
        const Socket s(Layout51(), 3, {5});
        EXPECT_EQ(s.at(4), 4u);
        // Logical 63 lands on 64, where logical 64 also stays: a region's last block is the limit
        // for everything pushed up.
        for (u32 b = 5; b <= 63; ++b)
            EXPECT_EQ(s.at(b), b + 1) << b;
        EXPECT_EQ(s.at(64), 64u);
    }
    {
        // Bad B_0 + 70: 592 and 593 stay, the rest of the region up by one, its end held.
        const Socket s(Layout51(), 3, {524 + 70});
        // Skipping restarts at region offset 68, so a bad block at offset 70 leaves offsets 68 and
        // 69 alone.
        EXPECT_EQ(s.at(592), 592u);
        EXPECT_EQ(s.at(593), 593u);
        for (u32 b = 594; b <= 920; ++b)
            EXPECT_EQ(s.at(b), b + 1) << b;
        EXPECT_EQ(s.at(921), 921u);
    }
    {
        // Three bad blocks fill list bytes 256 .. 267; the first good block at or after 1.
        const Socket s(Layout51(), 3, {1, 2, 193});
        const std::vector<u8> page = s.page();
        EXPECT_EQ(Words(page, 256, 3), (std::vector<u32>{1, 2, 193}));
        EXPECT_EQ(page[268], 0xFF);
        EXPECT_EQ(Words(page, 10, 1), std::vector<u32>{3});
        // Entry 20 is the first good block from 193; entry 19 before it keeps the fixed start 193.
        EXPECT_EQ(Words(page, 10 + 4 * 20, 1), std::vector<u32>{194});
    }
}

TEST(Tolbrixan2Map, Layout65)
{
    {
        const Socket s(Layout65(), 4, {});
        for (u32 b = 0; b < kN; ++b)
            EXPECT_EQ(s.at(b), b >= 88 && b < 128 ? 128u : b) << b;
        const std::vector<u8> page = s.page();
        // A single block comes first, then seven pairs from 66 and two groups of four at 80 and
        // 84, making 27 entries that end at byte 118.
        EXPECT_EQ(Words(page, 10, 27), (std::vector<u32>{1,  65, 65, 66, 68, 68, 70, 70, 72, 72, 74, 74, 76, 76,
                                                          78, 78, 80, 80, 84, 84, 88, 88, 129, 129, 385, 385, 449}));
        EXPECT_EQ(std::vector<u8>(page.begin() + 118, page.begin() + 124), std::vector<u8>(6, 0xFF));
        EXPECT_EQ(Words(page, 128, 24), (std::vector<u32>{456,  458,  524,  524,  525,  854,  854,  856,
                                                           922,  922,  923,  1252, 1252, 1254, 1320, 1320,
                                                           1321, 1650, 1650, 1652, 1718, 1718, 1719, 2048}));
        EXPECT_EQ(std::vector<u8>(page.begin() + 224, page.begin() + 252), std::vector<u8>(28, 0xFF));
    }
    // Bad 65: S = 66, pairs from 67, H = 81, J = 85, logical 65 .. 87 on 66 .. 88.
    const Socket s(Layout65(), 4, {65});
    for (u32 b = 65; b <= 87; ++b)
        EXPECT_EQ(s.at(b), b + 1) << b;
    // Indices 8 and 9 are the groups of four: the pairs take 67 .. 80, so these start at 81 and
    // 85. The last one reaches 88, which is free because logical 88 .. 127 go to 128.
    EXPECT_EQ(s.p.group_start[8], 81u);
    EXPECT_EQ(s.p.group_start[9], 85u);
    EXPECT_FALSE(Translate(Layout65(), kN, 4, s.list, s.p, kN).has_value());
}
