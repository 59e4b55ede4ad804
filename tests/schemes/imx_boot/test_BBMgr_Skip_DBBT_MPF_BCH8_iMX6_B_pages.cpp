// Scheme 349's DBBT pages, built at power-up from the image's template and each socket's
// bad-block list: byte for byte against the test's own BCH-8 model (the first chunk's parity over
// two zero bytes and 522 data bytes), the list example, the bound of "iMX DBBT last partition
// included in DBBT", the build's line and its time on the debug channel, the template's
// signature and the parity's generation check, lists too long for their page, a 16-bit bus.
#include <gtest/gtest.h>

#include <regex>

#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B.h"
#include "schemes/imx_boot/imx_rig.h"
#include "tests/schemes/imx_boot/dbbt_model.h"

using namespace imxtest;
using testsupport::BadBlocks;
using testsupport::host_error;
using B8 = BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B;
using imxmodel::Page;

namespace {
// Partition index 1 ends at block 9.
const std::vector<Slot> kTen = {{0, 4, 5}, {5, 9, 5}, {10, 19, 8}, {30, 39, 10}};
const BadBlocks kBad = {{{}, {5, 9, 100, 700}, {7}, {3, 300, 2047}}};

Page of(const HostBuffer<u8>& b) { return Page(b.get(), b.get() + b.size()); }
Page template_of(const std::vector<u8>& image, u32 fcb_copies = 4)
{
    const auto at = static_cast<long>(std::size_t{fcb_copies} * 64 * kPageBytes);
    return Page(image.begin() + at, image.begin() + at + kPageBytes);
}

void created(Rig<B8>& rig, u32 level = 1)
{
    rig.bench.settings().set_number("iMX DBBT Create?", 1);
    rig.bench.settings().set_number("Debug Messages in Eventlog", level);
    rig.scheme->Initialize();
}
} // namespace

TEST(ImxB8DbbtPages, PagesOfEverySocket)
{
    for (const u32 last_part : {0u, 2u}) {
        SCOPED_TRACE(last_part);
        const std::vector<u8> image = b8_image();
        const Page tmpl = template_of(image);
        Rig<B8> rig(kTen, image);
        rig.bench.settings().set_number("iMX DBBT last partition included in DBBT", last_part);
        created(rig, 0);
        debug::Capture dbg;
        ASSERT_FALSE(rig.power_up(kBad));
        for (std::size_t s = 0; s < 4; ++s) {
            SCOPED_TRACE(s);
            std::vector<u32> l;
            for (u32 b : kBad[s])
                if (last_part == 0 || b <= 9)
                    l.push_back(b);
            const Page dbbt = of(rig.scheme->m_DBBTHdrPage[s]), list = of(rig.scheme->m_DBBTListPage[s]);
            EXPECT_EQ(dbbt, imxmodel::b8_dbbt_page(tmpl, static_cast<u32>(l.size()), 2048));
            EXPECT_EQ(list, imxmodel::b8_list_page(l, kPageBytes));
            // The header as the boot ROM reads it behind the 10 metadata bytes: checksum 0,
            // "DBBT", version 1, the template's reserved word, the list pages; the template's
            // bytes behind the layout.
            EXPECT_EQ(Page(dbbt.begin() + 10, dbbt.begin() + 30),
                      Page({0, 0, 0, 0, 'D', 'B', 'B', 'T', 0, 0, 0, 1, 0x31, 0x32, 0xFF, 0xFF,
                            static_cast<u8>(l.empty() ? 0 : 1), 0, 0, 0}));
            EXPECT_EQ(Page(dbbt.begin() + 2110, dbbt.begin() + 2112), Page({0xFF, 0xFF}));
            EXPECT_EQ(Page(dbbt.begin() + 2112, dbbt.end()), Page(tmpl.begin() + 2112, tmpl.end()));
            if (l.empty())
                EXPECT_EQ(list, Page(kPageBytes, 0xFF));
            else
                EXPECT_EQ(Page(list.begin() + 2110, list.end()), Page(66, 0xFF));
        }
        // Bad blocks 5, 9, 100 and 700, or with partition index 1's End 9 as bound 5 and 9.
        const Page list = of(rig.scheme->m_DBBTListPage[1]);
        const Page four = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,
                           0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x64, 0x00,
                           0x00, 0x00, 0xBC, 0x02, 0x00, 0x00, 0xFF};
        const Page two = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00,
                          0x00, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0xFF};
        const Page& want = last_part == 0 ? four : two;
        EXPECT_EQ(Page(list.begin(), list.begin() + static_cast<long>(want.size())), want);
        // One line per build, with the header's last parity; the build's time on the debug channel.
        EXPECT_EQ(rig.host().events(), std::vector<std::string>{b8_build_line(imxmodel::erased_chunk_parity())});
        EXPECT_TRUE(std::regex_search(dbg.text(), std::regex("BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B::CreateDBBTPage\\(\\) "
                                                             "took\t[0-9]{4} ms\n")))
            << dbg.text();
    }
}

