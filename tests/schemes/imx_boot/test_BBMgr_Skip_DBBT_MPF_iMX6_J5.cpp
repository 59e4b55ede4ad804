// The J5 DBBT scheme 342: its settings and build line, the chip-ID signature and block, the
// DBBT template and the erased-block pattern, the spare blocks it takes out of the program
// list, its maps with the exempt last partition and the no-block value, its diagnostic lines,
// the bounds and the block translation, the mark descriptor and the host memory it returns.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/build_stamp.h"
#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_iMX6_J5.h"
#include "schemes/imx_boot/imx_rig.h"

using namespace imxtest;
using testsupport::BadBlocks;
using testsupport::host_error;
using J5 = BBMgr_Skip_DBBT_MPF_iMX6_J5;

namespace {
// Three partitions without spare blocks.
const std::vector<Slot> kFull = {{0, 99, 100}, {100, 199, 100}, {200, 299, 100}};
// Partitions with spare blocks; the last one ends at the device's last block.
const std::vector<Slot> kSpare = {{0, 99, 90}, {100, 199, 90}, {1948, 2047, 95}};

} // namespace

TEST(ImxJ5Settings, DefaultsAndBuildLine)
{
    Rig<J5> rig(kFull);
    rig.scheme->Initialize();
    const J5& s = *rig.scheme;
    EXPECT_EQ(rig.host().events(),
              std::vector<std::string>{"BBMgr_IMX28_BBT built\ton May 27 2021 09:38:43 - FW Blk:16 FCB:8\tDBBT:8\t0 0 "
                                       "4096 dbg:1"});
    EXPECT_EQ(s.m_debug_level, 1u);
    EXPECT_EQ(s.m_ETFS_Erased_Block_Start, kNone);
    EXPECT_EQ(s.m_ETFS_scan, kNone);
    EXPECT_EQ(s.m_DBBT_last_blk, 0u);
    EXPECT_EQ(s.m_num_partitions, 3u);
    EXPECT_EQ(s.m_last_part_start, 200u);
    // No template read (the image is one page), no block selected, one commit.
    EXPECT_EQ(rig.host().list_calls(), std::vector<sim::ListCall>{sim::kCommit});
    const std::vector<std::string> first_keys(rig.host().keys_asked().begin(), rig.host().keys_asked().begin() + 3);
    EXPECT_EQ(first_keys,
              (std::vector<std::string>{"BBT Enabled", "Debug Messages in Eventlog", "iMX FW Starting Block #"}));
    EXPECT_TRUE(s.m_DBBT_ImagePage0.span().size() > 0);
    for (u8 b : s.m_DBBT_ImagePage0.span())
        ASSERT_EQ(b, 0);

    // The erased-block pattern.
    std::vector<u8> pattern(kPageBytes, 0xFF);
    std::memcpy(pattern.data() + 8, "iwlufmbp", 8);
    const std::span<const u8> page = s.m_ETFS_erased_page.span();
    EXPECT_EQ(std::vector<u8>(page.begin(), page.end()), pattern);
}

TEST(ImxJ5Settings, SettableBuildStamp)
{
    build::set_stamp("Jan  2 2030", "10:11:12");
    Rig<J5> rig(kFull);
    rig.bench.settings().set_number("Debug Messages in Eventlog", 3);
    rig.bench.settings().set_number("iMX FCB Copies", 10);
    rig.scheme->Initialize();
    build::set_stamp(nullptr, nullptr);
    EXPECT_EQ(rig.host().events().at(0),
              "BBMgr_IMX28_BBT built\ton Jan  2 2030 10:11:12 - FW Blk:16 FCB:a\tDBBT:8\t0 0 4096 dbg:3");
}

// A line longer than the message buffer is cut at its 99th character.
TEST(ImxJ5Settings, LongLinesCut)
{
    Rig<J5> rig(kFull);
    for (const char* key : {"iMX FW Starting Block #", "iMX FCB Copies", "iMX DBBT Copies (if enabled)",
                            "iMX DBBT Create?", "ChipID-Programming", "ChipID-Sector", "Debug Messages in Eventlog"})
        rig.bench.settings().set_number(key, 0xFFFFFFFF);
    // The template lies past the one-page image.
    EXPECT_EQ(host_error([&] { rig.scheme->Initialize(); }).message(), "ImageBufGet failed");
    const std::string full = "BBMgr_IMX28_BBT built\ton May 27 2021 09:38:43 - FW Blk:-1 FCB:ffffffff\tDBBT:ffffffff\t"
                             "ffffffff -1 -1 dbg:-1";
    ASSERT_GT(full.size(), 99u);
    EXPECT_EQ(rig.host().events().at(0), full.substr(0, 99));
}

