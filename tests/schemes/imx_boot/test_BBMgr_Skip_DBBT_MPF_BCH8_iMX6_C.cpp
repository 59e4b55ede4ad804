// Scheme 372: no line on construction, its nine settings and build line (cut to
// the message buffer), the DBBT template from the block behind the FCB copies,
// the page geometry, the program list pass by pass, the partition table with
// its fourth key and each slot checked whole, the maps' plain lines and their
// assertion, the descriptor's plain keys, the host memory with the destructor's
// mask, the translation, counts, table queries and byte routines, and its place
// in the registry.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "tests/schemes/imx_boot/c8_rig.h"
#include "tests/schemes/imx_boot/dbbt_model.h"

using namespace imxtest;
using imxmodel::Page;
using testsupport::host_error;

namespace {
const std::vector<Slot> kFull = {{0, 99, 100}, {100, 199, 100}, {200, 299, 100}};
const std::vector<Slot> kTen = {{0, 4, 5}, {5, 9, 5}, {10, 19, 8}, {30, 39, 10}};
constexpr const char* kFile = "..\\BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C";

std::vector<sim::ListCall> with_commit(std::vector<sim::ListCall> calls)
{
    calls.push_back(sim::kCommit);
    return calls;
}
} // namespace

TEST(ImxC8Settings, DefaultsKeysAndBuildLine)
{
    {
        C8Rig rig(kFull);
        EXPECT_TRUE(rig.host().events().empty()); // construction posts nothing
        rig.bench.settings().set_number("iMX DBBT Starting Page #", 9);
        rig.scheme->Initialize();
        const C8& s = *rig.scheme;
        EXPECT_EQ(rig.host().events(),
                  std::vector<std::string>{"BBMgr_IMX28_BBT built on May 27 2021 09:39:08 - FW Blk:8 "
                                           "FCB:4 DBBT:4 0 0 4096 dbg:1"});
        const std::vector<std::string>& asked = rig.host().keys_asked();
        EXPECT_EQ(std::vector<std::string>(asked.begin(), asked.begin() + 10),
                  (std::vector<std::string>{"BBT Enabled", "Debug Messages in Eventlog", "iMX FW Starting Block #",
                                            "iMX DBBT Create?", "iMX FCB Copies", "iMX DBBT Copies (if enabled)",
                                            "iMX DBBT last partition included in DBBT", "ChipID-Programming",
                                            "ChipID-Sector", "SIGNATURE"}));
        const auto slot1 = std::find(asked.begin(), asked.end(), "QMP Partition 1 Start");
        ASSERT_LE(slot1 + 4, asked.end());
        EXPECT_EQ(std::vector<std::string>(slot1, slot1 + 4),
                  (std::vector<std::string>{"QMP Partition 1 Start", "QMP Partition 1 End", "QMP Partition 1 Length",
                                            "QMP Partition 1 Attribute"}));
        EXPECT_EQ(std::count(asked.begin(), asked.end(), "iMX DBBT Starting Page #"), 0);
        EXPECT_EQ(s.m_BBTEnabled, 0u);
        EXPECT_EQ(s.m_DebugMsgs, 1u);
        EXPECT_EQ(s.m_ChipIdSector, 4096u);
        EXPECT_EQ(s.m_NumPartitions, 3u);
        // Slots 15 to 4 take nothing out, slot 3 the blocks behind the last
        // partition's data.
        EXPECT_EQ(rig.host().list_calls(), with_commit(passes(12, {{kDev - 1, 300}, kNothing, kNothing, kNothing})));
        EXPECT_EQ(rig.scheme->GetNumBlocksPreProg(), 0);
        EXPECT_EQ(rig.scheme->BBMDisturbBlankCheck(), 1);
        EXPECT_EQ(rig.scheme->BB_QueryStyle(), 2);
        EXPECT_EQ(rig.scheme->BB_TableGetNumPages(), 0); // no DBBT written, none read back
        EXPECT_TRUE(rig.scheme->HasSpecialBBmark());
        EXPECT_EQ(rig.scheme->GetSpecialBBmark(), rig.scheme->m_SpecialBBMark_p.get());
    }

    // A line longer than the message buffer is cut at its 99th character.
    C8Rig wide(kFull);
    wide.bench.settings().set_number("BBT Enabled", 7);
    wide.bench.settings().set_number("iMX FW Starting Block #", 0x80000000);
    wide.bench.settings().set_number("iMX DBBT Copies (if enabled)", 0xFFFFFFFF);
    wide.bench.settings().set_number("ChipID-Sector", 0x80000000);
    wide.scheme->Initialize();
    const std::string full = strprintf("BBMgr_IMX28_BBT built on May 27 2021 09:39:08 - FW Blk:%d "
                                       "FCB:%x DBBT:%x %x %d "
                                       "%d dbg:%d",
                                       INT_MIN, 4, 0xFFFFFFFFu, 0, 0, INT_MIN, 1);
    ASSERT_GT(full.size(), 99u);
    EXPECT_EQ(wide.host().events(), std::vector<std::string>{full.substr(0, 99)});
    EXPECT_EQ(wide.scheme->m_BBTEnabled, 7u);
}

