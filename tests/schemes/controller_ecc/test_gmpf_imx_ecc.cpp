// The i.MX NFC Hamming table schemes: id 173 (table page from the image's last block, only the
// table block moves) and id 270 (main table and mirror in the last four blocks, outside every
// partition): the table pages byte by byte with the Part's code values, the table blocks'
// mapping and its failures, the layout checks, and the read-back.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/HexBytes.h"
#include "support/HostErrors.h"
#include "tests/schemes/controller_ecc/gmpf_bench.h"

using namespace gmpftest;
using testsupport::Hex;
using testsupport::host_error;

namespace {
constexpr u32 kPageBytes = 2176;
constexpr u32 kNone = 0xFFFFFFFF;
const Page kSignature = Hex("42 62 74 30 01 FF");

struct ImxRig : GmpfRig {
    ImxRig(u32 id, const std::vector<Slot>& slots, const BadBlocks& bad,
           std::vector<std::pair<std::string, u32>> numbers = {{"Debug Messages in Eventlog", 1}})
        : GmpfRig(id, slots, numbers)
    {
        init();
        selection = bench.host().list_calls();
        EXPECT_FALSE(power_up(bad));
    }
    // Page `page` of logical block `block` for each socket, from a window whose page 0 starts
    // with `head`.
    std::array<Page, 4> pages(u32 block, u32 page = 0, const Page& head = kSignature)
    {
        BlockWindow w(g, block);
        std::copy(head.begin(), head.end(), w.page_p(g, 0));
        image = Page(w.page_p(g, page), w.page_p(g, page) + kPageBytes);
        const PageData d = page_data(*scheme, w, block, page);
        mode = d.mode;
        std::array<Page, 4> out;
        for (std::size_t s = 0; s < 4; ++s)
            if (d.data[s])
                out[s].assign(d.data[s], d.data[s] + kPageBytes);
        return out;
    }
    std::vector<sim::ListCall> selection; // Initialize's program list
    Page image;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
};

Page range(const Page& p, std::size_t from, std::size_t to) { return Page(p.begin() + from, p.begin() + to); }

const std::vector<Slot> k173Slots = {{0, 2039, 2000}, {2040, 2047, 1}};
const std::vector<Slot> k270Slots = {{0, 2039, 2000}};
} // namespace

