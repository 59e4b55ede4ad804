// The 256-partition schemes with a partition attribute: 339's IGNORE and SKIP blocks (maps,
// page data, the attributes it refuses, shortage), 334's on-chip ECC answers, and what both
// share: 1024 required keys, the shortage of partition 200, counter tables in host memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "schemes/skip/skip_checks.h"
#include "support/HostErrors.h"
#include "support/SchemeBench.h"

using skiptest::ImageWindow;
using slottest::kUnused;
using slottest::set_attributes;
using slottest::at;
using slottest::set_slots;
using slottest::Slot;
using testsupport::BadBlocks;
using testsupport::host_error;
using testsupport::SchemeBench;

namespace {
// Attribute values as 339 reads them. The tests below also give it kUnused, which it maps like
// SKIP, and 0, 3 and 4, which it refuses.
constexpr u32 kIgnore = 1, kSkip = 2;


// A bench with these partitions and attributes (all 256 slots' keys), the scheme initialised.
struct AttrRig {
    // The settings go in before Initialize, which reads the keys of all 256 slots and stops at the
    // first one missing.
    AttrRig(u32 id, const std::vector<Slot>& slots, const std::vector<u32>& attributes)
    {
        set_slots(bench.settings(), slots, 256);
        set_attributes(bench.settings(), attributes, 256);
        scheme = bench.construct(id);
        scheme->Initialize();
    }
    // Clearing the records first leaves only this power-up's events and failures for a test to
    // compare. The result is false even when a socket runs short, so a shortage has to be looked
    // for in the host's failures.
    bool power_up(const BadBlocks& bad)
    {
        bench.host().clear_records();
        SchemeBench::report(*scheme, bad);
        return scheme->BadBlocksReadNotify();
    }
    // Declared before the scheme so that it is destroyed after it: the scheme's destructor still
    // hands memory back to the bench's host.
    SchemeBench bench;
    testsupport::SchemePtr<> scheme;
};
} // namespace

// Partition 1 = blocks 0 .. 99 with 90 of data; device block 10 bad in socket index 1 only.
TEST(AttributePartitions, IgnoreAndSkipOf339)
{
    const BadBlocks bad{{{}, {10}, {}, {}}};
    {
        AttrRig rig(339, {{0, 99, 90}}, {kIgnore});
        EXPECT_FALSE(rig.power_up(bad));
        // IGNORE leaves a hole where the bad block is and shifts nothing: image block 10 has no
        // device block in socket index 1, while 11 stays on 11 there.
        EXPECT_EQ(at(*rig.scheme, 10), (std::array<u32, 4>{10, kUnused, 10, 10}));
        EXPECT_EQ(at(*rig.scheme, 11), (std::array<u32, 4>{11, 11, 11, 11}));
        // The map runs to the partition's End, not just over its 90 data blocks; block 100, behind
        // End, has no device block in any socket.
        EXPECT_EQ(at(*rig.scheme, 99), (std::array<u32, 4>{99, 99, 99, 99}));
        EXPECT_EQ(at(*rig.scheme, 100), (std::array<u32, 4>{kUnused, kUnused, kUnused, kUnused}));

        ImageWindow window(*rig.scheme, 12);
        for (const u32 block : {10u, 11u}) {
            // Starts as GANG so that PER_SOCKET can only come from the call.
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
            u8* data[4] = {};
            rig.scheme->PageDataGet(block, 3, mode, data, window.info());
            u8* const page = window.page(block, 3);
            // Every block of an IGNORE partition goes per socket.
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            // The socket without a device block for image block 10 gets a null pointer instead of
            // the page; for block 11 all four share one pointer.
            EXPECT_EQ(std::vector<u8*>(data, data + 4),
                      (std::vector<u8*>{page, block == 10 ? nullptr : page, page, page}));
        }
    }
    for (const u32 attr : {kSkip, kUnused}) {
        SCOPED_TRACE(attr);
        AttrRig rig(339, {{0, 99, 90}}, {attr});
        EXPECT_FALSE(rig.power_up(bad));
        EXPECT_EQ(at(*rig.scheme, 10), (std::array<u32, 4>{10, 11, 10, 10}));
        // SKIP moves every later block up by one in the socket with the bad block, so image block
        // 99 ends on 100, one past End.
        EXPECT_EQ(at(*rig.scheme, 11), (std::array<u32, 4>{11, 12, 11, 11}));
        EXPECT_EQ(at(*rig.scheme, 99), (std::array<u32, 4>{99, 100, 99, 99}));
        ImageWindow window(*rig.scheme, 12);
        EXPECT_EQ(skiptest::PagesWithoutData(*rig.scheme, window, 10), std::vector<u32>{});
    }
}

