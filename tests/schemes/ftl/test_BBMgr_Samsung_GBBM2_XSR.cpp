// Scheme 262, Samsung GBBM2 XSR: settings and area checks, the partition list and page, the
// control and replacement blocks per socket, translation, and the pages of the control blocks on
// the test geometries (512 + 16 bytes on 8- and 16-bit buses, 1024 words on a 16-bit bus) and on
// this build's device.
#include <gtest/gtest.h>

#include "schemes/ftl/gbbm_rig.h"
#include "schemes/ftl/xsr_model.h"

using namespace gbbmtest;
using namespace xsrtest;
using testsupport::host_error;

namespace {
constexpr u32 kXsr = 262;
constexpr const char* kFile = "..\\BBMgr_Samsung_GBBM2_XSR";
// kSmallAreas on 32 blocks: 18 image blocks (device blocks 2 to 19), control blocks are logical
// 18 (first UPCB), 19 (second UPCB) and 20 (LPCB).
constexpr u32 kLogical = 18;

const std::vector<Partition> kThree{{1, 0x10, 0, 4}, {2, 0x20, 40, 6}, {0xABCD, 0x30, 200, 2}};

u32 control(GbbmRig& rig, u32 k, int s) { return rig.core().m_special_blk[k][s]; }
const BadBlockMgr::BadBlkTable* list(GbbmRig& rig, int s) { return rig.scheme().m_bad_blk_table_p[s]; }
Bytes built(GbbmRig& rig, u8 kind, int s) { return rig.core().m_SpecialPage_p[kind][static_cast<std::size_t>(s)]; }
} // namespace

TEST(BBMgr_Samsung_GBBM2_XSR, AreaChecksGeometriesAndSelection)
{
    struct Case {
        const char* text;
        Areas areas;
        u32 img_blocks = 32;
    };
    const Case cases[] = {
        {"RBA area is too small for the control blocks.", {2, 10, 30, 2}},
        {"Image blks exceed device blks", kSmallAreas, 33},
        {"UBA area exceeds device size.", {32, 10, 20, 12}},
        {"RBA area exceeds device size.", {2, 10, 21, 12}},
        {"RBA area is not at the end of the device", {2, 10, 19, 12}},
        {"UBA start block is in RBA area.", {20, 20, 20, 12}},
        {"Start of second partition is below UBA start", {4, 3, 20, 12}},
        {"Start of second partition overlaps with RBA area", {2, 20, 20, 12}},
    };
    for (const Case& c : cases) {
        Geometry g = small_geometry(512, 16, 8);
        g.img_blocks = c.img_blocks;
        GbbmRig rig(kXsr, g, xsr_settings(c.areas, kThree), false);
        const sim::HostError e = host_error([&] { rig.initialize(); });
        EXPECT_EQ(e.code(), 553u) << c.text;
        EXPECT_EQ(e.message(), c.text);
        EXPECT_EQ(e.file(), kFile);
    }
    {
        // Refused before the lists are sized from RBA size - 3.
        GbbmRig rig(kXsr, small_geometry(512, 16, 8), xsr_settings({2, 10, 30, 2}, kThree), false);
        host_error([&] { rig.initialize(); });
        EXPECT_EQ(rig.scheme().m_bad_blk_table_p[0], nullptr);
    }
    // Geometries whose pages would be put together past a page buffer.
    for (const Geometry& g : {small_geometry(512, 8, 8), small_geometry(512, 8, 16), small_geometry(1024, 32, 8),
                              small_geometry(1024, 16, 16)}) {
        GbbmRig rig(kXsr, g, xsr_settings(kSmallAreas, kThree), false);
        const sim::HostError e = host_error([&] { rig.initialize(); });
        EXPECT_EQ(e.code(), 552u) << g.page_size << " " << g.spare_words << " " << int{g.dev_width_bits};
        EXPECT_EQ(e.message(), "Not defined spare area.");
        EXPECT_EQ(e.file(), kFile);
    }
    // The UBA reaches the RBA whatever the image range; an unlocked start at the UBA start is
    // accepted; the three control blocks are selected in both lists.
    Geometry g = small_geometry(512, 16, 8);
    g.img_blocks = 10;
    GbbmRig rig(kXsr, g, xsr_settings({2, 2, 20, 12}, kThree), false);
    rig.host().select_all(false);
    rig.initialize();
    EXPECT_EQ(rig.scheme().m_blk_bad_max, 9u);
    EXPECT_EQ(rig.core().m_usLogBlkAmount, kLogical);
    EXPECT_EQ(rig.scheme().NumBlocksProgGet(), kLogical + 3);
    EXPECT_EQ(rig.scheme().NumBlocksReadGet(), kLogical);
    for (u32 b = 0; b < 32; ++b)
        for (int l : {0, 1})
            EXPECT_EQ(rig.host().SectorSelectGet(l, b), b >= kLogical && b < kLogical + 3) << b;
    EXPECT_EQ(rig.host().commits(), 1);
    const std::string& log = rig.host().event_log();
    EXPECT_NE(log.find("m_usRBAStartNo=20, m_usRBABlkAmount=12"), std::string::npos);
    EXPECT_NE(log.find("m_usUBAStartNo=2"), std::string::npos);
    EXPECT_NE(log.find("m_UnlockedAreaStartBlk=2"), std::string::npos);
    const std::string dbg = rig.bench().dbg().text();
    EXPECT_EQ(dbg.find("BBMgr_Samsung_GBBM2_XSR::ctor\nOK1\n"), 0u) << dbg;
    EXPECT_NE(dbg.find("m_Partition = 1, m_dwDevicePartitionID =    2, m_dwDevicePartitionAttribute =   20, "
                       "m_dwDevicePartitionStart =   28, m_dwDevicePartitionLength =    6, \n"),
              std::string::npos);
    EXPECT_NE(dbg.find("m_partition_num = 3\nOK1\n"), std::string::npos) << dbg;
}

