// Scheme 77, Samsung GBBM 2.2 for partition-information files: the partition list, settings and
// area checks, the six special blocks and replacements per socket, translation, and the pages
// handed out on the 512-word test geometries.
#include <gtest/gtest.h>

#include "schemes/ftl/gbbm_rig.h"

using namespace gbbmtest;
using testsupport::host_error;

namespace {
constexpr u32 kPia = 77;
constexpr const char* kFile = "..\\BBMgr_GBBM2_PIA_RFS121";
// kSmallAreas on 32 blocks: 18 image blocks, special blocks are logical 18 to 23.
constexpr u32 kLogical = 18;

// Starts from the shared GBBM settings and swaps the single OS block range for a partition list. A
// format of 0 takes starts and lengths in blocks, while 1 takes them in bytes.
sim::Settings pia_settings(const Areas& a, const std::vector<Partition>& parts, u32 format = 0)
{
    sim::Settings s = gbbm_settings(a);
    s.erase("OS: Start block");
    s.erase("OS: Number of blocks");
    set_partitions(s, parts);
    s.set_number("Partition Table Format start size", format);
    return s;
}

// The ID 0xABCD, attribute 0x30 and start 10 of the last entry have visible hex forms, so the log
// check further down can tell hexadecimal output from decimal.
const std::vector<Partition> kThree{{1, 0x10, 0, 4}, {2, 0x20, 4, 6}, {0xABCD, 0x30, 10, 2}};

// The special block k of socket s.
u32 special(GbbmRig& rig, u32 k, int s) { return rig.core().m_special_blk[k][s]; }


// A partition page's main area with the given records.
Bytes partition_main(const std::vector<Partition>& records, u32 main_bytes)
{
    // Filling with 0xFF first leaves whatever follows the last record in the erased state, which
    // is what the scheme is expected to hand out there.
    Bytes m(main_bytes, 0xFF);
    const std::string sig = "XSRPARTI";
    std::copy(sig.begin(), sig.end(), m.begin());
    // Writes the low byte first, so 0x00011000 becomes 00 10 01 00. There is no bounds check: the
    // caller must keep the offset plus 4 within main_bytes.
    auto le32 = [&m](std::size_t at, u32 v) {
        for (int i = 0; i < 4; ++i)
            m[at + i] = static_cast<u8>(v >> (8 * i));
    };
    le32(8, 0x00011000);
    le32(12, static_cast<u32>(records.size()));
    // Records are 16 bytes each and follow a 16-byte header. A 512-byte page therefore holds at
    // most 31: the last starts at 16 + 16 * 30 = 496 and ends exactly at 512.
    for (std::size_t j = 0; j < records.size(); ++j) {
        le32(16 + 16 * j, records[j].id);
        le32(20 + 16 * j, records[j].attr);
        le32(24 + 16 * j, records[j].start);
        le32(28 + 16 * j, records[j].length);
    }
    return m;
}
} // namespace