// A SKIP partition behind an IGNORE one: each keeps its rule in the same socket.
TEST(AttributePartitions, MixedPartitionsOf339)
{
    AttrRig rig(339, {{0, 9, 8}, {10, 19, 8}}, {kIgnore, kSkip});
    EXPECT_FALSE(rig.power_up(BadBlocks{{{2, 3, 12}, {}, {}, {}}}));
    // Bad blocks 2 and 3 leave holes in the IGNORE partition and 4 stays on 4. In the SKIP
    // partition bad block 12 sends image block 12 to 13 and so on up to 19 on 20. The two holes in
    // front do not add to that shift.
    const std::vector<u32> want = {0, 1, kUnused, kUnused, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20};
    for (u32 l = 0; l < 20; ++l)
        EXPECT_EQ(at(*rig.scheme, l)[0], want[l]) << l;
}

// Attribute 4, which 334 accepts, is among those refused here. Partition 1 has a valid attribute,
// so the error can only come from partition 2.
TEST(AttributePartitions, AttributesRefusedBy339)
{
    for (const u32 attr : {0u, 3u, 4u}) {
        SCOPED_TRACE(attr);
        SchemeBench bench;
        set_slots(bench.settings(), {{0, 99, 90}, {100, 199, 90}}, 256);
        set_attributes(bench.settings(), {kSkip, attr}, 256);
        auto scheme = bench.construct(339);
        const sim::HostError e = host_error([&] { scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "Bad Block Handling Type is not Supported, only support IGNORE, SKIP.\n");
        EXPECT_EQ(e.file(), "..\\BBMgr_Mixed_MPF_Olvesta");
        // Refused as soon as partition 2 is read.
        EXPECT_EQ(bench.host().keys_asked().back(), "QMP Partition 2 Attribute");
    }
}

// An IGNORE partition with more bad blocks than spare blocks is short as a SKIP one is.
TEST(AttributePartitions, IgnoreShortageOf339)
{
    AttrRig rig(339, {{0, 99, 90}}, {kIgnore});
    // Blocks 20 to 30 are bad: eleven, where 100 blocks with 90 of data leave ten spare. Socket
    // index 2 shows as SKT 2 in the line and as bit 2, 0x04, in the failure record; the partition
    // is counted from 0.
    EXPECT_FALSE(rig.power_up(BadBlocks{{{}, {}, skiptest::Blocks(20, 11), {}}}));
    EXPECT_EQ(rig.bench.host().events(), std::vector<std::string>{"Not enough blocks in partition 0 on SKT 2 \n"});
    EXPECT_EQ(rig.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x04, 0, 1}}));
    // The map is built in spite of the shortage, holes included.
    EXPECT_EQ(at(*rig.scheme, 20)[2], kUnused);
    EXPECT_EQ(at(*rig.scheme, 31)[2], 31u);
}

