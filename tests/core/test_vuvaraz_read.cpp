// VuvAraz Read: the window is filled from the socket the host reads from, pages without a
// destination stay untouched and cost no bus cycle, and the scheme hears of new image data only
// after a read that completed.
#include <gtest/gtest.h>

#include <random>

#include "core/vuvaraz_image.h"
#include "core/vuvaraz_rig.h"

using namespace vuvtest;

namespace {
// Fill value of the destination before a read. Device data is random and can hold this byte too,
// so the tests compare whole images instead of searching for leftovers.
constexpr u8 kUntouched = 0xA5;

// Distinct contents in every socket: block b, page p of socket s from a generator.
void load_devices(Rig& rig, const Geometry& g, u32 blocks)
{
    for (int s = 0; s < 4; ++s) {
        // The seed depends on the socket alone (100 to 103), so every run loads the same data, and
        // a window filled from the wrong socket shows up as a mismatch.
        std::mt19937 gen(100 + static_cast<u32>(s));
        for (u32 b = 0; b < blocks; ++b)
            for (u32 p = 0; p < g.pages; ++p) {
                std::vector<u8> bytes(g.page_bytes);
                for (u8& v : bytes)
                    v = static_cast<u8>(gen());
                // Keep the marks of the scan blank, so that power-up finds no bad block.
                std::fill(bytes.begin() + g.main_bytes, bytes.end(), u8{0xFF});
                rig.nand(s).load_page(b, p, bytes);
            }
    }
}

// Expected window for an identity layout: whole pages, main bytes followed by spare bytes, in
// block and page order with no gaps.
std::vector<u8> device_image(Rig& rig, int socket, const Geometry& g, u32 blocks)
{
    std::vector<u8> out;
    for (u32 b = 0; b < blocks; ++b)
        for (u32 p = 0; p < g.pages; ++p) {
            const std::vector<u8> page = rig.nand(socket).page(b, p);
            out.insert(out.end(), page.begin(), page.end());
        }
    return out;
}

// Bit s of `populated` stands for socket index s: 0xE leaves index 0 empty, so index 1 is the
// first in use.
RigConfig scripted(const sim::TestDeviceShape& shape, u32 populated = 0xF)
{
    RigConfig c;
    c.shape = shape;
    c.settings.set_number("Bad block handling type", ScriptedScheme::kId);
    c.settings.set_number("sim.populated", populated);
    return c;
}
} // namespace

TEST(VuvArazRead, FillsTheWindowFromTheSocketTheHostReads)
{
    struct Case {
        const char* name;
        sim::TestDeviceShape shape;
        u32 populated;
        int socket; // the first socket in use
    };
    // Page sizes in a shape count bus units, so the 16-bit case's 128 + 8 words make 272 bytes, as
    // many as 256 + 16 on the 8-bit bus.
    const Case cases[] = {
        {"8-bit", {16, 8, 256, 16, 8, 4}, 0xF, 0},
        {"8-bit, socket index 0 empty", {16, 8, 256, 16, 8, 4}, 0xE, 1},
        {"16-bit", {16, 4, 128, 8, 16, 4}, 0xF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Geometry g(c.shape);
        Rig rig(scripted(c.shape, c.populated));
        load_devices(rig, g, 4);
        rig.init();
        ASSERT_EQ(rig.alg().PowerUp(), 0u);
        std::vector<u8> image(static_cast<std::size_t>(g.block_bytes() * 4), kUntouched);
        ImagePageInfo w = window(image, g, 0, 4);
        // Taken after power-up, so that the difference counts only what the read itself reports:
        // one notice for the whole window, not one per block.
        const int notices = script().new_image_notices;
        EXPECT_EQ(rig.alg().Read(w), 0u);
        EXPECT_EQ(image, device_image(rig, c.socket, g, 4));
        EXPECT_EQ(script().new_image_notices, notices + 1);
        EXPECT_TRUE(rig.alg().m_bReadSinceScan);
    }
}

TEST(VuvArazRead, PagesWithoutADestinationAreNotRead)
{
    const sim::TestDeviceShape shape{16, 8, 256, 16, 8, 4};
    const Geometry g(shape);
    RigConfig cfg = scripted(shape);
    cfg.script.no_read_dest = [](u32 block, u32 page) { return block == 1 && page == 3; };
    Rig rig(cfg);
    load_devices(rig, g, 2);
    rig.init();
    ASSERT_EQ(rig.alg().PowerUp(), 0u);
    std::vector<u8> image(static_cast<std::size_t>(g.block_bytes() * 2), kUntouched);
    ImagePageInfo w = window(image, g, 0, 2);
    // The power-up scan reads pages as well, so the count starts here.
    const u64 reads = rig.nand(0).usage().page_reads;
    EXPECT_EQ(rig.alg().Read(w), 0u);
    // Two blocks of 8 pages less the one skipped: 15 reads.
    EXPECT_EQ(rig.nand(0).usage().page_reads - reads, 2u * g.pages - 1);
    std::vector<u8> expected = device_image(rig, 0, g, 2);
    // Block 1, page 3 is the twelfth page of the window, so its 272 bytes start at 11 * 272 =
    // 2992.
    std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(g.page_offset(1, 3)), g.page_bytes, kUntouched);
    EXPECT_EQ(image, expected);
}

TEST(VuvArazRead, StoppedReadResetsTheDeviceWithoutTellingTheScheme)
{
    const sim::TestDeviceShape shape{16, 8, 256, 16, 8, 4};
    const Geometry g(shape);
    RigConfig cfg = scripted(shape);
    cfg.settings.set_number("sim.abort_after", 0);
    Rig rig(cfg);
    rig.init();
    ASSERT_EQ(rig.alg().PowerUp(), 0u);
    // No contents were loaded, so the devices hold erased pages of 0xFF and any byte copied from
    // them would differ from the fill.
    std::vector<u8> image(static_cast<std::size_t>(g.block_bytes() * 2), kUntouched);
    ImagePageInfo w = window(image, g, 0, 2);
    const int notices = script().new_image_notices;
    // Tracing starts after power-up so that the first command recorded is the read's own. A reset
    // in that place shows that no page read was begun before the stop.
    rig.trace(true);
    EXPECT_EQ(rig.alg().Read(w), 1u);
    EXPECT_EQ(script().new_image_notices, notices);
    EXPECT_EQ(commands(rig.nand(0)).front(), vuvaraz::CMD_RESET);
    EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](u8 v) { return v == kUntouched; }));
}
