#include "schemes/partition/partition_job.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/DeviceDefinition.h"
#include "sim/Programmer.h"
#include "tools/job/Job.h"

namespace partitionjob {

namespace {
// The part of this build's device the model covers; nothing of the job lies behind it.
const sim::TestDeviceShape kModelled{32, 64, 2048, 128, 8, 40};
} // namespace

void run_and_check(JobSpec spec)
{
    const jobtest::Geometry g(kModelled);
    nandjob::JobInput input;
    input.settings = std::move(spec.settings);
    input.image = vuvtest::make_image(g, spec.image_blocks, spec.seed);
    for (std::size_t s = 0; s < 4; ++s)
        input.sockets[s].bad_blocks.assign(spec.bad[s].begin(), spec.bad[s].end());
    input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program, nandjob::Operation::Verify,
                        nandjob::Operation::Read};
    input.window_blocks = 4;
    const std::vector<u8> image = *input.image;

    nandjob::Job job(std::move(input));
    std::array<std::vector<u8>, 4> read_back;
    nandjob::Job::ReadBack collect;
    collect.data = [&](int s, u64 offset, std::span<const u8> data) {
        std::vector<u8>& r = read_back[static_cast<std::size_t>(s)];
        r.resize(std::max<std::size_t>(r.size(), offset + data.size()));
        std::copy(data.begin(), data.end(), r.begin() + static_cast<std::ptrdiff_t>(offset));
    };
    const nandjob::JobOutcome out = job.run(collect);
    ASSERT_FALSE(out.error) << out.error->what;
    EXPECT_EQ(out.exit_status(), 0) << out.event_log;
    EXPECT_TRUE(out.failures.empty());

    const std::vector<u32> marks = sim::bad_block_mark_pages(build_device());
    for (std::size_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(::testing::Message() << "socket index " << s);
        jobtest::ExpectedDevice device(g, spec.bad[s], marks);
        for (const Placement& p : spec.placed)
            for (u32 j = 0; j < p.count; ++j)
                device.program_block(jobtest::nth_good(p.first, j, spec.bad[s]), image, p.image + j);
        const sim::SimNand& nand = job.programmer().nand(static_cast<int>(s));
        EXPECT_EQ(device.differences(nand), "");
        const auto& written = nand.programmed();
        ASSERT_FALSE(written.empty());
        EXPECT_LT(written.rbegin()->first, kModelled.blocks * kModelled.pages);
        ASSERT_EQ(read_back[s].size(), image.size());
        for (const Placement& p : spec.placed) {
            const auto first = static_cast<std::ptrdiff_t>(g.page_offset(p.image, 0));
            const auto bytes = static_cast<std::ptrdiff_t>(g.block_bytes() * p.count);
            EXPECT_TRUE(std::equal(image.begin() + first, image.begin() + first + bytes, read_back[s].begin() + first))
                << "image block " << p.image;
        }
    }
}

} // namespace partitionjob
