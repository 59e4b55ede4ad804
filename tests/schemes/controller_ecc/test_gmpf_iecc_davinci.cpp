// Ids 257 and 284 on the GMPF core: 257's on-chip ECC answers and mapped-block lines; 284's
// boot signature, boot blocks left out of the sockets where they are bad, partitions 1 and 2
// kept in place, and its lines by debug level.
#include <gtest/gtest.h>

#include "support/HostErrors.h"
#include "tests/schemes/controller_ecc/gmpf_bench.h"

using namespace gmpftest;
using testsupport::host_error;

TEST(GmpfIecc, OnChipEccStateFromTheStartingBlock)
{
    {
        GmpfRig rig(257, {{0, 99, 90}}, {{"Internal ECC Starting Block #", 100}});
        rig.init();
        EXPECT_EQ(rig.scheme->QueryExpOnChipECCState(0), 0);
        EXPECT_EQ(rig.scheme->QueryExpOnChipECCState(99), 0);
        EXPECT_EQ(rig.scheme->QueryExpOnChipECCState(100), 15);
        EXPECT_EQ(rig.scheme->QueryExpOnChipECCState(2047), 15);
    }
    GmpfRig absent(257, {{0, 99, 90}});
    absent.init();
    EXPECT_EQ(absent.scheme->QueryExpOnChipECCState(0), 15);
    EXPECT_EQ(absent.scheme->QueryExpOnChipECCState(2047), 15);
}