TEST(BBMgr_Samsung_GBBM2_XSR, PartitionListsAndPage)
{
    struct Case {
        const char* name;
        std::vector<Partition> parts;
        std::vector<Partition> records;
    };
    std::vector<Partition> all(31);
    for (u32 i = 0; i < 31; ++i)
        all[i] = {i + 1, i, i + 1, 3};
    const Case cases[] = {
        {"starts 0, 40, 200", kThree, kThree},
        {"no partition setting", {}, {{0, 0, 0, 0}}},
        {"every start nonzero: a zero record after them", {{1, 1, 5, 4}, {2, 2, 9, 6}},
         {{1, 1, 5, 4}, {2, 2, 9, 6}, {0, 0, 0, 0}}},
        {"31 nonzero starts: capped at 31", all, all},
    };
    for (const Case& c : cases) {
        GbbmRig rig(kXsr, small_geometry(512, 16, 8), xsr_settings(kSmallAreas, c.parts));
        rig.power_up();
        // Page 2 of the LPCB block: the partition page, its spare area all 0xFF.
        EXPECT_EQ(rig.page(kLogical + 2, 2, 0), concat(partition_main(c.records, 512), Bytes(16, 0xFF))) << c.name;
        EXPECT_NE(rig.bench().dbg().text().find("m_partition_num = " + std::to_string(c.records.size()) + "\n"),
                  std::string::npos)
            << c.name;
    }
    {
        // "Partition 4 ID" without "Partition 4 Attribute" leaves the count at 3.
        sim::Settings s = xsr_settings(kSmallAreas, kThree);
        s.set_number("Partition 4 ID", 7);
        GbbmRig rig(kXsr, small_geometry(512, 16, 8), s);
        rig.power_up();
        EXPECT_EQ(rig.page(kLogical + 2, 3, 1), concat(partition_main(kThree, 512), Bytes(16, 0xFF)));
        EXPECT_NE(rig.host().event_log().find("Partition info number is 3 \nLast partition info = 3, ID = ABCD, "
                                              "Attribute =   30, Start =   C8, m_Length =    2, \n"),
                  std::string::npos)
            << rig.host().event_log();
    }
    {
        // Starts and lengths in bytes on this build's device: 64 pages of 2048 bytes a block.
        const u32 block = 64 * 2048;
        const std::vector<Partition> parts{{1, 0, 3 * block, 2 * block}, {2, 0, 3 * block - 1, block + 5}};
        GbbmRig rig(kXsr, Geometry{}, xsr_settings({0, 1000, 2000, 48}, parts, 1), false);
        rig.power_up();
        const Bytes page = built(rig, gbbm::kKindPartition, 0);
        const Bytes want = partition_main({{1, 0, 3, 2}, {2, 0, 2, 1}, {0, 0, 0, 0}}, 2048);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), page.begin()));
    }
}