// "SIGNATURE": its line unless byte 0 is 0xFF, its buffer back to the host, chip-ID
// programming raised to 2; the chip-ID block joins the program list.
TEST(ImxJ5Settings, ChipIdSignature)
{
    struct Case {
        u8 first;
        u32 prog;
        bool line;
        u32 want_prog;
    };
    for (const Case& c : {Case{0x12, 1, true, 2}, Case{0xFF, 1, false, 2}, Case{0x12, 0, true, 0}}) {
        SCOPED_TRACE(c.first);
        SCOPED_TRACE(c.prog);
        Rig<J5> rig(kFull);
        rig.bench.settings().set_bytes("SIGNATURE", signature(c.first));
        rig.bench.settings().set_number("ChipID-Programming", c.prog);
        rig.bench.settings().set_number("ChipID-Sector", 100);
        const std::size_t before = rig.host().live_allocations();
        rig.scheme->Initialize();
        EXPECT_EQ(rig.scheme->m_ChipID_prog, c.want_prog);
        ExpectChipIdSetUp(rig, c.line, "FW Blk:16 FCB:8\tDBBT:8", c.want_prog, before);
    }
}

// With "iMX DBBT Create?" the template is page 0 of image block 8 (offset 0x110000), which must
// carry "DBBT" at bytes 16 to 19.
TEST(ImxJ5Settings, DbbtTemplate)
{
    constexpr u32 kOffset = 0x110000;
    std::vector<u8> image = blank_image(8 * 64 + 1);
    std::memcpy(image.data() + kOffset + 16, "DBBT", 4);
    image[kOffset + 100] = 0x5A;
    {
        Rig<J5> rig(kFull, image);
        rig.bench.settings().set_number("iMX DBBT Create?", 1);
        rig.scheme->Initialize();
        const std::span<const u8> page = rig.scheme->m_DBBT_ImagePage0.span();
        EXPECT_TRUE(std::equal(page.begin(), page.end(), image.begin() + kOffset));
        EXPECT_NE(rig.bench.dbg().text().find(
                      "BBMgr_Skip_DBBT_MPF_BCH16_iMX6::Initialize: loading 2176 bytes from\toffset 00110000\n"),
                  std::string::npos);
    }
    image[kOffset + 19] = 'X';
    Rig<J5> rig(kFull, image);
    rig.bench.settings().set_number("iMX DBBT Create?", 1);
    const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.file(), "..\\BBMgr_Skip_DBBT_MPF_iMX6_J5");
    EXPECT_EQ(e.message(), "Image:\tDBBT signature incorrect");
}

// Each used partition's spare blocks leave the program list, highest first, before the chip-ID
// block joins it, under one commit.
TEST(ImxJ5Lists, SpareBlocksOut)
{
    Rig<J5> rig({{0, 49, 40}, {50, 99, 45}});
    rig.bench.settings().set_number("ChipID-Programming", 1);
    rig.bench.settings().set_number("ChipID-Sector", 2000);
    rig.scheme->Initialize();
    std::vector<sim::ListCall> want;
    deselect(want, 99, 95);
    deselect(want, 49, 40);
    want.push_back({1, 2000, true});
    want.push_back(sim::kCommit);
    EXPECT_EQ(rig.host().list_calls(), want);
    EXPECT_EQ(rig.host().commits(), 1);
}

// End at the device's block count is refused at Initialize before the lists change, naming the
// partition; one block more is refused while reading, without a line.
TEST(ImxJ5Lists, EndAtDeviceBlocks)
{
    {
        Rig<J5> rig({{0, 99, 90}, {100, kDev, 1000}});
        const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
        EXPECT_EQ(e.message(),
                  "Partition 2 End 2048 lies past the device.");
        EXPECT_TRUE(rig.host().list_calls().empty());
    }
    Rig<J5> rig({{0, 99, 90}, {100, kDev + 1, 1000}});
    const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
    EXPECT_EQ(e.message(), "Partition End Address exceeds device size.");
    EXPECT_EQ(rig.host().events().size(), 1u); // the build line only
}

