// Scheme 349's chip-ID page: page 0 of the "ChipID-Sector" block, built on the window's one page
// once the image's FCB matched its checksum, for each active socket: with a "SIGNATURE", from
// the window's own first 32 bytes, or a plain copy when both are erased; on a 16-bit bus with
// its byte pairs exchanged. Inactive sockets and the block's other pages take the window page,
// and a window other than one page of one block is refused.
#include <gtest/gtest.h>

#include "schemes/imx_boot/BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B.h"
#include "schemes/imx_boot/imx_rig.h"
#include "support/BlockWindow.h"
#include "tests/schemes/imx_boot/dbbt_model.h"

using namespace imxtest;
using testsupport::host_error;
using B8 = BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B;
using imxmodel::Page;

namespace {
const std::vector<Slot> kTwo = {{0, 39, 30}, {40, 99, 50}};
constexpr u32 kChip = 120;
constexpr auto G = BadBlockMgr::DATA_MODE_GANG;
constexpr auto P = BadBlockMgr::DATA_MODE_PER_SOCKET;

// The chip-ID block's window: one page of `bytes` bytes.
struct ChipWindow {
    explicit ChipWindow(Page p, u32 blocks = 1) : bytes(std::move(p))
    {
        info.beg_data_p = bytes.data();
        info.buf_last = bytes.data() + bytes.size() - 1;
        info.start_sector = kChip;
        info.num_sectors = blocks;
    }
    Page bytes;
    ImagePageInfo info;
};

Page window_page(bool erased_head)
{
    Page p(kPageBytes);
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<u8>(i * 13 + 5);
    if (erased_head)
        std::fill(p.begin(), p.begin() + 32, u8{0xFF});
    return p;
}

// Sockets 4, 3 and 1 (indexes 0, 1, 3) hold devices; chip-ID programming at block 120.
struct ChipRig {
    explicit ChipRig(bool with_sig, u32 prog = 1, u32 sector = kChip, const testsupport::Geometry& g = {})
        : rig(kTwo, b8_image(), g, populated())
    {
        if (with_sig)
            rig.bench.settings().set_bytes("SIGNATURE", signature(0x12));
        rig.bench.settings().set_number("ChipID-Programming", prog);
        rig.bench.settings().set_number("ChipID-Sector", sector);
        rig.scheme->Initialize();
        EXPECT_FALSE(rig.power_up({}));
    }
    static sim::Settings populated()
    {
        sim::Settings s;
        s.set_number("sim.populated", 0xB);
        return s;
    }
    // Block 0, page 0 with a valid FCB.
    void pass_fcb()
    {
        const testsupport::Geometry g;
        testsupport::BlockWindow w(g, 0);
        const Page fcb = imxmodel::fcb_page(kPageBytes, 2018, 2018);
        std::copy(fcb.begin(), fcb.end(), w.page_p(g, 0));
        BadBlockMgr::DATA_MODE_E mode{};
        u8* data[4] = {};
        rig.scheme->PageDataGet(0, 0, mode, data, w.info());
        rig.host().clear_records();
    }
    std::array<u8*, 4> ask(u32 block, u32 page, ChipWindow& w, BadBlockMgr::DATA_MODE_E& mode)
    {
        std::array<u8*, 4> data{};
        rig.scheme->PageDataGet(block, page, mode, data.data(), w.info);
        return data;
    }
    Rig<B8> rig;
};

// The chip-ID page of `head` (32 bytes) on window page `window`.
Page chip_page(const Page& window, const Page& head)
{
    Page q = window;
    std::fill(q.begin(), q.begin() + 10, u8{0xFF});
    std::copy(head.begin(), head.end(), q.begin() + 10);
    return imxmodel::b8_page(q);
}
} // namespace