TEST(BBMgr_GBBM2_PIA_RFS121, PartitionLists)
{
    struct Case {
        const char* name;
        std::vector<Partition> parts;
        // Whether the event log must contain the partition summary after power-up.
        bool texts;
        // The records expected on the partition page, which can be fewer than the configured
        // partitions.
        std::vector<Partition> records;
    };
    // 31 partitions with four values each make the 124 keys of the case name and fill the 512-byte
    // page to its last byte. The starts run 0, 3, 6 and so on, so only the first is zero.
    std::vector<Partition> all(31);
    for (u32 i = 0; i < 31; ++i)
        all[i] = {i + 1, i, i * 3, 3};
    // A start of 0 after the first entry ends the list: that entry is still recorded, but the
    // third partition behind it is dropped, leaving two records. A nonzero first start is accepted
    // as it is, and an empty list still yields a page with a count of 0.
    const Case cases[] = {
        {"three", kThree, true, kThree},
        {"all 124 keys", all, false, all},
        {"second start 0", {{1, 1, 0, 4}, {2, 2, 0, 6}, {3, 3, 10, 2}}, true, {{1, 1, 0, 4}, {2, 2, 0, 6}}},
        {"none", {}, true, {}},
        {"every start nonzero", {{1, 1, 5, 4}, {2, 2, 9, 6}}, true, {{1, 1, 5, 4}, {2, 2, 9, 6}}},
    };
    for (const Case& c : cases) {
        // A fresh rig for each case keeps the event log and debug text of one case from satisfying
        // the searches of the next.
        GbbmRig rig(kPia, small_geometry(512, 16, 8), pia_settings(kSmallAreas, c.parts));
        rig.power_up();
        const std::string& log = rig.host().event_log();
        EXPECT_EQ(log.find("Partition info number is") != std::string::npos, c.texts) << c.name;
        EXPECT_NE(rig.bench().dbg().text().find("m_partition_num = " + std::to_string(c.records.size()) + "\n"),
                  std::string::npos)
            << c.name;
        // The partition page is page 2 of special block 4.
        EXPECT_EQ(rig.page(kLogical + 4, 2, 0), concat(partition_main(c.records, 512), Bytes(16, 0xFF))) << c.name;
    }
    {
        // Only initialize() runs here, so the summary must already be logged before any bad blocks
        // are reported. ID, attribute, start and length are printed in hexadecimal: start 10
        // appears as A.
        GbbmRig rig(kPia, small_geometry(512, 16, 8), pia_settings(kSmallAreas, kThree));
        rig.initialize();
        EXPECT_NE(rig.host().event_log().find("Partition info number is 3 \n"), std::string::npos);
        EXPECT_NE(rig.host().event_log().find("Last partition info = 3, ID = ABCD, Attribute =   30, Start =    A, "
                                              "m_Length =    2, \n"),
                  std::string::npos)
            << rig.host().event_log();
    }
    {
        // With no partitions, the line about the last partition is still printed, with zeros in
        // its fields.
        GbbmRig rig(kPia, small_geometry(512, 16, 8), pia_settings(kSmallAreas, {}));
        rig.initialize();
        EXPECT_NE(rig.host().event_log().find("Partition info number is 0 \nLast partition info = 0, ID =    0, "
                                              "Attribute =    0, Start =    0, m_Length =    0, \n"),
                  std::string::npos)
            << rig.host().event_log();
    }
}