// The last used partition (index 2 and up) is not tested for a shortage; walked blocks past the
// device are the no-block value. Partition index 1 skips while "iMX DBBT Create?" is 0.
TEST(ImxJ5Map, ExemptLastPartitionAndNoBlock)
{
    Rig<J5> rig(kSpare);
    rig.bench.settings().set_number("Debug Messages in Eventlog", 0);
    rig.scheme->Initialize();
    BadBlocks bad;
    for (u32 b = 1950; b <= 1960; ++b)
        bad[0].push_back(b); // 11 bad blocks, 5 spare
    bad[1] = {150};
    bad[2] = {5};
    EXPECT_FALSE(rig.power_up(bad));
    EXPECT_TRUE(rig.host().events().empty());
    EXPECT_TRUE(rig.host().failures().empty());
    EXPECT_EQ(rig.map(0, 1949), 1949u);
    EXPECT_EQ(rig.map(0, 1950), 1961u);
    EXPECT_EQ(rig.map(0, 2036), 2047u);
    EXPECT_EQ(rig.map(0, 2037), kNone);
    EXPECT_EQ(rig.map(0, 2047), kNone);
    EXPECT_EQ(rig.map(1, 149), 149u);
    EXPECT_EQ(rig.map(1, 150), 151u);
    EXPECT_EQ(rig.map(2, 5), 5u);
    EXPECT_EQ(rig.scheme->m_part_bad_cnt[0][2], 11u);

    // Translation: the device's last block, then error 552 one block on.
    EXPECT_EQ(rig.at(kDev - 1), (std::array<u32, 4>{kNone, kDev - 1, kDev - 1, kDev - 1}));
    const sim::HostError e = host_error([&] { rig.at(kDev); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.message(), "Wrong Block # Passed\tIn");
}

TEST(ImxJ5Map, ShortagesOfTheFirstPartitions)
{
    Rig<J5> rig({{0, 1, 1}, {2, 3, 1}, {100, 199, 90}, {300, 399, 90}});
    rig.bench.settings().set_number("Debug Messages in Eventlog", 0);
    rig.scheme->Initialize();
    BadBlocks bad;
    bad[2] = {2, 3};
    for (u32 b = 100; b < 111; ++b)
        bad[2].push_back(b);
    rig.power_up(bad);
    EXPECT_EQ(rig.host().events(),
              (std::vector<std::string>{"Not\tenough good\tblocks in partition\t1 on DUT2\t\n",
                                        "Not\tenough blocks in partition 2 on DUT2 \n"}));
    EXPECT_EQ(rig.host().failures(),
              (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 4, 0, 1}, {AlgorithmTypes::READ, 4, 0, 1}}));
}

// Level 1: a trace line per bad block the walk steps over; level 2: the partition tables of the
// active sockets and the mapping of every bad block; level 0: nothing.
TEST(ImxJ5Map, DiagnosticLines)
{
    const BadBlocks bad{{{}, {150}, {5}, {}}};
    const std::vector<std::string> trace = {
        "BB found, Skt=3 PartitionStart=1, i=1, LogBlk=150, Map2block=151 PartitionEnd=199",
        "BB found, Skt=2 PartitionStart=0, i=1, LogBlk=5, Map2block=5 PartitionEnd=99",
    };
    for (u32 level : {0u, 1u, 2u}) {
        SCOPED_TRACE(level);
        Rig<J5> rig(kSpare);
        rig.bench.settings().set_number("Debug Messages in Eventlog", level);
        rig.scheme->Initialize();
        rig.power_up(bad);
        std::vector<std::string> want;
        if (level >= 1)
            want = trace;
        if (level >= 2) {
            for (int skt = 1; skt <= 4; ++skt) {
                const int bb1 = skt == 3 ? 1 : 0, bb0 = skt == 2 ? 1 : 0;
                want.push_back("Skt P\tStartB EndB\tSize BB");
                want.push_back("  " + std::to_string(skt) + " 0    0   99   90    " + std::to_string(bb0));
                want.push_back("  " + std::to_string(skt) + " 1  100  199   90    " + std::to_string(bb1));
                want.push_back("  " + std::to_string(skt) + " 2 1948 2047   95    0");
            }
            want.push_back("SKT:2, Blocks mapped 5\t-->\tNot\tused");
            want.push_back("SKT:3, Blocks\tmapped 150 --> 151");
        }
        EXPECT_EQ(rig.host().events(), want);
    }
}

