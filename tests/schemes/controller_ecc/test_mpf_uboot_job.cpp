// A whole job of id 184 through the job runner on four simulated devices (bad blocks from the
// marks): erase, program and verify; every programmed page of every device against a model
// worked out here: the partitions' data blocks on their good blocks, and in the device's last
// two blocks the socket's main table and mirror in page 0 (parity by the test's own long
// division), every other page erased. The image covers the whole device, table blocks included.
#include <gtest/gtest.h>

#include "schemes/partition/slot_jobs.h"
#include "support/JobPages.h"
#include "tests/schemes/controller_ecc/gmpf_job.h"

using testsupport::ImagePage;
using testsupport::JobPages;

namespace {
const std::vector<slottest::Slot> kSlots = {{0, 19, 12}, {20, 59, 30}};
const std::array<std::set<u32>, 4> kBad = {{{}, {3, 25}, {10, 11, 1500}, {19, 21, 2043}}};

std::vector<u32> data_blocks()
{
    std::vector<u32> blocks;
    for (const slottest::Slot& s : kSlots)
        for (u32 j = 0; j < s.length; ++j)
            blocks.push_back(s.start + j);
    return blocks;
}

// Four chunks of 512 table bytes and 16 spare bytes, the signature and its zero in chunk 0's
// spare, each chunk's parity.
gmpftest::Page table_page(bool main, const std::set<u32>& bad)
{
    gmpftest::Page p(testsupport::kJobPage, 0xFF);
    const gmpftest::Page sig = main ? gmpftest::Page{0x42, 0x62, 0x74, 0x30, 0x00}
                                    : gmpftest::Page{0x31, 0x74, 0x62, 0x42, 0x00};
    std::copy(sig.begin(), sig.end(), p.begin() + 512);
    for (u32 b : bad)
        p[b / 4 + 16 * (b / 4 / 512)] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    for (std::size_t c = 0; c < 4; ++c) {
        const std::array<u8, 9> parity = gmpftest::model_parity(p, 528 * c);
        std::copy(parity.begin(), parity.end(), p.begin() + static_cast<std::ptrdiff_t>(528 * c + 519));
    }
    return p;
}

JobPages model(std::size_t s)
{
    const std::set<u32>& bad = kBad[s];
    JobPages pages = testsupport::MarkedPages(bad);
    for (const slottest::Slot& slot : kSlots)
        for (u32 j = 0; j < slot.length; ++j)
            for (u32 p = 0; p < testsupport::kJobPages; ++p)
                pages[{gmpftest::nth_good(slot.start, j, bad), p}] = ImagePage(slot.start + j, p);
    // Pages 1 and up of the table blocks are handed as 0xFF: the algorithm leaves them erased.
    pages[{2047, 0}] = table_page(true, bad);
    pages[{2046, 0}] = table_page(false, bad);
    return pages;
}
} // namespace

TEST(MpfUbootWholeJob, EveryPageOfEveryDevice)
{
    nandjob::JobInput input = testsupport::JobOf(184, 2048, data_blocks(), kBad);
    slottest::set_slots(input.settings, kSlots);
    testsupport::RunAndCompare(std::move(input), model);
}
