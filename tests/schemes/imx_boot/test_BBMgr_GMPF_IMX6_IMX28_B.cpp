// Scheme 371: its constructor and destructor lines, settings and build line, the template from
// image page S, the program-list passes, the partition table's End check with its line, the
// plain mark keys, the maps with their assertion line, the block bounds, and the DBBT read-back
// of its own version-2 tables with its plain lines.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/debug.h"
#include "schemes/imx_boot/BBMgr_GMPF_IMX6_IMX28_B.h"
#include "schemes/imx_boot/imx_rig.h"
#include "tests/schemes/imx_boot/dbbt_model.h"

using namespace imxtest;
using testsupport::BadBlocks;
using testsupport::host_error;
using Gmpf = BBMgr_GMPF_IMX6_IMX28_B;
using imxmodel::Page;

namespace {
const std::vector<Slot> kFull = {{0, 99, 100}, {100, 199, 100}, {200, 299, 100}};
// Partition index 2 is blocks 10 to 20 with 8 blocks of data.
const std::vector<Slot> kEleven = {{0, 4, 5}, {5, 9, 5}, {10, 20, 8}};

// A blank image with "DBBT" at bytes 14 to 17 of page `page`.
std::vector<u8> template_image(u32 page)
{
    std::vector<u8> image = blank_image(page + 1);
    std::memcpy(image.data() + std::size_t{page} * kPageBytes + 14, "DBBT", 4);
    return image;
}
} // namespace

TEST(Gmpf371Object, LinesAndMasks)
{
    {
        Rig<Gmpf> rig(kFull);
        // Posted by the constructor, before any setting is asked.
        EXPECT_EQ(rig.host().events(), std::vector<std::string>{"BBMgr_GMPF_IMX6_IMX28_B: ctor\n"});
        EXPECT_TRUE(rig.host().keys_asked().empty());
        EXPECT_TRUE(rig.scheme->HasSpecialBBmark());
        EXPECT_EQ(rig.scheme->GetSpecialBBmark(), nullptr);
        rig.host().clear_records();
        rig.scheme.reset();
        EXPECT_EQ(rig.host().events(), std::vector<std::string>{"IMX6 dtor 40"});
    }
    Rig<Gmpf> rig(kFull);
    const std::size_t before = rig.host().live_allocations();
    rig.scheme->Initialize();
    rig.host().clear_records();
    rig.scheme.reset();
    EXPECT_EQ(rig.host().events(), std::vector<std::string>{"IMX6 dtor 65"});
    EXPECT_EQ(rig.host().live_allocations(), before);
}

TEST(Gmpf371Settings, DefaultsAndBuildLine)
{
    {
        Rig<Gmpf> rig(kFull);
        rig.host().clear_records();
        rig.scheme->Initialize();
        const Gmpf& s = *rig.scheme;
        EXPECT_EQ(rig.host().events(),
                  std::vector<std::string>{
                      "BBMgr_IMX6/iMX28_BBT built on May 27 2021 09:39:07 - FW Blk:8 FCB:4 DBBT:4 0 0 4096 dbg:1"});
        const std::vector<std::string> keys(rig.host().keys_asked().begin(), rig.host().keys_asked().begin() + 11);
        EXPECT_EQ(keys, (std::vector<std::string>{"BBT Enabled", "Debug Messages in Eventlog", "iMX FW Starting Block #",
                                                  "iMX DBBT Create?", "iMX FCB Copies", "iMX DBBT Copies (if enabled)",
                                                  "iMX DBBT Starting Page #", "iMX DBBT last partition included in DBBT",
                                                  "ChipID-Programming", "ChipID-Sector", "SIGNATURE"}));
        EXPECT_EQ(s.m_BBTEnabled, 0u);
        EXPECT_EQ(s.m_DBBTStartPage, 256u);
        EXPECT_EQ(s.m_DebugMsgs, 1u);
        EXPECT_EQ(s.m_ChipIdSector, 4096u);
        EXPECT_EQ(s.m_num_partitions, 3u);
        // "\n" on either side of the base set-up's own line; no template read.
        EXPECT_NE(rig.bench.dbg().text().find("\n"), std::string::npos);
        for (u8 b : s.m_DBBT_ImagePage0.span())
            ASSERT_EQ(b, 0);
    }

    // Long numbers: the line is cut at 99 characters.
    Rig<Gmpf> wide(kFull);
    wide.bench.settings().set_number("iMX FW Starting Block #", 4000000000u);
    wide.bench.settings().set_number("ChipID-Sector", 4000000000u);
    wide.bench.settings().set_number("iMX DBBT Copies (if enabled)", 0xFFFFFFFF);
    wide.host().clear_records();
    wide.scheme->Initialize();
    const std::string full = "BBMgr_IMX6/iMX28_BBT built on May 27 2021 09:39:07 - FW Blk:-294967296 FCB:4 "
                             "DBBT:ffffffff 0 0 -294967296 dbg:1";
    EXPECT_EQ(wide.host().events().front(), full.substr(0, 99));
}