// Partition 2 = blocks 100 .. 199 with attribute 4: on-chip ECC on there only; the maps are
// those of attribute 0. A second Initialize takes the attributes afresh.
TEST(AttributePartitions, OnChipEccOf334)
{
    const std::vector<Slot> slots = {{0, 99, 90}, {100, 199, 95}};
    const BadBlocks bad{{{5, 150}, {}, {120}, {}}};
    std::vector<std::array<u32, 4>> maps[2];
    for (const u32 attr : {4u, 0u}) {
        AttrRig rig(334, slots, {0, attr});
        // Asked before any power-up, so the answer rests on Initialize alone. The blocks probe
        // both edges of partition 2 (99 and 100, 199 and 200) and the device's last block.
        for (const u32 b : {0u, 99u, 100u, 150u, 199u, 200u, 2047u})
            EXPECT_EQ(rig.scheme->QueryExpOnChipECCState(static_cast<int>(b)), attr == 4 && b >= 100 && b <= 199 ? 15 : 0)
                << b;
        EXPECT_FALSE(rig.power_up(bad));
        for (u32 l = 0; l < 2048; ++l)
            maps[attr == 4 ? 0 : 1].push_back(at(*rig.scheme, l));
        EXPECT_EQ(rig.scheme->HasSpecialBBmark(), false);
        EXPECT_EQ(rig.scheme->BBMDisturbBlankCheck(), 0);

        // The attributes change places, so an answer kept from the first Initialize would show up
        // at block 50, or at block 150 in the attribute 4 round.
        set_attributes(rig.bench.settings(), {4, 0}, 256);
        rig.scheme->Initialize();
        EXPECT_EQ(rig.scheme->QueryExpOnChipECCState(50), 15);
        EXPECT_EQ(rig.scheme->QueryExpOnChipECCState(150), 0);
    }
    EXPECT_EQ(maps[0], maps[1]);
    // Shows that the equal maps are real ones: bad block 150 moves its image block to 151. Bad
    // block 5 of partition 1 adds nothing, or it would be 152.
    EXPECT_EQ(maps[0][150][0], 151u);
}

// Unused slots need their keys too: with 16 slots written, Initialize stops at the Start of the
// 17th. Each slot takes four keys, Start, End, Length and Attribute, which makes 4 x 256 = 1024.
TEST(AttributePartitions, KeysOfBoth)
{
    for (const u32 id : {339u, 334u}) {
        SCOPED_TRACE(id);
        {
            SchemeBench bench;
            set_slots(bench.settings(), {{0, 99, 90}}, 16);
            set_attributes(bench.settings(), {kSkip}, 16);
            auto scheme = bench.construct(id);
            EXPECT_EQ(host_error([&] { scheme->Initialize(); }).message(), "Missing parameter: QMP Partition 17 Start");
        }
        {
            SchemeBench bench;
            set_slots(bench.settings(), {{0, 99, 90}}, 256);
            auto scheme = bench.construct(id);
            EXPECT_EQ(host_error([&] { scheme->Initialize(); }).message(),
                      "Missing parameter: QMP Partition 1 Attribute");
        }
        AttrRig rig(id, {{0, 99, 90}}, {kSkip});
        std::vector<std::string> partition_keys;
        for (const std::string& k : rig.bench.host().keys_asked())
            if (k.find(" Partition ") != std::string::npos)
                partition_keys.push_back(k);
        ASSERT_EQ(partition_keys.size(), 1024u);
        EXPECT_EQ(std::vector<std::string>(partition_keys.end() - 4, partition_keys.end()),
                  (std::vector<std::string>{"QMP Partition 256 Start", "QMP Partition 256 End",
                                            "QMP Partition 256 Length", "QMP Partition 256 Attribute"}));
        // One commit for each slot, although only one partition is in use.
        EXPECT_EQ(rig.bench.host().commits(), 256);
    }
}

