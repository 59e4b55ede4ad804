// Scheme 372's DBBT pages and chip-ID page, byte for byte against the test's own BCH-8 model
// (the first chunk's parity over bytes 0 to 521): the version-3 header whatever the template
// holds at 18 to 21, the list-page count rounded up (0 for no entry), the zeroed list page left
// unencoded without entries, the tail of an eight-chunk page and none on this device, a 16-bit
// bus; the chip-ID page only from the firmware area on and only after the FCB matched.
#include <gtest/gtest.h>

#include <regex>

#include "platform/debug.h"
#include "support/BlockWindow.h"
#include "tests/schemes/imx_boot/c8_rig.h"
#include "tests/schemes/imx_boot/dbbt_model.h"

using namespace imxtest;
using imxmodel::Page;
using testsupport::BadBlocks;
using testsupport::BlockWindow;
using testsupport::host_error;

namespace {
const std::vector<Slot> kTen = {{0, 4, 5}, {5, 9, 5}, {10, 19, 8}, {30, 39, 10}};
const BadBlocks kBad = {{{}, {5, 9, 100, 700}, {7}, {3, 300, 2047}}};

Page of(const HostBuffer<u8>& b)
{
    return Page(b.get(), b.get() + b.size());
}
Page page_at(const std::vector<u8>& image, std::size_t page_bytes, u32 block)
{
    const auto at = static_cast<long>(std::size_t{block} * 64 * page_bytes);
    return Page(image.begin() + at, image.begin() + at + static_cast<long>(page_bytes));
}
std::string page_line(const Page& page)
{
    return strprintf("DBBT Page:%d Added CRC: %2X %2X %2X %2X,  ECC: %2X%2X%2X%2X  %2X%2X%2X%2X  %2X%2X%2X%2X %2X ", 0,
                     page[10], page[11], page[12], page[13], page[2097], page[2098], page[2099], page[2100], page[2101],
                     page[2102], page[2103], page[2104], page[2105], page[2106], page[2107], page[2108], page[2109]);
}
} // namespace

TEST(ImxC8DbbtPages, PagesOfEverySocket)
{
    for (const u32 last_part : {0u, 2u}) {
        SCOPED_TRACE(last_part);
        const std::vector<u8> image = b8_image();
        const Page tmpl = page_at(image, kPageBytes, 4);
        C8Rig rig(kTen, image);
        rig.bench.settings().set_number("iMX DBBT last partition included in DBBT", last_part);
        rig.created(0);
        debug::Capture dbg;
        ASSERT_FALSE(rig.power_up(kBad));
        for (std::size_t s = 0; s < 4; ++s) {
            SCOPED_TRACE(s);
            std::vector<u32> l;
            for (u32 b : kBad[s])
                if (last_part == 0 || b <= 9)
                    l.push_back(b);
            const Page dbbt = of(rig.scheme->m_DBBTPage_p[s]), list = of(rig.scheme->m_DBBTListPage_p[s]);
            EXPECT_EQ(dbbt, imxmodel::c8_dbbt_page(tmpl, static_cast<u32>(l.size()), 2048));
            EXPECT_EQ(list, imxmodel::c8_list_page(l, kPageBytes, 2048));
            // As the boot ROM reads a version-3 DBBT behind the 10 metadata bytes: checksum 0,
            // "DBBT", version 00 00 00 01 (the template held 21 22 23 24), its reserved word, the
            // list pages; nothing behind the last parity changed on this device.
            EXPECT_EQ(Page(dbbt.begin() + 10, dbbt.begin() + 30), Page({0,
                                                                        0,
                                                                        0,
                                                                        0,
                                                                        'D',
                                                                        'B',
                                                                        'B',
                                                                        'T',
                                                                        0,
                                                                        0,
                                                                        0,
                                                                        1,
                                                                        0x31,
                                                                        0x32,
                                                                        0xFF,
                                                                        0xFF,
                                                                        static_cast<u8>(l.empty() ? 0 : 1),
                                                                        0,
                                                                        0,
                                                                        0}));
            EXPECT_EQ(Page(dbbt.begin() + 2110, dbbt.end()), Page(tmpl.begin() + 2110, tmpl.end()));
            if (l.empty())
                EXPECT_EQ(list, Page(kPageBytes, 0x00));
            else
                EXPECT_EQ(Page(list.begin() + 2110, list.end()), Page(66, 0x00));
        }
        // Bad blocks 5, 9, 100 and 700 (0x2BC), or up to partition index 1's End 9.
        const Page list = of(rig.scheme->m_DBBTListPage_p[1]);
        const Page four = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
                           0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x09, 0x00,
                           0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0xBC, 0x02, 0x00, 0x00, 0x00};
        const Page two = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,
                          0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00};
        const Page& want = last_part == 0 ? four : two;
        EXPECT_EQ(Page(list.begin(), list.begin() + static_cast<long>(want.size())), want);
        EXPECT_EQ(list[2048], 0xFF); // the byte behind the main area
        // One parity line per build, from socket index 0's page; the build's time on the debug
        // channel.
        EXPECT_EQ(rig.host().events(), std::vector<std::string>{page_line(of(rig.scheme->m_DBBTPage_p[0]))});
        EXPECT_TRUE(std::regex_search(dbg.text(), std::regex("BBMgr_Skip_DBBT_MPF_BCH8_iMX6_C::CreateDBBTPage\\(\\) "
                                                             "took [0-9]{4} ms\n")))
            << dbg.text();
    }
}