// The template is image page S: offset S x page bytes, "DBBT" at bytes 14 to 17.
TEST(Gmpf371Settings, TemplateFromPageS)
{
    for (const u32 start : {0u, 3u}) {
        std::vector<u8> image = template_image(start);
        image[std::size_t{start} * kPageBytes + 100] = 0x5A;
        Rig<Gmpf> rig(kFull, image);
        rig.bench.settings().set_number("iMX DBBT Create?", 1);
        rig.bench.settings().set_number("iMX DBBT Starting Page #", start);
        rig.scheme->Initialize();
        const std::span<const u8> page = rig.scheme->m_DBBT_ImagePage0.span();
        EXPECT_TRUE(std::equal(page.begin(), page.end(), image.begin() + std::size_t{start} * kPageBytes));
        EXPECT_NE(rig.bench.dbg().text().find(strprintf("BBMgr_GMPF_IMX6_IMX28_B::Initialize: loading 2176 bytes from offset %08X\n",
                                            start * kPageBytes)),
                  std::string::npos);
    }
    {
        Rig<Gmpf> rig(kFull, template_image(1));
        rig.bench.settings().set_number("iMX DBBT Create?", 1);
        rig.bench.settings().set_number("iMX DBBT Starting Page #", 0);
        const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.file(), "..\\BBMgr_GMPF_IMX6_IMX28_B");
        EXPECT_EQ(e.message(), "Image: DBBT signature incorrect");
    }

    // A 528-byte page cannot hold the BCH-8 layout.
    testsupport::Geometry small;
    small.page_size = 512;
    small.spare_words = 16;
    for (const char* key : {"iMX DBBT Create?", "ChipID-Programming"}) {
        Rig<Gmpf> tiny(kFull, template_image(0), small);
        tiny.bench.settings().set_number(key, 1);
        tiny.bench.settings().set_number("iMX DBBT Starting Page #", 0);
        EXPECT_EQ(host_error([&] { tiny.scheme->Initialize(); }).message(), "DBBT page layout does not fit page size.");
    }
}

// The program list: one pass per slot from the last down, each committed, then the chip-ID
// block and its commit.
TEST(Gmpf371Lists, TrimmingExample)
{
    Rig<Gmpf> rig({{16, 99, 80}, {100, 2047, 1900}});
    rig.bench.settings().set_number("iMX FW Starting Block #", 0); // no boot area below 16
    rig.bench.settings().set_number("ChipID-Programming", 1);
    rig.bench.settings().set_number("ChipID-Sector", 17);
    rig.host().clear_records();
    rig.scheme->Initialize();
    std::vector<sim::ListCall> want = passes(13, {{2047, 2000}, {99, 96}, {15, 0}});
    want.push_back({1, 17, true});
    want.push_back(sim::kCommit);
    EXPECT_EQ(rig.host().list_calls(), want);
    EXPECT_EQ(rig.scheme->m_PartGapBlks[2], 48u);
    EXPECT_EQ(rig.scheme->m_PartGapBlks[1], 4u);
    EXPECT_EQ(rig.scheme->m_PartGapBlks[0], 16u);
    EXPECT_EQ(rig.host().events().back(), "iMX28 - Enabled CHIP_ID Block: 17");
}

