// Scheme 371's pages: the version-2 DBBT page and the list page of every socket byte for byte
// against the test's own BCH-8 model (parity over bytes 0 to 521, then every 512 bytes), with
// the bound of "iMX DBBT last partition included in DBBT", an empty list and a 16-bit bus; the
// build's line and time; what PageDataGet hands out at pages S and S + 4 of the boot blocks, for
// a bad boot block and for the FCB copies with their check; the chip-ID page; Flexmemcpy.
#include <gtest/gtest.h>

#include <cstring>

#include "schemes/imx_boot/BBMgr_GMPF_IMX6_IMX28_B.h"
#include "schemes/imx_boot/imx_rig.h"
#include "support/BlockWindow.h"
#include "tests/schemes/imx_boot/dbbt_model.h"

using namespace imxtest;
using testsupport::BadBlocks;
using testsupport::BlockWindow;
using testsupport::host_error;
using Gmpf = BBMgr_GMPF_IMX6_IMX28_B;
using imxmodel::Page;

namespace {
// Partition index 1 ends at block 1023.
const std::vector<Slot> kThree = {{0, 9, 10}, {10, 1023, 900}, {1024, 2047, 1000}};
const BadBlocks kBad = {{{5, 300, 1500}, {}, {7}, {12, 2047}}};
constexpr auto G = BadBlockMgr::DATA_MODE_GANG;
constexpr auto P = BadBlockMgr::DATA_MODE_PER_SOCKET;
constexpr u32 kChip = 120;

// The image: page 0 an erased page with "DBBT" at 14 to 17 and bytes of its own at 18 to 21 and
// from 2110 on.
std::vector<u8> v2_image()
{
    std::vector<u8> image = blank_image(1);
    const u8 head[] = {'D', 'B', 'B', 'T', 0x21, 0x22, 0x23, 0x24};
    std::copy(std::begin(head), std::end(head), image.begin() + 14);
    for (std::size_t i = 2110; i < kPageBytes; ++i)
        image[i] = static_cast<u8>(i);
    return image;
}
Page template_page() { const std::vector<u8> i = v2_image(); return Page(i.begin(), i.begin() + kPageBytes); }
Page of(const HostBuffer<u8>& b) { return Page(b.get(), b.get() + b.size()); }

// A job with the DBBT at page S = 0 and these settings.
struct PageRig {
    explicit PageRig(std::initializer_list<std::pair<const char*, u32>> settings = {},
                     const testsupport::Geometry& g = {})
        : rig(kThree, v2_image(), g)
    {
        rig.bench.settings().set_number("iMX DBBT Create?", 1);
        rig.bench.settings().set_number("iMX DBBT Starting Page #", 0);
        for (const auto& [key, value] : settings)
            rig.bench.settings().set_number(key, value);
        rig.scheme->Initialize();
    }
    // Slot by slot: I the window page, D the socket's DBBT page, L its list page, N none.
    std::string ask(u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, BlockWindow& w)
    {
        const testsupport::Geometry g;
        u8* data[4] = {};
        rig.scheme->PageDataGet(block, page, mode, data, w.info());
        std::string out;
        for (std::size_t s = 0; s < 4; ++s)
            out += !data[s]                                          ? 'N'
                   : data[s] == w.page_p(g, page)                    ? 'I'
                   : data[s] == rig.scheme->m_DBBTPage_p[s].get()     ? 'D'
                   : data[s] == rig.scheme->m_DBBTListPage_p[s].get() ? 'L'
                                                                      : '?';
        return out;
    }
    Rig<Gmpf> rig;
};
} // namespace

