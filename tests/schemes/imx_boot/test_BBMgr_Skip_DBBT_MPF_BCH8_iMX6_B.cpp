// Scheme 349: its settings, signature and build line, the DBBT template at bytes 14 to 17, the
// page geometry, the chip-ID block and the spare blocks out of the program list, the partition
// table's End check, its maps with the found-and-ignored lines and the table print, the block
// bounds, the 64-code descriptor and the host memory it returns.
#include <gtest/gtest.h>

#include <cstring>

#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B.h"
#include "schemes/imx_boot/imx_rig.h"
#include "tests/schemes/imx_boot/dbbt_model.h"

using namespace imxtest;
using testsupport::BadBlocks;
using testsupport::host_error;
using B8 = BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B;

namespace {
const std::vector<Slot> kFull = {{0, 99, 100}, {100, 199, 100}, {200, 299, 100}};
// Partitions with spare blocks: index 2 is 10..19 with 2 spare blocks.
const std::vector<Slot> kTen = {{0, 4, 5}, {5, 9, 5}, {10, 19, 8}, {30, 39, 10}};

// A blank image with the DBBT template ("DBBT" at `at`) in page 0 of block `fcb_copies`.
std::vector<u8> template_image(u32 fcb_copies, u32 at)
{
    std::vector<u8> image = blank_image(fcb_copies * 64 + 1);
    std::memcpy(image.data() + std::size_t{fcb_copies} * 64 * kPageBytes + at, "DBBT", 4);
    return image;
}
} // namespace