// 173 on a 2048-block 8-bit device: FF x 512, the signature, the 512-byte code, the 3-byte
// code of "Bbt" (AA 01), and the image's own bytes from 523 on; every socket, active or not.
TEST(GmpfImxEcc, TablePageFromTheImage)
{
    ImxRig rig(173, k173Slots, {{{}, {0}, {2047}, {0, 2047}}});
    const std::array<Page, 4> pages = rig.pages(2047);
    EXPECT_EQ(rig.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    // The 512-byte codes the Part gives: none bad, block 0 bad, block 2047 bad.
    const Page codes[3] = {Hex("FF FF FF"), Hex("FF FF FC"), Hex("FF FF FC")};
    for (std::size_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(range(pages[s], 512, 518), kSignature);
        EXPECT_EQ(range(pages[s], 521, 523), Hex("AA 01"));
        EXPECT_EQ(range(pages[s], 523, kPageBytes), range(rig.image, 523, kPageBytes));
        if (s < 3) {
            EXPECT_EQ(range(pages[s], 518, 521), codes[s]);
        }
    }
    EXPECT_EQ(range(pages[0], 0, 512), Page(512, 0xFF));
    EXPECT_EQ(pages[1][0], 0xFC);
    EXPECT_EQ(std::count(pages[1].begin(), pages[1].begin() + 512, 0xFF), 511);
    EXPECT_EQ(pages[2][511], 0x3F);
    EXPECT_EQ(pages[3][0], 0xFC);
    EXPECT_EQ(pages[3][511], 0x3F);

    // Other pages and blocks are the image's.
    rig.pages(2047, 1);
    EXPECT_EQ(rig.mode, BadBlockMgr::DATA_MODE_GANG);
    rig.pages(2046);
    EXPECT_EQ(rig.mode, BadBlockMgr::DATA_MODE_GANG);
}

TEST(GmpfImxEcc, ImageWithoutTheTablePageIsRefused)
{
    ImxRig rig(173, k173Slots, {});
    const sim::HostError e = host_error([&] { rig.pages(2047, 0, Hex("42 62 74 30 01 00")); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.message(), "Bbt0 Signature not found in image.bin");
    // The scheme's own line, then the one naming the image page.
    const std::vector<std::string>& events = rig.events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "BB-TABLE not found in image.bin - 0");
    EXPECT_EQ(events.back(),
              "Image block 2047 page 0, the bad block table page the image brings, does not start with \"Bbt0\", "
              "version 1.");
}

// The table partition 2040 .. 2047: only logical 2047 moves, down over the top bad blocks.
TEST(GmpfImxEcc, TableBlockMovesDownFromEnd)
{
    struct Case {
        std::vector<u32> bad;
        u32 table_block;
    };
    for (const Case& c : {Case{{}, 2047}, Case{{2047}, 2046}, Case{{2046, 2047}, 2045}, Case{{2045, 2047}, 2046},
                          Case{{2041}, 2047}}) {
        SCOPED_TRACE(::testing::PrintToString(c.bad));
        ImxRig rig(173, k173Slots, {{c.bad, {}, {}, {}}});
        EXPECT_EQ(rig.at(2047), (std::array<u32, 4>{c.table_block, 2047, 2047, 2047}));
        for (u32 b = 2040; b < 2047; ++b)
            EXPECT_EQ(rig.at(b)[0], b);
        EXPECT_EQ(rig.posted("Mapped socket: 4  BB/PP-table blocks to: " + std::to_string(c.table_block) + " "),
                  c.table_block != 2047);
        EXPECT_TRUE(rig.bench.host().failures().empty());
        // The table page still marks every listed block.
        const std::array<Page, 4> pages = rig.pages(2047);
        for (u32 b : c.bad)
            EXPECT_EQ((pages[0][b / 4] >> (2 * (b % 4))) & 3, 0) << b;
    }
    // Block 2040 of the table partition is selected, and the table block besides, which the
    // pre-program step writes.
    ImxRig rig(173, k173Slots, {});
    ASSERT_EQ(rig.selection.size(), 2048u + 2000u + 2u + 1u);
    EXPECT_EQ(rig.selection[2048 + 2000], (sim::ListCall{1, 2040, true}));
    EXPECT_EQ(rig.selection[2048 + 2001], (sim::ListCall{1, 2047, true}));
    EXPECT_EQ(rig.scheme->GetNumBlocksPreProg(), 1);
    std::array<u32, 4> phys{};
    EXPECT_EQ(rig.scheme->GetPreProgBlock(0, phys.data()), 2047u);
    EXPECT_TRUE(rig.posted("GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # 2047 "));
}

TEST(GmpfImxEcc, TablePartitionFailures)
{
    {
        // Length 8: the table block counts as data, so any bad block is one too many.
        ImxRig eight(173, {{0, 2039, 2000}, {2040, 2047, 8}}, {{{}, {2043}, {}, {}}});
        EXPECT_TRUE(eight.posted("Not enough blocks in partition 1 on DUT3 \n"));
        EXPECT_EQ(eight.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1}}));
    }
    // Start = End would fail every socket with its bad count and 0x4444: Initialize refuses it.
    GmpfRig one(173, {{0, 2039, 2000}, {2047, 2047, 1}});
    slottest::expect_initialize(*one.scheme, "QMP Partition 2 holds the bad block table: it needs 2 blocks or more.");
}

