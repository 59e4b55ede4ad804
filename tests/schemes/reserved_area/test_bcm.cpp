// "BCM Rererved Style" (id 193): the reserve of 32 blocks per 1024, the table
// area and its two copies, the replacements, the big-endian table page with its
// GF(2^13) BCH parity, the blocks withheld where a copy took their device
// block, and the layout checks.
#include <gtest/gtest.h>

#include "ecc/BRCM_bch.h"
#include "schemes/reserved_area/bcm_bench.h"
#include "support/HexBytes.h"

using namespace reservetest;
using bcmtest::MainAreaTablePage;
using sim::FailRecord;
using testsupport::Hex;
using testsupport::host_error;

namespace {
constexpr const char* kFile = "..\\BBMgr_RBA4BCM";
constexpr u32 kNone = 0xFFFFFFFF;

Geometry Bcm(u32 blocks = 2048, u32 main = 2048, u32 spare = 128)
{
    Geometry g = testsupport::WithMaxBad(64);
    g.dev_blocks = g.img_blocks = blocks;
    g.page_size = main;
    g.spare_words = spare;
    return g;
}

struct Bench {
    explicit Bench(const Geometry& geometry, u32 id = 193) : g(geometry), s(bench.construct(id, g)) { s->Initialize(); }
    // The page handed out for `page` of `block`.
    Handed at(u32 block, u32 page)
    {
        Block0 image(g, block);
        return PageOf(*s, image, block, page);
    }
    Page table(u32 block, int socket)
    {
        const Handed h = at(block, 0);
        EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        return h.data[socket] ? Bytes(h.data[socket], g) : Page{};
    }
    Page expected(const std::string& stream) const
    {
        return MainAreaTablePage(Hex(stream), MainBytes(g), PageBytes(g), bcmtest::kGenerator13, 52);
    }

    Geometry g;
    SchemeBench bench;
    testsupport::SchemePtr<> s;
};

// The 7 parity bytes of CalculateECC with the scheme's arguments.
Page Parity(const Page& data)
{
    Page parity(7);
    EXPECT_EQ(BRCM_bch(data.data(), parity.data(), 13, 4224, 4172, 4, 521, 7), 0);
    return parity;
}
} // namespace

TEST(BcmTableCode, VectorsAndReference)
{
    EXPECT_EQ(Parity(Page(521, 0xFF)), Hex("0E AB B0 22 D0 28 3A"));
    Page zero_sector(512, 0x00);
    zero_sector.insert(zero_sector.end(), 9, 0xFF);
    EXPECT_EQ(Parity(zero_sector), Hex("09 2F 23 D9 17 CE F6"));
    // Any data: the remainder of d(x) x^56 by the generator, the first nibble 0;
    // linear.
    Page a(521), b(521), x(521);
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<u8>(i * 37 + 11);
        b[i] = static_cast<u8>(i * i + 3);
        x[i] = static_cast<u8>(a[i] ^ b[i]);
    }
    const Page pa = Parity(a), pb = Parity(b);
    EXPECT_EQ(pa, bcmtest::BchRemainder(a, bcmtest::kGenerator13, 52));
    EXPECT_EQ(pa[0] & 0xF0, 0);
    Page px = Parity(x);
    for (std::size_t i = 0; i < 7; ++i)
        px[i] = static_cast<u8>(px[i] ^ pa[i] ^ pb[i]);
    EXPECT_EQ(px, Page(7, 0x00));
}

TEST(Bcm, LayoutAndProgramList)
{
    {
        Bench b(Bcm());
        sim::SimHost& host = b.bench.host();
        EXPECT_EQ(b.s->NumBlocksProgGet(), 1986u);
        EXPECT_EQ(b.s->NumBlocksReadGet(), 1986u);
        EXPECT_EQ(b.s->m_blk_bad_max, 64u);
        EXPECT_EQ(host.SectorSelectGet(1, 1951), 1);
        EXPECT_EQ(host.SectorSelectGet(1, 1952), 1);
        EXPECT_EQ(host.SectorSelectGet(1, 1983), 1);
        for (const u32 block : {1984u, 2000u, 2047u})
            EXPECT_EQ(host.SectorSelectGet(1, block), 0) << block;
        const auto& events = host.events();
        EXPECT_NE(std::find(events.begin(), events.end(), "Device Total Blocks=2048, Reserved Area Blocks"),
                  events.end());
        EXPECT_NE(std::find(events.begin(), events.end(), "User Block Start=0"), events.end());

        // A socket without bad blocks: {magic, 0, D - 1}, on both table blocks.
        ASSERT_FALSE(Evaluate(*b.s, BadBlocks{}));
        const Page empty = b.expected("81 92 A5 A7 00 00 00 00 00 00 07 FF");
        EXPECT_EQ(b.table(1952, 0), empty);
        EXPECT_EQ(b.table(1983, 3), empty);
        // The spare area of an all-zero sector carries its code at 16i + 9.
        EXPECT_EQ(Page(empty.begin() + 2048 + 16 + 9, empty.begin() + 2048 + 32), Hex("09 2F 23 D9 17 CE F6"));
        // Pages 1 and up of the table blocks are the image's.
        const Handed other = b.at(1952, 1);
        EXPECT_EQ(other.mode, BadBlockMgr::DATA_MODE_GANG);
    }

    // A 4096-byte main area has a table area of 16 blocks.
    Bench wide(Bcm(2048, 4096, 224));
    EXPECT_EQ(wide.bench.host().SectorSelectGet(1, 1968), 1);
    ASSERT_FALSE(Evaluate(*wide.s, BadBlocks{{{1968}, {}, {}, {}}}));
    EXPECT_EQ(PhysicalOf(*wide.s, 1968, 0), 1969u);
    EXPECT_EQ(PhysicalOf(*wide.s, 1983, 0), 1983u);
}

