// Scheme 172, XSR with ADI solution: settings and checks, the boot area, the six control blocks
// and replacements, the pages of the control blocks on this build's page geometry with the XSR
// code in every spare group, and a whole job on four simulated devices of that page geometry.
#include <gtest/gtest.h>

#include <map>

#include "schemes/ftl/gbbm_rig.h"
#include "schemes/ftl/xsr_model.h"
#include "schemes/ftl/adi_job.h"

using namespace gbbmtest;
using namespace xsrtest;
using testsupport::host_error;

namespace {
// Checks scheme 172 against block places and page bytes that the tests work out for themselves.
// Most tests put settings and a page geometry into a rig, initialize the scheme, report bad blocks
// per socket, and then compare translated block numbers, replacement entries and pages. Expected
// pages are made in layers: a main area gets its spare bytes and code, then its first sector and
// spare group are laid into a composed page. The limits come from initialize, so bad blocks are
// reported after it. The last test runs a whole job against a hand-written model of four sockets.
constexpr u32 kAdi = 172;
constexpr const char* kFile = "..\\BBMgr_ADI_XSR";
// 32 blocks of 4 pages of 2048 + 128 bytes: boot area 0 to 7 (code 6 blocks), XSR area 8 to 19
// (unlocked from 12), RBA 20 to 31: control blocks are logical 20 to 25.
const Geometry kGeometry{32, 32, 4, 40, 2048, 128, 8};
// Control block k is logical block kRba + k, so 25 is the last one and 26 is the first number
// refused.
constexpr u32 kRba = 20;

// On kGeometry the values 12, 20, 12 and 6 pass the checks: the RBA ends at 20 + 12 = 32, the
// device size, and 6 code blocks leave 2 of the 8 boot blocks as padding.
sim::Settings adi_settings(u32 unlocked, u32 rba_start, u32 rba_blocks, u32 code, const std::vector<Partition>& parts)
{
    sim::Settings s;
    s.set_number("Unlocked area: Start block", unlocked);
    s.set_number("RBA area: Start block", rba_start);
    s.set_number("RBA area: Number of blocks", rba_blocks);
    s.set_number("BootCode SizeBlock", code);
    set_partitions(s, parts);
    s.set_number("Partition Table Format start size", 0);
    return s;
}
const std::vector<Partition> kTwo{{1, 0x10, 0, 4}, {2, 0x20, 0, 6}};

// The partition page's main area: "XSRPARTI", version 00 00 01 00, the count, the records,
// 0xFF to the end.
Bytes parti_main(const std::vector<Partition>& records)
{
    // The shared helper's page is the base; the signature, the version word and the tail are then
    // written over it. With two records the tail starts at 16 + 32 = 48, with none at 16, right
    // after the count.
    Bytes m = partition_main(records, 2048);
    const std::string sig = "XSRPARTI";
    std::copy(sig.begin(), sig.end(), m.begin());
    put_le32(m, 8, 0x00010000);
    std::fill(m.begin() + 16 + 16 * static_cast<std::ptrdiff_t>(records.size()), m.end(), u8{0xFF});
    return m;
}

// A built page of 2048 main bytes: `main` (0xFF after it), the spare bytes
// FF FF FF FF FF FE FF FF, the XSR code of the first sector by the bus word size, 0xFF; on a
// 16-bit bus with `exchange` the bytes of every word exchanged.
Bytes built(Bytes main, u32 word_size = 1, bool exchange = false, u32 spare_bytes = 128)
{
    // The order matters: the main area is padded first, the code is taken over unexchanged bytes,
    // and the exchange comes last over main and spare together. On an exchanged page the 0xFE of
    // spare byte 5 therefore lies at spare byte 4.
    main.resize(2048, 0xFF);
    Bytes spare(spare_bytes, 0xFF);
    spare[5] = 0xFE;
    const auto code = xsrmodel::get_ecc(main.data(), word_size);
    std::copy(code.begin(), code.end(), spare.begin() + 8);
    return exchange ? swapped_pairs(concat(main, spare)) : concat(main, spare);
}

// A page of four sectors and four slots (sector and slot 0 of each page given; blank for none).
Bytes composed(const std::array<const Bytes*, 4>& parts, u32 page_bytes = 2176)
{
    // A part listed twice gives two equal sectors with equal codes, because only its first sector
    // and first spare group are read. Bytes past the fourth slot, 2112 to 2175 of a 2176-byte
    // page, stay 0xFF.
    Bytes page(page_bytes, 0xFF);
    for (std::size_t k = 0; k < 4; ++k)
        if (parts[k]) {
            std::copy_n(parts[k]->begin(), 512, page.begin() + static_cast<std::ptrdiff_t>(512 * k));
            std::copy_n(parts[k]->begin() + 2048, 16, page.begin() + static_cast<std::ptrdiff_t>(2048 + 16 * k));
        }
    return page;
}

// Pages 0 and 1 of the UPCB and LPCB blocks, by {control block, page}.
std::map<std::pair<u32, u32>, Bytes> control_pages(u32 second_upcb, u32 second_lpcb,
                                                   const std::vector<std::pair<u32, u32>>& ubmp,
                                                   const std::vector<std::pair<u32, u32>>& lbmp,
                                                   const std::vector<Partition>& parts)
{
    // The number in each control page is that of the second block of its pair, for example 23 and
    // 30 when no RBA block is bad.
    const Bytes upcb = built(control_main("ULOCKPCH", second_upcb, 512));
    const Bytes lpcb = built(control_main("LOCKPCHD", second_lpcb, 512));
    const Bytes part = built(parti_main(parts));
    // A map entry holds the bad block and its replacement counted from the RBA start: block 14
    // replaced by block 24 is {14, 4}.
    const Bytes um = built(map_main(ubmp, 512)), lm = built(map_main(lbmp, 512)), em = built(map_main({}, 512));
    return {{{2, 0}, composed({&upcb, &upcb, nullptr, nullptr})},
            {{2, 1}, composed({&um, &um, &em, &em})},
            {{4, 0}, composed({&lpcb, &lpcb, &part, &part})},
            {{4, 1}, composed({&lm, &lm, &em, &em})}};
}
} // namespace

