// FlashFX Pro 3.0 with Marvell ECC (id 142): the reserve area, the map pages byte by byte, the
// sector codes in their spare area, the socket failures and the refused set-ups.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "ecc/yaffs_ecc.h"
#include "schemes/ftl/BBMgr_Datalight_v3_MVECC.h"
#include "schemes/ftl/flashfx_bench.h"
#include "support/HostErrors.h"

using namespace flashfxtest;
using flashfx::BMP_ENTRY_MAP;
using sim::FailRecord;
using testsupport::host_error;
using testsupport::SchemePtr;

namespace {
constexpr const char* kFile = "..\\BBMgr_Datalight_v3_MVECC";
constexpr u32 kMapBlock = 2000;
// The second field is a socket mask: 0x1 stands for socket 0, and MapSearchBelowReserveArea
// expects 0x2 for socket 1.
constexpr FailRecord kFailSocket0{AlgorithmTypes::READ, 0x1, 0, 1};

// 2048 blocks of 64 pages of 2048 + 64 bytes, 8-bit bus.
const Geometry kSmallSpare{2048, 2048, 64, 40, 2048, 64, 8};

// Values lie low byte first: bytes 8 and 9, 0xD0 0x07, give 0x07D0 = 2000, which is kMapBlock.
// Bytes 14 and 15 are the copy mark, zero as listed here for copy 0, so a copy 1 page equals this
// header only once those two bytes are cleared.
const std::vector<u8> kHeader8 = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C, 0xD0, 0x07, 0x00,
                                  0x80, 0x11, 0x80, 0x00, 0x00, 0xD0, 0x07, 0x00, 0x80, 0x11, 0x80,
                                  0x00, 0x08, 0xFF, 0xFF, 0x30, 0x80, 0x30, 0x80, 0xFF, 0xFF};

// The static_cast is valid only because id 142 builds this very class; another id here would make
// it undefined behaviour. release() hands ownership to the returned pointer. The bench must
// outlive the result, since the scheme's destructor still writes to the bench's debug text.
SchemePtr<BBMgrDatalight_v3MVECC> Initialized(SchemeBench& bench, const Geometry& g = {})
{
    SchemePtr<> scheme = bench.construct(142, g);
    scheme->Initialize();
    return SchemePtr<BBMgrDatalight_v3MVECC>(static_cast<BBMgrDatalight_v3MVECC*>(scheme.release()));
}

