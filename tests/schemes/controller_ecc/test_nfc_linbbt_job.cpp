// A whole job of id 160 through the job runner on four simulated devices: erase, program and
// verify; every programmed page of every device against a model worked out here: each
// partition's data blocks on its good blocks, page 0 of every block of the last partition the
// socket's table page, and the bad blocks' first two pages filled with zeros.
#include <gtest/gtest.h>

#include "tests/schemes/controller_ecc/table_page_models.h"

namespace {
// Partition 1: blocks 0 .. 19 with 12 of data; partition 2: blocks 40 .. 59 with 15, the table
// page in page 0 of each of them.
const std::vector<slottest::Slot> kSlots = {{0, 19, 12}, {40, 59, 15}};
const std::array<std::set<u32>, 4> kBad = {{{}, {3, 41}, {10, 11, 30}, {19, 45, 59}}};

testsupport::JobPages model(std::size_t s)
{
    const std::set<u32>& bad = kBad[s];
    std::vector<u32> table_blocks;
    testsupport::JobPages pages = tablemodel::slot_pages(kSlots, bad, [&](std::size_t k, u32 device, u32) {
        if (k == 1)
            table_blocks.push_back(device);
    });
    for (u32 b : table_blocks)
        pages[{b, 0}] = tablemodel::linbbt_page(std::vector<u32>(bad.begin(), bad.end()));
    for (u32 b : bad)
        for (u32 p = 0; p < 2; ++p)
            pages[{b, p}] = tablemodel::Page(testsupport::kJobPage, 0x00);
    return pages;
}
} // namespace

TEST(NfcLinBbtWholeJob, EveryPageOfEveryDevice)
{
    nandjob::JobInput input = testsupport::JobOf(160, 60, tablemodel::data_blocks(kSlots), kBad);
    slottest::set_slots(input.settings, kSlots);
    testsupport::RunAndCompare(std::move(input), model);
}
