// Scheme 359: its settings, the marker position, its error lines, the End check of its
// partition table, the program-list trimming, the maps with partitions 1 and 2 laid block for
// block, the block translation past the device and the host memory it returns.
#include <gtest/gtest.h>

#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH4_iMX6_B.h"
#include "schemes/imx_boot/imx_rig.h"

using namespace imxtest;
using testsupport::host_error;
using B4 = BBMgr_Skip_DBBT_MPF_BCH4_iMX6_B;

namespace {
// Partition 1 is 0..99 (90 blocks of data), partition 2 is 100..499 (380).
const std::vector<Slot> kTwo = {{0, 99, 90}, {100, 499, 380}};
} // namespace

TEST(ImxB4Settings, DefaultsAndLastPartition)
{
    {
        Rig<B4> rig(kTwo);
        EXPECT_FALSE(rig.scheme->HasSpecialBBmark());
        EXPECT_EQ(rig.scheme->GetNumBlocksPreProg(), 0);
        EXPECT_EQ(rig.scheme->BBMDisturbBlankCheck(), 1);
        rig.scheme->Initialize();
        const B4& s = *rig.scheme;
        EXPECT_EQ(s.m_FWStartBlk, 8u);
        EXPECT_EQ(s.m_FCBCopies, 4u);
        EXPECT_EQ(s.m_DBBTCopies, 4u);
        EXPECT_EQ(s.m_DBBTCreate, 1u);
        EXPECT_EQ(s.m_DBBTLastPart, 0u);
        EXPECT_EQ(s.m_DBBTLastPartEnd, 0u);
        EXPECT_EQ(s.m_DebugLevel, 0u);
        EXPECT_EQ(s.m_NumPartitions, 2u);
        EXPECT_EQ(rig.scheme->GetSpecialBBmark(), nullptr);
        EXPECT_TRUE(rig.host().events().empty());
        const std::vector<std::string> keys(rig.host().keys_asked().begin(), rig.host().keys_asked().begin() + 4);
        EXPECT_EQ(keys, (std::vector<std::string>{"iMX FW Starting Block #", "iMX FCB Copies",
                                                  "iMX DBBT Copies (if enabled)",
                                                  "iMX DBBT last partition included in DBBT"}));
    }
    // Partition 2 named: its End; a partition not in use: its End 0xFFFFFFFF.
    for (const auto& [part, end] : {std::pair<u32, u32>{2, 499}, {3, kNone}}) {
        Rig<B4> rig(kTwo);
        rig.bench.settings().set_number("iMX DBBT last partition included in DBBT", part);
        rig.scheme->Initialize();
        EXPECT_EQ(rig.scheme->m_DBBTLastPartEnd, end);
    }
}

// The marker position is the 16-bit little-endian number at bytes 0x9C and 0x9D of the image's
// first page; an image shorter than a page stops Initialize on line 383 before any partition
// key, with the page and per-block buffers taken and given back by the destructor.
TEST(ImxB4Settings, MarkerAndImagePage)
{
    {
        std::vector<u8> image = blank_image();
        image[0x9C] = 0x34;
        image[0x9D] = 0x12;
        Rig<B4> rig(kTwo, image);
        rig.scheme->Initialize();
        EXPECT_EQ(rig.scheme->m_BBMarkerByte, 0x1234u);
    }
    Rig<B4> rig(kTwo, std::vector<u8>(kPageBytes - 1, 0xFF));
    const std::size_t before = rig.host().live_allocations();
    const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.line(), 383u);
    EXPECT_EQ(e.file(), "..\\BBMgr_Skip_DBBT_MPF_BCH4_iMX6_B");
    EXPECT_EQ(e.message(), "ImageBufGet failed");
    for (const std::string& key : rig.host().keys_asked())
        EXPECT_EQ(key.find("QMP"), std::string::npos);
    EXPECT_TRUE(rig.scheme->m_BBInfo_p);
    EXPECT_TRUE(rig.scheme->m_DBBTListPage[3]);
    rig.scheme.reset();
    EXPECT_EQ(rig.host().live_allocations(), before);
}

