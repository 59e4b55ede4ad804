/*
 * Builds one job from a spec, runs it on simulated devices and compares the outcome with a
 * separately built expectation. The image and bad blocks go both to the job and to an expected
 * device per socket, so a scheme's mapping is checked against block lists derived from the spec
 * alone. Device contents are compared first, then the data the read operation delivered.
 */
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
    // The edit has to come before the copy below, so that the job and the expected contents both
    // see the changed image.
    if (spec.edit_image)
        spec.edit_image(*input.image);
    for (std::size_t s = 0; s < 4; ++s)
        input.sockets[s].bad_blocks.assign(spec.bad[s].begin(), spec.bad[s].end());
    input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program, nandjob::Operation::Verify,
                        nandjob::Operation::Read};
    input.window_blocks = 4;
    // A copy is kept because the input, image included, is moved into the job, while the checks
    // still need the bytes after the run.
    const std::vector<u8> image = *input.image;

    nandjob::Job job(std::move(input));
    for (std::size_t s = 0; s < 4; ++s)
        for (const LoadedPage& p : spec.loaded[s])
            job.programmer().nand(static_cast<int>(s)).load_page(p.block, p.page, p.bytes);
    std::array<std::vector<u8>, 4> read_back;
    nandjob::Job::ReadBack collect;
    // Each piece is stored at its own offset and the buffer only grows, so pieces may arrive in
    // any order.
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
        for (const LoadedPage& p : spec.loaded[s])
            device.load(p.block, p.page, p.bytes);
        // Image block and device block of each placed block.
        std::vector<std::pair<u32, u32>> held;
        // With first 10, image 8 and bad blocks 5 and 15, j = 5 gives image block 13 on device
        // block 16, since 15 is passed over.
        for (const Placement& p : spec.placed)
            for (u32 j = 0; j < p.count; ++j)
                held.emplace_back(p.image + j, jobtest::nth_good(p.first, j, spec.bad[s]));
        // An empty `where` ends this loop before its first pass, leaving only the `placed` runs.
        for (u32 b = 0; spec.where && b < spec.image_blocks; ++b)
            if (const std::optional<u32> d = spec.where(s, b))
                held.emplace_back(b, *d);
        for (const auto& [b, d] : held)
            device.program_block(d, image, b);
        const sim::SimNand& nand = job.programmer().nand(static_cast<int>(s));
        EXPECT_EQ(device.differences(nand), "");
        const auto& written = nand.programmed();
        // The last entry is dereferenced next, so an empty record must stop here.
        ASSERT_FALSE(written.empty());
        EXPECT_LT(written.rbegin()->first, kModelled.blocks * kModelled.pages);
        // The iterator ranges below rely on this size; a short read-back ends the function before
        // they are formed.
        ASSERT_EQ(read_back[s].size(), image.size());
        for (const u32 b : spec.unread[s]) {
            const auto first = read_back[s].begin() + static_cast<std::ptrdiff_t>(g.page_offset(b, 0));
            EXPECT_TRUE(std::all_of(first, first + static_cast<std::ptrdiff_t>(g.block_bytes()),
                                    [](u8 v) { return v == 0xFF; }))
                << "image block " << b;
        }
        for (const auto& [b, d] : held) {
            const auto first = static_cast<std::ptrdiff_t>(g.page_offset(b, 0));
            const auto bytes = static_cast<std::ptrdiff_t>(g.block_bytes());
            EXPECT_TRUE(std::equal(image.begin() + first, image.begin() + first + bytes, read_back[s].begin() + first))
                << "image block " << b;
        }
    }
}

} // namespace partitionjob
