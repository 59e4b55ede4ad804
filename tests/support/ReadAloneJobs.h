// A job that reads alone, through the job runner, on the devices an earlier job left: what each
// socket's read delivered, page by page, beside the job's outcome.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "support/JobPages.h"

namespace testsupport {

struct ReadAloneOutcome {
    nandjob::JobOutcome out;
    std::array<std::vector<u8>, 4> read_back; // by socket index
    // Page `page` of image block `block` as socket index s read it back.
    JobPage Page(std::size_t s, u32 block, u32 page) const
    {
        const std::vector<u8>& r = read_back[s];
        const std::size_t at = (std::size_t{block} * kJobPages + page) * kJobPage;
        if (at + kJobPage > r.size())
            return {};
        return JobPage(r.begin() + static_cast<std::ptrdiff_t>(at),
                       r.begin() + static_cast<std::ptrdiff_t>(at + kJobPage));
    }
};

// `input` with a read alone for its operations, run on the pages `programmed` holds in each
// device (its factory bad blocks as `input` has them).
inline ReadAloneOutcome ReadAlone(nandjob::JobInput input, nandjob::Job& programmed)
{
    input.operations = {nandjob::Operation::Read};
    nandjob::Job job(std::move(input));
    for (int s = 0; s < 4; ++s)
        for (const auto& [row, bytes] : programmed.programmer().nand(s).programmed())
            job.programmer().nand(s).load_page(row / kJobPages, row % kJobPages, bytes);
    ReadAloneOutcome r;
    nandjob::Job::ReadBack rb;
    rb.data = [&r](int s, u64 offset, std::span<const u8> data) {
        std::vector<u8>& out = r.read_back[static_cast<std::size_t>(s)];
        EXPECT_EQ(offset, out.size()); // in order, without a gap
        out.insert(out.end(), data.begin(), data.end());
    };
    r.out = job.run(rb);
    return r;
}

} // namespace testsupport
