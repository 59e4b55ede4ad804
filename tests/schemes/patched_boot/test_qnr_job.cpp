// A whole job of Skip with QNR (id 84) through the job runner on four simulated devices of this
// build's geometry with factory bad blocks: erase, program and verify. Every programmed page is
// compared with a model worked out here: the image's blocks below its last four on each socket's
// good blocks from block 0, its last four (the QNR header blocks) on the socket's four highest
// good blocks, page 0 of each of them patched for that socket.
#include <gtest/gtest.h>

#include "support/JobPages.h"
#include "tests/schemes/patched_boot/qnr_model.h"

using namespace testsupport;

namespace {
constexpr u32 kImageBlocks = 100, kHeaderFrom = 96, kDevBlocks = 2048;
const std::array<std::set<u32>, 4> kBad = {{{}, {3}, {50, 2047}, {100, 2045, 2046}}};
const std::vector<u32> kData = {0, 3, 50, 95, 96, 97, 98, 99};

// Image block 96's page 0 carries a header with rising entries; the other header blocks keep
// the pattern, whose entry words the scheme takes as they come.
JobPage ImageOf(u32 block, u32 page)
{
    JobPage p = ImagePage(block, page);
    if (block == kHeaderFrom && page == 0)
        qnrtest::PutRisingHeader(p);
    return p;
}

JobPages Expected(const std::set<u32>& bad)
{
    JobPages pages = MarkedPages(bad);
    for (u32 d : kData) {
        const u32 phys = d < kHeaderFrom ? qnrtest::GoodFromBottom(d, bad)
                                         : qnrtest::GoodFromTop(kImageBlocks - 1 - d, bad, kDevBlocks - 1);
        for (u32 q = 0; q < kJobPages; ++q)
            pages[{phys, q}] = ImageOf(d, q);
        if (d >= kHeaderFrom)
            pages[{phys, 0}] = qnrtest::PatchedHeader(ImageOf(d, 0), bad, kDevBlocks);
    }
    return pages;
}
} // namespace

TEST(SkipQnrJob, HeaderPagesOnTheHighestGoodBlocks)
{
    nandjob::JobInput input = JobOf(84, kImageBlocks, kData, kBad);
    // The scheme programs min(image blocks, device blocks - allowed bad blocks) = 100 blocks here.
    input.settings.set_number("BB: max allowed", kDevBlocks - kImageBlocks);
    const JobPage header = ImageOf(kHeaderFrom, 0);
    std::copy(header.begin(), header.end(), input.image->begin() + std::size_t{kHeaderFrom} * kJobPages * kJobPage);
    // Socket index 3's header blocks lie on 2047, 2044, 2043 and 2042.
    EXPECT_EQ(qnrtest::GoodFromTop(kImageBlocks - 1 - kHeaderFrom, kBad[3], kDevBlocks - 1), 2042u);
    RunAndCompare(std::move(input), [](std::size_t s) { return Expected(kBad[s]); });
}
