// A whole job of id 160 through the job runner on four simulated devices: erase, program and
// verify; every programmed page of every device against a model worked out here: each
// partition's data blocks on its good blocks, page 0 of every block of the last partition the
// socket's table page (parity by the test's own long division), and the bad blocks' first two
// pages filled with zeros.
#include <gtest/gtest.h>

#include "schemes/partition/slot_jobs.h"
#include "support/JobPages.h"
#include "tests/schemes/controller_ecc/gmpf_job.h"

using testsupport::ImagePage;
using testsupport::JobPages;

namespace {
// Partition 1: blocks 0 .. 19 with 12 of data; partition 2: blocks 40 .. 59 with 15, the table
// page in page 0 of each of them.
const std::vector<slottest::Slot> kSlots = {{0, 19, 12}, {40, 59, 15}};
const std::array<std::set<u32>, 4> kBad = {{{}, {3, 41}, {10, 11, 30}, {19, 45, 59}}};

std::vector<u32> data_blocks()
{
    std::vector<u32> blocks;
    for (const slottest::Slot& s : kSlots)
        for (u32 j = 0; j < s.length; ++j)
            blocks.push_back(s.start + j);
    return blocks;
}

// The socket's table page: 2 bits per block in bytes 0 .. 511, "Bbt0" and version 1, chunk 0's
// parity.
gmpftest::Page table_page(const std::set<u32>& bad)
{
    gmpftest::Page p(testsupport::kJobPage, 0xFF);
    const gmpftest::Page sig{0x42, 0x62, 0x74, 0x30, 0x01};
    std::copy(sig.begin(), sig.end(), p.begin() + 512);
    for (u32 b : bad)
        p[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    const std::array<u8, 9> parity = gmpftest::model_parity(p, 0);
    std::copy(parity.begin(), parity.end(), p.begin() + 519);
    return p;
}

JobPages model(std::size_t s)
{
    const std::set<u32>& bad = kBad[s];
    JobPages pages = testsupport::MarkedPages(bad);
    for (u32 b : bad)
        for (u32 p = 0; p < 2; ++p)
            pages[{b, p}] = gmpftest::Page(testsupport::kJobPage, 0x00);
    for (const slottest::Slot& slot : kSlots)
        for (u32 j = 0; j < slot.length; ++j) {
            const u32 device = gmpftest::nth_good(slot.start, j, bad);
            for (u32 p = 0; p < testsupport::kJobPages; ++p)
                pages[{device, p}] = ImagePage(slot.start + j, p);
            if (slot.start == kSlots.back().start)
                pages[{device, 0}] = table_page(bad);
        }
    return pages;
}
} // namespace

TEST(NfcLinBbtWholeJob, EveryPageOfEveryDevice)
{
    nandjob::JobInput input = testsupport::JobOf(160, 60, data_blocks(), kBad);
    slottest::set_slots(input.settings, kSlots);
    testsupport::RunAndCompare(std::move(input), model);
}
