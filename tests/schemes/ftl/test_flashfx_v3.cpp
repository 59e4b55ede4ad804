// The Datalight FlashFX Pro 3.0 scheme (id 76) on this build's device and on test geometries:
// the reserve area, the map blocks, the replacements, the map pages byte by byte, the socket
// failures and the refused set-ups.
#include <gtest/gtest.h>

#include "schemes/ftl/BBMgr_Datalight_v3.h"
#include "schemes/ftl/flashfx_bench.h"
#include "support/HostErrors.h"

using namespace flashfxtest;
using flashfx::BMP_ENTRY_BAD;
using flashfx::BMP_ENTRY_FREE;
using flashfx::BMP_ENTRY_MAP;
using sim::FailRecord;
using testsupport::host_error;
using testsupport::SchemePtr;

namespace {
constexpr const char* kFile = "..\\BBMgr_Datalight_v3";
constexpr std::size_t kPage = 2048 + 128;
constexpr u32 kMapBlock = 2000; // logical block of map copy 0 on this build's device
constexpr FailRecord kFailSocket0{AlgorithmTypes::READ, 0x1, 0, 1};

// The first 32 bytes of copy 0 on a 2048-block device of 2048-byte pages (8-bit bus).
const std::vector<u8> kHeader8 = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C, 0xD0, 0x07, 0x00,
                                  0x80, 0x11, 0x80, 0x00, 0x00, 0xD0, 0x07, 0x00, 0x80, 0x11, 0x80,
                                  0x00, 0x08, 0xFF, 0xFF, 0x30, 0x80, 0x30, 0x80, 0xFF, 0xFF};
// The same device on a 16-bit bus.
const std::vector<u8> kHeader16 = {0xC0, 0xDB, 0x77, 0x95, 0x5C, 0x7A, 0x2C, 0xF7, 0x07, 0xD0, 0x80,
                                   0x00, 0x80, 0x11, 0x00, 0x00, 0x07, 0xD0, 0x80, 0x00, 0x80, 0x11,
                                   0x08, 0x00, 0xFF, 0xFF, 0x80, 0x30, 0x80, 0x30, 0xFF, 0xFF};

Geometry Wide()
{
    Geometry g;
    g.dev_width_bits = 16;
    g.page_size = 1024;
    g.spare_words = 64;
    return g;
}

// Scheme 76 as the registry builds it, initialized.
SchemePtr<> Initialized(SchemeBench& bench, const Geometry& g = {})
{
    SchemePtr<> scheme = bench.construct(76, g);
    scheme->Initialize();
    return scheme;
}

std::vector<u8> Head(const std::vector<u8>& page) { return {page.begin(), page.begin() + 32}; }

// The map entries 0 .. n - 1 of socket s, the rest free.
std::vector<u32> MapOf(std::vector<u32> first, std::size_t entries = 504)
{
    first.resize(entries, BMP_ENTRY_FREE);
    return first;
}
} // namespace

TEST(FlashfxV3, NoBadBlocks)
{
    SchemeBench bench;
    bench.host().select_all(false);
    auto scheme = Initialized(bench);
    EXPECT_EQ(scheme->NumBlocksProgGet(), 2002u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 2000u);
    EXPECT_EQ(bench.host().SectorSelectGet(1, 2000), 1);
    EXPECT_EQ(bench.host().SectorSelectGet(1, 2001), 1);
    EXPECT_EQ(bench.host().SectorSelectGet(1, 1999), 0);
    EXPECT_EQ(bench.host().SectorSelectGet(0, 2000), 0);
    EXPECT_EQ(bench.host().commits(), 1);
    EXPECT_TRUE(Posted(bench, "Max user data size = 278528000 bytes"));
    EXPECT_EQ(scheme->NumWordsProgPerPageGet(0, 0), 2176u);
    EXPECT_EQ(scheme->NumWordsReadPerPageGet(0, 0), 2176u);

    ASSERT_FALSE(PowerUp(*scheme, {}));
    for (int s = 0; s < 4; ++s) {
        const std::vector<u8> copy0 = PageOf(*scheme, kMapBlock, 0, s, kPage);
        const std::vector<u8> copy1 = PageOf(*scheme, kMapBlock + 1, 0, s, kPage);
        EXPECT_EQ(Head(copy0), kHeader8) << s;
        EXPECT_EQ(Entries(copy0, 504), MapOf({BMP_ENTRY_MAP, BMP_ENTRY_MAP})) << s;
        EXPECT_EQ(std::vector<u8>(copy0.begin() + 2048, copy0.end()), std::vector<u8>(128, 0xFF)) << s;
        for (std::size_t i = 0; i < kPage; ++i)
            ASSERT_EQ(copy1[i], i == 14 || i == 15 ? 0xFF : copy0[i]) << s << " byte " << i;
    }
    EXPECT_EQ(Translate(*scheme, kMapBlock), (std::array<u32, 4>{2046, 2046, 2046, 2046}));
    EXPECT_EQ(Translate(*scheme, kMapBlock + 1), (std::array<u32, 4>{2047, 2047, 2047, 2047}));
    EXPECT_EQ(Translate(*scheme, 1234), (std::array<u32, 4>{1234, 1234, 1234, 1234}));
    EXPECT_TRUE(bench.host().failures().empty());
}