TEST(BBMgr_ADI_XSR, ChecksAndBlockLists)
{
    struct Case {
        const char* text;
        u32 unlocked, rba_start, rba_blocks, code;
        u32 img_blocks = 32;
    };
    // Each row breaks one rule of the accepted set. An RBA of 5 blocks cannot hold six control
    // blocks, and it starts at 27 so that it still ends at 32; 21 + 12 = 33 passes the end, 19 +
    // 12 = 31 stops short of it. Unlocked start 7 is below the XSR area at 8, and 20 is already in
    // the RBA.
    const Case cases[] = {
        {"RBA area is too small for the control blocks.", 12, 27, 5, 6},
        {"Image blks exceed device blks", 12, 20, 12, 6, 33},
        {"RBA area exceeds device size.", 12, 21, 12, 6},
        {"RBA area is not at the end of the device", 12, 19, 12, 6},
        {"Start of second partition is below UBA start", 7, 20, 12, 6},
        {"Start of second partition overlaps with RBA area", 20, 20, 12, 6},
        {"bootloader block size overlaps with XSR area", 12, 20, 12, 8},
    };
    for (const Case& c : cases) {
        Geometry g = kGeometry;
        g.img_blocks = c.img_blocks;
        GbbmRig rig(kAdi, g, adi_settings(c.unlocked, c.rba_start, c.rba_blocks, c.code, kTwo), false);
        const sim::HostError e = host_error([&] { rig.initialize(); });
        EXPECT_EQ(e.code(), 553u) << c.text;
        EXPECT_EQ(e.message(), c.text);
        EXPECT_EQ(e.file(), kFile);
    }
    // Every block is selected beforehand, so a block found unselected afterwards was taken out by
    // initialize.
    GbbmRig rig(kAdi, kGeometry, adi_settings(12, kRba, 12, 6, kTwo), false);
    rig.host().select_all(true);
    rig.initialize();
    // Of the 12 RBA blocks 6 are control blocks, which leaves 6 for replacements.
    EXPECT_EQ(rig.scheme().m_blk_bad_max, 6u);
    EXPECT_EQ(rig.scheme().NumBlocksProgGet(), kRba + 6);
    EXPECT_EQ(rig.scheme().NumBlocksReadGet(), kRba + 6);
    // List 1 loses the boot padding, blocks 6 and 7, and everything from 26 up; list 0 keeps all
    // 32 blocks.
    for (u32 b = 0; b < 32; ++b) {
        EXPECT_EQ(rig.host().SectorSelectGet(1, b), b < 6 || (b >= 8 && b < kRba + 6)) << b;
        EXPECT_EQ(rig.host().SectorSelectGet(0, b), 1) << b;
    }
    EXPECT_NE(rig.host().event_log().find("m_usRBAStartNo=20, m_usRBABlkAmount=12 m_dwBootLoaderBlks = 6"),
              std::string::npos);
}