// With "iMX DBBT Create?" the template is page 0 of image block "iMX FCB
// Copies", with "DBBT" at bytes 14 to 17; "iMX DBBT Starting Page #" plays no
// part.
TEST(ImxC8Settings, DbbtTemplate)
{
    for (const u32 copies : {2u, 4u}) {
        SCOPED_TRACE(copies);
        const std::vector<u8> image = b8_image(copies);
        C8Rig rig(kFull, image);
        rig.bench.settings().set_number("iMX FCB Copies", copies);
        rig.bench.settings().set_number("iMX DBBT Starting Page #", 1);
        rig.created();
        const std::size_t offset = std::size_t{copies} * 64 * kPageBytes;
        const std::span<const u8> page = rig.scheme->m_DBBT_ImagePage0.span();
        EXPECT_TRUE(std::equal(page.begin(), page.end(), image.begin() + static_cast<long>(offset)));
        EXPECT_NE(
            rig.bench.dbg().text().find(strprintf("BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::Initialize: loading 2176 bytes "
                                                  "from offset %08X\n",
                                                  static_cast<unsigned>(offset))),
            std::string::npos);
    }
    std::vector<u8> image = b8_image();
    image[std::size_t{4} * 64 * kPageBytes + 17] = 'X';
    C8Rig rig(kFull, image);
    const sim::HostError e = host_error([&] { rig.created(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.file(), kFile);
    EXPECT_EQ(e.message(), "Image: DBBT signature incorrect");
}

// With DBBT creation or chip-ID programming on, a page must hold ten metadata
// bytes and at least one chunk with its parity (525 bytes each); no upper
// bound.
TEST(ImxC8Settings, PageGeometry)
{
    struct Case {
        u32 page_words, spare_words;
        const char* key;
        bool refused;
    };
    const Case cases[] = {
        {512, 16, "ChipID-Programming", true},                                                // 528 < 535
        {512, 32, "ChipID-Programming", false},                                               // 544
        {8192, 448, "ChipID-Programming", false},       {256, 8, "ChipID-Programming", true}, // no whole chunk
        {512, 16, "Debug Messages in Eventlog", false}, {512, 16, "iMX DBBT Create?", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.page_words << " " << c.key);
        testsupport::Geometry g;
        g.page_size = c.page_words;
        g.spare_words = c.spare_words;
        C8Rig rig(kFull, blank_image(), g);
        rig.bench.settings().set_number(c.key, 1);
        rig.bench.settings().set_number("ChipID-Sector", 100);
        if (c.refused) {
            const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
            EXPECT_EQ(e.code(), 553u);
            EXPECT_EQ(e.message(), "DBBT page layout does not fit page size.");
        } else {
            EXPECT_NO_THROW(rig.scheme->Initialize());
        }
    }
}

// Partition 1 at 16..99 with 80 blocks, partition 2 at 100..2047 with 1900:
// slot 2 takes out 2047..2000, slot 1 99..96, slot 0 15..0, each pass
// committed; then the chip-ID block.
TEST(ImxC8Lists, PassPerSlotAndChipId)
{
    C8Rig rig({{16, 99, 80}, {100, kDev - 1, 1900}});
    rig.bench.settings().set_number("iMX FW Starting Block #", 0); // no boot area below 16
    rig.bench.settings().set_number("ChipID-Programming", 1);
    rig.bench.settings().set_number("ChipID-Sector", 2010);
    rig.scheme->Initialize();
    std::vector<sim::ListCall> want = passes(13, {{kDev - 1, 2000}, {99, 96}, {15, 0}});
    want.push_back({1, 2010, true});
    EXPECT_EQ(rig.host().list_calls(), with_commit(want));
    EXPECT_EQ(rig.host().events().back(), "iMX28 - Enabled CHIP_ID Block: 2010");
    EXPECT_EQ(rig.scheme->m_PartGapBlks[0], 16u);
    EXPECT_EQ(rig.scheme->m_PartGapBlks[1], 4u);
    EXPECT_EQ(rig.scheme->m_PartGapBlks[2], 48u);
}

// Every slot needs its Attribute key, read after its Length; each slot is
// checked whole before the next one is read; an End at the device's block count
// is refused with its line.
TEST(ImxC8Table, FourKeysPerSlotCheckedWhole)
{
    {
        Rig<C8> rig(kFull);
        slottest::set_attributes(rig.bench.settings(), {}, 15);
        const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "Missing parameter: QMP Partition 16 Attribute");
        const std::vector<std::string>& asked = rig.host().keys_asked();
        EXPECT_EQ(std::vector<std::string>(asked.end() - 4, asked.end()),
                  (std::vector<std::string>{"QMP Partition 16 Start", "QMP Partition 16 End", "QMP Partition 16 Length",
                                            "QMP Partition 16 Attribute"}));
    }
    {
        // Slot index 1 fails before slot 16's missing key is reached.
        Rig<C8> rig({{0, 99, 90}, {200, 150, 10}});
        slottest::set_attributes(rig.bench.settings(), {}, 15);
        const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
        EXPECT_EQ(e.message(), "Partition Start address exceeds end address.");
        EXPECT_EQ(rig.host().events().back(), "Partition Table Error: Partition Start address exceeds end "
                                              "address 1  2048 200 150");
    }
    {
        C8Rig rig({{0, 99, 90}, {100, kDev, 1000}});
        const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
        EXPECT_EQ(e.message(), "Partition End Address exceeds device size.");
        EXPECT_EQ(rig.host().events().back(), "Partition Table Error: Partition End Address exceeds device "
                                              "size 1  2048 2048 ");
    }
    C8Rig rig(kTen);
    rig.bench.settings().set_number("iMX DBBT last partition included in DBBT", 17);
    EXPECT_EQ(host_error([&] { rig.scheme->Initialize(); }).message(),
              "iMX DBBT last partition included in DBBT exceeds 16.");
}

// Index 1 is laid block for block with "iMX DBBT Create?"; level 1 posts the
// found-and-ignored lines, level 2 the tables; a used slot without an End fails
// its assertion on line 1699.
TEST(ImxC8Map, LinesAndAssertion)
{
    {
        C8Rig rig(kTen, b8_image());
        rig.created(2);
        rig.host().clear_records();
        EXPECT_FALSE(rig.power_up({{{}, {7}, {3}, {}}}));
        EXPECT_EQ(rig.map(1, 7), 7u);
        const std::vector<std::string>& ev = rig.host().events();
        ASSERT_GE(ev.size(), 3u);
        EXPECT_EQ(ev[0], "BB found & ignored for Skt: 3 P: 1 i:1 LogB:    7 Map2:  "
                         "  7 EndP:    9");
        EXPECT_EQ(ev[1], "BB found & ignored for Skt: 2 P: 0 i:1 LogB:    3 Map2:  "
                         "  3 EndP:    4");
        EXPECT_NE(std::find(ev.begin(), ev.end(), "Skt P StartB EndB Size BB"), ev.end());
        EXPECT_NE(std::find(ev.begin(), ev.end(), "  3 1    5    9    5    1"), ev.end());
        EXPECT_EQ(ev.back(), "SKT:3, Blocks mapped 7 --> Not used");
    }

    // A partition in use without an End is refused at Initialize.
    C8Rig open({{0, 99, 90}, {100, kNone, 10}});
    const sim::HostError e = host_error([&] { open.scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.file(), kFile);
    EXPECT_EQ(e.message(),
              "Partition 2 End 4294967295 lies past the device.");
}

TEST(ImxC8Descriptor, PlainKeys)
{
    testsupport::Geometry wide;
    wide.page_size = 256;
    wide.spare_words = 8;
    wide.dev_width_bits = 16;
    struct Case {
        testsupport::Geometry geometry;
        u32 offset, masks;
        std::vector<std::pair<u32, u16>> codes;
    };
    for (const Case& c : {Case{{}, 2, 0, {{0, 3}, {2, 3}}}, Case{wide, 2, 2, {{0, 5}, {2, 5}, {5, 5}}}}) {
        C8Rig rig(kFull, blank_image(), c.geometry);
        rig.bench.settings().set_number("Special BB Mark Valid", 1);
        rig.bench.settings().set_number("Bad Block Marker Offset", c.offset);
        rig.bench.settings().set_number("Bad Block Mark Masks", c.masks);
        rig.scheme->Initialize();
        std::vector<u16> want(64, 0);
        want[63] = 15;
        for (const auto& [entry, code] : c.codes)
            want[entry] = code;
        const u16* got = rig.scheme->GetSpecialBBmark();
        EXPECT_EQ(std::vector<u16>(got, got + 64), want);
    }
    C8Rig rig(kFull);
    rig.bench.settings().set_number("Special BB Mark Valid", 1);
    rig.bench.settings().set_number("Bad Block Marker Offset", 63);
    EXPECT_EQ(host_error([&] { rig.scheme->Initialize(); }).message(), "Bad Block Marker Offset exceeds 62.");
}

// The destructor returns every buffer and posts the encoder's mask: 0x65 after
// a complete Initialize, 0 without one; every buffer comes back whichever
// allocation is refused.
TEST(ImxC8Lifecycle, MemoryAndDestructorMask)
{
    for (const bool initialized : {true, false}) {
        C8Rig rig(kFull);
        const std::size_t before = rig.host().live_allocations();
        if (initialized)
            rig.scheme->Initialize();
        rig.host().clear_records();
        rig.scheme.reset();
        EXPECT_EQ(rig.host().events(), std::vector<std::string>{initialized ? "IMX28 dtor 65" : "IMX28 dtor 0"});
        EXPECT_EQ(rig.host().live_allocations(), before);
    }
    u32 taken = 0;
    {
        C8Rig rig(kFull);
        const u32 first = rig.host().alloc_count();
        rig.scheme->Initialize();
        taken = rig.host().alloc_count() - first;
    }
    std::set<std::string> messages;
    for (u32 fail_at = 1; fail_at <= taken; ++fail_at) {
        SCOPED_TRACE(fail_at);
        C8Rig rig(kFull);
        const std::size_t before = rig.host().live_allocations();
        rig.bench.settings().set_number("sim.alloc_fail_at", rig.host().alloc_count() + fail_at);
        const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        messages.insert(e.message());
        rig.scheme.reset();
        EXPECT_EQ(rig.host().live_allocations(), before);
    }
    EXPECT_TRUE(messages.count("Malloc for index_of is not successful."));
    EXPECT_TRUE(messages.count("Malloc for dataP[j] is not successful."));
    EXPECT_TRUE(messages.count("Malloc is not successful."));
}

// The program range is the device, a chip-ID block on it included; one past it is refused with
// chip-ID programming on. The last block translated, the next one refused.
TEST(ImxC8Routines, TranslationAndCounts)
{
    struct Case {
        u32 prog, sector;
    };
    for (const Case& c : {Case{1, 100}, Case{0, 4096}, Case{1, kDev}}) {
        C8Rig rig(kFull);
        rig.bench.settings().set_number("ChipID-Programming", c.prog);
        rig.bench.settings().set_number("ChipID-Sector", c.sector);
        if (c.prog != 0 && c.sector >= kDev) {
            const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
            EXPECT_EQ(e.code(), 553u);
            EXPECT_EQ(e.message(), "ChipID-Sector 2048 lies past the device's 2048 blocks.");
            continue;
        }
        rig.scheme->Initialize();
        EXPECT_EQ(rig.scheme->NumBlocksProgGet(), kDev);
        EXPECT_EQ(rig.scheme->NumBlocksReadGet(), kDev);
    }
    C8Rig rig(kFull);
    rig.scheme->Initialize();
    rig.power_up({});
    EXPECT_EQ(rig.at(kDev - 1), (std::array<u32, 4>{kDev - 1, kDev - 1, kDev - 1, kDev - 1}));
    const sim::HostError e = host_error([&] { rig.at(kDev); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.file(), kFile);
    EXPECT_EQ(e.message(), "Wrong Block # Passed In");
    EXPECT_TRUE(rig.scheme->IsPartitionUsed(2));
    EXPECT_FALSE(rig.scheme->IsPartitionUsed(3));
}

// Probe 7 is the list page (page 4) of block 7, the DBBT area's last block, and the last probe;
// its line from level 1. Without a fingerprint on any socket nothing is failed and the marks
// decide.
TEST(ImxC8Routines, TableQueries)
{
    for (const u32 level : {0u, 1u}) {
        C8Rig rig(kFull, b8_image());
        rig.created(level);
        rig.host().clear_records();
        int block = -1, page = -1;
        EXPECT_FALSE(rig.scheme->BB_TableQueryPage(8, block, page));
        EXPECT_EQ(block, -1);
        EXPECT_EQ(page, -1);
        EXPECT_TRUE(rig.scheme->BB_TableQueryPage(7, block, page));
        EXPECT_EQ(block, 7);
        EXPECT_EQ(page, 4);
        EXPECT_EQ(rig.host().events(), level ? std::vector<std::string>{"TableQuery  pI, bchkI, pchkI  7 7 4"}
                                             : std::vector<std::string>{});
        EXPECT_TRUE(rig.scheme->BB_InitialHandleBBMark());
        std::vector<u8> info(kDev, 0xEE);
        EXPECT_FALSE(rig.scheme->BB_GetBadBlockInfo(info.data()));
        EXPECT_TRUE(rig.host().failures().empty());
    }
}

// Width 8 takes the low byte of each word (source bytes 1, 3 and 5 for three
// words), width 16 the words whole; another width is refused; pairs are
// exchanged in place.
TEST(ImxC8Routines, ByteRoutines)
{
    C8Rig rig(kFull);
    const u8 src[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    u8 dst[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    rig.scheme->Flexmemcpy(dst, reinterpret_cast<const be16*>(src), 3, 8);
    EXPECT_EQ(Page(dst, dst + 6), Page({0xA1, 0xA3, 0xA5, 0xEE, 0xEE, 0xEE}));
    rig.scheme->Flexmemcpy(dst, reinterpret_cast<const be16*>(src), 3, 16);
    EXPECT_EQ(Page(dst, dst + 6), Page(src, src + 6));
    const sim::HostError e = host_error([&] { rig.scheme->Flexmemcpy(dst, reinterpret_cast<const be16*>(src), 3, 4); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.file(), kFile);
    EXPECT_EQ(e.message(), "Flexmemcpy Error\n");
    u8 pairs[4] = {0x01, 0x02, 0x03, 0x04};
    C8::SwapEndianBuff(pairs, 4);
    EXPECT_EQ(Page(pairs, pairs + 4), Page({0x02, 0x01, 0x04, 0x03}));
}

TEST(ImxC8Routines, Registry)
{
    testsupport::SchemeBench bench;
    slottest::set_slots(bench.settings(), kFull);
    slottest::set_attributes(bench.settings(), {}, 16);
    testsupport::SchemePtr<> scheme = bench.construct(372);
    ASSERT_NE(scheme, nullptr);
    EXPECT_NE(dynamic_cast<C8*>(scheme.get()), nullptr);
}
