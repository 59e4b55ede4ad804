// Id 381, the i.MX25 NFC table scheme with the hardware-ECC layout: its chunk parities, the
// table area mapped down from the top and its failures, the read-back (mixed devices, a mirror
// alone), the marker offset out of the descriptor, and a whole job on four simulated devices
// with bad top blocks whose tables the next job reads back.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/DeviceDefinition.h"
#include "ecc/NfcReedSolomon.h"
#include "support/HexBytes.h"
#include "support/HostErrors.h"
#include "tests/schemes/controller_ecc/gmpf_job.h"

using namespace gmpftest;
using testsupport::Hex;

namespace {
constexpr u32 kId = 381;
constexpr u32 kPageBytes = 2176;

std::vector<Slot> slots_for(u32 dev) { return {{0, dev - 9, 100}, {dev - 8, dev - 1, 2}}; }

Page chunk0_parity(const Page& p) { return range_of(p, 519, 528); }

Page with_chunk_parity(Page p, std::initializer_list<std::size_t> chunks)
{
    for (std::size_t c : chunks) {
        const std::array<u8, 9> parity = model_parity(p, 528 * c);
        std::copy(parity.begin(), parity.end(), p.begin() + static_cast<std::ptrdiff_t>(528 * c + 519));
    }
    return p;
}
} // namespace