// Bad blocks in the reserve area move the map copies down; bad blocks below it are replaced
// downward from the top, past the map blocks.
TEST(FlashfxV3, ReplacementsAndMapBlocks)
{
    SchemeBench bench;
    auto scheme = Initialized(bench);
    ASSERT_FALSE(PowerUp(*scheme, {{{100, 2047}, {5, 6, 2046, 2047}, {2046}, {3, 4, 2046}}}));

    // Socket indexes 0, 1, 1, 2, 3 by their host numbers.
    const std::vector<std::string> rba_lines = {"RBA area bad blocks - Skt:4 Index:0", "RBA area bad blocks - Skt:3 Index:0",
                                                "RBA area bad blocks - Skt:3 Index:1", "RBA area bad blocks - Skt:2 Index:1",
                                                "RBA area bad blocks - Skt:1 Index:1"};
    std::vector<std::string> posted;
    for (const std::string& e : bench.host().events())
        if (e.rfind("RBA area", 0) == 0)
            posted.push_back(e);
    EXPECT_EQ(posted, rba_lines);

    EXPECT_EQ(Entries(PageOf(*scheme, kMapBlock, 0, 0, kPage), 504),
              MapOf({BMP_ENTRY_BAD, BMP_ENTRY_MAP, BMP_ENTRY_MAP, 0x80000000u + 100}));
    EXPECT_EQ(Entries(PageOf(*scheme, kMapBlock + 1, 0, 1, kPage), 504),
              MapOf({BMP_ENTRY_BAD, BMP_ENTRY_BAD, BMP_ENTRY_MAP, BMP_ENTRY_MAP, 0x80000005u, 0x80000006u}));
    // A good top block above a bad one is no map block; it takes the first replacement.
    EXPECT_EQ(Entries(PageOf(*scheme, kMapBlock, 0, 2, kPage), 504),
              MapOf({BMP_ENTRY_FREE, BMP_ENTRY_BAD, BMP_ENTRY_MAP, BMP_ENTRY_MAP}));
    EXPECT_EQ(Entries(PageOf(*scheme, kMapBlock, 0, 3, kPage), 504),
              MapOf({0x80000003u, BMP_ENTRY_BAD, BMP_ENTRY_MAP, BMP_ENTRY_MAP, 0x80000004u}));

    EXPECT_EQ(Translate(*scheme, 100), (std::array<u32, 4>{2044, 100, 100, 100}));
    EXPECT_EQ(Translate(*scheme, 5), (std::array<u32, 4>{5, 2043, 5, 5}));
    EXPECT_EQ(Translate(*scheme, 3), (std::array<u32, 4>{3, 3, 3, 2047}));
    EXPECT_EQ(Translate(*scheme, 4), (std::array<u32, 4>{4, 4, 4, 2043}));
    EXPECT_EQ(Translate(*scheme, 6), (std::array<u32, 4>{6, 2042, 6, 6}));
    EXPECT_EQ(Translate(*scheme, kMapBlock), (std::array<u32, 4>{2045, 2044, 2044, 2044}));
    EXPECT_EQ(Translate(*scheme, kMapBlock + 1), (std::array<u32, 4>{2046, 2045, 2045, 2045}));

    // A new scan recomputes everything from the new lists.
    ASSERT_FALSE(PowerUp(*scheme, {{{}, {}, {}, {7}}}));
    EXPECT_EQ(Translate(*scheme, 100), (std::array<u32, 4>{100, 100, 100, 100}));
    EXPECT_EQ(Translate(*scheme, 7), (std::array<u32, 4>{7, 7, 7, 2045}));
    EXPECT_EQ(Translate(*scheme, kMapBlock), (std::array<u32, 4>{2046, 2046, 2046, 2046}));
}