TEST(BBMgr_ADI_XSR, BootAreaControlBlocksAndReplacements)
{
    struct Case {
        const char* name;
        std::vector<u32> bad;
        std::array<u32, 6> controls;
        std::array<u32, 8> boot;
        std::vector<std::pair<u32, u32>> replaced; // bad block, replacement (0: none)
    };
    // Boot blocks slide past bad ones and get no replacement, so with 2 and 5 bad the eighth boot
    // block lies at 9. The first four control blocks take good blocks from 20 upward, the last two
    // from 31 downward. Replacements follow on from there: unlocked 14 gets 25 after controls 20,
    // 22, 23 and 24, and locked 9 gets 29 below 30. A bad RBA block is entered as its own
    // replacement.
    const Case cases[] = {
        {"no bad block", {}, {20, 21, 22, 23, 31, 30}, {0, 1, 2, 3, 4, 5, 6, 7}, {}},
        {"boot bad 2 and 5", {2, 5}, {20, 21, 22, 23, 31, 30}, {0, 1, 3, 4, 6, 7, 8, 9}, {{2, 0}, {5, 0}}},
        {"locked 9, boot 6", {6, 9}, {20, 21, 22, 23, 31, 30}, {0, 1, 2, 3, 4, 5, 7, 8}, {{6, 0}, {9, 29}}},
        {"unlocked 14, RBA 21 and 31", {14, 21, 31}, {20, 22, 23, 24, 30, 29}, {0, 1, 2, 3, 4, 5, 6, 7},
         {{14, 25}, {21, 21}, {31, 31}}},
    };
    for (const Case& c : cases) {
        GbbmRig rig(kAdi, kGeometry, adi_settings(12, kRba, 12, 6, kTwo));
        rig.power_up(BadBlocks{{c.bad, {}, {}, {}}});
        // BlockNumTranslate fills one physical number per socket, so the array needs four places.
        u32 physical[4];
        for (u32 k = 0; k < 6; ++k) {
            rig.scheme().BlockNumTranslate(kRba + k, physical);
            EXPECT_EQ(physical[0], c.controls[k]) << c.name << " control " << k;
        }
        for (u32 b = 0; b < 8; ++b) {
            rig.scheme().BlockNumTranslate(b, physical);
            EXPECT_EQ(physical[0], c.boot[b]) << c.name << " boot " << b;
            EXPECT_EQ(physical[1], b);
        }
        // The list is read by position, so the replaced rows must stand in the same order as the
        // bad blocks reported.
        const BadBlockMgr::BadBlkTable* list = rig.scheme().m_bad_blk_table_p[0];
        for (std::size_t i = 0; i < c.replaced.size(); ++i)
            EXPECT_EQ(list[i].dwReplaceBlock, c.replaced[i].second) << c.name << " " << c.replaced[i].first;
    }
    {
        // Bad 9 gets the block below the second LPCB and an LBMP entry; bad 6 neither.
        GbbmRig rig(kAdi, kGeometry, adi_settings(12, kRba, 12, 6, {}));
        // Block 29 replaces 9, and 29 - 20 = 9 is the second number of the LBMP entry.
        rig.power_up(BadBlocks{{{6, 9}, {}, {}, {}}});
        const auto want = control_pages(23, 30, {}, {{9, 9}}, {});
        EXPECT_EQ(rig.page(kRba + 4, 1, 0), want.at({4, 1}));
        EXPECT_EQ(rig.page(kRba + 4, 0, 0), want.at({4, 0})); // no partition: count 0, no record
    }
    // Too little padding: "need" is the padding the code leaves, the socket its host number.
    GbbmRig rig(kAdi, kGeometry, adi_settings(12, kRba, 12, 6, kTwo));
    // The bad blocks are reported by hand here so that the failure can be watched. Three bad boot
    // blocks exceed the two blocks of padding, which fails the socket with index 1, shown as DUT3
    // in the log and as bit 1 in the mask.
    rig.initialize();
    testsupport::SchemeBench::report(rig.scheme(), BadBlocks{{{}, {1, 2, 3}, {}, {}}});
    rig.scheme().BadBlocksReadNotify();
    EXPECT_NE(rig.host().event_log().find("There are too many bad blocks in BootLoader Area on the device need:2 "
                                          "blocks of padding on DUT3 \n"),
              std::string::npos);
    ASSERT_EQ(rig.host().failures().size(), 1u);
    EXPECT_EQ(rig.host().failures()[0].mask, 0x2);
}