TEST(ImxB8DbbtPages, NothingBuiltWithoutCreation)
{
    Rig<B8> rig(kTen, b8_image());
    rig.bench.settings().set_number("Debug Messages in Eventlog", 0);
    rig.scheme->Initialize();
    debug::Capture dbg;
    ASSERT_FALSE(rig.power_up(kBad));
    // Partition index 1 (5..9, Length 5) skips without DBBT creation: a bad block in it leaves
    // its last image block no place inside it.
    EXPECT_EQ(rig.host().events(), (std::vector<std::string>{"Not\tenough blocks in partition 1 on DUT3 \n",
                                                             "Not\tenough blocks in partition 1 on DUT2 \n"}));
    EXPECT_EQ(dbg.text().find("CreateDBBTPage"), std::string::npos);
}

// The erased chunk's parity starts 08 75 8B; a template whose copy lost its fingerprint, or
// whose last chunk gives other parity, stops the build.
TEST(ImxB8DbbtPages, SignatureAndGenerationChecks)
{
    const Page erased = imxmodel::erased_chunk_parity();
    EXPECT_EQ(Page(erased.begin(), erased.begin() + 3), Page({0x08, 0x75, 0x8B}));
    {
        Rig<B8> rig(kTen, b8_image());
        created(rig);
        rig.scheme->m_DBBT_ImagePage0[17] = 'X';
        const sim::HostError e = host_error([&] { rig.power_up(kBad); });
        EXPECT_EQ(e.code(), 552u);
        EXPECT_EQ(e.line(), 1340u);
        EXPECT_EQ(e.file(), "..\\BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B");
        EXPECT_EQ(e.message(), "DBBT->ECC\tSignature error!");
    }
    std::vector<u8> image = b8_image();
    image[std::size_t{4} * 64 * kPageBytes + 2000] = 0x00;
    Rig<B8> rig(kTen, image);
    created(rig, 0);
    const sim::HostError e = host_error([&] { rig.power_up(kBad); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.line(), 1333u);
    EXPECT_EQ(e.message(), "DBBT->ECC\tGeneration error!");
    Page last(512, 0xFF);
    last[2000 - 1585] = 0x00;
    // The template's block and page, and the settings that placed it, named before the error.
    const std::vector<u8> parity = bbttest::Bch8Parity(last, true);
    EXPECT_EQ(rig.host().events(),
              (std::vector<std::string>{b8_build_line(parity),
                                        strprintf("Image block 4 page 0, the DBBT template (\"iMX DBBT Create?\" = 1, "
                                                  "placed by \"iMX FCB Copies\" = 4), gives the DBBT header code byte "
                                                  "0 = 0x%02X, not 0x08.",
                                                  parity[0])}));
}

// 126 entries fit ahead of the first chunk's parity; 127 fail the socket, its page lists 126.
TEST(ImxB8DbbtPages, ListTooLongForItsPage)
{
    std::vector<u32> many;
    for (u32 b = 1000; b < 1127; ++b)
        many.push_back(b);
    const std::vector<u32> fits(many.begin(), many.begin() + 126);
    Rig<B8> rig(kTen, b8_image(), testsupport::WithMaxBad(600));
    created(rig, 0);
    ASSERT_FALSE(rig.power_up({{{}, {}, fits, many}}));
    EXPECT_EQ(rig.host().events(), (std::vector<std::string>{b8_build_line(imxmodel::erased_chunk_parity()),
                                                             "DBBT too small for 127 bad blocks on DUT1 \n"}));
    EXPECT_EQ(rig.host().failures(), (std::vector<sim::FailRecord>{{AlgorithmTypes::READ, 0x08, 0, 1}}));
    EXPECT_EQ(of(rig.scheme->m_DBBTListPage[2]), imxmodel::b8_list_page(fits, kPageBytes));
    EXPECT_EQ(of(rig.scheme->m_DBBTListPage[3]), of(rig.scheme->m_DBBTListPage[2]));
}

// A 16-bit bus: both pages leave with their byte pairs exchanged, after parity and checks.
TEST(ImxB8DbbtPages, SixteenBitBusExchangesPairs)
{
    const testsupport::Geometry g = wide_geometry();
    const std::vector<u8> image = b8_image();
    Rig<B8> rig(kTen, image, g);
    created(rig, 0);
    ASSERT_FALSE(rig.power_up(kBad));
    EXPECT_EQ(of(rig.scheme->m_DBBTHdrPage[1]), imxmodel::swapped(imxmodel::b8_dbbt_page(template_of(image), 4, 2048)));
    EXPECT_EQ(of(rig.scheme->m_DBBTListPage[1]), imxmodel::swapped(imxmodel::b8_list_page({5, 9, 100, 700}, kPageBytes)));
    EXPECT_EQ(of(rig.scheme->m_DBBTListPage[0]), Page(kPageBytes, 0xFF));
}

// The parity's work buffers refused: 553, the page unchanged, the granted buffer back; granted:
// the page in 349's layout, the last chunk's parity handed back.
TEST(ImxB8DbbtPages, ParityWorkBuffers)
{
    Rig<B8> rig(kTen, b8_image());
    created(rig);
    const std::size_t before = rig.host().live_allocations();
    Page page(kPageBytes);
    for (std::size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<u8>(i * 3);
    const Page original = page;
    expect_parity_buffers_refused(rig, page);
    u8 parity[16] = {};
    rig.scheme->BCH8_ECC13_Page(page.data(), parity);
    EXPECT_EQ(page, imxmodel::b8_page(original));
    EXPECT_EQ(Page(parity, parity + 13), Page(page.begin() + 2097, page.begin() + 2110));
    EXPECT_EQ(rig.host().live_allocations(), before);
}
