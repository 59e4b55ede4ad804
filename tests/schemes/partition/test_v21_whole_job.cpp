// A whole job of id 115 through the job runner on four simulated devices with different bad
// blocks: two partitions with a gap between them, the image's data one block behind the
// device's. What each device holds afterwards is worked out here from the partitions, the data
// offset and the bad blocks, without the scheme's code.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/DeviceDefinition.h"
#include "schemes/partition/v21_jobs.h"
#include "schemes/skip/whole_job.h"
#include "sim/Programmer.h"
#include "tools/job/Job.h"

using jobtest::ExpectedDevice;
using jobtest::nth_good;
using v21test::Part;

namespace {
// The part of this build's device the model covers; nothing of the job lies behind it.
const sim::TestDeviceShape kModelled{32, 64, 2048, 128, 8, 40};
constexpr u32 kImageBlocks = 22;
constexpr u32 kOffsetBlocks = 1;
} // namespace

TEST(V21WholeJob, DataOneBlockBehind)
{
    const std::vector<Part> parts = {{0, 9, 6}, {14, 23, 6}};
    const std::array<std::set<u32>, 4> bad = {{{2}, {5, 15}, {}, {1, 3, 16, 17}}};
    const jobtest::Geometry g(kModelled);

    nandjob::JobInput input;
    input.settings.set_number("Bad block handling type", 115);
    v21test::set_partitions(input.settings, parts, kOffsetBlocks * v21test::kBlockWords);
    input.image = vuvtest::make_image(g, kImageBlocks, 37);
    for (std::size_t s = 0; s < 4; ++s)
        input.sockets[s].bad_blocks.assign(bad[s].begin(), bad[s].end());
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
        // Data block j of a partition, image block Start + 1 + j, on the j-th good block from
        // Start on; nothing else is written.
        ExpectedDevice device(g, bad[s], marks);
        for (const Part& p : parts)
            for (u32 j = 0; j < p.length; ++j)
                device.program_block(nth_good(p.start, j, bad[s]), image, p.start + kOffsetBlocks + j);
        const sim::SimNand& nand = job.programmer().nand(static_cast<int>(s));
        EXPECT_EQ(device.differences(nand), "");
        const auto& written = nand.programmed();
        ASSERT_FALSE(written.empty());
        EXPECT_LT(written.rbegin()->first, kModelled.blocks * kModelled.pages);
        // The read-back holds the image on every block of partition data.
        ASSERT_EQ(read_back[s].size(), image.size());
        for (const Part& p : parts) {
            const auto first = static_cast<std::ptrdiff_t>(g.page_offset(p.start + kOffsetBlocks, 0));
            const auto bytes = static_cast<std::ptrdiff_t>(g.block_bytes() * p.length);
            EXPECT_TRUE(std::equal(image.begin() + first, image.begin() + first + bytes, read_back[s].begin() + first))
                << "partition at " << p.start;
        }
    }
}
