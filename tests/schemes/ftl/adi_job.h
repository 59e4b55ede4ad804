// A whole job of an ADI scheme (boot area of 8 blocks, 6 of them boot code) on four simulated
// devices, and the check of every device page and every read-back against the test's model.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "schemes/skip/whole_job.h"

namespace adijob {

using BadSets = std::array<std::set<u32>, 4>;

struct Model {
    // The device block of logical block k in socket index s.
    std::function<u32(std::size_t s, u32 k)> place;
    u32 image_end;     // logical blocks below it, less the boot padding, are image blocks
    u32 logical_end;   // the job's and the read's logical blocks
    // The pages of socket s the scheme builds, programmed into its expected device.
    std::function<void(std::size_t s, jobtest::ExpectedDevice& d)> built_pages;
};

inline constexpr u32 kBootCodeBlocks = 6;

inline void run_and_check(u32 scheme, const sim::TestDeviceShape& shape, const BadSets& bad, sim::Settings settings,
                          const Model& model)
{
    using namespace jobtest;
    const vuvtest::Geometry g(shape);
    vuvtest::Rig rig(job_config(scheme, shape, bad, std::move(settings)));
    std::vector<u8> image = vuvtest::make_image(g, model.logical_end, scheme);
    const Results r = run_job(rig, g, image, model.logical_end, true, 0xA5);
    EXPECT_EQ(r.erase, 0u);
    EXPECT_EQ(r.program, 0u);
    EXPECT_EQ(r.verify, 0u);
    for (std::size_t s = 0; s < 4; ++s) {
        ExpectedDevice d = erased_device(rig, g, bad[s]);
        for (u32 k = 0; k < model.image_end; ++k)
            if (k < kBootCodeBlocks || k >= 8) // the boot padding is out of the program list
                d.program_block(model.place(s, k), image, k);
        model.built_pages(s, d);
        EXPECT_EQ(d.differences(rig.nand(static_cast<int>(s))), "") << "socket index " << s;
        ASSERT_TRUE(r.read[s].has_value());
        EXPECT_EQ(r.read_result[s], 0u);
        const auto at = [&](u32 k) { return std::optional<u32>(model.place(s, k)); };
        EXPECT_TRUE(*r.read[s] == expected_read(d, g, model.logical_end, at, 0xA5)) << "read-back " << s;
    }
    EXPECT_TRUE(rig.host().failures().empty());
    EXPECT_EQ(rig.alg().PowerDown(), 0u);
}

} // namespace adijob