// Chunk 0 of an empty main table and mirror, of a main table with block 5 bad, and of 519
// zero bytes.
TEST(GmpfImx25HwEcc, ChunkParities)
{
    GmpfRig rig(kId, slots_for(2048));
    rig.init();
    EXPECT_FALSE(rig.power_up({{{}, {5}, {}, {}}}));
    const std::array<Page, 4> main = page0_per_socket(*rig.scheme, rig.g, 2047, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(chunk0_parity(main[0]), Hex("C8 7C A1 AC F5 D9 62 B7 EB"));
    EXPECT_EQ(main[1][1], 0xF3);
    EXPECT_EQ(chunk0_parity(main[1]), Hex("C3 E2 DF 9D 10 65 D1 FD FB"));
    EXPECT_EQ(main[1], with_chunk_parity(split_table_page(kPageBytes, true, {5}), {0}));
    // 2048 blocks: no parity in chunk 1.
    EXPECT_EQ(range_of(main[1], 1047, 1056), Page(9, 0xFF));
    const std::array<Page, 4> mirror = page0_per_socket(*rig.scheme, rig.g, 2046, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(chunk0_parity(mirror[0]), Hex("C8 2B 8B C6 30 9A EB 9B 35"));

    Page zeros(528, 0x00);
    std::array<u8, 9> parity{};
    ComputeNFC_ECC_IMX25(zeros, parity, 0);
    EXPECT_EQ(Page(parity.begin(), parity.end()), Hex("0F BD B0 78 C0 40 41 B5 28"));
}

// 4096 blocks: the table bytes of blocks 2048 and up from byte 528, chunk 1's parity at 1047.
TEST(GmpfImx25HwEcc, ChunkOneOnFourThousandBlocks)
{
    Geometry g;
    g.dev_blocks = 4096;
    g.img_blocks = 4096;
    GmpfRig rig(kId, slots_for(4096), {}, g);
    rig.init();
    EXPECT_FALSE(rig.power_up({{{3003}, {}, {}, {}}}));
    const std::array<Page, 4> main = page0_per_socket(*rig.scheme, g, 4095, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(main[0][528 + 3003 / 4 - 512], 0x3F);
    EXPECT_EQ(main[0], with_chunk_parity(split_table_page(kPageBytes, true, {3003}), {0, 1}));
    EXPECT_NE(range_of(main[0], 1047, 1056), Page(9, 0xFF));
}

TEST(GmpfImx25HwEcc, TableAreaFromTheTop)
{
    {
        GmpfRig rig(kId, slots_for(2048));
        rig.init();
        EXPECT_FALSE(rig.power_up({{{2045, 2047}, {}, {}, {}}}));
        EXPECT_EQ(rig.at(2047)[0], 2046u);
        EXPECT_EQ(rig.at(2046)[0], 2044u);
        EXPECT_EQ(rig.at(2045)[0], 2043u);
        EXPECT_EQ(rig.at(2044)[0], 2042u);
        EXPECT_EQ(rig.at(2047)[1], 2047u);
        EXPECT_TRUE(rig.bench.host().failures().empty());
    }
    {
        // Five bad at the top: each of the four table-area blocks five below its place.
        GmpfRig rig(kId, slots_for(2048));
        rig.init();
        EXPECT_FALSE(rig.power_up({{{2043, 2044, 2045, 2046, 2047}, {}, {}, {}}}));
        for (u32 i = 0; i < 4; ++i)
            EXPECT_EQ(rig.at(2047 - i)[0], 2042 - i);
        EXPECT_EQ(rig.bench.host().failures(),
                  std::vector<sim::FailRecord>(4, sim::FailRecord{AlgorithmTypes::READ, 0x1, 5, 0x4444}));
        EXPECT_TRUE(rig.posted("Too many bad (5) blocks in part 1 on DUT4"));
    }
}

// More than 4096 blocks, or more than 2048 on a page without room for chunk 1: refused.
TEST(GmpfImx25HwEcc, RefusedGeometries)
{
    struct Case {
        u32 blocks;
        u32 page_words, spare_words;
        const char* error; // null: accepted
    };
    const Case cases[] = {
        {4100, 2048, 128, "BBTable format is wrong."},
        {2049, 512, 16, "Page Size is not supported"},
        {2048, 512, 16, nullptr},
        {2049, 1024, 32, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocks);
        Geometry g;
        g.dev_blocks = c.blocks;
        g.img_blocks = c.blocks;
        g.page_size = c.page_words;
        g.spare_words = c.spare_words;
        GmpfRig rig(kId, slots_for(c.blocks), {}, g);
        slottest::expect_initialize(*rig.scheme, c.error);
    }
}

// A marker offset on or past the descriptor's end code is refused.
TEST(GmpfImx25HwEcc, MarkerOffsetOutOfTheDescriptor)
{
    for (const u32 offset : {63u, 200u}) {
        GmpfRig rig(kId, slots_for(2048), {{"Bad Block Marker Offset", offset}});
        const sim::HostError e = testsupport::host_error([&] { rig.scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "the value of 'Bad Block Marker Offset' is over range!");
        EXPECT_EQ(e.file(), "..\\BBMgr_GMPF_NFC_IMX25_BBT_HW_ECC");
    }
    GmpfRig rig(kId, slots_for(2048), {{"Bad Block Marker Offset", 62}});
    rig.init();
    EXPECT_EQ(rig.scheme->GetSpecialBBmark()[62], 3);
}

// Main tables on block 2046 in socket indices 0 and 1, none in the active index 2: index 2
// fails as a fresh device among programmed ones; a mirror alone is no table; table fields
// of blocks past the device are passed over.
TEST(GmpfImx25HwEcc, ReadBack)
{
    std::vector<u8> info;
    {
        sim::Settings three;
        three.set_number("sim.populated", 0x7);
        GmpfRig rig(kId, slots_for(2048), {}, {}, three);
        rig.init();
        ScanPages pages;
        pages[0][2] = split_table_page(kPageBytes, true, {9});
        pages[1][2] = split_table_page(kPageBytes, true, {9, 300});
        pages[2][3] = split_table_page(kPageBytes, false, {11});
        ASSERT_TRUE(table_scan(*rig.scheme, rig.g, pages, info));
        EXPECT_EQ(testsupport::MarkedBlocks(info), (std::map<u32, u8>{{9, 3}, {300, 2}}));
        // Socket index 2 (host socket 2) has no table where index 0's was read: page 0 of block
        // 2046, table page 2.
        EXPECT_EQ(rig.bench.host().failures(),
                  (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x4, 2046u << 12, 1}}));
        EXPECT_TRUE(rig.posted("Fresh and Reprogram devices are mixed 2"));
    }

    // A smaller device reading a page whose table marks blocks up to 2047.
    Geometry g;
    g.dev_blocks = 1024;
    g.img_blocks = 1024;
    GmpfRig small(kId, slots_for(1024), {}, g);
    small.init();
    ScanPages beyond;
    beyond[0][3] = split_table_page(kPageBytes, true, {7, 1500, 2047});
    ASSERT_TRUE(table_scan(*small.scheme, g, beyond, info));
    EXPECT_EQ(testsupport::MarkedBlocks(info), (std::map<u32, u8>{{7, 1}}));
}

namespace {
// Partition 1: blocks 0 .. 15, 12 of data; the table area the four top blocks of the last
// eight.
const std::vector<Slot> kSlots = {{0, 15, 12}, {2040, 2047, 4}};
const std::array<std::set<u32>, 4> kBad = {{{}, {3, 14}, {2045, 2047}, {5, 2044, 2046}}};

// What socket s holds after a job, besides its factory marks: the table area's four logical
// blocks on the four highest good blocks, the main table and the mirror in page 0 of the first
// two (their other pages erased), image data in the other two.
Rows model(const std::vector<u8>& image, const std::set<u32>& bad)
{
    Rows rows;
    for (u32 j = 0; j < 12; ++j)
        put_block(rows, image, nth_good(0, j, bad), j);
    std::vector<u32> top;
    for (u32 b = 2047; top.size() < 4; --b)
        if (!bad.count(b))
            top.push_back(b);
    const std::vector<u32> listed(bad.begin(), bad.end());
    for (u32 i = 0; i < 2; ++i) {
        rows[top[i] * kJobPages] = with_chunk_parity(split_table_page(kJobPageBytes, i == 0, listed), {0});
        for (u32 p = 1; p < kJobPages; ++p)
            rows[top[i] * kJobPages + p] = Page(kJobPageBytes, 0xFF);
    }
    put_block(rows, image, top[2], 2045);
    put_block(rows, image, top[3], 2044);
    return rows;
}
} // namespace

TEST(GmpfImx25HwEcc, WholeJobTablesWrittenAndReadBack)
{
    const std::vector<u8> image = make_job_image();
    run_twice([&](bool factory_bad) { return gmpf_job_input(kId, kSlots, image, kBad, factory_bad); },
              [&](std::size_t s) { return model(image, kBad[s]); }, kBad, sim::bad_block_mark_pages(build_device()));
}