// There is no range check: from + count must not pass the end of the page, or the iterators are
// invalid.
std::vector<u8> Bytes(const std::vector<u8>& page, std::size_t from, std::size_t count)
{
    return {page.begin() + static_cast<std::ptrdiff_t>(from), page.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

std::vector<u8> Code(BBMgrDatalight_v3MVECC& scheme, const std::vector<u8>& sector, u8 width)
{
    // The 0x77 fill makes a code byte that the scheme leaves unwritten show up as a mismatch.
    std::vector<u8> code(6, 0x77);
    scheme.ECC_Monahans_6BYTE(sector.data(), code.data(), width);
    return code;
}
} // namespace

// The reserve is (2048 x 24) >> 10 = 48 blocks, so user blocks end at 2000. Programming covers two
// more logical blocks, 2000 and 2001, one for each map copy, while reading stops at 2000.
TEST(FlashfxV3Mvecc, AreaAndHeader)
{
    SchemeBench bench;
    auto scheme = Initialized(bench, kSmallSpare);
    EXPECT_EQ(scheme->NumBlocksProgGet(), 2002u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 2000u);
    EXPECT_EQ(bench.host().SectorSelectGet(1, 2000), 1);
    EXPECT_EQ(bench.host().SectorSelectGet(1, 2001), 1);
    // 2000 user blocks x 64 pages x 2112 bytes, spare included, give 270336000.
    EXPECT_TRUE(Posted(bench, "Max user data size = 270336000 bytes"));
    EXPECT_FALSE(scheme->HasSpecialBBmark());
    EXPECT_EQ(scheme->GetSpecialBBmark(), nullptr);

    // Before the first power-up the pages hold their fill, 0x50 + 2 x socket + copy.
    EXPECT_EQ(PageOf(*scheme, kMapBlock + 1, 0, 3, 4), std::vector<u8>(4, 0x57));

    // This has to follow the fill check above, because power-up replaces the fill with the real
    // map pages.
    ASSERT_FALSE(PowerUp(*scheme, {}));
    const std::size_t page_bytes = 2048 + 64;
    for (int s = 0; s < 4; ++s) {
        const std::vector<u8> copy0 = PageOf(*scheme, kMapBlock, 0, s, page_bytes);
        std::vector<u8> copy1 = PageOf(*scheme, kMapBlock + 1, 0, s, page_bytes);
        EXPECT_EQ(Bytes(copy0, 0, 32), kHeader8) << s;
        EXPECT_EQ(Entries(copy0, 3), (std::vector<u32>{BMP_ENTRY_MAP, BMP_ENTRY_MAP, 0xFFFFFFFF}));
        // The copy mark leaves every parity, so sector 0's code, unchanged.
        EXPECT_EQ(Bytes(copy1, 2048 + 40, 6), Bytes(copy0, 2048 + 40, 6));
        copy1[14] = copy1[15] = 0x00;
        EXPECT_EQ(copy1, copy0) << s;
        EXPECT_EQ(Bytes(copy0, 2048, 40), std::vector<u8>(40, 0xFF));
        // Four codes of 6 bytes from spare byte 40 end at 40 + 24 = 64, exactly the end of this
        // spare area. The 40 bytes before them stay 0xFF.
        for (u32 t = 0; t < 4; ++t)
            EXPECT_EQ(Bytes(copy0, 2048 + 40 + 6 * t, 6), Code(*scheme, Bytes(copy0, 512 * t, 512), 1)) << t;
    }
    // Without bad blocks the map pair takes the two topmost device blocks, with copy 0 in the
    // lower one.
    EXPECT_EQ(Translate(*scheme, kMapBlock), (std::array<u32, 4>{2046, 2046, 2046, 2046}));
    EXPECT_EQ(Translate(*scheme, kMapBlock + 1), (std::array<u32, 4>{2047, 2047, 2047, 2047}));

    // Logical block 2002 would be copy 2002 - 2000 = 2, one past the last. The null data pointers
    // are enough because the call is expected to end in the assert.
    const sim::HostError e = host_error([&] {
        BadBlockMgr::DATA_MODE_E mode{};
        u8* data[4] = {};
        ImagePageInfo info;
        scheme->PageDataGet(kMapBlock + 2, 0, mode, data, info);
    });
    EXPECT_EQ(e.code(), 32u);
    EXPECT_EQ(e.file(), kFile);
    EXPECT_EQ(e.message(), "assert failed: bmp_copy<2 && bmp_copy>=0");
}

// Entry i describes device block 2047 - i. The map pair takes the highest two adjacent good
// blocks, and user bad blocks then get the good blocks below it, in ascending order. A replacement
// entry is the user block number with the top bit set.
TEST(FlashfxV3Mvecc, ReplacementsAndTranslation)
{
    SchemeBench bench;
    auto scheme = Initialized(bench);
    EXPECT_TRUE(Posted(bench, "Max user data size = 278528000 bytes"));
    ASSERT_FALSE(PowerUp(*scheme, {{{5, 6, 2045, 2047}, {}, {}, {5, 2045}}}));
    const std::vector<u8> page = PageOf(*scheme, kMapBlock, 0, 0, 2176);
    // Socket 0 traced: 2047 and 2045 are bad, and the good 2046 between them cannot hold a pair,
    // so it is entered as bad too. The map takes 2044 and 2043, then 2042 replaces block 5 and
    // 2041 replaces block 6. Block 2040 stays free.
    EXPECT_EQ(Entries(page, 8), (std::vector<u32>{0x7FFFFFFE, 0x7FFFFFFE, 0x7FFFFFFE, BMP_ENTRY_MAP, BMP_ENTRY_MAP,
                                                  0x80000005, 0x80000006, 0xFFFFFFFF}));
    EXPECT_EQ(Entries(PageOf(*scheme, kMapBlock, 0, 3, 2176), 5),
              (std::vector<u32>{BMP_ENTRY_MAP, BMP_ENTRY_MAP, 0x7FFFFFFE, 0x80000005, 0xFFFFFFFF}));
    // Each socket translates on its own: block 5 is bad on sockets 0 and 3 only, so the other two
    // keep it in place.
    EXPECT_EQ(Translate(*scheme, 5), (std::array<u32, 4>{2042, 5, 5, 2044}));
    EXPECT_EQ(Translate(*scheme, 6), (std::array<u32, 4>{2041, 6, 6, 6}));
    EXPECT_EQ(Translate(*scheme, kMapBlock), (std::array<u32, 4>{2043, 2046, 2046, 2046}));
}

// Of the 48 reserve blocks two hold the map, which leaves 46 replacements: 46 bad user blocks fit
// and 47 do not.
TEST(FlashfxV3Mvecc, ReserveAreaLimit)
{
    std::vector<u32> bad;
    for (u32 b = 1; b <= 47; ++b)
        bad.push_back(b);
    {
        SchemeBench bench;
        auto scheme = Initialized(bench);
        // The list without its last element holds blocks 1 to 46, the largest set that still fits.
        ASSERT_FALSE(PowerUp(*scheme, {{{bad.begin(), bad.end() - 1}, {}, {}, {}}}));
        EXPECT_TRUE(bench.host().failures().empty());
    }
    SchemeBench bench;
    auto scheme = Initialized(bench);
    // PowerUp returns false here just as it does on success, so the failure shows only in the
    // posted line and the fail record. Socket 0 is reported as DUT4 and, in the next test, socket
    // 1 as DUT3.
    EXPECT_FALSE(PowerUp(*scheme, {{bad, {}, {}, {}}}));
    EXPECT_TRUE(Posted(bench, "Reserved block array too small, need:47 blocks on DUT4 \n"));
    EXPECT_EQ(bench.host().failures(), std::vector<FailRecord>{kFailSocket0});
}

// Bad and good blocks alternating over the reserve area leave no two adjacent good blocks.
TEST(FlashfxV3Mvecc, MapSearchBelowReserveArea)
{
    // The odd blocks 2001 to 2047 are 24 bad blocks, the figure in the message. None is a user
    // block, so no replacement is needed and the missing map pair alone causes the failure.
    std::vector<u32> alternate;
    for (u32 b = 2001; b <= 2047; b += 2)
        alternate.push_back(b);
    SchemeBench bench;
    auto scheme = Initialized(bench);
    EXPECT_FALSE(PowerUp(*scheme, {{{}, alternate, {}, {}}}));
    EXPECT_TRUE(Posted(bench, "Reserved block array too small, need:24 blocks on DUT3 \n"));
    EXPECT_EQ(bench.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1}}));
}

