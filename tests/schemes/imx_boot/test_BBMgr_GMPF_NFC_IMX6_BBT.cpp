// Scheme 326 where it differs from 281: its constructor, build and destructor lines, the
// setting "iMX DBBT Starting Page #" (S) with the template at image page S and the DBBT pages at
// pages S and S + 4 of every block below the firmware start, FCB copies included and after their
// check; none with the default S of 256 on 64-page blocks; the FCB checked in every copy; its
// tables read back where it writes them.
#include <gtest/gtest.h>

#include "schemes/imx_boot/BBMgr_GMPF_NFC_IMX6_BBT.h"
#include "schemes/imx_boot/imx_rig.h"
#include "support/BlockWindow.h"
#include "tests/schemes/imx_boot/dbbt_model.h"

using namespace imxtest;
using testsupport::BlockWindow;
using testsupport::host_error;
using G6 = BBMgr_GMPF_NFC_IMX6_BBT;
using imxmodel::Page;

namespace {
const std::vector<Slot> kFull = {{0, 99, 100}, {100, 199, 100}, {200, 299, 100}};
constexpr auto G = BadBlockMgr::DATA_MODE_GANG;
constexpr auto P = BadBlockMgr::DATA_MODE_PER_SOCKET;

// A blank image with the DBBT template ("DBBT" at bytes 14 to 17, its last chunk erased) at
// image page `page_no`.
std::vector<u8> template_image(u32 page_no)
{
    std::vector<u8> image = blank_image(page_no + 1);
    const std::size_t at = std::size_t{page_no} * kPageBytes;
    const u8 head[] = {0x11, 0x12, 0x13, 0x14, 'D', 'B', 'B', 'T', 0x21, 0x22, 0x23, 0x24};
    std::copy(std::begin(head), std::end(head), image.begin() + static_cast<long>(at + 10));
    return image;
}

// 'D', 'L', 'I' or 'N' for each socket's page of (block, page).
std::string answer(G6& scheme, u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, BlockWindow* own = nullptr)
{
    const testsupport::Geometry g;
    BlockWindow window(g, block);
    BlockWindow& w = own ? *own : window;
    u8* data[4] = {};
    scheme.PageDataGet(block, page, mode, data, w.info());
    std::string out;
    for (std::size_t s = 0; s < 4; ++s)
        out += !data[s]                                  ? 'N'
               : data[s] == w.page_p(g, page)            ? 'I'
               : data[s] == scheme.m_DBBT_page[s].get()    ? 'D'
               : data[s] == scheme.m_DBBT_BB_page[s].get() ? 'L'
                                                         : '?';
    return out;
}
} // namespace

TEST(ImxG6Settings, LinesAndStartPage)
{
    Rig<G6> rig(kFull, template_image(256));
    rig.bench.settings().set_number("iMX DBBT Create?", 1);
    rig.scheme->Initialize();
    EXPECT_EQ(rig.host().events(),
              (std::vector<std::string>{"GMPF_NFC_IMX6_BBT: ctor\n", "BBMgr_IMX6/iMX28_BBT built on May 27 2021 "
                                                                     "14:20:52 - FW Blk:8 FCB:4 DBBT:4 1 0 4096 dbg:1"}));
    EXPECT_EQ(rig.scheme->m_dbbt_start_page, 256u);
    const std::vector<std::string>& keys = rig.host().keys_asked();
    EXPECT_EQ(std::vector<std::string>(keys.begin() + 4, keys.begin() + 7),
              (std::vector<std::string>{"iMX DBBT Copies (if enabled)", "iMX DBBT Starting Page #",
                                        "iMX DBBT last partition included in DBBT"}));
    // The template is image page 256.
    const auto at = static_cast<long>(std::size_t{256} * kPageBytes);
    const std::vector<u8> image = template_image(256);
    EXPECT_EQ(Page(rig.scheme->m_DBBT_ImagePage0.span().begin(), rig.scheme->m_DBBT_ImagePage0.span().end()),
              Page(image.begin() + at, image.begin() + at + kPageBytes));
    rig.host().clear_records();
    rig.scheme.reset();
    EXPECT_EQ(rig.host().events(), std::vector<std::string>{"IMX6 dtor 65"});
}

