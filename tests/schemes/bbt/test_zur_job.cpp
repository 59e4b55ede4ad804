// A whole job of BBM ZUR (id 300) through the job runner on four simulated devices with factory
// bad blocks: erase, program and verify. Every programmed page of every device is compared with
// a model worked out here: the partitions' data on each socket's good blocks in order, the
// replaced region's blocks in place or on their replacement from the SBT area, and page 0 of
// each block of the BBT partition's data the socket's table page.
#include <gtest/gtest.h>

#include "support/JobPages.h"
#include "tests/schemes/bbt/zur_model.h"
#include "tests/schemes/bbt/zur_settings.h"

using namespace testsupport;

namespace {
constexpr u32 kImageBlocks = 400;
const std::array<std::set<u32>, 4> kBad = {{{}, {60}, {60, 100, 280, 345}, {22, 2047}}};
// Per socket: the replaced blocks with their replacements, and the BBT's other entries.
const std::array<std::map<u32, u32>, 4> kReplaced = {{{}, {{60, 280}}, {{60, 281}, {100, 282}}, {}}};
const std::array<std::set<u32>, 4> kStaysBad = {{{}, {}, {280}, {22}}};
const std::array<std::set<u32>, 4> kSbtBad = {{{}, {}, {280}, {}}};
// Block 21 lies in the BBT partition, whose pages carry no image data.
const std::vector<u32> kData = {0, 5, 21, 27, 50, 60, 61, 100, 150, 200, 345, 399};

// The device block of logical block l in a socket with these bad blocks.
u32 Place(u32 l, std::size_t s)
{
    if (l >= 50 && l < 280) {
        const auto r = kReplaced[s].find(l);
        return r == kReplaced[s].end() ? l : r->second;
    }
    for (const zurtest::Partition& p : zurtest::Layout())
        if (p.start <= l && l <= p.end) {
            u32 b = p.start;
            for (u32 j = 0;; ++b)
                if (!kBad[s].count(b) && j++ == l - p.start)
                    return b;
        }
    ADD_FAILURE() << "block " << l << " lies in no partition";
    return 0;
}

JobPages Expected(std::size_t s)
{
    JobPages pages = MarkedPages(kBad[s]);
    for (u32 d : kData) {
        if (d >= 20 && d <= 26)
            continue;
        for (u32 q = 0; q < kJobPages; ++q)
            pages[{Place(d, s), q}] = ImagePage(d, q);
    }
    const std::vector<u8> table = zurtest::TablePage(kStaysBad[s], kReplaced[s], kSbtBad[s]);
    for (u32 l = 20; l < 25; ++l)
        pages[{Place(l, s), 0}] = table;
    return pages;
}
} // namespace

TEST(ZurJob, TablesReplacementsAndPartitions)
{
    EXPECT_EQ(Place(22, 3), 23u);
    EXPECT_EQ(Place(345, 2), 346u);
    nandjob::JobInput input = JobOf(300, kImageBlocks, kData, kBad);
    zurtest::SetPartitions(input.settings, zurtest::Layout());
    RunAndCompare(std::move(input), Expected);
}
