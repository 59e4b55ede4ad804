// Scheme 325: its settings and plain lines, the Attribute keys, the table read and checked
// partition by partition, the maps' worked examples, the encoder's known answer, the page
// geometry, the boot area and chip-ID page, the descriptor and the destructor's mask of the
// encoder's buffers. Its DBBT pages byte for byte: test_imx_v3_dbbt_pages.cpp.
#include <gtest/gtest.h>

#include <algorithm>

#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH8_iMX6.h"
#include "schemes/imx_boot/imx_rig.h"
#include "support/BlockWindow.h"
#include "tests/schemes/imx_boot/v3_model.h"

using namespace imxtest;
using testsupport::BadBlocks;
using testsupport::host_error;
using S325 = BBMgr_Skip_DBBT_MPF_BCH8_iMX6;
using imxmodel::Page;

namespace {
const std::vector<Slot> kFull = {{0, 99, 100}, {100, 199, 100}, {200, 299, 100}};

void set_attributes(sim::Settings& s)
{
    for (u32 n = 1; n <= 16; ++n)
        s.set_number(strprintf("QMP Partition %u Attribute", n), 0x100 + n);
}

// A rig whose job carries the sixteen Attribute keys.
struct Rig325 : Rig<S325> {
    explicit Rig325(const std::vector<Slot>& slots, std::vector<u8> image = blank_image(),
                    const testsupport::Geometry& g = {}, sim::Settings programmer = {})
        : Rig<S325>(slots, std::move(image), g, std::move(programmer))
    {
        set_attributes(bench.settings());
    }
};

} // namespace

TEST(Imx325Settings, DefaultsKeysAndBuildLine)
{
    Rig325 rig(kFull);
    rig.scheme->Initialize();
    const S325& s = *rig.scheme;
    EXPECT_EQ(rig.host().events(), std::vector<std::string>{"BBMgr_IMX28_BBT built on May 27 2021 09:38:43 - FW Blk:8 "
                                                            "FCB:4 DBBT:4 0 0 4096 dbg:1"});
    EXPECT_EQ(s.m_FW_start_blk, 8u);
    EXPECT_EQ(s.m_FCB_copies, 4u);
    EXPECT_EQ(s.m_DBBT_copies, 4u);
    EXPECT_EQ(s.m_debug_level, 1u);
    EXPECT_EQ(s.m_ChipID_sector, 4096u);
    EXPECT_EQ(s.m_num_partitions, 3u);
    EXPECT_EQ(s.m_part_attribute[0], 0x101u);
    EXPECT_EQ(s.m_part_attribute[15], 0x110u);
    const std::vector<std::string>& keys = rig.host().keys_asked();
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 9),
              (std::vector<std::string>{"Debug Messages in Eventlog", "iMX FW Starting Block #", "iMX DBBT Create?",
                                        "iMX FCB Copies", "iMX DBBT Copies (if enabled)",
                                        "iMX DBBT last partition included in DBBT", "ChipID-Programming",
                                        "ChipID-Sector", "SIGNATURE"}));
    // Start, End, Length and Attribute of each partition in turn.
    const auto first = std::find(keys.begin(), keys.end(), "QMP Partition 1 Start");
    ASSERT_NE(first, keys.end());
    EXPECT_EQ(std::vector<std::string>(first, first + 5),
              (std::vector<std::string>{"QMP Partition 1 Start", "QMP Partition 1 End", "QMP Partition 1 Length",
                                        "QMP Partition 1 Attribute", "QMP Partition 2 Start"}));
    for (u8 b : s.m_DBBT_ImagePage0.span())
        ASSERT_EQ(b, 0); // no template read without "iMX DBBT Create?"
    EXPECT_EQ(rig.host().list_calls(), std::vector<sim::ListCall>{sim::kCommit});
}

TEST(Imx325Settings, MissingAttributeKey)
{
    Rig<S325> rig(kFull);
    const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Missing parameter: QMP Partition 1 Attribute");
    EXPECT_EQ(e.file(), "..\\BBMgr_Skip_DBBT_MPF_BCH8_iMX6");
}