// End at the device's block count is refused with its line; the last DBBT partition above 16 and
// a mark offset above 62 are refused.
TEST(Gmpf371Table, Refusals)
{
    {
        Rig<Gmpf> rig({{0, 99, 90}, {100, kDev, 1000}});
        rig.host().clear_records();
        const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "Partition End Address exceeds device size.");
        EXPECT_EQ(rig.host().events().back(),
                  "Partition Table Error: Partition End Address exceeds device size 1  2048 2048 ");
    }
    {
        Rig<Gmpf> rig(kFull);
        rig.bench.settings().set_number("iMX DBBT last partition included in DBBT", 17);
        EXPECT_EQ(host_error([&] { rig.scheme->Initialize(); }).message(),
                  "iMX DBBT last partition included in DBBT exceeds 16.");
    }
    Rig<Gmpf> rig(kFull);
    rig.bench.settings().set_number("Special BB Mark Valid", 1);
    rig.bench.settings().set_number("Bad Block Marker Offset", 63);
    EXPECT_EQ(host_error([&] { rig.scheme->Initialize(); }).message(), "Bad Block Marker Offset exceeds 62.");
    EXPECT_EQ(rig.scheme->GetSpecialBBmark(), nullptr);
}

// The mark settings under their plain keys.
TEST(Gmpf371Descriptor, PlainKeys)
{
    testsupport::Geometry wide = wide_geometry();
    Rig<Gmpf> rig(kFull, blank_image(), wide);
    rig.bench.settings().set_number("Special BB Mark Valid", 1);
    rig.bench.settings().set_number("Bad Block Marker Offset", 2);
    rig.bench.settings().set_number("Bad Block Mark Masks", 2);
    rig.scheme->Initialize();
    std::vector<u16> want(64, 0);
    want[0] = want[2] = 5;
    want[63] = 15;
    const u16* got = rig.scheme->GetSpecialBBmark();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::vector<u16>(got, got + 64), want);
}

// Partition index 2 (10..20, Length 8) in socket index 1.
TEST(Gmpf371Map, WorkedExamples)
{
    Rig<Gmpf> rig(kEleven);
    rig.scheme->Initialize();
    EXPECT_FALSE(rig.power_up({{{}, {12, 13}, {}, {}}}));
    EXPECT_EQ(rig.map(1, 11), 11u);
    EXPECT_EQ(rig.map(1, 12), 14u);
    EXPECT_EQ(rig.map(1, 20), 22u);
    EXPECT_TRUE(rig.host().failures().empty());

    EXPECT_FALSE(rig.power_up({{{}, {12, 13, 14, 15}, {}, {}}}));
    EXPECT_EQ(rig.host().events(), std::vector<std::string>{"Not enough blocks in partition 2 on DUT3 \n"});
    EXPECT_EQ(rig.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x02, 0, 1}}));

    EXPECT_FALSE(rig.power_up({{{}, {12, 21}, {}, {}}}));
    EXPECT_EQ(rig.map(1, 12), 13u);
    EXPECT_EQ(rig.map(1, 19), 20u);
    EXPECT_EQ(rig.map(1, 20), 22u);

    // Partition index 0 keeps its bad block, with the line at level 1; index 1 skips while DBBT
    // creation is off, and without a spare block its bad block pushes its last image block onto
    // partition index 2's first block: the socket falls short.
    EXPECT_FALSE(rig.power_up({{{2, 7}, {}, {}, {}}}));
    EXPECT_EQ(rig.map(0, 2), 2u);
    EXPECT_EQ(rig.map(0, 7), 8u);
    EXPECT_EQ(rig.map(0, 9), 10u);
    EXPECT_EQ(rig.host().events(),
              (std::vector<std::string>{"BB found & ignored for Skt: 4 P: 0 i:1 LogB:    2 Map2:    2 EndP:    4",
                                        "Not enough blocks in partition 1 on DUT4 \n"}));
    EXPECT_EQ(rig.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x01, 0, 1}}));
}

