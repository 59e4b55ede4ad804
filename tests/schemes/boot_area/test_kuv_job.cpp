// A whole job of "KUV No Map style" (id 127) through the job runner on four simulated devices of
// this build's geometry: erase, program and verify. Every programmed page is compared with a
// model worked out here: each bad block of the boot area's working part (blocks 0-479) moves to
// the next good block counted down from block 511.
#include <gtest/gtest.h>

#include "support/JobPages.h"

using namespace testsupport;

namespace {
constexpr u32 kImageBlocks = 12;
const std::array<std::set<u32>, 4> kBad = {{{}, {3, 10, 511}, {1, 480, 510, 2000}, {11, 700}}};
const std::vector<u32> kData = {0, 1, 3, 10, 11};

u32 Place(u32 block, const std::set<u32>& bad)
{
    if (!bad.count(block))
        return block;
    u32 rank = 0;
    for (u32 b : bad)
        if (b <= block)
            ++rank;
    u32 at = 512;
    while (rank > 0) {
        --at;
        if (!bad.count(at))
            --rank;
    }
    return at;
}

JobPages Expected(const std::set<u32>& bad)
{
    JobPages pages = MarkedPages(bad);
    for (u32 d : kData)
        for (u32 q = 0; q < kJobPages; ++q)
            pages[{Place(d, bad), q}] = ImagePage(d, q);
    return pages;
}
} // namespace

TEST(KuvJob, BootAreaWithReplacements)
{
    EXPECT_EQ(Place(3, kBad[1]), 510u);
    EXPECT_EQ(Place(10, kBad[1]), 509u);
    EXPECT_EQ(Place(1, kBad[2]), 511u);
    EXPECT_EQ(Place(11, kBad[3]), 511u);
    RunAndCompare(JobOf(127, kImageBlocks, kData, kBad), [](std::size_t s) { return Expected(kBad[s]); });
}