TEST(Gmpf371Pages, EverySocketByteForByte)
{
    for (const u32 last_part : {0u, 2u}) {
        SCOPED_TRACE(last_part);
        PageRig pr({{"iMX DBBT last partition included in DBBT", last_part}, {"Debug Messages in Eventlog", 0}});
        ASSERT_FALSE(pr.rig.power_up(kBad));
        for (std::size_t s = 0; s < 4; ++s) {
            SCOPED_TRACE(s);
            std::vector<u32> l;
            for (u32 b : kBad[s])
                if (last_part == 0 || b <= 1023)
                    l.push_back(b);
            const Page dbbt = of(pr.rig.scheme->m_DBBTPage_p[s]);
            EXPECT_EQ(dbbt, imxmodel::v2_dbbt_page(template_page(), static_cast<u32>(l.size())));
            EXPECT_EQ(of(pr.rig.scheme->m_DBBTListPage_p[s]), imxmodel::v2_list_page(l, kPageBytes, 2048));
            // The version-2 header as the boot ROM reads it behind the 10 metadata bytes: "DBBT",
            // the template's version word, the count and one list page.
            const u8 n = static_cast<u8>(l.size());
            EXPECT_EQ(Page(dbbt.begin() + 14, dbbt.begin() + 30),
                      Page({'D', 'B', 'B', 'T', 0x21, 0x22, 0x23, 0x24, n, 0, 0, 0, 1, 0, 0, 0}));
        }
        // 5, 300 and 1500 (DC 05 00 00), or with the bound 1023 only 5 and 300.
        const Page list = of(pr.rig.scheme->m_DBBTListPage_p[0]);
        const Page three = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 3, 0, 0, 0,
                            0x05, 0,    0,    0,    0x2C, 0x01, 0,    0,    0xDC, 0x05, 0, 0, 0, 0};
        Page want = three;
        if (last_part == 2) {
            want[14] = 2;
            std::fill(want.begin() + 26, want.end(), u8{0});
        }
        EXPECT_EQ(Page(list.begin(), list.begin() + 32), want);
        // The count and the number of list pages lie under the checksum.
        EXPECT_NE(Page(list.begin() + 10, list.begin() + 14), Page(4, 0xFF));
    }
}

// The checksum covers bytes 22 to 29: headers of 2 and 3 entries differ there.
TEST(Gmpf371Pages, ChecksumCoversCount)
{
    const Page ha = imxmodel::v2_dbbt_page(template_page(), 2), hb = imxmodel::v2_dbbt_page(template_page(), 3);
    EXPECT_NE(Page(ha.begin() + 10, ha.begin() + 14), Page(hb.begin() + 10, hb.begin() + 14));
    PageRig pr;
    ASSERT_FALSE(pr.rig.power_up({{{1, 2}, {1, 2, 3}, {}, {}}}));
    EXPECT_EQ(of(pr.rig.scheme->m_DBBTPage_p[0]), ha);
    EXPECT_EQ(of(pr.rig.scheme->m_DBBTPage_p[1]), hb);
    // No bad block: n = 0 and one list page; the list page encoded with no entry.
    EXPECT_EQ(of(pr.rig.scheme->m_DBBTPage_p[2]), imxmodel::v2_dbbt_page(template_page(), 0));
    EXPECT_EQ(of(pr.rig.scheme->m_DBBTListPage_p[2]), imxmodel::v2_list_page({}, kPageBytes, 2048));
}

// The build's one line for socket index 0, its time on the debug channel; rebuilt at every map.
// Without DBBT creation nothing is built and no time is printed.
TEST(Gmpf371Pages, BuildLinesAndCreationOff)
{
    {
        PageRig pr({{"Debug Messages in Eventlog", 0}});
        for (int run = 0; run < 2; ++run) {
            ASSERT_FALSE(pr.rig.power_up(kBad));
            const Page h = of(pr.rig.scheme->m_DBBTPage_p[0]);
            const u8* p = h.data() + 2097;
            EXPECT_EQ(pr.rig.host().events(),
                      std::vector<std::string>{strprintf(
                          "DBBT Page:%d Added CRC: %2X %2X %2X %2X,  ECC: %2X%2X%2X%2X  %2X%2X%2X%2X  %2X%2X%2X%2X %2X ",
                          0, h[10], h[11], h[12], h[13], p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9],
                          p[10], p[11], p[12])});
        }
        EXPECT_NE(pr.rig.bench.dbg().text().find("BBMgr_GMPF_IMX6_IMX28_B::CreateDBBTPage() took 0"),
                  std::string::npos);
    }
    Rig<Gmpf> off(kThree);
    off.bench.settings().set_number("Debug Messages in Eventlog", 0);
    off.scheme->Initialize();
    const Page before = of(off.scheme->m_DBBTPage_p[0]);
    ASSERT_FALSE(off.power_up(kBad));
    EXPECT_EQ(of(off.scheme->m_DBBTPage_p[0]), before);
    EXPECT_TRUE(off.host().events().empty());
    EXPECT_EQ(off.bench.dbg().text().find("CreateDBBTPage"), std::string::npos);
}