// A 4096 + 256 page holds eight chunks: bytes 4210 to 4351 behind the last parity are 0xFF in
// both pages, also in the empty list page.
TEST(ImxC8DbbtPages, EightChunkPageTail)
{
    constexpr std::size_t kBig = 4352;
    testsupport::Geometry g;
    g.page_size = 4096;
    g.spare_words = 256;
    std::vector<u8> image((4 * 64 + 1) * kBig, 0xFF);
    const std::size_t at = std::size_t{4} * 64 * kBig;
    const u8 head[] = {'D', 'B', 'B', 'T'};
    std::copy(std::begin(head), std::end(head), image.begin() + static_cast<long>(at + 14));
    for (std::size_t i = 30; i < kBig; ++i)
        image[at + i] = static_cast<u8>(i);
    const Page tmpl = page_at(image, kBig, 4);
    C8Rig rig(kTen, image, g);
    rig.created(0);
    ASSERT_FALSE(rig.power_up({{{}, {5}, {}, {}}}));
    for (const std::size_t s : {0u, 1u}) {
        const u32 n = s == 1 ? 1 : 0;
        const Page dbbt = of(rig.scheme->m_DBBTPage_p[s]), list = of(rig.scheme->m_DBBTListPage_p[s]);
        EXPECT_EQ(dbbt, imxmodel::c8_dbbt_page(tmpl, n, 4096));
        EXPECT_EQ(list, imxmodel::c8_list_page(n ? std::vector<u32>{5} : std::vector<u32>{}, kBig, 4096));
        for (const Page* p : {&dbbt, &list})
            EXPECT_EQ(Page(p->begin() + 4210, p->end()), Page(142, 0xFF));
    }
    const Page empty = of(rig.scheme->m_DBBTListPage_p[0]);
    EXPECT_EQ(Page(empty.begin(), empty.begin() + 4210), Page(4210, 0x00));
}

// A 16-bit bus: both pages leave with their byte pairs exchanged after the parity; the list
// page's 0xFF stands behind the 1024-word main area.
TEST(ImxC8DbbtPages, SixteenBitBusExchangesPairs)
{
    const std::vector<u8> image = b8_image();
    C8Rig rig(kTen, image, wide_geometry());
    rig.created(0);
    ASSERT_FALSE(rig.power_up(kBad));
    EXPECT_EQ(of(rig.scheme->m_DBBTPage_p[1]),
              imxmodel::swapped(imxmodel::c8_dbbt_page(page_at(image, kPageBytes, 4), 4, 2048)));
    EXPECT_EQ(of(rig.scheme->m_DBBTListPage_p[1]),
              imxmodel::swapped(imxmodel::c8_list_page({5, 9, 100, 700}, kPageBytes, 1024)));
    EXPECT_EQ(of(rig.scheme->m_DBBTListPage_p[0]), Page(kPageBytes, 0x00));
}