// No table: the table style with no page to read, image data only, nothing pre-programmed, and
// the last partition selected from its Start.
TEST(GmpfIecc, NoTable)
{
    GmpfRig rig(257, {{0, 99, 90}, {2040, 2047, 2}}, {{"BBT Enabled", 0}});
    rig.init();
    BadBlockMgr& s = *rig.scheme;
    EXPECT_EQ(s.BB_QueryStyle(), BadBlockMgr::BBMARK_TABLE);
    EXPECT_EQ(s.BB_TableGetNumPages(), 0);
    int block = -1, page = -1;
    EXPECT_EQ(s.BB_TableQueryPage(2, block, page), 1);
    EXPECT_EQ(block, 2046);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(s.BB_TableQueryPage(4, block, page), 0);
    EXPECT_FALSE(s.BB_GetBadBlockInfo(std::vector<u8>(2048).data()));
    EXPECT_EQ(s.GetNumBlocksPreProg(), 0);
    EXPECT_TRUE(rig.bench.host().list_calls()[2048] == (sim::ListCall{1, 0, true}));
    EXPECT_TRUE(rig.bench.host().list_calls()[2048 + 90] == (sim::ListCall{1, 2040, true}));
    rig.power_up({{{2047}, {}, {}, {}}});
    BlockWindow w(rig.g, 2047);
    const PageData d = page_data(s, w, 2047, 0);
    EXPECT_EQ(d.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(d.data[0], w.page_p(rig.g, 0));
}

// A listed block that keeps its number is posted with the block twice.
TEST(GmpfIecc, MappedBlockLines)
{
    GmpfRig rig(257, {{0, 9, 8}}, {}, {}, [] {
        sim::Settings s;
        s.set_number("sim.populated", 0x1);
        return s;
    }());
    rig.init();
    rig.power_up({{{3, 500}, {}, {}, {}}});
    EXPECT_TRUE(rig.posted("SKT:4, Blocks mapped 3 --> 4"));
    EXPECT_TRUE(rig.posted("SKT:4, Blocks mapped 500 --> 500"));
}

namespace {
// Partitions 1 and 2 in place (blocks 0 .. 9 and 10 .. 19), partition 3 from block 20.
struct DaVinciRig : GmpfRig {
    explicit DaVinciRig(std::vector<std::pair<std::string, u32>> numbers = {})
        : GmpfRig(284, {{0, 9, 10}, {10, 19, 10}, {20, 99, 70}}, numbers)
    {
        init();
    }
    // Page `page` of image block `block` with the boot signature bytes 1 .. 4 set to `sig`.
    PageData page_with(u32 block, u32 page, std::array<u8, 4> sig, BlockWindow& w)
    {
        std::copy(sig.begin(), sig.end(), w.page_p(g, page) + 1);
        return page_data(*scheme, w, block, page);
    }
};
} // namespace

TEST(GmpfDaVinci, BootSignature)
{
    struct Case {
        std::array<u8, 4> bytes; // page bytes 1 .. 4
        bool refused;
    };
    const Case cases[] = {
        {{0xED, 0xAC, 0xA1, 0x00}, false},
        {{0xFF, 0xFF, 0xFF, 0xFF}, true},
        {{0xED, 0xAC, 0x00, 0x12}, false}, // a zero byte: not checked
        {{0xED, 0x12, 0xA1, 0x34}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        DaVinciRig rig;
        rig.power_up({});
        BlockWindow w(rig.g, 1);
        if (!c.refused) {
            EXPECT_EQ(rig.page_with(1, 0, c.bytes, w).data[0], w.page_p(rig.g, 0));
            continue;
        }
        const sim::HostError e = host_error([&] { rig.page_with(1, 0, c.bytes, w); });
        EXPECT_EQ(e.code(), 552u);
        EXPECT_EQ(e.line(), 482u);
        EXPECT_EQ(std::string(e.file()), "..\\BBMgr_MPF_DaVinci");
        EXPECT_EQ(e.message(), "Signature missing in image.");
        EXPECT_EQ(rig.events().back(), c.bytes[0] == 0xFF ? "Image does not have proper Signature- FF FF FF FF!"
                                                          : "Image does not have proper Signature- ED 12 A1 34!");
    }
    // Other pages of block 1 and page 0 of other blocks are not checked.
    DaVinciRig rig;
    rig.power_up({});
    BlockWindow w(rig.g, 1);
    EXPECT_NE(rig.page_with(1, 1, {0xFF, 0xFF, 0xFF, 0xFF}, w).data[0], nullptr);
    BlockWindow w2(rig.g, 2);
    EXPECT_NE(rig.page_with(2, 0, {0xFF, 0xFF, 0xFF, 0xFF}, w2).data[0], nullptr);
}

// A boot block (below "Kernel Block #", 50 when absent) goes only to the sockets where it is
// good; a block from the kernel block on is image data for all.
TEST(GmpfDaVinci, BadBootBlockLeftOut)
{
    DaVinciRig rig;
    rig.power_up({{{7, 60}, {}, {}, {}}});
    BlockWindow w(rig.g, 7);
    for (u32 page : {0u, 5u}) {
        const PageData d = page_data(*rig.scheme, w, 7, page);
        EXPECT_EQ(d.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(d.data[0], nullptr);
        for (std::size_t s = 1; s < 4; ++s)
            EXPECT_EQ(d.data[s], w.page_p(rig.g, page));
    }
    EXPECT_EQ(std::count(rig.events().begin(), rig.events().end(), "Device bad block igored DUT 4 block#: 7"), 1);
    // Block 60 is past the kernel block: skip-mapped in partition 3, image data everywhere.
    BlockWindow w60(rig.g, 59);
    const PageData d = page_data(*rig.scheme, w60, 59, 0);
    EXPECT_EQ(d.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(rig.at(60)[0], 61u);
}

// A kernel block inside the skip-mapped partition 3: the socket is left out only where the
// block it maps to is bad, never because a bad block has the image block's number.
TEST(GmpfDaVinci, KernelBlockInsideASkippedPartition)
{
    DaVinciRig rig({{"Kernel Block #", 40}});
    rig.power_up({{{25}, {}, {}, {}}});
    EXPECT_EQ(rig.at(25)[0], 26u);
    BlockWindow w(rig.g, 25);
    const PageData d = page_data(*rig.scheme, w, 25, 0);
    EXPECT_EQ(d.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(d.data[0], w.page_p(rig.g, 0));
}

// Partitions 1 and 2 keep their maps whatever their bad blocks; a socket fails there only when
// every block is bad. The same count in partition 3 beyond its spare blocks fails the socket.
TEST(GmpfDaVinci, PartitionsOneAndTwoInPlace)
{
    DaVinciRig rig({{"Debug Messages in Eventlog", 2}});
    std::vector<u32> all_of_two;
    for (u32 b = 10; b < 20; ++b)
        all_of_two.push_back(b);
    std::vector<u32> many_in_three;
    for (u32 b = 20; b < 31; ++b)
        many_in_three.push_back(b);
    EXPECT_FALSE(rig.power_up({{{2, 3, 12}, all_of_two, many_in_three, {}}}));
    EXPECT_EQ(rig.at(2), (std::array<u32, 4>{2, 2, 2, 2}));
    EXPECT_EQ(rig.at(4), (std::array<u32, 4>{4, 4, 4, 4}));
    EXPECT_EQ(rig.at(12), (std::array<u32, 4>{12, 12, 12, 12}));
    EXPECT_EQ(rig.at(20)[2], 31u);
    EXPECT_EQ(rig.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x2, 0, 1},
                                                                         {AlgorithmTypes::READ, 0x4, 0, 1}}));
    EXPECT_TRUE(rig.posted("Not enough good blocks in partition 1 on DUT3 \n"));
    EXPECT_TRUE(rig.posted("Not enough blocks in partition 2 on DUT2 \n"));
    EXPECT_TRUE(rig.posted("BB found & ignored for Skt: 4 P: 0 i:1 LogB:    2 Map2:    2 EndP:    9"));
    EXPECT_TRUE(rig.posted("BB found & ignored for Skt: 4 P: 1 i:3 LogB:   12 Map2:   12 EndP:   19"));
    EXPECT_TRUE(rig.posted("SKT:4, Blocks mapped 2 --> Not used"));
}

// Level 0: no boot-block lines, no "Not used" lines, no "BB found" lines.
TEST(GmpfDaVinci, LevelZeroLines)
{
    DaVinciRig rig({{"Debug Messages in Eventlog", 0}});
    rig.power_up({{{7, 25}, {}, {}, {}}});
    EXPECT_TRUE(rig.posted("SKT:4, Blocks mapped 25 --> 26"));
    EXPECT_FALSE(rig.posted("SKT:4, Blocks mapped 7 --> Not used"));
    BlockWindow w(rig.g, 7);
    EXPECT_EQ(page_data(*rig.scheme, w, 7, 0).data[0], nullptr);
    for (const std::string& e : rig.events())
        EXPECT_EQ(e.find("igored"), std::string::npos) << e;
    EXPECT_EQ(rig.scheme->BBMDisturbBlankCheck(), 1);
    EXPECT_EQ(rig.scheme->GetNumBlocksPreProg(), 0);
    EXPECT_EQ(rig.scheme->BB_QueryStyle(), BadBlockMgr::BBMARK_TABLE);
    EXPECT_EQ(rig.scheme->BB_TableGetNumPages(), 0);
}