// A 16-bit bus: both pages of every socket exchanged byte pair by byte pair after the parity;
// the list page's 0xFF at word 1024.
TEST(Gmpf371Pages, SixteenBitBus)
{
    PageRig pr({{"Debug Messages in Eventlog", 0}}, wide_geometry());
    ASSERT_FALSE(pr.rig.power_up(kBad));
    const Page dbbt = of(pr.rig.scheme->m_DBBTPage_p[3]);
    EXPECT_EQ(dbbt, imxmodel::swapped(imxmodel::v2_dbbt_page(template_page(), 2)));
    EXPECT_EQ(dbbt[15], 'D');
    EXPECT_EQ(of(pr.rig.scheme->m_DBBTListPage_p[3]),
              imxmodel::swapped(imxmodel::v2_list_page({12, 2047}, kPageBytes, 1024)));
}

// Pages S and S + 4 of every boot block carry each socket's DBBT pages, after the FCB check of
// an FCB copy's page 0; a boot block bad in socket index 1 leaves it out with a line at level 1;
// with S = 256 on 64-page blocks no page is replaced.
TEST(Gmpf371PageData, BootBlocks)
{
    {
        PageRig pr;
        ASSERT_FALSE(pr.rig.power_up({{{}, {3}, {}, {}}}));
        const testsupport::Geometry g;
        struct Ask {
            u32 block, page;
            BadBlockMgr::DATA_MODE_E mode;
            const char* slots;
        };
        for (const Ask& a : {Ask{0, 0, P, "DDDD"}, Ask{2, 4, P, "LLLL"}, Ask{3, 0, P, "DNDD"}, Ask{3, 4, P, "LNLL"},
                             Ask{3, 1, P, "INII"}, Ask{7, 0, P, "DDDD"}, Ask{7, 5, G, "IIII"}, Ask{8, 0, G, "IIII"}}) {
            SCOPED_TRACE(testing::Message() << a.block << " " << a.page);
            BlockWindow w(g, a.block);
            pr.rig.host().clear_records();
            BadBlockMgr::DATA_MODE_E mode{};
            EXPECT_EQ(pr.ask(a.block, a.page, mode, w), a.slots);
            EXPECT_EQ(mode, a.mode);
            if (a.block == 3 && a.page == 0) {
                EXPECT_EQ(pr.rig.host().events(),
                          std::vector<std::string>{"PageDataGet-Device bad block igored DUT 3 block: 3"});
            }
        }
    }
    std::vector<u8> image = blank_image(257);
    std::memcpy(image.data() + std::size_t{256} * kPageBytes + 14, "DBBT", 4);
    Rig<Gmpf> rig(kThree, image);
    rig.bench.settings().set_number("iMX DBBT Create?", 1);
    rig.scheme->Initialize();
    ASSERT_FALSE(rig.power_up({}));
    const testsupport::Geometry g;
    for (u32 block = 0; block < 8; ++block) {
        BlockWindow w(g, block);
        for (u32 page = 0; page < 64; ++page) {
            BadBlockMgr::DATA_MODE_E mode{};
            u8* data[4] = {};
            rig.scheme->PageDataGet(block, page, mode, data, w.info());
            ASSERT_EQ(mode, G);
        }
    }
}