TEST(ImxB8Settings, DefaultsAndBuildLine)
{
    Rig<B8> rig(kFull);
    EXPECT_TRUE(rig.scheme->HasSpecialBBmark());
    EXPECT_EQ(rig.scheme->GetSpecialBBmark(), nullptr);
    rig.scheme->Initialize();
    const B8& s = *rig.scheme;
    EXPECT_EQ(rig.host().events(),
              std::vector<std::string>{"BBMgr_IMX28_BBT built\ton May 27 2021 09:38:43 - FW Blk:8 FCB:4\tDBBT:4\t0 0 "
                                       "4096 dbg:1"});
    EXPECT_EQ(s.m_DebugLevel, 1u);
    EXPECT_EQ(s.m_FWStartBlk, 8u);
    EXPECT_EQ(s.m_FCBCopies, 4u);
    EXPECT_EQ(s.m_DBBTCopies, 4u);
    EXPECT_EQ(s.m_DBBTCreate, 0u);
    EXPECT_EQ(s.m_DBBTLastPart, 0u);
    EXPECT_EQ(s.m_DBBTLastPartEnd, 0u);
    EXPECT_EQ(s.m_ChipID_Prog, 0u);
    EXPECT_EQ(s.m_ChipID_Blk, 4096u);
    EXPECT_EQ(s.m_NumPartitions, 3u);
    EXPECT_EQ(s.m_ChipID_Sig, (std::array<u8, 32>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // The settings in their order, none of another iMX scheme's; no template read.
    const std::vector<std::string> keys(rig.host().keys_asked().begin(), rig.host().keys_asked().begin() + 9);
    EXPECT_EQ(keys, (std::vector<std::string>{"Debug Messages in Eventlog", "iMX FW Starting Block #",
                                              "iMX DBBT Create?", "iMX FCB Copies", "iMX DBBT Copies (if enabled)",
                                              "iMX DBBT last partition included in DBBT", "ChipID-Programming",
                                              "ChipID-Sector", "SIGNATURE"}));
    for (u8 b : s.m_DBBT_ImagePage0.span())
        ASSERT_EQ(b, 0);
    EXPECT_EQ(rig.host().list_calls(), std::vector<sim::ListCall>{sim::kCommit});
    EXPECT_EQ(rig.scheme->GetNumBlocksPreProg(), 0);
    EXPECT_EQ(rig.scheme->BBMDisturbBlankCheck(), 1);
}

// "SIGNATURE": its line unless byte 0 is 0xFF, its 32 bytes kept, its buffer back to the host,
// chip-ID programming raised to 2 when it is on; the chip-ID block joins the program list.
TEST(ImxB8Settings, ChipIdSignature)
{
    struct Case {
        bool present;
        u8 first;
        u32 prog;
        bool line;
        u32 want_prog;
    };
    for (const Case& c : {Case{true, 0x12, 1, true, 2}, Case{true, 0xFF, 1, false, 2}, Case{true, 0x12, 0, true, 0},
                          Case{false, 0, 1, false, 1}}) {
        SCOPED_TRACE(::testing::Message() << c.present << " " << int{c.first} << " " << c.prog);
        Rig<B8> rig(kFull);
        if (c.present)
            rig.bench.settings().set_bytes("SIGNATURE", signature(c.first));
        rig.bench.settings().set_number("ChipID-Programming", c.prog);
        rig.bench.settings().set_number("ChipID-Sector", 100);
        const std::size_t before = rig.host().live_allocations();
        rig.scheme->Initialize();
        EXPECT_EQ(rig.scheme->m_ChipID_Prog, c.want_prog);
        std::array<u8, 32> sig;
        sig.fill(0xFF);
        if (c.present) {
            const std::vector<u8> given = signature(c.first);
            std::copy(given.begin(), given.end(), sig.begin());
        }
        EXPECT_EQ(rig.scheme->m_ChipID_Sig, sig);
        ExpectChipIdSetUp(rig, c.line, "FW Blk:8 FCB:4\tDBBT:4", c.want_prog, before);
    }
}

// With "iMX DBBT Create?" the template is page 0 of image block "iMX FCB Copies", which must
// carry "DBBT" at bytes 14 to 17.
TEST(ImxB8Settings, DbbtTemplate)
{
    constexpr u32 kOffset = 2 * 64 * kPageBytes; // 0x44000
    {
        std::vector<u8> image = template_image(2, 14);
        image[kOffset + 100] = 0x5A;
        Rig<B8> rig(kFull, image);
        rig.bench.settings().set_number("iMX DBBT Create?", 1);
        rig.bench.settings().set_number("iMX FCB Copies", 2);
        rig.scheme->Initialize();
        const std::span<const u8> page = rig.scheme->m_DBBT_ImagePage0.span();
        EXPECT_TRUE(std::equal(page.begin(), page.end(), image.begin() + kOffset));
        EXPECT_NE(rig.bench.dbg().text().find(
                      "BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::Initialize: loading 2176 bytes from\toffset 00044000\n"),
                  std::string::npos);
    }
    Rig<B8> rig(kFull, template_image(2, 16));
    rig.bench.settings().set_number("iMX DBBT Create?", 1);
    rig.bench.settings().set_number("iMX FCB Copies", 2);
    const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.file(), "..\\BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B");
    EXPECT_EQ(e.message(), "Image:\tDBBT signature incorrect");
}

// With DBBT creation or chip-ID programming on, a page must hold the BCH-8 layout (525 bytes a
// chunk and 12) and be at most 8192 bytes; the 512-byte page holds it.
TEST(ImxB8Settings, PageGeometry)
{
    struct Case {
        u32 page_words, spare_words;
        const char* key;
        bool refused;
    };
    const Case cases[] = {
        {512, 16, "ChipID-Programming", true},  // 528 < 537
        {512, 32, "ChipID-Programming", false}, // 544
        {8192, 448, "ChipID-Programming", true},
        {512, 16, "Debug Messages in Eventlog", false}, // neither switch on
        {512, 16, "iMX DBBT Create?", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page_words);
        SCOPED_TRACE(c.key);
        testsupport::Geometry g;
        g.page_size = c.page_words;
        g.spare_words = c.spare_words;
        Rig<B8> rig(kFull, template_image(4, 14), g);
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

// Each used partition's spare blocks leave the program list, highest first, before the chip-ID
// block joins it, under one commit.
TEST(ImxB8Lists, SpareBlocksAndChipId)
{
    Rig<B8> rig({{0, 49, 40}, {50, 99, 45}});
    rig.bench.settings().set_number("ChipID-Programming", 1);
    rig.bench.settings().set_number("ChipID-Sector", 2000);
    rig.scheme->Initialize();
    std::vector<sim::ListCall> want;
    deselect(want, 99, 95);
    deselect(want, 49, 40);
    want.push_back({1, 2000, true});
    want.push_back(sim::kCommit);
    EXPECT_EQ(rig.host().list_calls(), want);
}

// End at the device's last block passes; End at the device's block count is refused while
// reading, without a line and before the later partitions' keys.
TEST(ImxB8Table, EndAtTheDevice)
{
    {
        Rig<B8> rig({{0, 99, 90}, {100, kDev - 1, 1000}});
        EXPECT_NO_THROW(rig.scheme->Initialize());
    }
    {
        Rig<B8> rig({{0, 99, 90}, {100, kDev, 1000}});
        const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "Partition End Address exceeds device size.");
        EXPECT_EQ(rig.host().events().size(), 1u); // the build line only
        EXPECT_EQ(rig.host().keys_asked().back(), "QMP Partition 2 Length");
    }
    {
        // The last DBBT partition: 3 names the third's End; 17 names none.
        Rig<B8> last(kTen);
        last.bench.settings().set_number("iMX DBBT last partition included in DBBT", 3);
        last.scheme->Initialize();
        EXPECT_EQ(last.scheme->m_DBBTLastPartEnd, 19u);
    }
    Rig<B8> wide(kTen);
    wide.bench.settings().set_number("iMX DBBT last partition included in DBBT", 17);
    EXPECT_EQ(host_error([&] { wide.scheme->Initialize(); }).message(),
              "iMX DBBT last partition included in DBBT exceeds 16.");
}

// Partition index 2 (10..19, Length 8): one bad block shifts the blocks behind it; three are a
// shortage, reported, and the walk still runs past End; two bad in a row are both passed.
TEST(ImxB8Map, WorkedExamples)
{
    Rig<B8> rig(kTen);
    rig.bench.settings().set_number("Debug Messages in Eventlog", 0);
    rig.scheme->Initialize();
    EXPECT_FALSE(rig.power_up({{{12}, {}, {}, {}}}));
    std::vector<u32> got;
    for (u32 l = 10; l <= 19; ++l)
        got.push_back(rig.map(0, l));
    EXPECT_EQ(got, (std::vector<u32>{10, 11, 13, 14, 15, 16, 17, 18, 19, 20}));
    EXPECT_TRUE(rig.host().failures().empty());

    EXPECT_FALSE(rig.power_up({{{12, 13, 15}, {}, {}, {}}}));
    EXPECT_EQ(rig.host().events(), std::vector<std::string>{"Not\tenough blocks in partition 2 on DUT4 \n"});
    EXPECT_EQ(rig.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 1, 0, 1}}));
    EXPECT_EQ(rig.map(0, 12), 14u);
    EXPECT_EQ(rig.map(0, 19), 22u);
    EXPECT_EQ(rig.scheme->m_PartBadBlks[0][2], 3u);
}

