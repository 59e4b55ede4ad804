// A whole job of id 237 through the job runner on four simulated devices: erase, program and
// verify; every programmed page of every device against a model worked out here from the
// partitions and the bad blocks, the list and status pages in block 0 included.
#include <gtest/gtest.h>

#include "tests/schemes/controller_ecc/table_page_models.h"
#include "tests/schemes/controller_ecc/wfrn_model.h"

namespace {
// Partition 1: blocks 0 .. 19 with 16 of data; partition 2: blocks 20 .. 59 with 30.
const std::vector<slottest::Slot> kSlots = {{0, 19, 16}, {20, 59, 30}};
const std::array<std::set<u32>, 4> kBad = {{{}, {3, 25}, {10, 11, 40}, {19, 21, 59}}};

testsupport::JobPages model(std::size_t s)
{
    const std::set<u32>& bad = kBad[s];
    testsupport::JobPages pages = tablemodel::slot_pages(kSlots, bad, [](std::size_t, u32, u32) {});
    const std::vector<u32> listed(bad.begin(), bad.end());
    for (u32 p = 0; p < 3; ++p)
        pages[{0, p}] = wfrntest::list_page(listed);
    pages[{0, 3}] = wfrntest::status_page(listed.size());
    return pages;
}
} // namespace

TEST(WfrnWholeJob, EveryPageOfEveryDevice)
{
    nandjob::JobInput input = testsupport::JobOf(237, 60, tablemodel::data_blocks(kSlots), kBad);
    slottest::set_slots(input.settings, kSlots);
    slottest::set_attributes(input.settings, {}, 16);
    testsupport::RunAndCompare(std::move(input), model);
}