TEST(BBMgr_GBBM2_PIA_RFS121, StartsAndLengthsInBytes)
{
    // 32 pages of 512 bytes: 16384 bytes a block; 1.5 blocks is block 1.
    const std::vector<Partition> parts{{1, 0, 0, 16384 * 2}, {2, 0, 16384 + 8192, 16384 * 3 + 1}};
    {
        GbbmRig rig(kPia, small_geometry(512, 16, 8), pia_settings(kSmallAreas, parts, 1));
        rig.power_up();
        EXPECT_EQ(rig.page(kLogical + 4, 3, 1),
                  concat(partition_main({{1, 0, 0, 2}, {2, 0, 1, 3}}, 512), Bytes(16, 0xFF)));
    }
    // The format setting is required at power-up.
    sim::Settings s = pia_settings(kSmallAreas, parts);
    s.erase("Partition Table Format start size");
    // The start-up steps are called one by one, because initialize() has to succeed without the
    // setting and only BadBlocksReadNotify() may raise the error. Wrapping the whole sequence
    // would not show which step failed.
    GbbmRig missing(kPia, small_geometry(512, 16, 8), s);
    missing.initialize();
    testsupport::SchemeBench::report(missing.scheme(), {});
    const sim::HostError e = host_error([&] { missing.scheme().BadBlocksReadNotify(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Missing parameter: Partition Table Format start size");
}

TEST(BBMgr_GBBM2_PIA_RFS121, SettingsChecksAndSelection)
{
    struct Case {
        const char* text;
        Areas areas;
        // Applied over the geometry's own value, so that the two image size cases can keep valid
        // areas.
        u32 img_blocks = 32;
    };
    // The area cases each break one rule on a 32-block device. 21 + 12 = 33 runs past the end, 19
    // + 12 = 31 stops short of it, an unlocked start of 20 meets the RBA start of 20, and an RBA
    // of 5 blocks cannot hold six special blocks.
    const Case cases[] = {
        {"Image blks exceed device blks", kSmallAreas, 33},
        {"RBA area exceeds device size.", {2, 10, 21, 12}},
        {"RBA area is not at the end of the device", {2, 10, 19, 12}},
        {"Start of second partition overlaps with RBA area", {2, 20, 20, 12}},
        {"RBA area is too small for the special blocks.", {2, 10, 27, 5}},
        {"Image blks too few for UBA and RBA area", kSmallAreas, 13},
    };
    for (const Case& c : cases) {
        Geometry g = small_geometry(512, 16, 8);
        g.img_blocks = c.img_blocks;
        GbbmRig rig(kPia, g, pia_settings(c.areas, kThree), false);
        const sim::HostError e = host_error([&] { rig.initialize(); });
        EXPECT_EQ(e.code(), 553u) << c.text;
        EXPECT_EQ(e.message(), c.text);
        EXPECT_EQ(e.file(), kFile);
    }
    // Geometries whose layouts do not fit a page buffer.
    for (const Geometry& g : {small_geometry(512, 8, 8), small_geometry(512, 8, 16), small_geometry(1024, 32, 8),
                              small_geometry(2048, 32, 8), small_geometry(2048, 64, 16), small_geometry(1024, 16, 16)}) {
        GbbmRig rig(kPia, g, pia_settings(kSmallAreas, kThree), false);
        const sim::HostError e = host_error([&] { rig.initialize(); });
        EXPECT_EQ(e.code(), 552u) << g.page_size << " " << g.spare_words;
        EXPECT_EQ(e.message(), "Not defined spare area.");
    }
    // An empty locked area is accepted; the six special blocks are selected by logical number.
    GbbmRig rig(kPia, small_geometry(512, 16, 8), pia_settings({2, 2, 20, 12}, kThree), false);
    // Everything is deselected beforehand, so any block found selected afterwards was selected by
    // initialize() itself.
    rig.host().select_all(false);
    rig.initialize();
    // The RBA has 12 blocks and six go to the special blocks, which leaves six for replacements.
    EXPECT_EQ(rig.scheme().m_blk_bad_max, 6u);
    EXPECT_EQ(rig.scheme().NumBlocksProgGet(), kLogical + 6);
    EXPECT_EQ(rig.scheme().NumBlocksReadGet(), kLogical + 6);
    for (u32 b = 0; b < 32; ++b)
        for (int list : {0, 1})
            EXPECT_EQ(rig.host().SectorSelectGet(list, b), b >= kLogical && b < kLogical + 6) << b;
    // The selection changes must reach the host in a single commit, not one for each block.
    EXPECT_EQ(rig.host().commits(), 1);
    EXPECT_NE(rig.bench().dbg().text().find("BBMgr_GBBM2_PIA_RFS121::ctor\n"), std::string::npos);
}

TEST(BBMgr_GBBM2_PIA_RFS121, SpecialAndReplacementBlocks)
{
    struct Case {
        const char* name;
        std::vector<u32> bad;
        std::array<u32, 6> specials;
        std::vector<std::pair<u32, u32>> replacements;
    };
    // Specials 0 to 3 take good blocks upwards from RBA start 20, and 4 and 5 downwards from block
    // 31. Replacements continue from both ends: unlocked blocks (10 and up) rise from 24, locked
    // ones fall from 29. In "replacement order", block 5 gets 27 because 28 is bad. A bad block
    // inside the RBA is listed with itself as its replacement. The last case uses up all six
    // spares, 24 to 29.
    const Case cases[] = {
        {"no bad block", {}, {20, 21, 22, 23, 31, 30}, {}},
        {"RBA start + 1", {21}, {20, 22, 23, 24, 31, 30}, {{21, 21}}},
        {"last block", {31}, {20, 21, 22, 23, 30, 29}, {{31, 31}}},
        {"replacement order", {1, 5, 6, 12, 14, 28}, {20, 21, 22, 23, 31, 30},
         {{1, 29}, {5, 27}, {6, 26}, {12, 24}, {14, 25}, {28, 28}}},
        {"exactly the maximum", {3, 4, 5, 11, 12, 13}, {20, 21, 22, 23, 31, 30},
         {{3, 29}, {4, 28}, {5, 27}, {11, 24}, {12, 25}, {13, 26}}},
    };
    for (const Case& c : cases) {
        GbbmRig rig(kPia, small_geometry(512, 16, 8), pia_settings(kSmallAreas, kThree));
        // Only socket 0 gets bad blocks. Socket 1 must keep the default special blocks, which
        // shows that the tables are kept per socket.
        rig.power_up(BadBlocks{{c.bad, {}, {}, {}}});
        for (u32 k = 0; k < 6; ++k) {
            EXPECT_EQ(special(rig, k, 0), c.specials[k]) << c.name << " special " << k;
            EXPECT_EQ(special(rig, k, 1), (std::array<u32, 6>{20, 21, 22, 23, 31, 30})[k]) << c.name;
        }
        // An ASSERT, because the loop below indexes the list by the expected count and would read
        // entries that were not filled in if the counts differed.
        ASSERT_EQ(rig.scheme().m_bad_blk_cnt[0], c.replacements.size()) << c.name;
        const BadBlockMgr::BadBlkTable* list = rig.scheme().m_bad_blk_table_p[0];
        for (std::size_t i = 0; i < c.replacements.size(); ++i) {
            EXPECT_EQ(list[i].dwBadBlock, c.replacements[i].first) << c.name;
            EXPECT_EQ(list[i].dwReplaceBlock, c.replacements[i].second) << c.name << " bad " << list[i].dwBadBlock;
        }
        // Logical block n goes to n + UBA start or its replacement; the specials to theirs.
        u32 physical[4];
        // The test on n < kLogical matters: with block 21 bad, logical 19 is special block 1 at
        // physical 22, yet 19 + 2 = 21 would otherwise match the bad entry and give 21. Logical 0
        // is physical 2, so a replaced block 1 appears in the list but is not reached by
        // translation.
        for (u32 n = 0; n < kLogical + 6; ++n) {
            rig.scheme().BlockNumTranslate(n, physical);
            u32 want = n >= kLogical ? c.specials[n - kLogical] : n + 2;
            for (const auto& [bad, repl] : c.replacements)
                if (n < kLogical && bad == n + 2)
                    want = repl;
            EXPECT_EQ(physical[0], want) << c.name << " logical " << n;
        }
        EXPECT_NE(rig.bench().dbg().text().find(" m_first_UPCB_blk[0] = " + std::to_string(c.specials[2]) +
                                                " m_first_LPCB_blk[0] = " + std::to_string(c.specials[4]) + "\n"),
                  std::string::npos);
    }
    GbbmRig rig(kPia, small_geometry(512, 16, 8), pia_settings(kSmallAreas, kThree));
    rig.power_up();
    u32 physical[4];
    // Logical 23 is the last special block, so 24 is the first number past the end. Translation
    // and page requests must refuse it with the same code.
    EXPECT_EQ(host_error([&] { rig.scheme().BlockNumTranslate(kLogical + 6, physical); }).code(), 40u);
    EXPECT_EQ(host_error([&] { rig.scheme().BlockNumTranslate(kLogical + 7, physical); }).code(), 40u);
    EXPECT_EQ(host_error([&] { rig.get(kLogical + 6, 0); }).code(), 40u);
    EXPECT_EQ(host_error([&] { rig.get(kLogical, 33); }).code(), 40u);
}

TEST(BBMgr_GBBM2_PIA_RFS121, SmallPagesOnAnEightBitBus)
{
    GbbmRig rig(kPia, small_geometry(512, 16, 8), pia_settings(kSmallAreas, kThree));
    // One bad block per kind: 1 and 5 belong in the locked map, 12 in the unlocked map, and 25
    // lies in the RBA, so it appears in neither map.
    rig.power_up(BadBlocks{{{1, 5, 12, 25}, {}, {}, {}}});
    const Bytes upcb = control_main("ULOCKPCH", 23, 512);
    const Bytes lpcb = control_main("LOCKPCHD", 31, 512);
    // Map entries hold the replacement as an offset from RBA start 20: block 12 goes to 24, stored
    // as 4, while 1 and 5 go to 29 and 28, stored as 9 and 8.
    const Bytes ubmp = map_main({{12, 4}}, 512);
    const Bytes lbmp = map_main({{1, 9}, {5, 8}}, 512);
    const Bytes part = concat(partition_main(kThree, 512), Bytes(16, 0xFF));
    const Bytes blank(528, 0xFF);
    // Both blocks share one layout: pages 0 and 1 hold the control data, 2 and 3 are blank in the
    // UPCB but carry the partition list in the LPCB, and the map repeats from page 4 to the end.
    // The UPCB map's spare number is 640 + 2 = 642.
    for (u32 p = 0; p < 32; ++p) {
        // RBA start 20 x 32 pages = 640; the last block's page 31 x 32 = 992.
        const Bytes want2 = p < 2 ? concat(upcb, spare512(upcb, 640)) : p < 4 ? blank : concat(ubmp, spare512(ubmp, 642));
        EXPECT_EQ(rig.page(kLogical + 2, p, 0), want2) << "UPCB page " << p;
        const Bytes want4 = p < 2 ? concat(lpcb, spare512(lpcb, 992)) : p < 4 ? part : concat(lbmp, spare512(lbmp, std::nullopt));
        EXPECT_EQ(rig.page(kLogical + 4, p, 0), want4) << "LPCB page " << p;
        for (u32 k : {0u, 1u}) {
            const Got g = rig.get(kLogical + k, p);
            EXPECT_EQ(g.mode, BadBlockMgr::DATA_MODE_GANG);
            EXPECT_EQ(rig.bytes(g.data[0]), blank);
        }
        for (u32 k : {3u, 5u})
            EXPECT_EQ(rig.page(kLogical + k, p, 2), blank);
    }
    EXPECT_EQ(rig.page(kLogical + 4, 4, 0)[512], 0xFE); // the LBMP's spare starts without a page number
    // Socket 1 has no bad blocks, so its map is empty, but its spare number is still 642 because
    // that depends on the shared RBA start and not on the bad blocks.
    EXPECT_EQ(rig.page(kLogical + 2, 4, 1), concat(map_main({}, 512), spare512(map_main({}, 512), 642)));
    // Special blocks always include the spare words.
    rig.scheme().m_prog_spare = 0;
    // With spare programming off, an image page shrinks to its 512 main bytes, while a special
    // block stays at 512 + 16 = 528.
    EXPECT_EQ(rig.scheme().NumWordsProgPerPageGet(kLogical, 0), 528u);
    EXPECT_EQ(rig.scheme().NumWordsProgPerPageGet(0, 0), 512u);
    // Image blocks are the image's, for all sockets at once.
    const Got image = rig.get(17, 5);
    EXPECT_EQ(image.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(rig.bytes(image.data[0]), rig.image_page(17, 5));
}

TEST(BBMgr_GBBM2_PIA_RFS121, SmallPagesOnASixteenBitBusDoubled)
{
    for (u32 option : {0u, 1u}) {
        sim::Settings s = pia_settings(kSmallAreas, kThree);
        // Option 0 expects the bytes of each 16-bit word to be swapped and option 1 expects them
        // as built, so both byte orders are covered.
        s.set_number("sim.host_option_8", option);
        GbbmRig rig(kPia, small_geometry(512, 16, 16), s);
        rig.power_up();
        Bytes spare(32, 0xFF);
        spare[5] = 0xFE;
        spare[21] = 0xFE;
        // Builds a page of 512 main bytes, 512 filler bytes and 32 spare bytes, 1056 in all, then
        // copies the first half of the main area over the filler. Copying after the swap makes
        // both halves carry the same byte order.
        auto doubled = [&](const Bytes& main512) {
            Bytes built = concat(concat(main512, Bytes(512, 0xFF)), spare);
            if (option == 0)
                built = swapped_pairs(built);
            std::copy(built.begin(), built.begin() + 512, built.begin() + 512);
            return built;
        };
        const Bytes blank(1056, 0xFF);
        const Bytes upcb = doubled(control_main("ULOCKPCH", 23, 512));
        // One page now holds two copies, so each item takes one page where the 8-bit layout takes
        // two: control data on page 0, blank or partition list on page 1, and the map from page 2.
        EXPECT_EQ(rig.page(kLogical + 2, 0, 2), upcb) << option;
        EXPECT_EQ(rig.page(kLogical + 2, 1, 2), blank);
        EXPECT_EQ(rig.page(kLogical + 2, 3, 2), doubled(map_main({}, 512)));
        EXPECT_EQ(rig.page(kLogical + 4, 0, 2), doubled(control_main("LOCKPCHD", 31, 512)));
        EXPECT_EQ(rig.page(kLogical + 4, 1, 2), doubled(partition_main(kThree, 512)));
        EXPECT_EQ(rig.page(kLogical + 4, 2, 2), doubled(map_main({}, 512)));
        EXPECT_EQ(rig.get(kLogical + 4, 4).mode, BadBlockMgr::DATA_MODE_GANG);
        // Literal checks that do not depend on the helper: swapping turns "ULOCKPCH" into
        // "LUCOPKHC" and moves the 0xFE marks from spare bytes 5 and 21 to 4 and 20.
        EXPECT_EQ(std::string(upcb.begin(), upcb.begin() + 8), option == 0 ? "LUCOPKHC" : "ULOCKPCH");
        EXPECT_EQ(upcb[1024 + (option == 0 ? 4 : 5)], 0xFE);
        EXPECT_EQ(upcb[1024 + (option == 0 ? 20 : 21)], 0xFE);
    }
}

TEST(BBMgr_GBBM2_PIA_RFS121, MapSectorHolds127Entries)
{
    // 512 blocks of 4 pages; RBA 300 to 511 (up to 206 bad blocks); unlocked area from 50.
    const Geometry g{512, 512, 4, 300, 512, 16, 8};
    // Both counts stay well below the 206 replacements available, so it is the room in the map,
    // not the supply of spare blocks, that separates 127 from 128.
    for (u32 count : {127u, 128u}) {
        GbbmRig rig(kPia, g, pia_settings({2, 50, 300, 212}, kThree));
        std::vector<u32> bad;
        // Bad blocks run from 100 to at most 227, all inside the unlocked area of 50 to 299, so
        // they all land in the one map under test.
        for (u32 b = 0; b < count; ++b)
            bad.push_back(100 + b);
        rig.power_up(BadBlocks{{bad, {}, {}, {}}});
        // The RBA and the two blocks below the UBA start are not image blocks, so the special
        // blocks begin at logical 298 and the UPCB is 300.
        const u32 logical = 512 - 212 - 2;
        const std::string text = "Map table is too small for 128 blocks on DUT4 \n"; // socket index 0
        EXPECT_EQ(rig.host().event_log().find(text) != std::string::npos, count == 128) << count;
        const Bytes ubmp = rig.page(logical + 2, 4, 0);
        if (count == 128) {
            EXPECT_EQ(ubmp, Bytes(528, 0xFF)); // the failed socket's maps stay blank
            // Overflow must fail a single socket, and the test moves on because there is no map
            // content to compare.
            ASSERT_EQ(rig.host().failures().size(), 1u);
            continue;
        }
        std::vector<std::pair<u32, u32>> entries;
        // Special blocks occupy offsets 0 to 3 of the RBA, so the replacements start at offset 4:
        // block 100 maps to 4 and block 226 to 130.
        for (u32 b = 0; b < count; ++b)
            entries.emplace_back(100 + b, 4 + b);
        EXPECT_EQ(Bytes(ubmp.begin(), ubmp.begin() + 512), map_main(entries, 512));
        EXPECT_TRUE(rig.host().failures().empty());
    }
}