TEST(BBMgr_Samsung_GBBM2_XSR, ControlAndReplacementBlocks)
{
    struct Case {
        const char* name;
        std::vector<u32> bad;
        std::array<u32, 3> controls; // first UPCB, second UPCB, LPCB
        std::vector<std::pair<u32, u32>> replacements;
        std::vector<std::pair<u32, u32>> ubmp, lbmp; // {bad, replacement - RBA start}
    };
    const Case cases[] = {
        {"no bad block", {}, {20, 21, 31}, {}, {}, {}},
        {"first RBA block bad", {20}, {21, 22, 31}, {{20, 20}}, {}, {}},
        {"locked bad blocks in list order", {4, 7}, {20, 21, 31}, {{4, 30}, {7, 29}}, {}, {{4, 10}, {7, 9}}},
        {"below the UBA, unlocked, RBA", {1, 12, 22, 31}, {20, 21, 30}, {{1, 29}, {12, 23}, {22, 22}, {31, 31}},
         {{12, 3}}, {{1, 9}}},
    };
    for (const Case& c : cases) {
        GbbmRig rig(kXsr, small_geometry(512, 16, 8), xsr_settings(kSmallAreas, kThree));
        rig.power_up(BadBlocks{{c.bad, {}, {}, {}}});
        for (u32 k = 0; k < 3; ++k) {
            EXPECT_EQ(control(rig, k, 0), c.controls[k]) << c.name << " control " << k;
            EXPECT_EQ(control(rig, k, 3), (std::array<u32, 3>{20, 21, 31})[k]) << c.name;
        }
        ASSERT_EQ(rig.scheme().m_bad_blk_cnt[0], c.replacements.size()) << c.name;
        for (std::size_t i = 0; i < c.replacements.size(); ++i) {
            EXPECT_EQ(list(rig, 0)[i].dwBadBlock, c.replacements[i].first) << c.name;
            EXPECT_EQ(list(rig, 0)[i].dwReplaceBlock, c.replacements[i].second) << c.name;
        }
        const Bytes ubmp = rig.page(kLogical, 4, 0), lbmp = rig.page(kLogical + 2, 4, 0);
        EXPECT_EQ(Bytes(ubmp.begin(), ubmp.begin() + 512), map_main(c.ubmp, 512)) << c.name;
        Bytes lbmp_want = map_main(c.lbmp, 512);
        lbmp_want[2] = 0x00; // the LBMP's header is FE FC 00 00
        EXPECT_EQ(Bytes(lbmp.begin(), lbmp.begin() + 512), lbmp_want) << c.name;
        // Logical block n goes to n + UBA start or its replacement; the control blocks to theirs.
        u32 physical[4];
        for (u32 n = 0; n < kLogical + 3; ++n) {
            rig.scheme().BlockNumTranslate(n, physical);
            u32 want = n >= kLogical ? c.controls[n - kLogical] : n + 2;
            for (const auto& [bad, repl] : c.replacements)
                if (n < kLogical && bad == n + 2)
                    want = repl;
            EXPECT_EQ(physical[0], want) << c.name << " logical " << n;
        }
    }
    GbbmRig rig(kXsr, small_geometry(512, 16, 8), xsr_settings(kSmallAreas, kThree));
    rig.power_up();
    u32 physical[4];
    rig.scheme().BlockNumTranslate(kLogical + 2, physical);
    EXPECT_EQ(physical[2], 31u);
    EXPECT_EQ(host_error([&] { rig.scheme().BlockNumTranslate(kLogical + 3, physical); }).code(), 40u);
    EXPECT_EQ(host_error([&] { rig.scheme().BlockNumTranslate(kLogical + 4, physical); }).code(), 40u);
    EXPECT_EQ(host_error([&] { rig.get(kLogical + 3, 0); }).code(), 40u);
    EXPECT_EQ(host_error([&] { rig.get(kLogical, 33); }).code(), 40u);
}

