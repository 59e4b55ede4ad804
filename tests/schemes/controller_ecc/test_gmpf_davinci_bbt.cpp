// Id 318, the DaVinci GMPF table scheme: its Reed-Solomon sector parity over GF(2^10) (check
// values, linearity, the generator), the table pages built on the image's own page with the
// parity of each sector in the spare groups (8- and 16-bit bus), the table flag and the debug
// levels.
#include <gtest/gtest.h>

#include "schemes/controller_ecc/BBMgr_MPF_DaVinci_BBT.h"
#include "support/HexBytes.h"
#include "tests/schemes/controller_ecc/gmpf_bench.h"

using namespace gmpftest;
using testsupport::Hex;

namespace {
constexpr u32 kId = 318;
constexpr u32 kPageBytes = 2176;
const std::vector<Slot> kSlots = {{0, 1999, 1000}, {2040, 2047, 2}};
const Page kFFParity = Hex("3F 27 56 F5 29 D8 61 D9 9D 14");

Page parity_of(const Page& sector)
{
    std::array<u8, 10> p{};
    BBMgr_MPF_DaVinci_BBT::Compute512_ReedSolomon(std::span<const u8, 512>(sector.data(), 512), p);
    return Page(p.begin(), p.end());
}

// Socket pages of logical block `block` page 0 with the image's page 0 set to `image`.
std::array<Page, 4> pages_on(GmpfRig& rig, u32 block, const Page& image, BadBlockMgr::DATA_MODE_E want)
{
    BlockWindow w(rig.g, block);
    std::copy(image.begin(), image.end(), w.page_p(rig.g, 0));
    const PageData d = page_data(*rig.scheme, w, block, 0);
    EXPECT_EQ(d.mode, want);
    std::array<Page, 4> out;
    for (std::size_t s = 0; s < 4; ++s)
        out[s].assign(d.data[s], d.data[s] + image.size());
    return out;
}

Page sector_group(const Page& p, u32 c) { return range_of(p, 2054 + 16 * c, 2064 + 16 * c); }
} // namespace

TEST(GmpfDaVinciBbt, ReedSolomonSectorParity)
{
    Page ramp(512);
    for (std::size_t j = 0; j < ramp.size(); ++j)
        ramp[j] = static_cast<u8>(j);
    EXPECT_EQ(parity_of(Page(512, 0x00)), Page(10, 0x00));
    EXPECT_EQ(parity_of(Page(512, 0xFF)), kFFParity);
    EXPECT_EQ(parity_of(ramp), Hex("AC 00 F4 5E 75 52 52 B5 BC 78"));
    // Linear: the parity of a XOR b is the XOR of their parities.
    Page x(512);
    for (std::size_t j = 0; j < x.size(); ++j)
        x[j] = static_cast<u8>(ramp[j] ^ 0xFF);
    Page sum = parity_of(ramp);
    for (std::size_t i = 0; i < sum.size(); ++i)
        sum[i] ^= kFFParity[i];
    EXPECT_EQ(parity_of(x), sum);

    const ReedSolomonECC code(520, 512, 4, BinaryGaloisField(10));
    EXPECT_EQ(std::vector<u32>(code.m_GenPoly.begin(), code.m_GenPoly.end()),
              (std::vector<u32>{836, 587, 58, 928, 663, 323, 51, 510, 1}));
}