// Each of Initialize's buffers refused stops it on its own line with its own text; the
// destructor gives back what was taken.
TEST(ImxB4Settings, NoMemoryLines)
{
    std::vector<std::pair<u16, std::string>> seen;
    expect_memory_returned<B4>(kTwo, initialize_allocations<B4>(kTwo), {}, [&](const sim::HostError& e) {
        if (e.line() >= 300 && (seen.empty() || seen.back().first != e.line()))
            seen.emplace_back(e.line(), e.message());
    });
    EXPECT_EQ(seen, (std::vector<std::pair<u16, std::string>>{
                        {363, "m_page_data Malloc\tis not successful."},
                        {370, "m_DBBT_ImagePage0 Malloc is not successful ."},
                        {378, "Malloc\tis not successful."},
                        {511, "Malloc\tis not successful."},
                    }));
}

// End at the device's last block passes; End at the device's block count is refused while
// reading, without a line and before the later partitions' keys.
TEST(ImxB4Table, EndAtTheDevice)
{
    {
        Rig<B4> rig({{0, 99, 90}, {100, kDev - 1, 1000}});
        EXPECT_NO_THROW(rig.scheme->Initialize());
    }
    Rig<B4> rig({{0, 99, 90}, {100, kDev, 1000}});
    const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
    EXPECT_EQ(e.message(), "Partition End Address exceeds device size.");
    EXPECT_TRUE(rig.host().events().empty());
    EXPECT_EQ(rig.host().keys_asked().back(), "QMP Partition 2 Length");
}

// 2048 blocks, partitions 0..99 (90) and 100..499 (380): passes 16 to 4 take nothing out, pass
// 3 the tail 2047..480, pass 2 the spare blocks 99..90, pass 1 nothing; one commit per pass.
TEST(ImxB4Trimming, Passes)
{
    {
        Rig<B4> rig(kTwo);
        rig.scheme->Initialize();
        std::vector<sim::ListCall> want(13, sim::kCommit);
        deselect(want, 2047, 480);
        want.push_back(sim::kCommit);
        deselect(want, 99, 90);
        want.push_back(sim::kCommit);
        want.push_back(sim::kCommit);
        EXPECT_EQ(rig.host().list_calls(), want);
        std::array<u32, 16> gap{};
        gap[1] = 10;
        gap[2] = 1568;
        EXPECT_EQ(rig.scheme->m_GapBlks, gap);
    }
    {
        // Partition 1 from block 4: blocks 3..0 in the last pass (a firmware start of 0 leaves
        // no boot area below it).
        Rig<B4> rig({{4, 99, 90}});
        rig.bench.settings().set_number("iMX FW Starting Block #", 0);
        rig.scheme->Initialize();
        const std::vector<sim::ListCall>& calls = rig.host().list_calls();
        EXPECT_EQ(std::vector<sim::ListCall>(calls.end() - 5, calls.end()),
                  (std::vector<sim::ListCall>{{1, 3, false}, {1, 2, false}, {1, 1, false}, {1, 0, false},
                                              sim::kCommit}));
    }
    {
        // A Start with End 0xFFFFFFFF: refused at Initialize.
        Rig<B4> rig({{0, 99, 90}, {1000, kNone, 5000}});
        EXPECT_EQ(host_error([&] { rig.scheme->Initialize(); }).message(),
                  "Partition 2 End 4294967295 lies past the device.");
    }
    Rig<B4> none({});
    none.scheme->Initialize();
    EXPECT_EQ(none.host().list_calls(), std::vector<sim::ListCall>(16, sim::kCommit));
}

// Partitions 1 and 2 are laid block for block (bad blocks kept, no line), partition 3 skips;
// a block past the device answers itself.
TEST(ImxB4Map, OneToOneAndTranslation)
{
    expect_one_to_one_and_translation<B4>();
}
