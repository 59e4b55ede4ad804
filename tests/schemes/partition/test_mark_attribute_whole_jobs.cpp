// Whole jobs through the job runner on four simulated devices: id 219 with main-area marks in
// some sockets (found by its page check, the blocks kept as they were and skipped), and id 339
// with an IGNORE partition (its bad blocks stay as they were in that socket only, where their
// image blocks are erased; else that socket fails) before a SKIP one. What each device holds
// afterwards is worked out here from the partitions and the bad blocks, without the schemes'
// code.
#include <gtest/gtest.h>

#include "schemes/partition/partition_job.h"
#include "schemes/partition/slot_jobs.h"
#include "support/RefusalJobs.h"
#include "tests/schemes/partition/layout_jobs.h"

using slottest::Slot;

namespace {
constexpr u32 kPageBytes = 2048 + 128;
const std::vector<Slot> kSlots = {{0, 9, 6}, {10, 23, 12}};

// Where a socket with these bad blocks holds image block b of a partition laid onto its good
// blocks; none outside the partitions' data.
std::optional<u32> skipped(u32 b, const std::set<u32>& bad, const std::vector<Slot>& slots)
{
    for (const Slot& p : slots)
        if (b >= p.start && b < p.start + p.length)
            return jobtest::nth_good(p.start, b - p.start, bad);
    return std::nullopt;
}
} // namespace

TEST(MarkAttributeWholeJobs, MainAreaMarksOf219)
{
    // Per socket index: (block, page) whose first main-area byte is 0x00.
    const std::array<std::vector<std::pair<u32, u32>>, 4> marks = {{{{2, 0}}, {{12, 1}}, {}, {{1, 0}, {15, 1}}}};
    partitionjob::JobSpec spec{{}, 24, 23, {}, {}};
    spec.settings.set_number("Bad block handling type", 219);
    spec.settings.set_number("bad block detection", 1);
    slottest::set_slots(spec.settings, kSlots);
    std::array<std::set<u32>, 4> found;
    for (std::size_t s = 0; s < 4; ++s)
        for (const auto& [block, page] : marks[s]) {
            std::vector<u8> bytes(kPageBytes, 0xFF);
            bytes[0] = 0x00;
            spec.loaded[s].push_back({block, page, bytes});
            found[s].insert(block);
        }
    spec.where = [found](std::size_t s, u32 b) { return skipped(b, found[s], kSlots); };
    // The image carries 0xFF where the marks are, so that its programmed blocks read as good
    // at the power-ups after programming.
    spec.edit_image = [](std::vector<u8>& image) {
        for (std::size_t at = 0; at < image.size(); at += 64 * kPageBytes) {
            image[at] = 0xFF;
            image[at + kPageBytes] = 0xFF;
        }
    };
    partitionjob::run_and_check(std::move(spec));
}

TEST(MarkAttributeWholeJobs, IgnorePartitionOf339)
{
    partitionjob::JobSpec spec{{}, 24, 29, {{{}, {3}, {12}, {2, 14}}}, {}};
    spec.settings.set_number("Bad block handling type", 339);
    slottest::set_slots(spec.settings, kSlots, 256);
    slottest::set_attributes(spec.settings, {1, 2}, 256);
    const std::array<std::set<u32>, 4> bad = spec.bad;
    spec.where = [bad](std::size_t s, u32 b) -> std::optional<u32> {
        if (b < 6) // IGNORE: on its own block, nothing where that is bad
            return bad[s].count(b) ? std::nullopt : std::optional<u32>(b);
        return skipped(b, bad[s], kSlots);
    };
    // Nor is anything read of those blocks there. Their image blocks are erased: where they hold
    // data, the socket fails (below).
    spec.unread[1] = {3};
    spec.unread[3] = {2};
    spec.edit_image = [](std::vector<u8>& image) {
        std::fill(image.begin() + 2 * 64 * kPageBytes, image.begin() + 4 * 64 * kPageBytes, u8{0xFF});
    };
    partitionjob::run_and_check(std::move(spec));
}

// An IGNORE block that a socket lists as bad would leave that socket without the image's data
// there: the socket fails alone at power-up, before anything is erased, with a line naming the
// block and its partition; the other sockets go on as without that bad block.
TEST(MarkAttributeWholeJobs, IgnoreBlockWithDataBadInOneSocketOf339)
{
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        nandjob::JobInput input = testsupport::JobOf(339, 24, layoutjobs::AllBlocks(24), {{{}, {3}, {14}, {}}});
        layoutjobs::SetVerify(input, verify);
        slottest::set_slots(input.settings, kSlots, 256);
        slottest::set_attributes(input.settings, {1, 2}, 256);
        const auto job = testsupport::ExpectSocketFailedAlone(
            input, 1, "Image block 3 of partition 0 holds data, and bad block 3 leaves it no device block on SKT 3 \n");
        EXPECT_EQ(job->programmer().nand(1).usage().erases, 0u);
    }
}