// With 48 reserve blocks, 46 bad user blocks fill the reserve area to its first block; 47 fail
// the socket, whose map is built as far as the reserve reaches: the last bad block gets no
// device block, and the job goes on.
TEST(FlashfxV3, ReserveAreaLimit)
{
    std::vector<u32> bad;
    for (u32 b = 1; b <= 47; ++b)
        bad.push_back(b);
    {
        SchemeBench bench;
        auto scheme = Initialized(bench);
        ASSERT_FALSE(PowerUp(*scheme, {{{bad.begin(), bad.end() - 1}, {}, {}, {}}}));
        EXPECT_TRUE(bench.host().failures().empty());
        EXPECT_EQ(Translate(*scheme, 1)[0], 2045u);
        EXPECT_EQ(Translate(*scheme, 46)[0], 2000u);
    }
    SchemeBench bench;
    auto scheme = Initialized(bench);
    EXPECT_FALSE(PowerUp(*scheme, {{bad, {}, {}, {}}}));
    EXPECT_TRUE(Posted(bench, "Reserved block array too small, need:47 blocks on DUT4 \n"));
    EXPECT_EQ(bench.host().failures(), std::vector<FailRecord>{kFailSocket0});
    EXPECT_EQ(Translate(*scheme, 46)[0], 2000u);
    EXPECT_EQ(Translate(*scheme, 47), (std::array<u32, 4>{0xFFFFFFFF, 47, 47, 47}));
}

// Fewer than two adjacent good blocks in the reserve area leave no place for the map copies:
// the socket fails (the host's number counts from socket index 0 as DUT1).
TEST(FlashfxV3, NoTwoAdjacentGoodReserveBlocks)
{
    std::vector<u32> alternate;
    for (u32 b = 2001; b <= 2047; b += 2)
        alternate.push_back(b);
    sim::Settings stop;
    stop.set_number("sim.fail_policy", 1);
    SchemeBench bench(stop);
    auto scheme = Initialized(bench);
    EXPECT_TRUE(PowerUp(*scheme, {{{}, alternate, {}, {}}}));
    EXPECT_TRUE(Posted(bench, "Reserved block array too small, need:24 blocks on DUT3 \n"));
    EXPECT_EQ(bench.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1}}));
}

// On 512-byte pages the map holds 120 entries; 119 bad blocks are too many for the reserve
// area and for the map page, and each is reported once.
TEST(FlashfxV3, MapTableTooSmall)
{
    const Geometry g{5120, 5120, 32, 40, 512, 16, 8};
    std::vector<u32> bad;
    for (u32 b = 5000; b < 5119; ++b)
        bad.push_back(b);
    SchemeBench bench;
    auto scheme = Initialized(bench, g);
    EXPECT_FALSE(PowerUp(*scheme, {{bad, {}, {}, {}}}));
    EXPECT_TRUE(Posted(bench, "Reserved block array too small, need:119 blocks on DUT4 \n"));
    EXPECT_TRUE(Posted(bench, "Map table is too small for 119 blocks on DUT4 \n"));
    EXPECT_EQ(bench.host().failures(), (std::vector<FailRecord>{kFailSocket0, kFailSocket0}));
    const std::vector<u8> page = PageOf(*scheme, 5000, 0, 1, 528);
    EXPECT_EQ(Entries(page, 120), MapOf({BMP_ENTRY_MAP, BMP_ENTRY_MAP}, 120));
    // 16 KiB blocks have no size code: the byte count 0x4000 goes in with its parity bit, clear
    // as the count already has one 1-bit; the page-size class is 0x0200.
    EXPECT_EQ(std::vector<u8>(page.begin() + 12, page.begin() + 14), (std::vector<u8>{0x00, 0x40}));
    EXPECT_EQ(std::vector<u8>(page.begin() + 22, page.begin() + 24), (std::vector<u8>{0x00, 0x02}));
}

TEST(FlashfxV3, MapBlockPages)
{
    SchemeBench bench;
    auto scheme = Initialized(bench);
    ASSERT_FALSE(PowerUp(*scheme, {}));
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
    u8* data[4] = {};
    ImagePageInfo info;
    scheme->PageDataGet(kMapBlock + 1, 1, mode, data, info);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    ASSERT_NE(data[0], nullptr);
    EXPECT_EQ(std::vector<u8>(data[0], data[0] + kPage), std::vector<u8>(kPage, 0xFF));
    EXPECT_EQ(data[3], data[0]);
    scheme->PageDataGet(kMapBlock, 0, mode, data, info);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_NE(data[0], data[1]);

    const sim::HostError e = host_error([&] { scheme->PageDataGet(kMapBlock + 2, 0, mode, data, info); });
    EXPECT_EQ(e.code(), 32u);
    EXPECT_EQ(e.file(), kFile);
    EXPECT_EQ(e.message(), "assert failed: bmp_copy<2 && bmp_copy>=0");
}

