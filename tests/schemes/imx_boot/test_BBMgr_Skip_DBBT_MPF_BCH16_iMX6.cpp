// Scheme 333: its settings with the two TAB keys, the table's End check, the gap deselection,
// the page geometry its BCH-16 layout needs, the codec's known answer, the chip-ID page under
// BCH-16 parity, the refused work copy and the destructor's line. Its DBBT pages byte for byte:
// test_imx_v3_dbbt_pages.cpp.
#include <gtest/gtest.h>

#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH16_iMX6.h"
#include "schemes/imx_boot/imx_rig.h"
#include "support/BlockWindow.h"
#include "tests/schemes/imx_boot/v3_model.h"

using namespace imxtest;
using testsupport::BadBlocks;
using testsupport::host_error;
using S333 = BBMgr_Skip_DBBT_MPF_BCH16_iMX6;
using imxmodel::Page;

namespace {
const std::vector<Slot> kFull = {{0, 99, 100}, {100, 199, 100}, {200, 299, 100}};

// 349's image with the template's BCH-16 last chunk (bytes 1624 to 2135) erased.
std::vector<u8> b16_image()
{
    std::vector<u8> image = b8_image();
    const std::size_t at = std::size_t{4} * 64 * kPageBytes;
    std::fill(image.begin() + static_cast<long>(at + 1624), image.begin() + static_cast<long>(at + 2136), u8{0xFF});
    return image;
}

} // namespace

TEST(Imx333Settings, TabKeysAndBuildLine)
{
    Rig<S333> rig(kFull);
    rig.bench.settings().set_number("Debug Messages\tin Eventlog", 2);
    rig.bench.settings().set_number("iMX FW\tStarting Block #", 9);
    rig.bench.settings().set_number("Debug Messages in Eventlog", 0); // not this scheme's key
    rig.scheme->Initialize();
    EXPECT_EQ(rig.host().events().front(),
              "BBMgr_IMX28_BBT built\ton May 27 2021 09:38:43 - FW Blk:9 FCB:4\tDBBT:4\t0 0 4096 dbg:2");
    const std::vector<std::string>& keys = rig.host().keys_asked();
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 2),
              (std::vector<std::string>{"Debug Messages\tin Eventlog", "iMX FW\tStarting Block #"}));
    EXPECT_EQ(std::count_if(keys.begin(), keys.end(),
                            [](const std::string& k) { return k.find("Attribute") != std::string::npos; }),
              0);
}

// All keys first: an End past the device fails as soon as it is read, without a line, before a
// later partition's faults.
TEST(Imx333Table, EndPastTheDeviceAtOnce)
{
    Rig<S333> rig({{0, 99, 90}, {100, kDev + 1, 1000}, {50, 40, 1}});
    const sim::HostError e = host_error([&] { rig.scheme->Initialize(); });
    EXPECT_EQ(e.message(), "Partition End Address exceeds device size.");
    EXPECT_EQ(e.file(), "..\\BBMgr_Skip_DBBT_MPF_BCH16_iMX6");
    EXPECT_EQ(rig.host().events().size(), 1u); // the build line only
    EXPECT_EQ(rig.host().keys_asked().back(), "QMP Partition 2 Length");
}

// Partition 1 at Start 0, Length 10, End 99 alone: blocks 10 to 2047 leave the program list in
// the pass of index 1, nothing below block 0; one commit per index, then the chip-ID commit.
TEST(Imx333Lists, GapDeselection)
{
    Rig<S333> rig({{0, 99, 10}});
    rig.scheme->Initialize();
    std::vector<sim::ListCall> want = passes(14, {{kDev - 1, 10}, kNothing});
    want.push_back(sim::kCommit);
    EXPECT_EQ(rig.host().list_calls(), want);
    EXPECT_EQ(rig.scheme->m_part_gap[1], kDev - 10);
    EXPECT_EQ(rig.scheme->m_part_gap[0], 0u);
}

// With "iMX DBBT Create?" the page must hold 538 bytes a chunk and 16: 2048 + 64 does not.
TEST(Imx333DbbtPages, PageGeometry)
{
    for (const auto& [spare, refused] : {std::pair{32u, true}, std::pair{64u, false}}) {
        SCOPED_TRACE(spare);
        testsupport::Geometry g;
        g.spare_words = spare * 2; // 64 or 128 bytes
        Rig<S333> rig(kFull, b16_image(), g);
        rig.bench.settings().set_number("iMX DBBT Create?", 1);
        if (refused)
            EXPECT_EQ(host_error([&] { rig.scheme->Initialize(); }).message(),
                      "DBBT page layout does not fit page size.");
        else
            EXPECT_NO_THROW(rig.scheme->Initialize());
    }
}

