// Each socket's DBBT pages as schemes 338, 359 and 342 build them at power-up, byte for byte against
// the pages worked out in the test (the BCH parity by plain division): the fields at their
// places, an empty list, the bound of "iMX DBBT last partition included in DBBT", lists longer
// than a list page holds, the exchanged byte pairs of a 16-bit bus, and the BCH-8 parity's work
// buffers refused or a page too short for its layout.
#include <gtest/gtest.h>

#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH4_iMX6.h"
#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH4_iMX6_B.h"
#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS.h"
#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_iMX6_J5.h"
#include "schemes/imx_boot/imx_rig.h"
#include "tests/schemes/imx_boot/dbbt_model.h"

using namespace imxtest;
using testsupport::BadBlocks;
using testsupport::host_error;
using Bch4 = BBMgr_Skip_DBBT_MPF_BCH4_iMX6;
using J5 = BBMgr_Skip_DBBT_MPF_iMX6_J5;
using imxmodel::Page;

namespace {
const std::vector<Slot> kTwo = {{0, 39, 30}, {40, 99, 50}};
const BadBlocks kBad = {{{}, {7}, {5, 39, 40, 100, 2047}, {3, 300}}};

Page of(const HostBuffer<u8>& b) { return Page(b.get(), b.get() + b.size()); }

std::vector<u32> listed(const std::vector<u32>& bad, u32 bound)
{
    std::vector<u32> out;
    for (u32 b : bad)
        if (bound == 0 || b <= bound)
            out.push_back(b);
    return out;
}

std::vector<u32> blocks(u32 first, u32 n)
{
    std::vector<u32> out;
    for (u32 k = 0; k < n; ++k)
        out.push_back(first + k);
    return out;
}
} // namespace

// 338's pages, and 359's, built the same way.
template <class S> void expect_bch4_pages_of_every_socket()
{
    for (const u32 bound_part : {0u, 1u}) {
        SCOPED_TRACE(bound_part);
        Rig<S> rig(kTwo);
        rig.bench.settings().set_number("iMX DBBT last partition included in DBBT", bound_part);
        rig.scheme->Initialize();
        ASSERT_FALSE(rig.power_up(kBad));
        const u32 bound = bound_part ? 39 : 0;
        for (std::size_t s = 0; s < 4; ++s) {
            const std::vector<u32> l = listed(kBad[s], bound);
            const Page dbbt = of(rig.scheme->m_DBBT_page[s]), list = of(rig.scheme->m_DBBT_BB_page[s]);
            EXPECT_EQ(dbbt, imxmodel::bch4_dbbt_page(static_cast<u32>(l.size()), 2048, 2018, kPageBytes)) << s;
            EXPECT_EQ(list, imxmodel::bch4_list_page(l, 2048, 2018, kPageBytes)) << s;
            // The fields where the boot ROM reads them, the marker byte and the tail erased.
            EXPECT_EQ(Page(dbbt.begin() + 14, dbbt.begin() + 22), Page({'D', 'B', 'B', 'T', 0, 0, 0, 1}));
            EXPECT_EQ(dbbt[26], l.empty() ? 0 : 1);
            EXPECT_EQ(dbbt[2048], 0xFF);
            EXPECT_TRUE(std::all_of(dbbt.begin() + 2084, dbbt.end(), [](u8 b) { return b == 0xFF; }));
            if (l.empty()) {
                EXPECT_EQ(list, Page(kPageBytes, 0xFF));
                continue;
            }
            EXPECT_EQ(list[14], l.size());
            EXPECT_EQ(list[18] | list[19] << 8, l[0]);
            EXPECT_EQ(list[2048], 0xFF);
        }
    }
}

TEST(ImxDbbtPages, Bch4PagesOfEverySocket)
{
    expect_bch4_pages_of_every_socket<Bch4>();
    expect_bch4_pages_of_every_socket<BBMgr_Skip_DBBT_MPF_BCH4_iMX6_B>();
    expect_bch4_pages_of_every_socket<BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS>();
}

TEST(ImxDbbtPages, J5PagesFromTheTemplate)
{
    std::vector<u8> image = j5_image();
    const std::size_t at = std::size_t{8} * 64 * kPageBytes;
    for (std::size_t i = 2112; i < kPageBytes; ++i)
        image[at + i] = static_cast<u8>(i);
    const Page tmpl(image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(at + kPageBytes));
    Rig<J5> rig(kTwo, image);
    rig.bench.settings().set_number("iMX DBBT Create?", 1);
    rig.scheme->Initialize();
    ASSERT_FALSE(rig.power_up(kBad));
    for (std::size_t s = 0; s < 4; ++s) {
        const std::vector<u32> l(kBad[s].begin(), kBad[s].end());
        const Page dbbt = of(rig.scheme->m_DBBT_page[s]), list = of(rig.scheme->m_DBBT_BB_page[s]);
        EXPECT_EQ(dbbt, imxmodel::j5_dbbt_page(tmpl, static_cast<u32>(l.size()), 2048)) << s;
        EXPECT_EQ(list, imxmodel::j5_list_page(l, kPageBytes)) << s;
        EXPECT_EQ(Page(dbbt.begin() + 2112, dbbt.end()), Page(tmpl.begin() + 2112, tmpl.end()));
        if (!l.empty()) {
            EXPECT_EQ(list[0], 0x00);
            EXPECT_TRUE(std::all_of(list.begin() + 1, list.begin() + 12, [](u8 b) { return b == 0xFF; }));
        }
    }
}