TEST(ImxJ5Map, ProgramBounds)
{
    const sim::HostError e = expect_chip_bounds_and_translation<J5>(kFull, "Wrong Block # Passed\tIn");
    EXPECT_EQ(e.file(), "..\\BBMgr_Skip_DBBT_MPF_iMX6_J5");
}

TEST(ImxJ5Descriptor, Codes)
{
    struct Case {
        const char* name;
        testsupport::Geometry geometry;
        u32 valid, offset, masks;
        std::vector<std::pair<u32, u16>> codes; // entries other than 0 and 63 hold 0
    };
    testsupport::Geometry wide;
    wide.page_size = 256;
    wide.spare_words = 8;
    wide.dev_width_bits = 16;
    const Case cases[] = {
        {"8-bit, no settings", {}, 0, 0, 0, {{0, 3}}},
        {"8-bit, offset 2", {}, 1, 2, 2, {{0, 3}, {2, 3}}},
        {"16-bit small pages, masks 2", wide, 1, 2, 2, {{0, 5}, {2, 5}, {5, 5}}},
        {"16-bit small pages, masks 1", wide, 1, 62, 1, {{0, 3}, {5, 3}, {62, 3}}},
        {"16-bit small pages, no settings", wide, 0, 2, 2, {{0, 1}, {5, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig<J5> rig(kFull, blank_image(), c.geometry);
        rig.bench.settings().set_number("Special BB Mark Valid", c.valid);
        rig.bench.settings().set_number("Bad Block\tMarker Offset", c.offset);
        rig.bench.settings().set_number("Bad Block\tMark Masks", c.masks);
        EXPECT_TRUE(rig.scheme->HasSpecialBBmark());
        EXPECT_EQ(rig.scheme->GetSpecialBBmark(), nullptr);
        rig.scheme->Initialize();
        std::vector<u16> want(64, 0);
        want[63] = 15;
        for (const auto& [entry, code] : c.codes)
            want[entry] = code;
        const u16* got = rig.scheme->GetSpecialBBmark();
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::vector<u16>(got, got + 64), want);

        // A second Initialize keeps the first codes.
        rig.bench.settings().set_number("Bad Block\tMarker Offset", 7);
        rig.scheme->Initialize();
        EXPECT_EQ(std::vector<u16>(rig.scheme->GetSpecialBBmark(), rig.scheme->GetSpecialBBmark() + 64), want);
    }
}

TEST(ImxJ5Descriptor, Refusals)
{
    {
        Rig<J5> rig(kFull);
        rig.bench.settings().set_number("Special BB Mark Valid", 1);
        rig.bench.settings().set_number("Bad Block\tMarker Offset", 63);
        const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "Bad Block\tMarker Offset exceeds 62.");
        EXPECT_EQ(rig.scheme->GetSpecialBBmark(), nullptr);
    }
    // The descriptor is the last allocation of Initialize.
    u32 taken = 0;
    {
        Rig<J5> rig(kFull);
        const u32 before = rig.host().alloc_count();
        rig.scheme->Initialize();
        taken = rig.host().alloc_count() - before;
    }
    Rig<J5> rig(kFull);
    rig.bench.settings().set_number("sim.alloc_fail_at", rig.host().alloc_count() + taken);
    const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Malloc\tis not successful.");
}

// Every buffer goes back to the host whichever step stops Initialize, and also without one;
// the destructor posts its line.
TEST(ImxJ5Lifecycle, MemoryAndDestructor)
{
    expect_memory_returned<J5>(kSpare, 24, [](sim::Settings& job) { job.set_bytes("SIGNATURE", signature(0x12)); });
}