TEST(BBMgr_Samsung_GBBM2_XSR, MapTableTooSmallFor128Blocks)
{
    // 512 blocks of 4 pages; RBA 300 to 511 (up to 209 bad blocks); unlocked area from 50.
    const Geometry g{512, 512, 4, 300, 512, 16, 8};
    GbbmRig rig(kXsr, g, xsr_settings({2, 50, 300, 212}, kThree));
    std::vector<u32> bad;
    for (u32 b = 0; b < 128; ++b)
        bad.push_back(100 + b);
    rig.power_up(BadBlocks{{bad, {}, {}, {}}});
    EXPECT_NE(rig.host().event_log().find("Map table is too small for 128 blocks on DUT4 \n"), std::string::npos);
    ASSERT_EQ(rig.host().failures().size(), 1u);
    EXPECT_EQ(rig.host().failures()[0].mask, 1u);
    EXPECT_EQ(rig.page(512 - 214, 4, 0), Bytes(528, 0xFF)); // the failed socket's maps stay blank
}

TEST(BBMgr_Samsung_GBBM2_XSR, SmallPagesOnAnEightBitBus)
{
    // 1024 blocks of 32 pages, RBA 1000 to 1023: the UPCB spare starts with 1000 x 32.
    const Geometry g{1024, 1024, 32, 40, 512, 16, 8};
    GbbmRig rig(kXsr, g, xsr_settings({2, 10, 1000, 24}, kThree));
    rig.power_up(BadBlocks{{{5, 12}, {}, {}, {}}});
    const u32 logical = 1024 - 24 - 2;
    const Bytes upcb = control_main("ULOCKPCH", 1001, 512);
    const Bytes lpcb = control_main("LOCKPCHD", 1023, 512);
    Bytes lbmp = map_main({{5, 22}}, 512);
    lbmp[2] = 0x00;
    const Bytes ubmp = map_main({{12, 2}}, 512);
    const Bytes part = concat(partition_main(kThree, 512), Bytes(16, 0xFF));
    const Bytes blank(528, 0xFF);
    const auto code = hamming512(upcb, false);
    EXPECT_EQ(rig.page(logical, 0, 0), concat(upcb, Bytes{0x00, 0x7D, 0x00, 0xFE, 0xFF, 0xFF, code[0], code[1],
                                                           code[2], 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    for (u32 p = 0; p < 32; ++p) {
        const Bytes want0 = p < 2 ? concat(upcb, spare512(upcb, 32000)) : p < 4 ? blank : concat(ubmp, spare512(ubmp, 32002));
        EXPECT_EQ(rig.page(logical, p, 0), want0) << "UPCB page " << p;
        EXPECT_EQ(rig.page(logical + 1, p, 0), blank) << "second UPCB page " << p;
        const Bytes want2 =
            p < 2 ? concat(lpcb, spare512(lpcb, 1023 * 32)) : p < 4 ? part : concat(lbmp, spare512(lbmp, std::nullopt));
        EXPECT_EQ(rig.page(logical + 2, p, 0), want2) << "LPCB page " << p;
    }
    // Image blocks are the image's, for all sockets at once.
    const Got image = rig.get(17, 5);
    EXPECT_EQ(image.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(rig.bytes(image.data[0]), rig.image_page(17, 5));
}

TEST(BBMgr_Samsung_GBBM2_XSR, SmallPagesOnASixteenBitBusDoubled)
{
    for (u32 option : {0u, 1u}) {
        sim::Settings s = xsr_settings(kSmallAreas, kThree);
        s.set_number("sim.host_option_8", option);
        GbbmRig rig(kXsr, small_geometry(512, 16, 16), s);
        rig.power_up();
        Bytes spare(32, 0xFF);
        spare[5] = 0xFE;
        spare[21] = 0xFE;
        auto doubled = [&](Bytes main, u8 fill) {
            main.resize(1024, fill);
            Bytes b = concat(main, spare);
            if (option == 0)
                b = swapped_pairs(b);
            std::copy(b.begin(), b.begin() + 512, b.begin() + 512);
            return b;
        };
        Bytes lbmp = map_main({}, 512);
        lbmp[2] = 0x00;
        const Bytes blank(1056, 0xFF);
        const Bytes upcb = doubled(control_main("ULOCKPCH", 21, 512), 0xFF);
        EXPECT_EQ(rig.page(kLogical, 0, 1), upcb) << option;
        EXPECT_EQ(std::string(upcb.begin(), upcb.begin() + 8), option == 0 ? "LUCOPKHC" : "ULOCKPCH");
        EXPECT_EQ(rig.page(kLogical, 1, 1), blank);
        EXPECT_EQ(rig.page(kLogical, 2, 1), doubled(map_main({}, 512), 0xFF));
        EXPECT_EQ(rig.page(kLogical + 1, 0, 1), blank);
        EXPECT_EQ(rig.page(kLogical + 2, 0, 1), doubled(control_main("LOCKPCHD", 31, 512), 0xFF));
        EXPECT_EQ(rig.page(kLogical + 2, 1, 1), doubled(partition_main(kThree, 1024), 0x00));
        EXPECT_EQ(rig.page(kLogical + 2, 3, 1), doubled(lbmp, 0xFF));
        const Got five = rig.get(kLogical + 2, 5);
        EXPECT_EQ(five.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(rig.bytes(five.data[0]), blank);
    }
}

TEST(BBMgr_Samsung_GBBM2_XSR, LargePagesOnASixteenBitBusWithSectorCodes)
{
    for (u32 option : {0u, 1u}) {
        sim::Settings s = xsr_settings(kSmallAreas, kThree);
        s.set_number("sim.host_option_8", option);
        GbbmRig rig(kXsr, small_geometry(1024, 32, 16), s);
        rig.power_up(BadBlocks{{{4, 12}, {}, {}, {}}});
        const bool x = option == 0;
        const Bytes upcb = built_large(control_main("ULOCKPCH", 21, 512), x);
        const Bytes lpcb = built_large(control_main("LOCKPCHD", 31, 512), x);
        const Bytes part = built_large(partition_main(kThree, 2048), x);
        const Bytes ubmp = built_large(map_main({{12, 2}}, 512), x);
        Bytes lbmp_main = map_main({{4, 10}}, 512);
        lbmp_main[2] = 0x00;
        const Bytes lbmp = built_large(lbmp_main, x);
        Bytes marker(2112, 0xFF);
        marker[4] = 0x01;
        marker[5] = 0xF8;
        marker[6] = 0x00;
        marker[7] = 0x00;
        marker[2048 + 4] = 0xFE;
        auto headed = [](const Bytes& map) {
            Bytes h(2112, 0xFF);
            std::copy_n(map.begin(), 4, h.begin());
            return h;
        };
        const Bytes uhead = headed(ubmp), lhead = headed(lbmp);
        const Bytes blank(2112, 0xFF);
        for (u32 p = 0; p < 4; ++p) {
            const Bytes want0 = p == 0   ? with_codes(compose({&upcb, &upcb, &marker, &marker}, {&upcb, &upcb, &marker, &marker}))
                                : p == 1 ? with_codes(compose({&ubmp, &ubmp, &uhead, &uhead}, {&ubmp, &ubmp, &ubmp, &ubmp}))
                                         : blank;
            EXPECT_EQ(rig.page(kLogical, p, 0), want0) << option << " UPCB page " << p;
            const Bytes want2 = p == 0   ? with_codes(compose({&lpcb, &lpcb, &part, &part}, {&lpcb, &lpcb, &part, &part}))
                                : p == 1 ? with_codes(compose({&lbmp, &lbmp, &lhead, &lhead}, {&lbmp, &lbmp, &lbmp, &lbmp}))
                                         : blank;
            EXPECT_EQ(rig.page(kLogical + 2, p, 0), want2) << option << " LPCB page " << p;
            EXPECT_EQ(rig.page(kLogical + 1, p, 3), blank) << option << " second UPCB page " << p;
        }
        // The marker is written as it stands whatever the byte order.
        const Bytes page0 = rig.page(kLogical, 0, 2);
        EXPECT_EQ(Bytes(page0.begin() + 1028, page0.begin() + 1032), (Bytes{0x01, 0xF8, 0x00, 0x00}));
        EXPECT_EQ(page0[2048 + 32 + 4], 0xFE);
    }
}

TEST(BBMgr_Samsung_GBBM2_XSR, ThisBuildsDeviceServesImageBlocksOnly)
{
    Geometry g; // an image of 8 blocks keeps the test small; the UBA still reaches block 2000
    g.img_blocks = 8;
    GbbmRig rig(kXsr, g, xsr_settings({0, 1000, 2000, 48}, kThree));
    rig.power_up(BadBlocks{{{7}, {}, {}, {}}});
    const Got image = rig.get(7, 63);
    EXPECT_EQ(image.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(rig.bytes(image.data[0]), rig.image_page(7, 63));
    for (u32 block : {2000u, 2001u, 2002u}) {
        const sim::HostError e = host_error([&] { rig.get(block, 0); });
        EXPECT_EQ(e.code(), 552u);
        EXPECT_EQ(e.message(), "Under development.");
        EXPECT_EQ(e.file(), kFile);
    }
}