// The known answer: other parity of the template's last chunk is a codec fault; the refused
// work copy is error 553 with the scheme's text.
TEST(Imx333DbbtPages, KnownAnswerAndWorkCopy)
{
    Rig<S333> rig(kFull, b16_image());
    rig.bench.settings().set_number("iMX DBBT Create?", 1);
    rig.scheme->Initialize();
    rig.scheme->m_DBBT_ImagePage0[2000] = 0x00;
    sim::HostError e = host_error([&] { rig.power_up({}); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.message(), "DBBT->ECC\tGeneration error!");
    rig.scheme->m_DBBT_ImagePage0[2000] = 0xFF;
    const std::size_t before = rig.host().live_allocations();
    Page page(kPageBytes, 0xFF);
    const Page original = page;
    u8 ecc[26] = {};
    rig.bench.settings().set_number("sim.alloc_fail_at", rig.host().alloc_count() + 1);
    e = host_error([&] { rig.scheme->BCH16_ECC26_Page(page.data(), ecc); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Malloc\tis not successful.");
    EXPECT_EQ(page, original);
    EXPECT_EQ(rig.host().live_allocations(), before);
}

// The chip-ID page under BCH-16 parity in the active sockets, with the TAB lines; no first
// "CHIP-ID - blk:" line.
TEST(Imx333PageData, ChipIdPage)
{
    sim::Settings programmer;
    programmer.set_number("sim.populated", 0x5);
    Rig<S333> rig({{0, 39, 30}, {40, 99, 50}}, b16_image(), {}, programmer);
    rig.bench.settings().set_number("ChipID-Programming", 1);
    rig.bench.settings().set_number("ChipID-Sector", 120);
    rig.bench.settings().set_bytes("SIGNATURE", signature(0x12));
    rig.scheme->Initialize();
    ASSERT_FALSE(rig.power_up({}));
    const testsupport::Geometry g;
    BadBlockMgr::DATA_MODE_E mode{};
    std::array<u8*, 4> data{};
    testsupport::BlockWindow boot(g, 0);
    const Page fcb = imxmodel::fcb_page(kPageBytes, 2018, 2018);
    std::copy(fcb.begin(), fcb.end(), boot.page_p(g, 0));
    rig.scheme->PageDataGet(0, 0, mode, data.data(), boot.info());
    rig.host().clear_records();
    Page window(kPageBytes, 0xFF);
    ImagePageInfo info;
    info.beg_data_p = window.data();
    info.buf_last = window.data() + window.size() - 1;
    info.start_sector = 120;
    info.num_sectors = 1;
    rig.scheme->PageDataGet(120, 0, mode, data.data(), info);
    Page want = window;
    const std::vector<u8> sig = signature(0x12);
    std::copy(sig.begin(), sig.end(), want.begin() + 10);
    want = imxmodel::v3_bch16_page(want);
    for (std::size_t s : {0u, 2u})
        EXPECT_EQ(Page(data[s], data[s] + kPageBytes), want);
    for (std::size_t s : {1u, 3u})
        EXPECT_EQ(data[s], window.data());
    const u8* d = want.data() + 10;
    const u8* p = want.data() + 2136;
    const std::string cid = strprintf("CID B:%d P:%d\td: %2X%2X%2X%2X\t%2X%2X%2X%2X  %2X%2X%2X%2X\tcrc: %2X%2X%2X%2X "
                                      "%2X%2X%2X%2X\t%2X%2X%2X%2X %2X ",
                                      120, 0, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11],
                                      p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12]);
    const std::string moved = "CHIP-ID\t- Blk:120 P:0 -\tRelocated to offset\t10\t12\t34\t56\t 0";
    EXPECT_EQ(rig.host().events(), (std::vector<std::string>{moved, cid.substr(0, 99), moved, cid.substr(0, 99)}));
}

TEST(Imx333Lifecycle, Destructor)
{
    Rig<S333> rig(kFull);
    const std::size_t before = rig.host().live_allocations();
    rig.scheme->Initialize();
    rig.host().clear_records();
    rig.scheme.reset();
    EXPECT_EQ(rig.host().live_allocations(), before);
    EXPECT_EQ(rig.host().events(), std::vector<std::string>{"IMX6 dtor 0"});
}