// Each partition is checked as soon as its keys are read: an End past the device posts its line
// first, an End at the device's block count passes, and a fault of partition 1 stops before
// partition 2's keys.
TEST(Imx325Table, CheckedPartitionByPartition)
{
    {
        Rig325 rig({{0, 99, 90}, {100, kDev - 1, 1000}});
        EXPECT_NO_THROW(rig.scheme->Initialize());
    }
    {
        Rig325 rig({{0, 99, 90}, {100, kDev, 1000}});
        EXPECT_EQ(host_error([&] { rig.scheme->Initialize(); }).message(),
                  "Partition 2 End 2048 lies past the device.");
    }
    {
        Rig325 rig({{0, 99, 90}, {100, kDev + 1, 1000}});
        const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
        EXPECT_EQ(e.message(), "Partition End Address exceeds device size.");
        EXPECT_EQ(rig.host().events().back(), "Partition Table Error: Partition End Address exceeds device size 1  "
                                              "2048 2049 ");
    }
    struct Case {
        Slot first;
        const char* line;
        const char* error;
    };
    for (const Case& c :
         {Case{{50, 40, 1}, "Partition Table Error: Partition Start address exceeds end address 0  2048 50 40",
               "Partition Start address exceeds end address."},
          Case{{0, 9, 11}, "Partition Table Error: Partition length exceeds partition size 0  2048 0 9",
               "Partition length exceeds partition size."}}) {
        Rig325 rig({c.first, {5, 3, 1}});
        const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
        EXPECT_EQ(e.message(), c.error);
        EXPECT_EQ(rig.host().events().back(), c.line);
        EXPECT_EQ(rig.host().keys_asked().back(), "QMP Partition 1 Attribute");
    }
    {
        Rig325 gap({{0, 9, 10}, {kNone, kNone, 0}, {20, 29, 10}});
        EXPECT_EQ(host_error([&] { gap.scheme->Initialize(); }).message(), "Partition overlap.");
    }
    Rig325 last(kFull);
    last.bench.settings().set_number("iMX DBBT last partition included in DBBT", 17);
    EXPECT_EQ(host_error([&] { last.scheme->Initialize(); }).message(),
              "iMX DBBT last partition included in DBBT exceeds 16.");
}

// The map examples: partition 0 = 0..7 with bad blocks 2 and 5 laid block for block with two
// lines; a skip partition 100..109 of Length 8 with 101 and 105; a third bad block fails the
// socket and the walk goes on.
TEST(Imx325Map, WorkedExamples)
{
    Rig325 rig({{0, 7, 8}, {8, 99, 90}, {100, 109, 8}});
    rig.scheme->Initialize();
    EXPECT_FALSE(rig.power_up({{{2, 5, 101, 105}, {}, {}, {}}}));
    for (u32 l = 0; l <= 7; ++l)
        EXPECT_EQ(rig.map(0, l), l);
    std::vector<u32> got;
    for (u32 l = 100; l <= 109; ++l)
        got.push_back(rig.map(0, l));
    EXPECT_EQ(got, (std::vector<u32>{100, 102, 103, 104, 106, 107, 108, 109, 110, 111}));
    EXPECT_TRUE(rig.host().failures().empty());
    EXPECT_EQ(rig.host().events(),
              (std::vector<std::string>{"BB found & ignored for Skt: 4 P: 0 i:1 LogB:    2 Map2:    2 EndP:    7",
                                        "BB found & ignored for Skt: 4 P: 0 i:2 LogB:    5 Map2:    5 EndP:    7"}));
    EXPECT_FALSE(rig.power_up({{{}, {101, 103, 105}, {}, {}}}));
    EXPECT_EQ(rig.host().events(), std::vector<std::string>{"Not enough blocks in partition 2 on DUT3 \n"});
    EXPECT_EQ(rig.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 2, 0, 1}}));
    EXPECT_EQ(rig.map(1, 101), 102u);
    EXPECT_EQ(host_error([&] { rig.at(kDev); }).message(), "Wrong Block # Passed In");
    EXPECT_EQ(rig.at(kDev - 1)[0], kDev - 1);
}

