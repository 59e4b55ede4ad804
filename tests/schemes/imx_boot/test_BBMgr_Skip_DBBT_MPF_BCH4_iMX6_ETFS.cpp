// Scheme 367: its settings and member names, the marker position from bytes
// 0x88/0x89, the order of its partition-table errors, the program-list
// trimming, the maps with partitions 1 and 2 laid block for block, the
// translation past the device and the host memory it returns.
#include <gtest/gtest.h>

#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS.h"
#include "schemes/imx_boot/imx_rig.h"

using namespace imxtest;
using testsupport::host_error;
using Etfs = BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS;

namespace {
const std::vector<Slot> kTwo = {{0, 99, 90}, {100, 499, 380}};
// Ten partitions of ten blocks each, back to back.
std::vector<Slot> ten_partitions()
{
    std::vector<Slot> slots;
    for (u32 i = 0; i < 10; ++i)
        slots.push_back({10 * i, 10 * i + 9, 10});
    return slots;
}
} // namespace

TEST(ImxEtfsSettings, DefaultsAndNames)
{
    {
        Rig<Etfs> rig(kTwo);
        EXPECT_EQ(rig.scheme->GetNumBlocksPreProg(), 0);
        EXPECT_EQ(rig.scheme->BBMDisturbBlankCheck(), 1);
        EXPECT_EQ(rig.scheme->BB_QueryStyle(), 2);
        rig.scheme->Initialize();
        // The DBBT page and the list page of each DBBT block, 4 to 7.
        EXPECT_EQ(rig.scheme->BB_TableGetNumPages(), 8);
        const Etfs& s = *rig.scheme;
        EXPECT_EQ(s.m_FWStartBlk, 8u);
        EXPECT_EQ(s.m_FCBCopies, 4u);
        EXPECT_EQ(s.m_DBBTCopies, 4u);
        EXPECT_EQ(s.m_DBBTLastPartIncl, 0u);
        EXPECT_EQ(s.m_DBBTLastPartEnd, 0u);
        EXPECT_EQ(s.m_DBBTCreate, 1u);
        EXPECT_EQ(s.m_DebugMsgs, 0u);
        EXPECT_EQ(s.m_NumPartitions, 2u);
        EXPECT_EQ(s.m_PartEnd[1], 499u);
        EXPECT_EQ(s.m_PartSize[1], 400u);
        EXPECT_TRUE(rig.host().events().empty());
        const std::vector<std::string>& asked = rig.host().keys_asked();
        EXPECT_EQ(std::vector<std::string>(asked.begin(), asked.begin() + 4),
                  (std::vector<std::string>{"iMX FW Starting Block #", "iMX FCB Copies", "iMX DBBT Copies (if enabled)",
                                            "iMX DBBT last partition included in DBBT"}));
        std::vector<std::string> partition_keys;
        for (const std::string& key : asked)
            if (key.rfind("QMP", 0) == 0)
                partition_keys.push_back(key);
        ASSERT_EQ(partition_keys.size(), 48u);
        EXPECT_EQ(partition_keys[0], "QMP Partition 1 Start");
        EXPECT_EQ(partition_keys[1], "QMP Partition 1 End");
        EXPECT_EQ(partition_keys[2], "QMP Partition 1 Length");
        EXPECT_EQ(partition_keys[47], "QMP Partition 16 Length");
    }

    // "iMX DBBT Create?" is not a setting of this scheme.
    Rig<Etfs> off(kTwo);
    off.bench.settings().set_number("iMX DBBT Create?", 0);
    off.bench.settings().set_number("iMX DBBT last partition included in DBBT", 2);
    off.scheme->Initialize();
    EXPECT_EQ(off.scheme->m_DBBTCreate, 1u);
    EXPECT_EQ(off.scheme->m_DBBTLastPartEnd, 499u);
}

// Bytes 0x88 (low) and 0x89 (high) of the image's first page; 0x8A/0x8B and
// 0x9C/0x9D play no part.
TEST(ImxEtfsSettings, MarkerPosition)
{
    std::vector<u8> image = blank_image();
    image[0x88] = 0xE2;
    image[0x89] = 0x07;
    image[0x8A] = 0x11;
    image[0x8B] = 0x22;
    image[0x9C] = 0x34;
    image[0x9D] = 0x12;
    Rig<Etfs> rig(kTwo, image);
    rig.scheme->Initialize();
    EXPECT_EQ(rig.scheme->m_BBMarkerByte, 2018u);
}

// An image shorter than a page stops Initialize before any partition key.
TEST(ImxEtfsSettings, ImageBufGetFailed)
{
    Rig<Etfs> rig(kTwo, std::vector<u8>(kPageBytes - 1, 0xFF));
    const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.file(), "..\\BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS");
    EXPECT_EQ(e.message(), "ImageBufGet failed");
    for (const std::string& key : rig.host().keys_asked())
        EXPECT_EQ(key.find("QMP"), std::string::npos);
}