// S = 256 on 64-page blocks places no DBBT page; S = 1 places them at pages 1 and 5 of blocks 0
// to 7; the FCB of every copy is checked before its page S is replaced.
TEST(ImxG6PageData, PagesSAndSPlusFour)
{
    {
        Rig<G6> rig(kFull, template_image(256));
        rig.bench.settings().set_number("iMX DBBT Create?", 1);
        rig.scheme->Initialize();
        ASSERT_FALSE(rig.power_up({}));
        for (u32 block : {0u, 4u, 7u})
            for (u32 page : {0u, 4u, 63u}) {
                BadBlockMgr::DATA_MODE_E mode{};
                EXPECT_EQ(answer(*rig.scheme, block, page, mode), "IIII") << block << "/" << page;
                EXPECT_EQ(mode, G);
            }
    }
    Rig<G6> rig(kFull, template_image(1));
    rig.bench.settings().set_number("iMX DBBT Create?", 1);
    rig.bench.settings().set_number("iMX DBBT Starting Page #", 1);
    rig.scheme->Initialize();
    ASSERT_FALSE(rig.power_up({{{}, {}, {6}, {}}}));
    const struct {
        u32 block, page;
        BadBlockMgr::DATA_MODE_E mode;
        const char* slots;
    } asks[] = {{0, 1, P, "DDDD"}, {3, 5, P, "LLLL"}, {7, 1, P, "DDDD"}, {6, 5, P, "LLNL"},
                {0, 0, G, "IIII"}, {4, 4, G, "IIII"}, {8, 1, G, "IIII"}};
    for (const auto& a : asks) {
        BadBlockMgr::DATA_MODE_E mode{};
        EXPECT_EQ(answer(*rig.scheme, a.block, a.page, mode), a.slots) << a.block << "/" << a.page;
        EXPECT_EQ(mode, a.mode) << a.block << "/" << a.page;
    }
    // Page 0 of FCB copy 3 is checked; its damaged parity is an error.
    const testsupport::Geometry g;
    BlockWindow w(g, 3);
    Page fcb = imxmodel::fcb_page(kPageBytes, 2018, 2018);
    fcb[600] ^= 0x01;
    std::copy(fcb.begin(), fcb.end(), w.page_p(g, 0));
    BadBlockMgr::DATA_MODE_E mode{};
    const sim::HostError e = host_error([&] { answer(*rig.scheme, 3, 0, mode, &w); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.file(), "..\\BBMgr_GMPF_NFC_IMX6_BBT");
    EXPECT_EQ(e.message(), "FCB ECC error in Image!");
}

// With S = 0 the pages stand at pages 0 and 4, where the probes find them: each socket's pages
// byte for byte, read back into its bad blocks.
TEST(ImxG6ReadBack, OwnTablesAtPageZero)
{
    const std::vector<u8> image = template_image(0);
    const Page tmpl(image.begin(), image.begin() + kPageBytes);
    Rig<G6> rig(kFull, image);
    rig.bench.settings().set_number("iMX DBBT Create?", 1);
    rig.bench.settings().set_number("iMX DBBT Starting Page #", 0);
    rig.scheme->Initialize();
    const testsupport::BadBlocks bad = {{{}, {5, 1200}, {7}, {}}};
    ASSERT_FALSE(rig.power_up(bad));
    for (std::size_t s = 0; s < 4; ++s) {
        const std::vector<u32> listed(bad[s].begin(), bad[s].end());
        EXPECT_EQ(Page(rig.scheme->m_DBBT_page[s].get(), rig.scheme->m_DBBT_page[s].get() + kPageBytes),
                  imxmodel::v2_dbbt_page(tmpl, static_cast<u32>(listed.size())));
        EXPECT_EQ(Page(rig.scheme->m_DBBT_BB_page[s].get(), rig.scheme->m_DBBT_BB_page[s].get() + kPageBytes),
                  imxmodel::v2_list_page(listed, kPageBytes, 2048));
    }
    // Each socket's pages where the probes read them: the DBBT page at page 0 and the list page
    // at page 4 of every boot block.
    G6& s = *rig.scheme;
    const auto page_of = [&](std::size_t k, int, int page) {
        const HostBuffer<u8>& built = page == 0 ? s.m_DBBT_page[k] : s.m_DBBT_BB_page[k];
        return page == 0 || page == 4 ? Page(built.get(), built.get() + kPageBytes) : Page(kPageBytes, 0xFF);
    };
    std::vector<u8> info;
    ASSERT_TRUE(scan_probes(s, page_of, info));
    std::vector<u8> want(kDev, 0);
    want[5] = 0x02;
    want[1200] = 0x02;
    want[7] = 0x04;
    EXPECT_EQ(info, want);
    EXPECT_TRUE(rig.host().failures().empty());
}