// 200 partitions of ten blocks, eight of data; socket index 3 with three bad blocks in
// partition 200 (index 199).
TEST(AttributePartitions, ShortPartition200)
{
    std::vector<Slot> slots;
    for (u32 k = 0; k < 200; ++k)
        slots.push_back({10 * k, 10 * k + 9, 8});
    for (const u32 id : {339u, 334u}) {
        SCOPED_TRACE(id);
        AttrRig rig(id, slots, {});
        // List 1 holds data blocks only: partition 200 starts at 1990 with 8 of data, so 1997 is
        // its last selected block.
        EXPECT_TRUE(rig.bench.host().SectorSelectGet(1, 1997));
        EXPECT_FALSE(rig.bench.host().SectorSelectGet(1, 1998));
        // Three bad blocks against two spare ones. Image block 1990 moves past all three to 1993.
        EXPECT_FALSE(rig.power_up(BadBlocks{{{}, {}, {}, {1990, 1991, 1992}}}));
        EXPECT_EQ(rig.bench.host().events(),
                  std::vector<std::string>{"Not enough blocks in partition 199 on SKT 1 \n"});
        EXPECT_EQ(rig.bench.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x08, 0, 1}}));
        EXPECT_EQ(at(*rig.scheme, 1990), (std::array<u32, 4>{1990, 1990, 1990, 1993}));
    }
}

// Per socket a map, then a counter table; a refused one is error 553, and everything goes back
// to the host with the scheme.
TEST(AttributePartitions, HostMemory)
{
    u32 first = 0; // the first of the eight pieces
    {
        AttrRig rig(339, {{0, 99, 90}}, {kSkip});
        // The eight pieces, two for each of four sockets, are the last ones allocated, so the
        // first has the number count - 7. It is measured on 339 and used for 334 below, which
        // holds only while both allocate the same number of pieces before them.
        first = rig.bench.host().alloc_count() - 7;
        rig.scheme.reset();
        EXPECT_EQ(rig.bench.host().live_allocations(), 0u);
    }
    for (u32 piece = 0; piece < 8; ++piece) {
        SCOPED_TRACE(piece);
        SchemeBench bench;
        set_slots(bench.settings(), {{0, 99, 90}}, 256);
        set_attributes(bench.settings(), {kSkip}, 256);
        bench.settings().set_number("sim.alloc_fail_at", first + piece);
        auto scheme = bench.construct(334);
        const sim::HostError e = host_error([&] { scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "Malloc is not successful.");
        // Initialize stopped partway, so the destructor has to return the pieces obtained before
        // the refused one.
        scheme.reset();
        EXPECT_EQ(bench.host().live_allocations(), 0u);
    }
}

// Block 2048 and page 64 are each the first value out of range, paired with a valid partner so
// that either check must refuse by itself. The blank-check answer is 1 here and 0 for 334.
TEST(AttributePartitions, PageRangeAndBlankCheckOf339)
{
    AttrRig rig(339, {{0, 99, 90}}, {kSkip});
    EXPECT_EQ(rig.scheme->BBMDisturbBlankCheck(), 1);
    EXPECT_FALSE(rig.scheme->HasSpecialBBmark());
    ImageWindow window(*rig.scheme, 1);
    for (const auto& [block, page] : {std::pair<u32, u32>{2048, 0}, {0, 64}}) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        u8* data[4] = {};
        const sim::HostError e =
            host_error([&] { rig.scheme->PageDataGet(block, page, mode, data, window.info()); });
        EXPECT_EQ(e.code(), 40u);
        EXPECT_EQ(e.file(), "..\\BBMgr_Mixed_MPF_Olvesta");
    }
}

TEST(AttributePartitions, Registrations)
{
    sim::Settings settings;
    set_slots(settings, {{0, 99, 90}}, 256);
    set_attributes(settings, {kSkip}, 256);
    // Destructor lines run from the derived class to the base, so the two schemes differ only in
    // the line put in front of this shared tail.
    const std::string chain = "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n";
    skiptest::ExpectUnit({339, "BBM Mixed MPF Olvesta", "..\\BBMgr_Mixed_MPF_Olvesta",
                          "BBMgr_Mixed_MPF_Olvesta: dtor\n" + chain},
                         {}, settings);
    skiptest::ExpectUnit({334, "SKIP MPF OMAP V3", "..\\BBMgr_SKIP_MPF_OMAP_V3", "BBMgr_Skip_MPF_OMAP_V3: dtor\n" + chain},
                         {}, settings);
}