// A used partition with End 0xFFFFFFFF reaches the map's End assertion on the unit's line; the
// program list keeps to the device.
TEST(Gmpf371Map, EndPastDeviceRefused)
{
    Rig<Gmpf> rig({{0, 49, 50}, {100, kNone, 5}});
    rig.host().clear_records();
    const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.file(), "..\\BBMgr_GMPF_IMX6_IMX28_B");
    EXPECT_EQ(e.message(),
              "Partition 2 End 4294967295 lies past the device.");
    EXPECT_TRUE(rig.host().list_calls().empty());
}

TEST(Gmpf371Map, BoundsAndTranslation)
{
    const sim::HostError e = expect_chip_bounds_and_translation<Gmpf>(kFull, "Wrong Block # Passed In");
    EXPECT_EQ(e.line(), 1519u);
}

// At its default "iMX DBBT Starting Page #" (256, past a block's pages) no DBBT page is written
// and none is read back: no probe, no answer, no line, no socket failed; the marks decide.
TEST(Gmpf371Search, NoProbesPastABlocksPages)
{
    Rig<Gmpf> rig(kFull, template_image(256));
    rig.bench.settings().set_number("iMX DBBT Create?", 1);
    rig.scheme->Initialize();
    EXPECT_EQ(rig.scheme->BB_TableGetNumPages(), 0);
    rig.host().clear_records();
    EXPECT_EQ(rig.scheme->BB_InitialHandleBBMark(), 1);
    std::vector<u8> info(kDev, 0xEE);
    EXPECT_FALSE(rig.scheme->BB_GetBadBlockInfo(info.data()));
    EXPECT_EQ(info, std::vector<u8>(kDev, 0xEE));
    EXPECT_TRUE(rig.host().events().empty());
    EXPECT_TRUE(rig.host().failures().empty());
}

// Its own version-2 tables read back where it writes them: header at page S = 0 of a boot
// block, list page at page 4; a header of count 0 needs no list page. The lines of the probes
// from level 3, of the entries from level 2.
TEST(Gmpf371Search, OwnTablesAndLevels)
{
    const std::vector<u8> image = template_image(0);
    const Page tmpl(image.begin(), image.begin() + kPageBytes);
    const std::vector<u32> listed = {5, 300, 1500};
    for (const u32 level : {1u, 2u, 3u}) {
        SCOPED_TRACE(level);
        Rig<Gmpf> rig(kFull, image);
        rig.bench.settings().set_number("iMX DBBT Create?", 1);
        rig.bench.settings().set_number("iMX DBBT Starting Page #", 0);
        rig.bench.settings().set_number("Debug Messages in Eventlog", level);
        rig.scheme->Initialize();
        // Every socket's pages at pages 0 and 4 of boot block 0, where the read-back starts.
        const auto page_of = [&](std::size_t s, int block, int page) {
            if (block != 0 || (page != 0 && page != 4))
                return Page(kPageBytes, 0xFF);
            return page == 0 ? imxmodel::v2_dbbt_page(tmpl, s == 2 ? 0 : 3)
                             : imxmodel::v2_list_page(s == 2 ? std::vector<u32>{} : listed, kPageBytes, 2048);
        };
        std::vector<u8> info;
        rig.host().clear_records();
        ASSERT_TRUE(scan_probes(*rig.scheme, page_of, info));
        EXPECT_TRUE(rig.host().failures().empty());
        for (u32 b : listed)
            EXPECT_EQ(info[b], 0x0B) << b;
        EXPECT_EQ(std::count(info.begin(), info.end(), u8{0}), static_cast<long>(kDev) - 3);
        const std::vector<std::string>& ev = rig.host().events();
        const auto has = [&](const std::string& line) { return std::find(ev.begin(), ev.end(), line) != ev.end(); };
        EXPECT_EQ(has("TableQuery  pI, bchkI, pchkI  0 0 0"), level >= 3);
        EXPECT_TRUE(has("DBBT-Signature found-      Dut:4  indx:0  Adr: 16 BB Countt: 3"));
        EXPECT_EQ(has("  Tables here: DUT:  4 2 BB-cnt 3   BB-Blk#: 1500 220"), level >= 2);
        int block = 0, page = 0;
        rig.host().clear_records();
        rig.scheme->BB_TableQueryPage(0, block, page);
        EXPECT_EQ(rig.host().events().size(), level >= 3 ? 1u : 0u);
    }
}