TEST(Bcm, ReplacementsAndTables)
{
    Bench b(Bcm());
    ASSERT_FALSE(Evaluate(*b.s, BadBlocks{{{5, 2047}, {1952, 1960}, {1983}, {}}}));
    // Socket 0: 5 takes 2046, 2047 passed over; one entry and one zero slot.
    EXPECT_EQ(b.table(1952, 0),
              b.expected("81 92 A5 A7 00 00 00 02 00 00 07 FD 00 00 00 05 00 00 07 FE"
                         " 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(PhysicalOf(*b.s, 5, 0), 2046u);
    EXPECT_EQ(PhysicalOf(*b.s, 5, 1), 5u);
    EXPECT_EQ(PhysicalOf(*b.s, 2047, 0),
              2047u); // a reserve entry keeps its number
    // Socket 1: 1952 uses up a reserve block but is not listed; copy 1 moves to
    // 1953, whose own data and the bad 1960's are withheld in that socket.
    EXPECT_EQ(b.table(1983, 1),
              b.expected("81 92 A5 A7 00 00 00 01 00 00 07 FE 00 00 00 00 00 00 00 00"
                         " 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(PhysicalOf(*b.s, 1952, 1), 1953u);
    EXPECT_EQ(PhysicalOf(*b.s, 1953, 1), kNone);
    EXPECT_EQ(PhysicalOf(*b.s, 1960, 1), kNone);
    // Socket 2: copy 2 moves down to 1982, whose own data is withheld.
    EXPECT_EQ(PhysicalOf(*b.s, 1983, 2), 1982u);
    EXPECT_EQ(PhysicalOf(*b.s, 1982, 2), kNone);
    for (const u32 block : {1953u, 1960u, 1982u}) {
        const Handed h = b.at(block, 1);
        EXPECT_EQ(h.mode, BadBlockMgr::DATA_MODE_PER_SOCKET) << block;
        EXPECT_EQ(h.data[block == 1982 ? 2 : 1], nullptr) << block;
        EXPECT_NE(h.data[0], nullptr) << block;
    }
    EXPECT_TRUE(b.bench.host().failures().empty());
}

TEST(Bcm, TableAreaWithoutRoom)
{
    // Every table-area block above 1952 bad: copy 2 has no block; the socket
    // fails once and the second copy is withheld, never written onto the first.
    Bench b(Bcm());
    b.bench.host().clear_records();
    BadBlocks bad;
    for (u32 block = 1953; block <= 1983; ++block)
        bad[1].push_back(block);
    ASSERT_FALSE(Evaluate(*b.s, bad));
    EXPECT_EQ(b.bench.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1}}));
    EXPECT_EQ(b.bench.host().events().back(), "Not enough blocks for bad block table area 1952 on DUT3 \n");
    EXPECT_EQ(PhysicalOf(*b.s, 1952, 1), 1952u);
    EXPECT_EQ(PhysicalOf(*b.s, 1983, 1), kNone);
    EXPECT_EQ(b.at(1983, 0).data[1], nullptr);
    EXPECT_EQ(PhysicalOf(*b.s, 1983, 0), 1983u);
}

TEST(Bcm, SmallDevicesAndRefusals)
{
    // Under 1024 blocks there is no reserve: any bad block fails its socket.
    {
        Bench b(Bcm(1000));
        EXPECT_EQ(b.s->m_blk_bad_max, 0u);
        b.bench.host().clear_records();
        ASSERT_FALSE(Evaluate(*b.s, BadBlocks{{{}, {}, {7}, {}}}));
        EXPECT_EQ(b.bench.host().failures(), (std::vector<FailRecord>{{AlgorithmTypes::READ, 0x4, 0, 1}}));
    }
    Geometry over = Bcm();
    over.img_blocks = 2049;
    bcmtest::ExpectRefusals(193, kFile,
                            {
                                {"image above the device", over, "Image blks exceed device blks"},
                                {"no block", Bcm(0), "UBA area exceeds device size."},
                                {"no room for the table area", Bcm(20), "RBA area exceeds device size."},
                                {"16 spare bytes per 2048", Bcm(2048, 2048, 16), "No Enough space for the BB table\n"},
                                {"table past the main area", Bcm(2048, 512, 16), "No Enough space for the BB table\n"},
                            });
    SchemeBench bench;
    auto s = bench.construct(193, Bcm());
    bench.settings().set_number("sim.alloc_fail_at", bench.host().alloc_count() + 3);
    ExpectError(host_error([&] { s->Initialize(); }), 553, kFile, "No Enough memory allocated\n", "allocation");
}