TEST(GmpfDaVinciBbt, TablePagesOnTheImagePage)
{
    GmpfRig rig(kId, kSlots, {{"BBT Enabled", 0}});
    rig.init();
    EXPECT_FALSE(rig.power_up({{{}, {5}, {}, {}}}));
    rig.bench.host().clear_records();
    const std::array<Page, 4> main = pages_on(rig, 2047, Page(kPageBytes, 0xFF), BadBlockMgr::DATA_MODE_PER_SOCKET);
    Page want(kPageBytes, 0xFF);
    for (u32 c = 0; c < 4; ++c)
        std::copy(kFFParity.begin(), kFFParity.end(), want.begin() + 2054 + 16 * c);
    EXPECT_EQ(main[0], want);
    EXPECT_EQ(main[1][1], 0xF3);
    Page sector0(512, 0xFF);
    sector0[1] = 0xF3;
    EXPECT_EQ(sector_group(main[1], 0), parity_of(sector0));
    EXPECT_NE(sector_group(main[1], 0), kFFParity);
    for (u32 c = 1; c < 4; ++c)
        EXPECT_EQ(sector_group(main[1], c), kFFParity);
    EXPECT_EQ(range_of(main[1], 2112, kPageBytes), Page(64, 0xFF)); // spare bytes 64 and up: the image's
    EXPECT_TRUE(rig.posted("ecc-tbl0 Check Dut: 3 Row: 3  3F 27 56 F5 29 D8 61 D9 9D 14"));
    EXPECT_TRUE(rig.posted("Dut: 3 Tbl:1: Adding B.Blk#    5 loc:   1 dat:f3  1"));

    // An image page with its own marks and data: kept, with the socket's bad blocks added, no
    // signature written.
    Page image(kPageBytes);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<u8>(i * 13 + 1);
    image[2] = 0x0F; // blocks 8 and 9 bad in the image
    const std::array<Page, 4> mirror = pages_on(rig, 2046, image, BadBlockMgr::DATA_MODE_PER_SOCKET);
    for (std::size_t s = 0; s < 4; ++s) {
        Page expect = image;
        if (s == 1)
            expect[1] &= 0xF3;
        for (u32 c = 0; c < 4; ++c) {
            const Page p = parity_of(Page(expect.begin() + 512 * c, expect.begin() + 512 * (c + 1)));
            std::copy(p.begin(), p.end(), expect.begin() + 2054 + 16 * c);
        }
        EXPECT_EQ(mirror[s], expect) << s;
    }
}

// On a 16-bit bus the parity is of the swapped page and stored as computed.
TEST(GmpfDaVinciBbt, SixteenBitParityOverTheSwappedPage)
{
    Geometry g;
    g.dev_width_bits = 16;
    g.page_size = 1024;
    g.spare_words = 64;
    GmpfRig rig(kId, kSlots, {{"BBT Enabled", 0}}, g);
    rig.init();
    EXPECT_FALSE(rig.power_up({{{1}, {}, {}, {}}}));
    Page image(kPageBytes, 0xFF);
    image[0] = 0x12; // the swap moves it to byte 1
    const Page p = pages_on(rig, 2047, image, BadBlockMgr::DATA_MODE_PER_SOCKET)[0];
    Page sector0(512, 0xFF);
    sector0[1] = 0x12 & 0xF3;
    EXPECT_EQ(p[0], 0xFF);
    EXPECT_EQ(p[1], 0x12 & 0xF3);
    EXPECT_EQ(sector_group(p, 0), parity_of(sector0));
    EXPECT_EQ(sector_group(p, 1), kFFParity);
}

TEST(GmpfDaVinciBbt, TableFlagAndDebugLevelZero)
{
    {
        GmpfRig rig(kId, kSlots, {{"BBT Enabled", 1}});
        rig.init();
        EXPECT_FALSE(rig.power_up({{{5}, {}, {}, {}}}));
        rig.bench.host().clear_records();
        const Page image(kPageBytes, 0x5A);
        const std::array<Page, 4> out = pages_on(rig, 2047, image, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(out[0], image);
        EXPECT_EQ(rig.events(), (std::vector<std::string>{"PageDataGet Blk:2047 P:0 S:2176 BBT-enabled? 1"}));
    }
    GmpfRig rig(kId, kSlots, {{"BBT Enabled", 0}, {"Debug Messages in Eventlog", 0}});
    rig.init();
    EXPECT_EQ(rig.events(), (std::vector<std::string>{
                                "BBMgr_MPF_DaVinci_BBT was built on Jan 03 2023 11:24:08    Bbt-P?:0 dbg:0"}));
    EXPECT_FALSE(rig.power_up({{{5, 2047}, {}, {}, {}}}));
    EXPECT_EQ(rig.events(), (std::vector<std::string>{"Mapped socket: 4  BB/PP-table blocks to: 2046 "}));
    rig.bench.host().clear_records();
    pages_on(rig, 2047, Page(kPageBytes, 0xFF), BadBlockMgr::DATA_MODE_PER_SOCKET);
    EXPECT_EQ(rig.events(), (std::vector<std::string>{"PageDataGet Blk:2047 P:0 S:2176 BBT-enabled? 0"}));
}

TEST(GmpfDaVinciBbt, RefusedGeometries)
{
    Geometry small;
    small.page_size = 512;
    small.spare_words = 16;
    Geometry narrow_spare;
    narrow_spare.spare_words = 32;
    for (const Geometry& g : {small, narrow_spare}) {
        GmpfRig rig(kId, kSlots, {{"BBT Enabled", 0}}, g);
        slottest::expect_initialize(*rig.scheme, "Page Size is not supported");
    }
}