// Index 0 is laid block for block; index 1 skips while "iMX DBBT Create?" is 0 and is laid block
// for block with it. Level 1 posts a found-and-ignored line per bad block kept; level 2 adds
// the tables of the active sockets and the mapping of every bad block.
TEST(ImxB8Map, IgnoredBlocksAndTables)
{
    const BadBlocks bad{{{}, {7}, {3}, {}}};
    for (u32 create : {0u, 1u}) {
        for (u32 level : {0u, 1u, 2u}) {
            SCOPED_TRACE(::testing::Message() << "create " << create << " level " << level);
            Rig<B8> rig(kTen, template_image(4, 14));
            rig.bench.settings().set_number("Debug Messages in Eventlog", level);
            rig.bench.settings().set_number("iMX DBBT Create?", create);
            rig.scheme->Initialize();
            EXPECT_FALSE(rig.power_up(bad));
            EXPECT_EQ(rig.map(2, 3), 3u);
            EXPECT_EQ(rig.map(1, 7), create ? 7u : 8u);
            std::vector<std::string> want;
            if (level >= 1 && create) // socket index 1 (host socket 3) is mapped first
                want.push_back("BB\tfound &\tignored\tfor\tSkt: 3\tP: 1 i:1 LogB:    7\tMap2:    7 EndP:    9");
            // Skipping, index 1 (5..9, no spare block) would lay its last image block on block
            // 10, partition index 2's first: that socket falls short.
            if (!create)
                want.push_back("Not\tenough blocks in partition 1 on DUT3 \n");
            if (level >= 1)
                want.push_back("BB\tfound &\tignored\tfor\tSkt: 2\tP: 0 i:1 LogB:    3\tMap2:    3 EndP:    4");
            if (create) // the DBBT build's line: the template's last chunk is erased
                want.push_back(b8_build_line(imxmodel::erased_chunk_parity()));
            if (level >= 2) {
                // The tables of the sockets still in use: not socket 3 where it fell short.
                for (int skt = 1; skt <= 4; ++skt) {
                    if (skt == 3 && !create)
                        continue;
                    want.push_back("Skt P\tStartB EndB\tSize BB");
                    want.push_back("  " + std::to_string(skt) + " 0    0    4    5    " + (skt == 2 ? "1" : "0"));
                    want.push_back("  " + std::to_string(skt) + " 1    5    9    5    " + (skt == 3 ? "1" : "0"));
                    want.push_back("  " + std::to_string(skt) + " 2   10   19    8    0");
                    want.push_back("  " + std::to_string(skt) + " 3   30   39   10    0");
                }
                want.push_back("SKT:2, Blocks mapped 3\t-->\tNot\tused");
                want.push_back(create ? "SKT:3, Blocks mapped 7\t-->\tNot\tused" : "SKT:3, Blocks\tmapped 7 --> 8");
            }
            EXPECT_EQ(rig.host().events(), want);
            EXPECT_EQ(rig.host().failures().size(), create ? 0u : 1u);
        }
    }
}