// The End check acts while the slots are read, the others once all keys are
// read.
TEST(ImxEtfsTable, ErrorOrder)
{
    {
        // End one below the device's block count passes.
        Rig<Etfs> rig({{0, 99, 90}, {100, kDev - 1, 1000}});
        EXPECT_NO_THROW(rig.scheme->Initialize());
    }
    {
        // End at the device's block count: refused at once, without a line.
        Rig<Etfs> rig({{0, 99, 90}, {100, kDev, 1000}});
        const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
        EXPECT_EQ(e.message(), "Partition End Address exceeds device size.");
        EXPECT_TRUE(rig.host().events().empty());
        EXPECT_EQ(rig.host().keys_asked().back(), "QMP Partition 2 Length");
    }
    {
        // Slot 5's End past the device wins over slot 9's missing keys.
        std::vector<Slot> slots = ten_partitions();
        slots[5].end = 5000;
        Rig<Etfs> rig(slots);
        rig.bench.settings().erase("QMP Partition 10 Start");
        const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
        EXPECT_EQ(e.message(), "Partition End Address exceeds device size.");
        EXPECT_EQ(rig.host().keys_asked().back(), "QMP Partition 6 Length");
    }
    {
        // Slot 0's End below its Start does not: the missing key comes first.
        std::vector<Slot> slots = ten_partitions();
        slots[0] = {5, 4, 0};
        Rig<Etfs> rig(slots);
        rig.bench.settings().erase("QMP Partition 10 Start");
        const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
        EXPECT_EQ(e.message(), "Missing parameter: QMP Partition 10 Start");
        EXPECT_TRUE(rig.host().events().empty());
    }
    {
        // A used partition 3 after an unused partition 2 (End 0xFFFFFFFF) overlaps.
        Rig<Etfs> rig({{0, 99, 90}, {kNone, kNone, 0}, {200, 299, 10}});
        const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
        EXPECT_EQ(e.message(), "Partition\toverlap.");
        EXPECT_EQ(rig.host().events(),
                  std::vector<std::string>{"Partition 3 Start 200 lies at or below partition 2 End 4294967295."});
    }
    {
        // Length one above the partition's size: its line, then the error.
        Rig<Etfs> rig({{0, 99, 101}});
        const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
        EXPECT_EQ(e.message(), "Partition length exceeds partition size.");
        EXPECT_EQ(rig.host().events(), std::vector<std::string>{"Partition\tTable Error: Partition length "
                                                                "exceeds partition\tsize 0\t 2048\t0 99"});
    }
}

// 2048 blocks; partitions 0..3 (4), 4..7 (4), 8..99 (80), 100..2047 (1900): the
// pass over slot 4 takes 2047..2000 out, the one over slot 3 takes 99..88, the
// others nothing; 16 commits.
TEST(ImxEtfsTrimming, WorkedExample)
{
    Rig<Etfs> rig({{0, 3, 4}, {4, 7, 4}, {8, 99, 80}, {100, 2047, 1900}});
    rig.scheme->Initialize();
    std::vector<sim::ListCall> want(11, sim::kCommit);
    deselect(want, 2047, 2000);
    want.push_back(sim::kCommit);
    deselect(want, 99, 88);
    want.push_back(sim::kCommit);
    for (int i = 0; i < 3; ++i)
        want.push_back(sim::kCommit);
    EXPECT_EQ(rig.host().list_calls(), want);
    std::array<u32, 16> gap{};
    gap[4] = 48;
    gap[3] = 12;
    EXPECT_EQ(rig.scheme->m_PartGapBlks, gap);
}

// Partitions 1 and 2 keep their bad blocks in place (no line), partition 3
// skips; a block past the device answers itself.
TEST(ImxEtfsMap, OneToOneAndTranslation)
{
    expect_one_to_one_and_translation<Etfs>();
}

// Every buffer refused in turn, and no Initialize at all: everything given
// back, "IMX6 dtor 0".
TEST(ImxEtfsLifecycle, MemoryAndDestructor)
{
    std::vector<std::string> seen;
    expect_memory_returned<Etfs>(kTwo, initialize_allocations<Etfs>(kTwo), {}, [&](const sim::HostError& e) {
        if (seen.empty() || seen.back() != e.message())
            seen.push_back(e.message());
    });
    EXPECT_EQ(seen,
              (std::vector<std::string>{"m_page_data Malloc\tis not successful.",
                                        "m_DBBT_ImagePage0 Malloc is not successful .", "Malloc\tis not successful."}));
}