// The FCB check on page 0 of every FCB copy: matched and verified lines; at level 3 the
// checksum line and 51 parity lines; a parity byte 0x20 off is error 552 after its line.
TEST(Gmpf371PageData, FcbCopies)
{
    PageRig pr({{"Debug Messages in Eventlog", 3}});
    ASSERT_FALSE(pr.rig.power_up({}));
    const testsupport::Geometry g;
    BlockWindow w(g, 2);
    Page fcb = imxmodel::fcb_page(kPageBytes, 2018, 2018);
    std::copy(fcb.begin(), fcb.end(), w.page_p(g, 0));
    pr.rig.host().clear_records();
    BadBlockMgr::DATA_MODE_E mode{};
    EXPECT_EQ(pr.ask(2, 0, mode, w), "DDDD");
    const std::vector<std::string>& ev = pr.rig.host().events();
    ASSERT_EQ(ev.size(), 54u);
    EXPECT_EQ(ev[0].rfind("CheckSum32 : ", 0), 0u);
    EXPECT_EQ(std::count_if(ev.begin(), ev.end(), [](const std::string& l) { return l.rfind("Partity : ", 0) == 0; }),
              51);
    EXPECT_EQ(ev[52], strprintf("FCB  Blk:2 P:0 S:880 ChkSum32: %X%X%X%X recalculated & matched image.", fcb[12],
                                fcb[13], fcb[14], fcb[15]));
    EXPECT_EQ(ev[53], "FCB  Blk:2 P:0 S:880 ECC-SED: recalculated & Verified with image.");
    EXPECT_EQ(pr.rig.scheme->programming_imx6_a, 1u);

    const u8 computed = fcb[600];
    BlockWindow w1(g, 1);
    std::copy(fcb.begin(), fcb.end(), w1.page_p(g, 0));
    w1.page_p(g, 0)[600] = static_cast<u8>(computed + 0x20);
    pr.rig.host().clear_records();
    const sim::HostError e = host_error([&] { pr.ask(1, 0, mode, w1); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.message(), "FCB ECC error in Image!");
    EXPECT_EQ(pr.rig.host().events().back(),
              strprintf("FCB  Blk:1 P:0 S:880 ECC: %X <-> %X does not match image!", computed + 0x20, computed));
}

namespace {
// The chip-ID block 120 with its window of one page; "ChipID-Programming" 1; sockets 4, 3 and 1
// hold devices.
struct ChipRig {
    explicit ChipRig(const std::vector<u8>* sig, bool fcb = true)
        : rig(kThree, blank_image(), {}, populated())
    {
        if (sig)
            rig.bench.settings().set_bytes("SIGNATURE", *sig);
        rig.bench.settings().set_number("ChipID-Programming", 1);
        rig.bench.settings().set_number("ChipID-Sector", kChip);
        rig.scheme->Initialize();
        EXPECT_FALSE(rig.power_up({}));
        if (fcb) {
            const testsupport::Geometry g;
            BlockWindow w(g, 3);
            const Page p = imxmodel::fcb_page(kPageBytes, 2018, 2018);
            std::copy(p.begin(), p.end(), w.page_p(g, 0));
            BadBlockMgr::DATA_MODE_E mode{};
            u8* data[4] = {};
            rig.scheme->PageDataGet(3, 0, mode, data, w.info());
        }
        rig.host().clear_records();
    }
    static sim::Settings populated()
    {
        sim::Settings s;
        s.set_number("sim.populated", 0xB);
        return s;
    }
    std::array<u8*, 4> ask(u32 page, Page& window, BadBlockMgr::DATA_MODE_E& mode, u32 blocks = 1)
    {
        ImagePageInfo info;
        info.beg_data_p = window.data();
        info.buf_last = window.data() + window.size() - 1;
        info.start_sector = kChip;
        info.num_sectors = blocks;
        std::array<u8*, 4> data{};
        rig.scheme->PageDataGet(kChip, page, mode, data.data(), info);
        return data;
    }
    Rig<Gmpf> rig;
};

std::vector<u8> counting_signature(u8 first)
{
    std::vector<u8> sig(32);
    for (std::size_t i = 0; i < sig.size(); ++i)
        sig[i] = static_cast<u8>(first + i);
    return sig;
}
} // namespace

// Signature 00 .. 1F on an erased window: 0xFF in 0 .. 9, the signature in 10 .. 41, the window
// behind, the BCH-8 parity; a signature opening FF FF relocates the window's own bytes; without
// one and an erased head the window page goes out as it is. Socket index 2 keeps the window.
TEST(Gmpf371ChipId, Pages)
{
    struct Case {
        const char* name;
        std::vector<u8> sig; // empty: none
        bool window_head; // the window's first 32 bytes its own (else 0xFF)
    };
    const std::vector<u8> ff_sig = [] {
        std::vector<u8> s = counting_signature(0x40);
        s[0] = s[1] = 0xFF;
        return s;
    }();
    for (const Case& c : {Case{"signature 00..1F", counting_signature(0), false}, Case{"FF FF signature", ff_sig, true},
                          Case{"no signature", {}, false}}) {
        SCOPED_TRACE(c.name);
        ChipRig chip(c.sig.empty() ? nullptr : &c.sig);
        Page window(kPageBytes, 0xFF);
        if (c.window_head)
            for (std::size_t i = 0; i < 32; ++i)
                window[i] = static_cast<u8>(0xA0 + i);
        BadBlockMgr::DATA_MODE_E mode{};
        const std::array<u8*, 4> data = chip.ask(0, window, mode);
        EXPECT_EQ(mode, P);
        Page want = window;
        if (!c.sig.empty()) {
            const Page head = c.window_head ? Page(window.begin(), window.begin() + 32) : Page(c.sig);
            std::fill(want.begin(), want.begin() + 10, u8{0xFF});
            std::copy(head.begin(), head.end(), want.begin() + 10);
            want = imxmodel::meta10_page(want);
        }
        for (std::size_t s : {0u, 1u, 3u})
            EXPECT_EQ(Page(data[s], data[s] + kPageBytes), want) << s;
        EXPECT_EQ(data[2], window.data());
        const std::vector<std::string>& ev = chip.rig.host().events();
        if (c.sig.empty()) {
            EXPECT_EQ(ev, std::vector<std::string>{"CHIP-ID - blk: 120 1 ff ff ff"});
            continue;
        }
        ASSERT_EQ(ev.size(), 7u);
        EXPECT_EQ(ev[0], strprintf("CHIP-ID - blk: 120 2 %x %x %x", c.sig[0], c.sig[1], c.sig[2]));
        EXPECT_EQ(ev[1], strprintf("CHIP-ID - Blk:120 P:0 - Relocated to offset 10  %2X %2X %2X %2X", want[10],
                                   want[11], want[12], want[13]));
        EXPECT_EQ(ev[2].rfind("CID B:120 P:0 d: ", 0), 0u);
    }
}

// Page 5, or page 0 without an FCB matched since the map: the window page for all, no line.
// Windows of another size or more than one block: error 32.
TEST(Gmpf371ChipId, WindowOnlyAndAssertions)
{
    const std::vector<u8> sig = counting_signature(0);
    for (const bool fcb : {true, false}) {
        ChipRig chip(&sig, fcb);
        Page window(kPageBytes, 0x5A);
        BadBlockMgr::DATA_MODE_E mode{};
        const std::array<u8*, 4> data = chip.ask(fcb ? 5 : 0, window, mode);
        EXPECT_EQ(mode, G);
        EXPECT_EQ(data, (std::array<u8*, 4>{window.data(), window.data(), window.data(), window.data()}));
        EXPECT_TRUE(chip.rig.host().events().empty());
    }
    struct Case {
        std::size_t bytes;
        u32 blocks;
        const char* message;
    };
    for (const Case& c : {Case{kPageBytes + 1, 1, "assert failed: img_page_sz <= m_page_sz_bytes"},
                          Case{kPageBytes - 1, 1, "assert failed: img_page_sz >= m_page_sz_bytes"},
                          Case{kPageBytes, 2, "assert failed: img_page_info.num_sectors == 1"}}) {
        ChipRig chip(&sig);
        Page window(c.bytes, 0x5A);
        BadBlockMgr::DATA_MODE_E mode{};
        const sim::HostError e = host_error([&] { chip.ask(0, window, mode, c.blocks); });
        EXPECT_EQ(e.code(), 32u);
        EXPECT_EQ(e.file(), "..\\BBMgr_GMPF_IMX6_IMX28_B");
        EXPECT_EQ(e.message(), c.message);
    }
}

TEST(Gmpf371PageData, Flexmemcpy)
{
    Rig<Gmpf> rig(kThree);
    rig.scheme->Initialize();
    const u8 src[] = {0x00, 0x11, 0x00, 0x22, 0x00, 0x33};
    u8 dst[6] = {};
    rig.scheme->Flexmemcpy(dst, reinterpret_cast<const be16*>(src), 3, 8);
    EXPECT_EQ(Page(dst, dst + 3), Page({0x11, 0x22, 0x33}));
    rig.scheme->Flexmemcpy(dst, reinterpret_cast<const be16*>(src), 3, 16);
    EXPECT_EQ(Page(dst, dst + 6), Page(src, src + 6));
    const sim::HostError e = host_error([&] { rig.scheme->Flexmemcpy(dst, reinterpret_cast<const be16*>(src), 3, 32); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Flexmemcpy Error\n");
}