TEST(ImxB8Map, BoundsAndTranslation)
{
    const sim::HostError e = expect_chip_bounds_and_translation<B8>(kFull, "Wrong Block # Passed\tIn");
    EXPECT_EQ(e.file(), "..\\BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B");
}

TEST(ImxB8Descriptor, Codes)
{
    struct Case {
        const char* name;
        testsupport::Geometry geometry;
        u32 valid, offset, masks;
        std::vector<std::pair<u32, u16>> codes; // entries other than these and 63 hold 0
    };
    testsupport::Geometry small;
    small.page_size = 512;
    small.spare_words = 16;
    testsupport::Geometry wide;
    wide.page_size = 256;
    wide.spare_words = 8;
    wide.dev_width_bits = 16;
    const Case cases[] = {
        {"8-bit 512-word pages", small, 0, 0, 0, {{5, 3}}},
        {"8-bit 2048-word pages", {}, 0, 0, 0, {{0, 3}}},
        {"8-bit, offset 2", {}, 1, 2, 0, {{0, 3}, {2, 3}}},
        {"16-bit small pages, masks 2", wide, 1, 2, 2, {{0, 5}, {2, 5}, {5, 5}}},
        {"16-bit small pages, valid 0", wide, 0, 2, 2, {{0, 1}, {5, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig<B8> rig(kFull, blank_image(), c.geometry);
        rig.bench.settings().set_number("Special BB Mark Valid", c.valid);
        rig.bench.settings().set_number("Bad Block\tMarker Offset", c.offset);
        rig.bench.settings().set_number("Bad Block\tMark Masks", c.masks);
        rig.scheme->Initialize();
        std::vector<u16> want(64, 0);
        want[63] = 15;
        for (const auto& [entry, code] : c.codes)
            want[entry] = code;
        const u16* got = rig.scheme->GetSpecialBBmark();
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::vector<u16>(got, got + 64), want);
    }
    Rig<B8> rig(kFull);
    rig.bench.settings().set_number("Special BB Mark Valid", 1);
    rig.bench.settings().set_number("Bad Block\tMarker Offset", 63);
    EXPECT_EQ(host_error([&] { rig.scheme->Initialize(); }).message(), "Bad Block\tMarker Offset exceeds 62.");
    EXPECT_EQ(rig.scheme->GetSpecialBBmark(), nullptr);
}

// Every buffer goes back to the host whichever allocation fails, and also without Initialize;
// the destructor posts its line. The descriptor, the last allocation, refused is an error.
TEST(ImxB8Lifecycle, MemoryAndDestructor)
{
    const u32 taken = initialize_allocations<B8>(kFull);
    {
        Rig<B8> rig(kFull);
        rig.bench.settings().set_number("sim.alloc_fail_at", rig.host().alloc_count() + taken);
        const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "Malloc\tis not successful.");
        EXPECT_EQ(rig.scheme->GetSpecialBBmark(), nullptr);
    }
    expect_memory_returned<B8>(kFull, taken + 1,
                               [](sim::Settings& job) { job.set_bytes("SIGNATURE", signature(0x12)); });
}