TEST(ImxChipIdPage, BuiltPerActiveSocket)
{
    struct Case {
        const char* name;
        bool sig;
        bool erased_head; // the window's first 32 bytes 0xFF
        bool wide;
    };
    for (const Case& c : {Case{"signature", true, true, false}, Case{"window's own bytes", false, false, false},
                          Case{"plain copy", false, true, false}, Case{"signature, 16-bit", true, false, true},
                          Case{"plain copy, 16-bit", false, true, true}}) {
        SCOPED_TRACE(c.name);
        ChipRig chip(c.sig, 1, kChip, c.wide ? wide_geometry() : testsupport::Geometry{});
        chip.pass_fcb();
        ChipWindow w(window_page(c.erased_head));
        BadBlockMgr::DATA_MODE_E mode{};
        const std::array<u8*, 4> data = chip.ask(kChip, 0, w, mode);
        EXPECT_EQ(mode, P);

        const std::vector<u8> sig = signature(0x12);
        const Page head = c.sig ? Page(sig) : Page(w.bytes.begin(), w.bytes.begin() + 32);
        const bool encoded = c.sig || !c.erased_head;
        Page want = encoded ? chip_page(w.bytes, head) : w.bytes;
        if (c.wide)
            want = imxmodel::swapped(want);
        std::vector<std::string> lines = {c.sig ? "CHIP-ID - blk:\t120 2 12 34\t56" : "CHIP-ID - blk:\t120 1 ff ff\tff"};
        for (std::size_t s : {0u, 1u, 3u}) {
            SCOPED_TRACE(s);
            ASSERT_EQ(data[s], chip.rig.scheme->m_page_data[s].get());
            EXPECT_EQ(Page(data[s], data[s] + kPageBytes), want);
            if (!encoded)
                continue;
            const Page model = chip_page(w.bytes, head);
            lines.push_back(strprintf("CHIP-ID\t- Blk:120 P:0 -\tRelocated to offset\t10\t%2X\t%2X\t%2X\t%2X", head[0],
                                      head[1], head[2], head[3]));
            const u8* d = model.data() + 10;
            const u8* p = model.data() + 2097;
            lines.push_back(strprintf("CID B:120 P:0\td: %2X%2X%2X%2X\t%2X%2X%2X%2X  %2X%2X%2X%2X\tcrc: %2X%2X%2X%2X "
                                      "%2X%2X%2X%2X\t%2X%2X%2X%2X %2X ",
                                      d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], p[0],
                                      p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12])
                                .substr(0, 99));
        }
        EXPECT_EQ(data[2], w.bytes.data()); // no device in socket index 2
        EXPECT_EQ(chip.rig.scheme->m_GenPageCnt, encoded ? 3u : 0u);
        EXPECT_EQ(chip.rig.host().events(), lines);
    }
}

// The chip-ID page only after a matched FCB, only with "ChipID-Programming", only in page 0 and
// never in the boot area: the window page in every slot otherwise.
TEST(ImxChipIdPage, WindowPageOtherwise)
{
    struct Case {
        const char* name;
        u32 prog, sector, page;
        bool fcb;
    };
    for (const Case& c : {Case{"FCB not seen", 1, kChip, 0, false}, Case{"page 1", 1, kChip, 1, true},
                          Case{"programming off", 0, kChip, 0, true}, Case{"boot area", 1, 3, 0, true}}) {
        SCOPED_TRACE(c.name);
        ChipRig chip(true, c.prog, c.sector);
        if (c.fcb)
            chip.pass_fcb();
        ChipWindow w(window_page(false));
        w.info.start_sector = c.sector;
        // The block's first page at its place in the image: without chip-ID programming the
        // block's page comes from the window as any image page does.
        w.info.set_img_offset(u64{c.sector} * 64 * kPageBytes);
        BadBlockMgr::DATA_MODE_E mode{};
        const std::array<u8*, 4> data = chip.ask(c.sector, c.page, w, mode);
        EXPECT_EQ(mode, G);
        EXPECT_EQ(data, (std::array<u8*, 4>{w.bytes.data(), w.bytes.data(), w.bytes.data(), w.bytes.data()}));
        EXPECT_EQ(chip.rig.scheme->m_GenPageCnt, 0u);
        EXPECT_TRUE(chip.rig.host().events().empty());
    }
}

// A window of more or less than one page, or of more than one block: error 32.
TEST(ImxChipIdPage, WindowAssertions)
{
    struct Case {
        std::size_t bytes;
        u32 blocks;
        u16 line;
        const char* message;
    };
    for (const Case& c : {Case{2 * kPageBytes, 1, 803, "assert failed: img_page_sz <= m_page_sz_bytes"},
                          Case{kPageBytes - 1, 1, 803, "assert failed: img_page_sz >= m_page_sz_bytes"},
                          Case{kPageBytes, 2, 804, "assert failed: img_page_info.num_sectors == 1"}}) {
        SCOPED_TRACE(c.message);
        ChipRig chip(true);
        chip.pass_fcb();
        ChipWindow w(Page(c.bytes, 0x5A), c.blocks);
        BadBlockMgr::DATA_MODE_E mode{};
        const sim::HostError e = host_error([&] { chip.ask(kChip, 3, w, mode); });
        EXPECT_EQ(e.code(), 32u);
        EXPECT_EQ(e.line(), c.line);
        EXPECT_EQ(e.file(), "..\\BBMgr_Skip_DBBT_MPF_BCH8_iMX6_B");
        EXPECT_EQ(e.message(), c.message);
    }
}
