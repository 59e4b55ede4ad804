// A whole job of id 237 through the job runner on four simulated devices: erase, program and
// verify; every programmed page of every device against a model worked out here from the
// partitions and the bad blocks, the list and status pages in block 0 included; and a socket
// with more bad blocks than its list page holds, failed alone.
#include <gtest/gtest.h>

#include "support/RefusalJobs.h"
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

// A socket with 1100 factory-bad blocks where "BB: max allowed" is 1020, as many as the list page
// holds: the evaluation fails it with its line and cuts its list to the maximum, so its list page
// stays within the page; the other sockets pass as without it.
TEST(WfrnWholeJob, SocketWithMoreBadBlocksThanTheListPageHolds)
{
    std::array<std::set<u32>, 4> bad = kBad;
    bad[1].clear();
    for (u32 b = 900; b < 2000; ++b)
        bad[1].insert(b);
    nandjob::JobInput input = testsupport::JobOf(237, 60, tablemodel::data_blocks(kSlots), bad);
    input.settings.set_number("BB: max allowed", 1020);
    slottest::set_slots(input.settings, kSlots);
    slottest::set_attributes(input.settings, {}, 16);
    const auto job = testsupport::ExpectSocketFailedAlone(input, 1, "To many bad blocks on Skt3, need:1022 blocks");
    for (int s : {0, 2, 3})
        EXPECT_EQ(testsupport::Differences(job->programmer().nand(s), model(static_cast<std::size_t>(s))), "")
            << "socket index " << s;
}