TEST(GmpfImxEcc, LayoutChecks)
{
    struct Case {
        u32 id;
        std::vector<Slot> slots;
        const char* error;
    };
    const Case cases[] = {
        {173, {{kNone, 100, 0}}, "Partition Start address exceeds end address."},
        {173, {{0, 99, 200}, {100, 2047, 1}}, nullptr}, // no Length check
        {173, {{0, 99, 10}, {50, kNone, 1}}, "Partition overlap."},
        {270, {{0, 99, 10}, {100, 2043, 1}}, nullptr},
        {270, {{0, 99, 10}, {100, 2044, 1}}, "There are no enough blocks for BBTs."},
        {270, {}, "No partition is in use: every partition's Start is 0xFFFFFFFF."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id << " " << (c.error ? c.error : ""));
        GmpfRig rig(c.id, c.slots);
        slottest::expect_initialize(*rig.scheme, c.error);
    }
    // A table of n = 512 bytes holds 2048 blocks; a 2048 + 64-byte page on a larger device
    // cannot.
    Geometry big;
    big.dev_blocks = 4096;
    big.img_blocks = 4096;
    for (u32 id : {173u, 270u}) {
        GmpfRig rig(id, {{0, 99, 10}}, {}, big);
        slottest::expect_initialize(*rig.scheme, "BBTable format is wrong.");
    }
}

// 270: main and mirror built from 0xFF in every socket; pages 1 and up not written.
TEST(GmpfImx27, TablePages)
{
    ImxRig rig(270, k270Slots, {{{}, {0}, {}, {}}});
    const std::array<Page, 4> main = rig.pages(2047);
    EXPECT_EQ(rig.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    Page want(kPageBytes, 0xFF);
    const Page tail = Hex("42 62 74 30 01 FF FF FF FF AA 01");
    std::copy(tail.begin(), tail.end(), want.begin() + 512);
    EXPECT_EQ(main[0], want);
    EXPECT_EQ(main[2], want);
    want[0] = 0xFC;
    want[520] = 0xFC;
    EXPECT_EQ(main[1], want);
    const std::array<Page, 4> mirror = rig.pages(2046);
    EXPECT_EQ(range(mirror[0], 512, 523), Hex("31 74 62 42 01 FF FF FF FF 0C 03"));
    EXPECT_EQ(range(mirror[0], 523, kPageBytes), Page(kPageBytes - 523, 0xFF));

    BlockWindow w(rig.g, 2047);
    const PageData other = page_data(*rig.scheme, w, 2047, 5);
    EXPECT_EQ(other.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(other.data[0], nullptr);
    BlockWindow below(rig.g, 2045);
    EXPECT_NE(page_data(*rig.scheme, below, 2045, 0).data[0], nullptr);
}

// The two highest good blocks of the last four carry the tables; fewer than two fail the
// socket with the blocks not used and 0x5555.
TEST(GmpfImx27, TableBlocks)
{
    ImxRig rig(270, k270Slots, {{{}, {2047}, {2045, 2046, 2047}, {2039, 2044}}});
    EXPECT_EQ(rig.at(2047), (std::array<u32, 4>{2047, 2046, 2044, 2047}));
    EXPECT_EQ(rig.at(2046), (std::array<u32, 4>{2046, 2045, 2046, 2046}));
    EXPECT_TRUE(rig.posted("SKT:4 BBT[0] mapped 2047 --> 2047, BBT[1] mapped 2046 --> 2046\n"));
    EXPECT_TRUE(rig.posted("SKT:3 BBT[0] mapped 2047 --> 2046, BBT[1] mapped 2046 --> 2045\n"));
    EXPECT_TRUE(rig.posted("Too many bad (3) blocks in BBTs reserved blocks on DUT2"));
    EXPECT_EQ(rig.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x4, 3, 0x5555}}));
    // The last partition is an ordinary one: its bad block is skipped.
    EXPECT_EQ(rig.at(2039)[3], 2040u);

    EXPECT_EQ(rig.scheme->GetNumBlocksPreProg(), 2);
    std::array<u32, 4> phys{};
    EXPECT_EQ(rig.scheme->GetPreProgBlock(1, phys.data()), 2046u);
    EXPECT_EQ(phys, (std::array<u32, 4>{2046, 2045, 2046, 2046}));
    EXPECT_TRUE(rig.posted("GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # 2046 "));
    // The two table blocks are selected after the partitions.
    const auto& calls = rig.selection;
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[calls.size() - 3], (sim::ListCall{1, 2047, true}));
    EXPECT_EQ(calls[calls.size() - 2], (sim::ListCall{1, 2046, true}));
}