// Lists longer than a list page: 338's holds 510 entries, 342's 126. The socket is failed and
// its page lists what fits; the DBBT page still announces the pages the whole list needs.
TEST(ImxDbbtPages, ListTooLongForItsPage)
{
    {
        Rig<Bch4> rig(kTwo, blank_image(), testsupport::WithMaxBad(600));
        rig.scheme->Initialize();
        const std::vector<u32> bad = blocks(1000, 513);
        ASSERT_FALSE(rig.power_up({{bad, {}, {}, {}}}));
        EXPECT_EQ(rig.host().events(), std::vector<std::string>{"DBBT too small for 513 bad blocks on DUT4 \n"});
        EXPECT_EQ(rig.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x01, 0, 1}}));
        EXPECT_EQ(of(rig.scheme->m_DBBT_BB_page[0]),
                  imxmodel::bch4_list_page(blocks(1000, 510), 2048, 2018, kPageBytes));
        EXPECT_EQ(of(rig.scheme->m_DBBT_page[0]), imxmodel::bch4_dbbt_page(513, 2048, 2018, kPageBytes));
    }
    Rig<J5> rig(kTwo, j5_image(), testsupport::WithMaxBad(600));
    rig.bench.settings().set_number("iMX DBBT Create?", 1);
    rig.bench.settings().set_number("Debug Messages in Eventlog", 0);
    rig.scheme->Initialize();
    ASSERT_FALSE(rig.power_up({{{}, {}, blocks(1000, 126), blocks(1000, 127)}}));
    EXPECT_EQ(rig.host().events(), std::vector<std::string>{"DBBT too small for 127 bad blocks on DUT1 \n"});
    EXPECT_EQ(rig.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x08, 0, 1}}));
    EXPECT_EQ(of(rig.scheme->m_DBBT_BB_page[3]), imxmodel::j5_list_page(blocks(1000, 126), kPageBytes));
    EXPECT_EQ(of(rig.scheme->m_DBBT_BB_page[2]), of(rig.scheme->m_DBBT_BB_page[3]));
}

template <class S> void expect_bch4_pages_swapped(const testsupport::Geometry& g, const BadBlocks& bad)
{
    Rig<S> rig(kTwo, blank_image(), g);
    rig.scheme->Initialize();
    ASSERT_FALSE(rig.power_up(bad));
    EXPECT_EQ(of(rig.scheme->m_DBBT_page[1]), imxmodel::swapped(imxmodel::bch4_dbbt_page(2, 2048, 2018, kPageBytes)));
    EXPECT_EQ(of(rig.scheme->m_DBBT_BB_page[1]),
              imxmodel::swapped(imxmodel::bch4_list_page({7, 100}, 2048, 2018, kPageBytes)));
    EXPECT_EQ(of(rig.scheme->m_DBBT_BB_page[0]), Page(kPageBytes, 0xFF));
}

// A 16-bit bus: the pages leave with every byte pair exchanged, parity included.
TEST(ImxDbbtPages, SixteenBitBusExchangesPairs)
{
    const testsupport::Geometry g = wide_geometry();
    const BadBlocks bad = {{{}, {7, 100}, {}, {}}};
    expect_bch4_pages_swapped<Bch4>(g, bad);
    expect_bch4_pages_swapped<BBMgr_Skip_DBBT_MPF_BCH4_iMX6_ETFS>(g, bad);
    std::vector<u8> image = j5_image();
    const std::size_t at = std::size_t{8} * 64 * kPageBytes;
    const Page tmpl(image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(at + kPageBytes));
    Rig<J5> rig(kTwo, image, g);
    rig.bench.settings().set_number("iMX DBBT Create?", 1);
    rig.scheme->Initialize();
    ASSERT_FALSE(rig.power_up(bad));
    EXPECT_EQ(of(rig.scheme->m_DBBT_page[1]), imxmodel::swapped(imxmodel::j5_dbbt_page(tmpl, 2, 2048)));
    EXPECT_EQ(of(rig.scheme->m_DBBT_BB_page[1]), imxmodel::swapped(imxmodel::j5_list_page({7, 100}, kPageBytes)));
}

TEST(ImxDbbtPages, J5ParityBuffers)
{
    Rig<J5> rig(kTwo, j5_image());
    rig.bench.settings().set_number("iMX DBBT Create?", 1);
    rig.scheme->Initialize();
    const std::size_t before = rig.host().live_allocations();
    Page page(kPageBytes, 0x3C);
    expect_parity_buffers_refused(rig, page);
    u8 parity[16] = {};
    rig.scheme->BCH8_ECC13_Page(page.data(), parity);
    EXPECT_EQ(page, imxmodel::bch8_page(Page(kPageBytes, 0x3C)));
    EXPECT_EQ(Page(parity, parity + 13), Page(page.begin() + 2099, page.begin() + 2112)); // the last chunk's
    EXPECT_EQ(rig.host().live_allocations(), before);
}

// A page shorter than 12 + 525 c: refused with DBBT creation, accepted without.
TEST(ImxDbbtPages, J5PageTooShortForTheLayout)
{
    testsupport::Geometry small;
    small.page_size = 512;
    small.spare_words = 16;
    {
        Rig<J5> refused(kTwo, j5_image(), small);
        refused.bench.settings().set_number("iMX DBBT Create?", 1);
        const sim::HostError e = host_error([&] { refused.scheme->Initialize(); });
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "DBBT page layout does not fit page size.");
    }
    Rig<J5> accepted(kTwo, j5_image(), small);
    accepted.scheme->Initialize();
}
