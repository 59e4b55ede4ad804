// Whole jobs of scheme 262 on four simulated 16-bit devices of 1024 words per page: Initialize,
// PowerUp, Erase, Program, Verify, a read of each socket and PowerDown, with bad blocks below
// the UBA, in the locked and unlocked areas and in the RBA, once with built pages exchanged per
// 16-bit word (host option 8 answering 0) and once without. Every page of every device is
// checked against a model worked out here from the layouts.
#include <gtest/gtest.h>

#include <map>

#include "schemes/ftl/gbbm_rig.h"
#include "schemes/ftl/xsr_model.h"
#include "schemes/skip/whole_job.h"

using namespace jobtest;
using namespace xsrtest;

namespace {
constexpr u8 kFill = 0xA5;
// 32 blocks of 4 pages, 1024 + 32 words; UBA from 2, unlocked area from 10, RBA 20 to 31: 18
// image blocks, then the control blocks as logical blocks 18 (first UPCB), 19 and 20 (LPCB).
const sim::TestDeviceShape kShape{32, 4, 1024, 32, 16, 4};
constexpr gbbmtest::Areas kAreas{2, 10, 20, 12};
constexpr u32 kLogical = 18;
const std::vector<Partition> kParts{{1, 0x10, 0, 4}, {2, 0x20, 40, 6}, {0xABCD, 0x30, 200, 2}};

// One socket, worked out by hand from the replacement rules.
struct SocketModel {
    std::set<u32> bad;
    std::array<u32, 3> controls; // first UPCB, second UPCB, LPCB
    std::map<u32, u32> replacement;
    std::vector<std::pair<u32, u32>> ubmp, lbmp; // {bad block, replacement - RBA start}

    u32 place(u32 logical) const
    {
        if (logical >= kLogical)
            return controls[logical - kLogical];
        const u32 b = logical + kAreas.uba_start;
        return replacement.count(b) ? replacement.at(b) : b;
    }
};

const std::array<SocketModel, 4> kSockets{{
    {{1, 4, 12, 20}, {21, 22, 31}, {{1, 30}, {4, 29}, {12, 23}, {20, 20}}, {{12, 3}}, {{1, 10}, {4, 9}}},
    {{}, {20, 21, 31}, {}, {}, {}},
    {{7, 25, 31}, {20, 21, 30}, {{7, 29}, {25, 25}, {31, 31}}, {}, {{7, 9}}},
    {{11, 15, 21}, {20, 22, 31}, {{11, 23}, {15, 24}, {21, 21}}, {{11, 3}, {15, 4}}, {}},
}};

// Pages 0 and 1 of the UPCB block (k = 0) and the LPCB block (k = 2) of one socket.
std::map<std::pair<u32, u32>, Page> control_pages(const SocketModel& m, bool exchange)
{
    const Page upcb = built_large(gbbmtest::control_main("ULOCKPCH", m.controls[1], 512), exchange);
    const Page lpcb = built_large(gbbmtest::control_main("LOCKPCHD", m.controls[2], 512), exchange);
    const Page part = built_large(partition_main(kParts, 2048), exchange);
    const Page ubmp = built_large(gbbmtest::map_main(m.ubmp, 512), exchange);
    Page lbmp_main = gbbmtest::map_main(m.lbmp, 512);
    lbmp_main[2] = 0x00;
    const Page lbmp = built_large(lbmp_main, exchange);
    Page marker(2112, 0xFF);
    const u8 mark[] = {0x01, 0xF8, 0x00, 0x00};
    std::copy(std::begin(mark), std::end(mark), marker.begin() + 4);
    marker[2048 + 4] = 0xFE;
    Page uhead(2112, 0xFF), lhead(2112, 0xFF);
    std::copy_n(ubmp.begin(), 4, uhead.begin());
    std::copy_n(lbmp.begin(), 4, lhead.begin());
    return {
        {{0, 0}, with_codes(compose({&upcb, &upcb, &marker, &marker}, {&upcb, &upcb, &marker, &marker}))},
        {{0, 1}, with_codes(compose({&ubmp, &ubmp, &uhead, &uhead}, {&ubmp, &ubmp, &ubmp, &ubmp}))},
        {{2, 0}, with_codes(compose({&lpcb, &lpcb, &part, &part}, {&lpcb, &lpcb, &part, &part}))},
        {{2, 1}, with_codes(compose({&lbmp, &lbmp, &lhead, &lhead}, {&lbmp, &lbmp, &lbmp, &lbmp}))},
    };
}
} // namespace

TEST(XsrWholeJob, Scheme262OnFourSixteenBitDevicesOf1024Words)
{
    for (u32 option : {0u, 1u}) {
        SCOPED_TRACE(option);
        sim::Settings settings = xsr_settings(kAreas, kParts);
        settings.set_number("sim.host_option_8", option);
        settings.set_number("Check BB Marker In DataFile", 0); // the image carries no 16-bit marks
        std::array<std::set<u32>, 4> bad;
        for (std::size_t s = 0; s < 4; ++s)
            bad[s] = kSockets[s].bad;
        const Geometry g(kShape);
        vuvtest::Rig rig(job_config(262, kShape, bad, settings));
        std::vector<u8> image = vuvtest::make_image(g, kLogical + 3, 262 + option);
        const Results r = run_job(rig, g, image, kLogical + 3, true, kFill);
        EXPECT_EQ(r.erase, 0u);
        EXPECT_EQ(r.program, 0u);
        EXPECT_EQ(r.verify, 0u);
        for (std::size_t s = 0; s < 4; ++s) {
            const SocketModel& m = kSockets[s];
            ExpectedDevice d = erased_device(rig, g, m.bad);
            for (u32 k = 0; k < kLogical; ++k)
                d.program_block(m.place(k), image, k);
            for (const auto& [at, page] : control_pages(m, option == 0))
                d.program(m.controls[at.first], at.second, page.data());
            EXPECT_EQ(d.differences(rig.nand(static_cast<int>(s))), "") << "socket index " << s;
            // The read covers the image blocks only.
            ASSERT_TRUE(r.read[s].has_value());
            EXPECT_EQ(r.read_result[s], 0u);
            const auto place = [&m](u32 k) -> std::optional<u32> {
                return k < kLogical ? std::optional<u32>(m.place(k)) : std::nullopt;
            };
            EXPECT_TRUE(*r.read[s] == expected_read(d, g, kLogical + 3, place, kFill)) << "read-back " << s;
        }
        EXPECT_TRUE(rig.host().failures().empty());
        EXPECT_EQ(rig.alg().PowerDown(), 0u);
    }
}