TEST(FlashfxV3, SixteenBitBus)
{
    SchemeBench bench;
    auto scheme = Initialized(bench, Wide());
    ASSERT_TRUE(scheme->HasSpecialBBmark());
    const u16* list = scheme->GetSpecialBBmark();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::vector<u16>(list, list + 7), (std::vector<u16>{3, 0, 3, 0, 0, 0, 15}));

    ASSERT_FALSE(PowerUp(*scheme, {{{}, {100}, {}, {}}}));
    const std::vector<u8> page = PageOf(*scheme, kMapBlock, 0, 1, kPage);
    EXPECT_EQ(Head(page), kHeader16);
    std::vector<u8> copy1 = kHeader16;
    copy1[14] = copy1[15] = 0xFF;
    EXPECT_EQ(Head(PageOf(*scheme, kMapBlock + 1, 0, 1, kPage)), copy1);
    // Entry 2 (block 2045) replaces block 100: 0x80000064 with its byte pairs exchanged.
    EXPECT_EQ(std::vector<u8>(page.begin() + 40, page.begin() + 44), (std::vector<u8>{0x00, 0x64, 0x80, 0x00}));
    EXPECT_EQ(Translate(*scheme, 100), (std::array<u32, 4>{100, 2045, 100, 100}));
}

TEST(FlashfxV3, EightBitBus)
{
    SchemeBench bench;
    auto scheme = Initialized(bench);
    EXPECT_FALSE(scheme->HasSpecialBBmark());
    EXPECT_EQ(scheme->GetSpecialBBmark(), nullptr);
    EXPECT_EQ(bench.host().alloc_count(), 0u);
    ASSERT_FALSE(PowerUp(*scheme, {{{}, {100}, {}, {}}}));
    const std::vector<u8> page = PageOf(*scheme, kMapBlock, 0, 1, kPage);
    EXPECT_EQ(std::vector<u8>(page.begin() + 40, page.begin() + 44), (std::vector<u8>{0x64, 0x00, 0x00, 0x80}));
}

TEST(FlashfxV3, RefusedSetUps)
{
    struct Case {
        Geometry g;
        const char* message;
    };
    Geometry too_large;
    too_large.img_blocks = 2049;
    Geometry too_few;
    too_few.img_blocks = 49; // 48 reserve blocks and the two map blocks need 50
    const Case cases[] = {
        {too_large, "Image blks exceed device blks"},
        {Geometry{8192, 8192, 32, 40, 512, 16, 8}, "RBA area exceeds the block map page."}, // 192 > 120 entries
        {too_few, "Image blks too few for the RBA area"},
    };
    for (const Case& c : cases) {
        SchemeBench bench;
        auto scheme = bench.construct(76, c.g);
        const sim::HostError e = host_error([&] { scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u) << c.message;
        EXPECT_EQ(e.file(), kFile);
        EXPECT_EQ(e.message(), c.message);
        EXPECT_EQ(bench.host().commits(), 0) << "no block selected before the check";
    }
    {
        Geometry least;
        least.img_blocks = 50;
        SchemeBench bench;
        EXPECT_EQ(Initialized(bench, least)->NumBlocksProgGet(), 4u);
    }
    // The host has no memory for the mark list of a 16-bit device.
    SchemeBench bench;
    auto wide = bench.construct(76, Wide());
    bench.settings().set_number("sim.alloc_fail_at", bench.host().alloc_count() + 1);
    const sim::HostError e = host_error([&] { wide->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Malloc is not successful.");
}

TEST(FlashfxV3, ParityPositionOutsideTheValue)
{
    SchemeBench bench;
    auto scheme = bench.make<BBMgrDatalight_v3>();
    u16 narrow = 3;
    scheme->InsertParityBit(narrow, 1, 15);
    EXPECT_EQ(narrow, 0x8003);
    u32 wide = 2000;
    scheme->InsertParityBit(wide, 1, 31);
    EXPECT_EQ(wide, 0x800007D0u);
    const sim::HostError e = host_error([&] { scheme->InsertParityBit(narrow, 1, 16); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.file(), kFile);
    EXPECT_EQ(e.message(), "parity bit location invalid");
    EXPECT_EQ(host_error([&] { scheme->InsertParityBit(wide, 1, 32); }).message(), "parity bit location invalid");
}

TEST(FlashfxV3, ReleasesItsMemory)
{
    SchemeBench bench;
    {
        auto scheme = Initialized(bench, Wide());
        ASSERT_FALSE(PowerUp(*scheme, {}));
        EXPECT_EQ(bench.host().live_allocations(), 1u); // the mark list
        bench.dbg().clear();
    }
    EXPECT_EQ(bench.host().live_allocations(), 0u);
    EXPECT_TRUE(bench.host().memory_errors().empty());
    EXPECT_EQ(bench.dbg().text(), "BBMgrDatalight_v3: dtor\nBadBlockMgr: dtor\n");
}
