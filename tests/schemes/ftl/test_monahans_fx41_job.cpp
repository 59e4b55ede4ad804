// A whole job of the Monahans and FlashFX Pro 4.1 composite (id 236) on four simulated devices
// of 2048 + 64-byte pages with different bad blocks: Initialize, PowerUp, Erase, Program, Verify,
// a read of each socket and PowerDown, with the Monahans scheme leaving the 23 pages below its
// relocation table erased. The device holds the Monahans boot area (blocks 0 to 3), the FlashFX
// area (blocks 4 to 217, its reserve of 5 blocks at the top) and the Monahans reserve (218 to
// 223). What each device must hold is worked out here: the Monahans replacements and the
// relocation table in the last page of block 0, the FlashFX replacements and map copies, and
// every other image page in place.
#include <gtest/gtest.h>

#include "schemes/ftl/flashfx_job_model.h"
#include "schemes/reserved_area/relocation_job_model.h"
#include "schemes/skip/whole_job.h"

using namespace jobtest;
using flashfxtest::JobReserve;
using vuvtest::Rig;

namespace {
using BadSets = std::array<std::set<u32>, 4>;
constexpr u32 kM = 4, kR = 6, kArea = 214;                     // boot area, Monahans reserve, FlashFX area
constexpr u32 kBlocks = kM + kArea + kR;                        // 224
constexpr u32 kPages = 24;
constexpr u32 kAreaReserveStart = kArea - (kArea * 24) / 1024; // 209, in the area's numbering
constexpr u32 kMapLogical = kM + kAreaReserveStart;            // 213: the composite's map copy 0
constexpr u32 kProgBlocks = kMapLogical + 2;                   // 215
constexpr u8 kFill = 0x5A;
const sim::TestDeviceShape kShape{kBlocks, kPages, 2048, 64, 8, 8};

// Socket index 0: a boot-area block, a FlashFX user block and a Monahans reserve block bad;
// 1: two neighbouring user blocks and the FlashFX area's top block; 3: block 1, the last user
// block and a block of the FlashFX reserve.
const BadSets kBad = {{{2, 100, 221}, {50, 51, 217}, {}, {1, 212, 215}}};

// One socket's layout: the Monahans scheme's replacements (every bad block of the device takes
// one, counted down from the top) and the FlashFX area's reserve, in device blocks.
struct SocketLayout {
    std::map<u32, u32> monahans;
    JobReserve fx;

    explicit SocketLayout(const std::set<u32>& bad) : monahans(Replacements(bad, true, kBlocks, kR))
    {
        std::set<u32> in_area;
        for (u32 b : bad)
            if (b >= kM && b < kM + kArea)
                in_area.insert(b);
        fx = flashfxtest::JobReserveOf(in_area, kM, kArea, kAreaReserveStart);
    }
    // The device block of logical block k.
    u32 place(u32 k) const
    {
        if (k < kM)
            return monahans.count(k) ? monahans.at(k) : k;
        if (k >= kMapLogical)
            return fx.map_lower + (k - kMapLogical);
        return fx.replacement.count(k) ? fx.replacement.at(k) : k;
    }
};
} // namespace

TEST(MonahansFx41WholeJob, ModelLayouts)
{
    const SocketLayout s0(kBad[0]), s1(kBad[1]), s3(kBad[3]);
    EXPECT_EQ(s0.monahans, (std::map<u32, u32>{{2, 223}, {100, 222}, {221, 220}}));
    EXPECT_EQ(s0.fx.map_lower, 216u);
    EXPECT_EQ(s0.place(100), 215u);
    EXPECT_EQ(s0.place(2), 223u);
    EXPECT_EQ(s1.fx.map_lower, 215u);
    EXPECT_EQ(s1.fx.replacement, (std::map<u32, u32>{{50, 214}, {51, 213}}));
    EXPECT_EQ(s3.fx.replacement, (std::map<u32, u32>{{212, 214}}));
    EXPECT_EQ(s3.monahans.at(215), 221u);
}

TEST(MonahansFx41WholeJob, EraseProgramVerifyRead)
{
    sim::Settings settings;
    settings.set_number("MONFX41_MIX: Monahans blocks", kM);
    settings.set_number("MON: Number of Reserved blocks", kR);
    settings.set_number("MON: Force filling FF to reserved bad block tables", 1);
    Rig rig(job_config(236, kShape, kBad, settings));
    const Geometry g(kShape);
    std::vector<u8> image = vuvtest::make_image(g, kBlocks, 236);

    const Results r = run_job(rig, g, image, kBlocks, true, kFill);
    EXPECT_EQ(r.erase, 0u);
    EXPECT_EQ(r.program, 0u);
    EXPECT_EQ(r.verify, 0u);
    EXPECT_TRUE(rig.host().failures().empty());

    for (std::size_t s = 0; s < 4; ++s) {
        const SocketLayout layout(kBad[s]);
        const sim::SimNand& nand = rig.nand(static_cast<int>(s));
        ExpectedDevice d = erased_device(rig, g, kBad[s]);
        for (u32 k = 0; k < kProgBlocks; ++k)
            for (u32 p = 0; p < kPages; ++p) {
                const u32 at = layout.place(k);
                const Page data = vuvtest::image_page(image, g, k, p);
                if (k == 0 && p == kPages - 1) {
                    d.program(at, p, TablePageModel(layout.monahans, data, kR, kBlocks - kR).data());
                } else if (k == 0 && p + 24 >= kPages) {
                    continue; // left erased
                } else if (k >= kMapLogical && p == 0) {
                    // The map page's header past the signature is the FlashFX scheme's own.
                    const Page held = nand.page(at, 0);
                    EXPECT_EQ(flashfxtest::MapPageDifference(held, 64, layout.fx), "")
                        << "socket index " << s << " map copy " << k - kMapLogical;
                    d.program(at, p, held.data());
                } else {
                    d.program(at, p, data.data());
                }
            }
        EXPECT_EQ(d.differences(nand), "") << "socket index " << s;

        ASSERT_TRUE(r.read[s].has_value());
        EXPECT_EQ(r.read_result[s], 0u);
        const auto place = [&](u32 k) -> std::optional<u32> {
            return k < kProgBlocks ? std::optional<u32>(layout.place(k)) : std::nullopt;
        };
        EXPECT_TRUE(*r.read[s] == expected_read(d, g, kBlocks, place, kFill)) << "read-back " << s;
    }
    EXPECT_EQ(rig.alg().PowerDown(), 0u);
}