TEST(BBMgr_ADI_XSR, ControlPagesOnThisBuildsPageGeometry)
{
    GbbmRig rig(kAdi, kGeometry, adi_settings(12, kRba, 12, 6, kTwo));
    rig.power_up(BadBlocks{{{}, {9, 14}, {}, {}}});
    for (int s : {0, 1}) {
        // Socket 0 has no bad block and empty maps. On socket 1 block 14 moves to 24 and block 9
        // to 29, giving entries {14, 4} and {9, 9}; the control blocks stay where they are, so 23
        // and 30 hold for both.
        const auto want = s == 0 ? control_pages(23, 30, {}, {}, kTwo) : control_pages(23, 30, {{14, 4}}, {{9, 9}}, kTwo);
        for (const auto& [at, page] : want)
            EXPECT_EQ(rig.page(kRba + at.first, at.second, s), page) << s << " control " << at.first << " page " << at.second;
        for (u32 p = 2; p < 4; ++p)
            EXPECT_EQ(rig.page(kRba + 2, p, s), Bytes(2176, 0xFF));
    }
    // Control blocks 0 and 1 hold nothing that differs by socket, so one blank page is handed out
    // in gang mode.
    for (u32 k : {0u, 1u}) {
        const Got g = rig.get(kRba + k, 0);
        EXPECT_EQ(g.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(rig.bytes(g.data[0]), Bytes(2176, 0xFF));
    }
    for (u32 k : {3u, 5u})
        EXPECT_EQ(rig.page(kRba + k, 0, 2), Bytes(2176, 0xFF));
    // Logical 26 is one past the last control block, and both translation and page requests refuse
    // it with code 40.
    u32 physical[4];
    EXPECT_EQ(host_error([&] { rig.scheme().BlockNumTranslate(kRba + 6, physical); }).code(), 40u);
    EXPECT_EQ(host_error([&] { rig.get(kRba + 6, 0); }).code(), 40u);
}

TEST(BBMgr_ADI_XSR, LargePagesOnASixteenBitBus)
{
    // Host option 0 expects the bytes of each word exchanged, option 1 expects them in plain
    // order. The page is 1024 + 32 words, or 2112 bytes.
    for (u32 option : {0u, 1u}) {
        sim::Settings s = adi_settings(12, kRba, 12, 6, kTwo);
        s.set_number("sim.host_option_8", option);
        GbbmRig rig(kAdi, Geometry{32, 32, 4, 40, 1024, 32, 16}, s);
        rig.power_up(BadBlocks{{{9}, {}, {}, {}}});
        const bool x = option == 0;
        const Bytes upcb = built(control_main("ULOCKPCH", 23, 512), 2, x, 64);
        const Bytes lpcb = built(control_main("LOCKPCHD", 30, 512), 2, x, 64);
        const Bytes part = built(parti_main(kTwo), 2, x, 64);
        const Bytes lm = built(map_main({{9, 9}}, 512), 2, x, 64), em = built(map_main({}, 512), 2, x, 64);
        EXPECT_EQ(rig.page(kRba + 2, 0, 0), composed({&upcb, &upcb, nullptr, nullptr}, 2112)) << option;
        EXPECT_EQ(rig.page(kRba + 4, 0, 0), composed({&lpcb, &lpcb, &part, &part}, 2112)) << option;
        EXPECT_EQ(rig.page(kRba + 4, 1, 0), composed({&lm, &lm, &em, &em}, 2112)) << option;
        // This looks at the expected page itself, to show that the helper really exchanged the
        // bytes in one case and not in the other.
        EXPECT_EQ(std::string(upcb.begin(), upcb.begin() + 8), x ? "LUCOPKHC" : "ULOCKPCH");
    }
}

TEST(BBMgr_ADI_XSR, WholeJobOnFourDevices)
{
    using namespace jobtest;
    const sim::TestDeviceShape shape{32, 4, 2048, 128, 8, 4};
    const std::array<std::set<u32>, 4> bad{{{2, 5}, {}, {6, 9, 21}, {14, 31}}};
    // Per socket: boot places, control blocks, replacements, map entries.
    struct SocketModel {
        std::array<u32, 8> boot;
        std::array<u32, 6> controls;
        std::map<u32, u32> replacement;
        std::vector<std::pair<u32, u32>> ubmp, lbmp;
    };
    // Written out by hand from the bad blocks above. On socket 2 the bad RBA block 21 pushes the
    // first controls to 20, 22, 23 and 24; on socket 3 the bad block 31 moves the last two down to
    // 30 and 29, and block 14 goes to 24, entry {14, 4}.
    const std::array<SocketModel, 4> model{{
        {{0, 1, 3, 4, 6, 7, 8, 9}, {20, 21, 22, 23, 31, 30}, {}, {}, {}},
        {{0, 1, 2, 3, 4, 5, 6, 7}, {20, 21, 22, 23, 31, 30}, {}, {}, {}},
        {{0, 1, 2, 3, 4, 5, 7, 8}, {20, 22, 23, 24, 31, 30}, {{9, 29}}, {}, {{9, 9}}},
        {{0, 1, 2, 3, 4, 5, 6, 7}, {20, 21, 22, 23, 30, 29}, {{14, 24}}, {{14, 4}}, {}},
    }};
    adijob::Model job;
    // Maps a logical block to its place on one socket: boot blocks and control blocks come from
    // their tables, the rest stay put unless replaced. k must stay below logical_end, 26, because
    // the control table has six places.
    job.place = [&model](std::size_t s, u32 k) -> u32 {
        const SocketModel& m = model[s];
        if (k < 8)
            return m.boot[k];
        if (k >= kRba)
            return m.controls[k - kRba];
        return m.replacement.count(k) ? m.replacement.at(k) : k;
    };
    // Logical blocks 0 to 19 come from the image, 20 to 25 are the control blocks.
    job.image_end = kRba;
    job.logical_end = kRba + 6;
    // Writes the expected control pages into the model device at the physical blocks of this
    // socket. Entries 3 and 5 of controls are the second UPCB and LPCB, whose numbers the control
    // pages carry.
    job.built_pages = [&model](std::size_t s, ExpectedDevice& d) {
        const SocketModel& m = model[s];
        for (const auto& [at, page] : control_pages(m.controls[3], m.controls[5], m.ubmp, m.lbmp, kTwo))
            d.program(m.controls[at.first], at.second, page.data());
    };
    adijob::run_and_check(kAdi, shape, bad, adi_settings(12, kRba, 12, 6, kTwo), job);
}