namespace {
// The chip-ID block's window: one page of `bytes` bytes at block `block`.
struct OnePage {
    OnePage(Page p, u32 block, u32 blocks = 1) : bytes(std::move(p))
    {
        info.beg_data_p = bytes.data();
        info.buf_last = bytes.data() + bytes.size() - 1;
        info.start_sector = block;
        info.num_sectors = blocks;
    }
    Page bytes;
    ImagePageInfo info;
};

// Image block 0, page 0 with a matching FCB through PageDataGet.
void pass_fcb(C8& scheme)
{
    const testsupport::Geometry g;
    BlockWindow w(g, 0);
    const Page fcb = imxmodel::fcb_page(kPageBytes, 2018, 2018);
    std::copy(fcb.begin(), fcb.end(), w.page_p(g, 0));
    BadBlockMgr::DATA_MODE_E mode{};
    u8* data[4] = {};
    scheme.PageDataGet(0, 0, mode, data, w.info());
}
} // namespace

// Chip-ID block 120: its window page in every slot until image block 0's FCB matched, then the
// chip-ID page of every socket (the signature behind ten 0xFF bytes, under the page's parity).
// A chip-ID block below the firmware start is a boot block: never a chip-ID page. The window
// must be one page of one block.
TEST(ImxC8ChipId, PageAfterTheFcbAndOnlyInTheImageArea)
{
    Page window(kPageBytes, 0xFF);
    for (std::size_t i = 100; i < window.size(); ++i)
        window[i] = static_cast<u8>(i * 13);
    Page chip = window;
    const std::vector<u8> sig = signature(0x12);
    std::copy(sig.begin(), sig.end(), chip.begin() + 10);
    for (const u32 sector : {120u, 6u}) {
        SCOPED_TRACE(sector);
        C8Rig rig(kTen);
        rig.bench.settings().set_bytes("SIGNATURE", sig);
        rig.bench.settings().set_number("ChipID-Programming", 1);
        rig.bench.settings().set_number("ChipID-Sector", sector);
        rig.scheme->Initialize();
        ASSERT_FALSE(rig.power_up({}));
        for (const bool fcb : {false, true}) {
            if (fcb)
                pass_fcb(*rig.scheme);
            OnePage w(window, sector);
            BadBlockMgr::DATA_MODE_E mode{};
            u8* data[4] = {};
            rig.scheme->PageDataGet(sector, 0, mode, data, w.info);
            if (fcb && sector == 120) {
                EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
                for (std::size_t s = 0; s < 4; ++s)
                    EXPECT_EQ(Page(data[s], data[s] + kPageBytes), imxmodel::c8_page(chip)) << s;
            } else {
                EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
                for (std::size_t s = 0; s < 4; ++s)
                    EXPECT_EQ(data[s], w.bytes.data());
            }
        }
    }
    C8Rig rig(kTen);
    rig.bench.settings().set_number("ChipID-Programming", 1);
    rig.bench.settings().set_number("ChipID-Sector", 120);
    rig.scheme->Initialize();
    struct Case {
        std::size_t bytes;
        u32 blocks;
        u16 line;
        const char* message;
    };
    for (const Case& c : {Case{kPageBytes + 1, 1, 1348, "assert failed: img_page_sz <= m_page_sz_bytes"},
                          Case{kPageBytes - 1, 1, 1348, "assert failed: img_page_sz >= m_page_sz_bytes"},
                          Case{kPageBytes, 2, 1349, "assert failed: img_page_info.num_sectors == 1"}}) {
        OnePage w(Page(c.bytes, 0xFF), 120, c.blocks);
        BadBlockMgr::DATA_MODE_E mode{};
        u8* data[4] = {};
        const sim::HostError e = host_error([&] { rig.scheme->PageDataGet(120, 0, mode, data, w.info); });
        EXPECT_EQ(e.code(), 32u);
        EXPECT_EQ(e.line(), c.line);
        EXPECT_EQ(e.message(), c.message);
    }
}