TEST(FlashfxV3Mvecc, SectorCodes)
{
    SchemeBench bench;
    auto scheme = Initialized(bench);
    // One set bit sets eleven code bits, one for each address bit of its 2048-bit stream. Value
    // 0x01 fills even code positions (0x55, 0x55, 0x15: 4 + 4 + 3) and 0x02 the odd ones. Byte 510
    // lies in word 255, whose eight address bits are ones, so eight code bits move to the last
    // three bytes. With width 2, byte 1 takes the part byte 0 has with width 1.
    struct Case {
        std::size_t byte;
        u8 value;
        u8 width;
        std::vector<u8> code;
    } cases[] = {
        {0, 0x01, 1, {0x55, 0x55, 0x15, 0x00, 0x00, 0x00}},
        {0, 0x02, 1, {0xAA, 0xAA, 0x2A, 0x00, 0x00, 0x00}},
        {510, 0x01, 1, {0x15, 0x00, 0x00, 0x50, 0x55, 0x05}},
        {1, 0x01, 2, {0x55, 0x55, 0x15, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        std::vector<u8> sector(512, 0);
        sector[c.byte] = c.value;
        EXPECT_EQ(Code(*scheme, sector, c.width), c.code) << c.byte;
    }
    // Each parity covers an even number of ones, so an all-0xFF sector has an all-zero code, not
    // an 0xFF one.
    EXPECT_EQ(Code(*scheme, std::vector<u8>(512, 0xFF), 1), std::vector<u8>(6, 0));

    // The YAFFS code of the two bit streams, each byte pair exchanged (on 16 bits the data
    // words' bytes first).
    std::mt19937 random(142);
    for (int round = 0; round < 8; ++round) {
        std::vector<u8> sector(512);
        for (u8& b : sector)
            b = static_cast<u8>(random());
        for (u8 width : {u8{1}, u8{2}}) {
            std::vector<u8> low_first = sector;
            if (width == 2)
                flashfx::exchange_byte_pairs(low_first);
            // EccGen_UQB6B reads its words from memory, first byte low.
            std::array<unsigned short, 256> words{};
            std::memcpy(words.data(), low_first.data(), low_first.size());
            u8 spare[16] = {};
            EccGen_UQB6B(words.data(), spare);
            // The reference puts its six code bytes at spare offsets 8 to 13.
            std::vector<u8> expected(spare + 8, spare + 14);
            flashfx::exchange_byte_pairs(expected);
            EXPECT_EQ(Code(*scheme, sector, width), expected) << round << " " << int{width};
        }
    }
}

// Sizes are in 16-bit words here: 1024 + 64 words make the 2176 bytes read below. The header has
// each byte pair exchanged, so 2000 appears as 0x07 0xD0. The special bad block mark list exists
// here, while the 8-bit device in AreaAndHeader has none.
TEST(FlashfxV3Mvecc, SixteenBitBus)
{
    Geometry g;
    g.dev_width_bits = 16;
    g.page_size = 1024;
    g.spare_words = 64;
    SchemeBench bench;
    auto scheme = Initialized(bench, g);
    ASSERT_TRUE(scheme->HasSpecialBBmark());
    const u16* list = scheme->GetSpecialBBmark();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::vector<u16>(list, list + 7), (std::vector<u16>{3, 0, 3, 0, 0, 0, 15}));
    ASSERT_FALSE(PowerUp(*scheme, {}));
    const std::vector<u8> page = PageOf(*scheme, kMapBlock, 0, 0, 2176);
    EXPECT_EQ(Bytes(page, 0, 8), (std::vector<u8>{0xC0, 0xDB, 0x77, 0x95, 0x5C, 0x7A, 0x2C, 0xF7}));
    EXPECT_EQ(Bytes(page, 8, 4), (std::vector<u8>{0x07, 0xD0, 0x80, 0x00}));
    for (u32 t = 0; t < 4; ++t) {
        // Code() returns its bytes pair-exchanged, and the page holds them exchanged once more,
        // which brings them back to the order the YAFFS routine produces.
        std::vector<u8> code = Code(*scheme, Bytes(page, 512 * t, 512), 2);
        flashfx::exchange_byte_pairs(code);
        EXPECT_EQ(Bytes(page, 2048 + 40 + 6 * t, 6), code) << t;
    }
}

TEST(FlashfxV3Mvecc, RefusedSetUps)
{
    {
        // A 16-byte spare area ends well before spare byte 40, where the codes start in the tests
        // above. Construction still succeeds; the refusal comes from Initialize(), so only that
        // call is inside host_error.
        const Geometry small_spare{1024, 1024, 32, 20, 512, 16, 8};
        SchemeBench bench;
        SchemePtr<> scheme = bench.construct(142, small_spare);
        const sim::HostError e = host_error([&] { scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.file(), kFile);
        EXPECT_EQ(e.message(), "Spare area too small for the sector ECC.");
    }

    // 128 blocks have 3 reserve blocks; 4 image blocks cannot hold them and the map blocks.
    SchemeBench few_bench;
    SchemePtr<> few = few_bench.construct(142, Geometry{128, 4, 64, 40, 2048, 64, 8});
    EXPECT_EQ(host_error([&] { few->Initialize(); }).message(), "Image blks too few for the RBA area");
}

TEST(FlashfxV3Mvecc, DestructorLines)
{
    SchemeBench bench;
    {
        auto scheme = Initialized(bench);
        // Clearing drops the construction and set-up lines, so the final comparison sees only what
        // the destructors write, derived class first.
        bench.dbg().clear();
    }
    EXPECT_EQ(bench.dbg().text(), "BBMgrDatalight_v3MVECC: dtor\nBadBlockMgr: dtor\n");
}