// The known answer: a template whose last chunk is not erased gives other parity there; a
// template that lost its "DBBT" after Initialize is refused when the pages are built.
TEST(Imx325DbbtPages, KnownAnswerAndSignature)
{
    Rig325 rig(kFull, b8_image());
    rig.bench.settings().set_number("iMX DBBT Create?", 1);
    rig.scheme->Initialize();
    rig.scheme->m_DBBT_ImagePage0[2000] = 0x00;
    sim::HostError e = host_error([&] { rig.power_up({}); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.message(), "DBBT->ECC Generation error!");
    rig.scheme->m_DBBT_ImagePage0[2000] = 0xFF;
    rig.scheme->m_DBBT_ImagePage0[14] = 'X';
    e = host_error([&] { rig.power_up({}); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.message(), "DBBT->ECC Signature error!");
}

// With "iMX DBBT Create?" or "ChipID-Programming" a page must hold 10 + 525 bytes a chunk.
TEST(Imx325DbbtPages, PageGeometry)
{
    for (const auto& [spare, refused] : {std::pair{8u, true}, std::pair{24u, false}}) {
        SCOPED_TRACE(spare);
        testsupport::Geometry g;
        g.page_size = 512;
        g.spare_words = spare; // 520 or 536 bytes for the 535 the layout needs
        Rig325 rig(kFull, blank_image(), g);
        rig.bench.settings().set_number("ChipID-Programming", 1);
        rig.bench.settings().set_number("ChipID-Sector", 120);
        if (refused)
            EXPECT_EQ(host_error([&] { rig.scheme->Initialize(); }).message(),
                      "DBBT page layout does not fit page size.");
        else
            EXPECT_NO_THROW(rig.scheme->Initialize());
    }
}

// Block 2 bad in socket index 1 only: left out there with its line; a DBBT block's page 4 is
// each socket's list page; the chip-ID page, once the FCB matched, carries the signature behind
// ten 0xFF bytes under BCH-8 parity in the active sockets 1 and 3 (indexes 3 and 1).
TEST(Imx325PageData, BootAreaAndChipId)
{
    sim::Settings programmer;
    programmer.set_number("sim.populated", 0xA);
    Rig325 rig({{0, 39, 30}, {40, 99, 50}}, b8_image(), {}, programmer);
    rig.bench.settings().set_number("iMX DBBT Create?", 1);
    rig.bench.settings().set_number("ChipID-Programming", 1);
    rig.bench.settings().set_number("ChipID-Sector", 120);
    rig.bench.settings().set_bytes("SIGNATURE", signature(0x12));
    rig.scheme->Initialize();
    ASSERT_FALSE(rig.power_up({{{}, {2}, {}, {}}}));
    const testsupport::Geometry g;
    BadBlockMgr::DATA_MODE_E mode{};
    std::array<u8*, 4> data{};
    testsupport::BlockWindow boot(g, 0), b2(g, 2), b5(g, 5);
    const Page fcb = imxmodel::fcb_page(kPageBytes, 2018, 2018);
    std::copy(fcb.begin(), fcb.end(), boot.page_p(g, 0));
    rig.scheme->PageDataGet(0, 0, mode, data.data(), boot.info());
    EXPECT_EQ(rig.scheme->m_fcb_verified, 1u);
    rig.host().clear_records();
    rig.scheme->PageDataGet(2, 0, mode, data.data(), b2.info());
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(data[1], nullptr);
    EXPECT_NE(data[0], nullptr);
    EXPECT_EQ(rig.host().events(), std::vector<std::string>{"PageDataGet-Device bad block igored DUT 3 block: 2"});
    rig.scheme->PageDataGet(5, 4, mode, data.data(), b5.info());
    for (std::size_t s = 0; s < 4; ++s)
        EXPECT_EQ(data[s], rig.scheme->m_DBBT_BB_page[s].get());

    Page window(kPageBytes);
    for (std::size_t i = 0; i < window.size(); ++i)
        window[i] = static_cast<u8>(i * 13 + 5);
    ImagePageInfo info;
    info.beg_data_p = window.data();
    info.buf_last = window.data() + window.size() - 1;
    info.start_sector = 120;
    info.num_sectors = 1;
    rig.host().clear_records();
    rig.scheme->PageDataGet(120, 0, mode, data.data(), info);
    Page want = window;
    std::fill(want.begin(), want.begin() + 10, u8{0xFF});
    const std::vector<u8> sig = signature(0x12);
    std::copy(sig.begin(), sig.end(), want.begin() + 10);
    want = imxmodel::meta10_page(want);
    for (std::size_t s : {1u, 3u})
        EXPECT_EQ(Page(data[s], data[s] + kPageBytes), want);
    for (std::size_t s : {0u, 2u})
        EXPECT_EQ(data[s], window.data());
    EXPECT_EQ(rig.host().events().size(), 4u);
    EXPECT_EQ(rig.host().events()[0], "CHIP-ID - Blk:120 P:0 - Relocated to offset 10  12 34 56  0");
}

// The descriptor's mark word from the plain keys; one past entry 62 is refused naming the key.
TEST(Imx325Descriptor, PlainKeys)
{
    {
        Rig325 rig(kFull);
        rig.bench.settings().set_number("Special BB Mark Valid", 1);
        rig.bench.settings().set_number("Bad Block Marker Offset", 2);
        rig.scheme->Initialize();
        std::vector<u16> want(64, 0);
        want[0] = want[2] = 3;
        want[63] = 15;
        EXPECT_EQ(std::vector<u16>(rig.scheme->GetSpecialBBmark(), rig.scheme->GetSpecialBBmark() + 64), want);
    }
    Rig325 far(kFull);
    far.bench.settings().set_number("Special BB Mark Valid", 1);
    far.bench.settings().set_number("Bad Block Marker Offset", 63);
    EXPECT_EQ(host_error([&] { far.scheme->Initialize(); }).message(), "Bad Block Marker Offset exceeds 62.");
}

// The destructor returns every buffer and posts which of the encoder's went back: 0x65 after
// Initialize, 0 without it.
TEST(Imx325Lifecycle, DestructorMask)
{
    for (const bool initialized : {true, false}) {
        Rig325 rig(kFull);
        const std::size_t before = rig.host().live_allocations();
        if (initialized)
            rig.scheme->Initialize();
        rig.host().clear_records();
        rig.scheme.reset();
        EXPECT_EQ(rig.host().live_allocations(), before);
        EXPECT_EQ(rig.host().events(), std::vector<std::string>{initialized ? "IMX28 dtor 65" : "IMX28 dtor 0"});
    }
}
