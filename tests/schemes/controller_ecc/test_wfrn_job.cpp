// A whole job of id 237 through the job runner on four simulated devices: erase, program and
// verify; every programmed page of every device against a model worked out here from the
// partitions and the bad blocks, the list and status pages in block 0 included.
#include <gtest/gtest.h>

#include "schemes/partition/slot_jobs.h"
#include "support/JobPages.h"
#include "tests/schemes/controller_ecc/gmpf_job.h"
#include "tests/schemes/controller_ecc/wfrn_model.h"

using testsupport::ImagePage;
using testsupport::JobPages;

namespace {
// Partition 1: blocks 0 .. 19 with 16 of data; partition 2: blocks 20 .. 59 with 30.
const std::vector<slottest::Slot> kSlots = {{0, 19, 16}, {20, 59, 30}};
const std::array<std::set<u32>, 4> kBad = {{{}, {3, 25}, {10, 11, 40}, {19, 21, 59}}};

std::vector<u32> data_blocks()
{
    std::vector<u32> blocks;
    for (const slottest::Slot& s : kSlots)
        for (u32 j = 0; j < s.length; ++j)
            blocks.push_back(s.start + j);
    return blocks;
}

JobPages model(std::size_t s)
{
    const std::set<u32>& bad = kBad[s];
    JobPages pages = testsupport::MarkedPages(bad);
    for (const slottest::Slot& slot : kSlots)
        for (u32 j = 0; j < slot.length; ++j)
            for (u32 p = 0; p < testsupport::kJobPages; ++p)
                pages[{gmpftest::nth_good(slot.start, j, bad), p}] = ImagePage(slot.start + j, p);
    const std::vector<u32> listed(bad.begin(), bad.end());
    for (u32 p = 0; p < 3; ++p)
        pages[{0, p}] = wfrntest::list_page(listed);
    pages[{0, 3}] = wfrntest::status_page(listed.size());
    return pages;
}
} // namespace

TEST(WfrnWholeJob, EveryPageOfEveryDevice)
{
    nandjob::JobInput input = testsupport::JobOf(237, 60, data_blocks(), kBad);
    slottest::set_slots(input.settings, kSlots);
    slottest::set_attributes(input.settings, {}, 16);
    testsupport::RunAndCompare(std::move(input), model);
}
