// Whole jobs of the on-demand partition schemes (ids 93, 213, 337, 379, 380, 382) through the job
// runner on four simulated devices with factory bad blocks: erase, program, verify and read; every
// programmed page is checked against a model worked out here from the layout and the bad blocks.
#include <gtest/gtest.h>

#include <functional>

#include "support/JobPages.h"

using namespace testsupport;

namespace {
using BadSets = std::array<std::set<u32>, 4>;
constexpr u32 kImageBlocks = 120;
constexpr u32 kBlockBytes = 2048 * 64;

// The k-th good block (from 0) at or after `first`.
u32 nth_good(u32 first, u32 k, const std::set<u32>& bad)
{
    for (u32 b = first;; ++b)
        if (!bad.count(b) && k-- == 0)
            return b;
}

// Where a logical block lands in a socket with these bad blocks; none: not written there.
using Place = std::function<std::optional<u32>(u32 logical, const std::set<u32>& bad)>;

// With `read`, a read of every socket follows. The host reads the blocks of the program list
// alone, so a block in no partition, which ids 213 and 337 answer with error 40, is not read.
void RunJob(u32 id, const BadSets& bad, const std::vector<u32>& data, const sim::Settings& settings, const Place& place,
            bool read)
{
    SCOPED_TRACE(id);
    nandjob::JobInput input = JobOf(id, kImageBlocks, data, bad);
    for (const auto& [key, value] : settings.all())
        input.settings.set_number(key, *value.number);
    if (read)
        input.operations.push_back(nandjob::Operation::Read);
    RunAndCompare(std::move(input), [&](std::size_t s) {
        JobPages pages = MarkedPages(bad[s]);
        for (u32 l : data)
            if (const std::optional<u32> d = place(l, bad[s]))
                for (u32 p = 0; p < kJobPages; ++p)
                    pages[{*d, p}] = ImagePage(l, p);
        return pages;
    });
}

void set_partition(sim::Settings& s, u32 n, u32 start, u32 end, u32 length, u32 attribute)
{
    const std::string k = "QMP Partition " + std::to_string(n);
    s.set_number(k + " Start", start);
    s.set_number(k + " End", end);
    s.set_number(k + " Length", length);
    s.set_number(k + " Attribute", attribute);
}
} // namespace

TEST(OnDemandWholeJobs, BitmapPartitions)
{
    // Partition 1: 10 .. 49, 30 of data; partition 2: 50 .. 99, 40; partition 3 ends the list.
    sim::Settings s;
    set_partition(s, 1, 10, 49, 30, 0);
    set_partition(s, 2, 50, 99, 40, 0);
    set_partition(s, 3, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0);
    const BadSets bad = {{{3, 12}, {}, {55, 56, 57}, {20, 100}}};
    const auto place = [](u32 l, const std::set<u32>& b) -> std::optional<u32> {
        return l < 50 ? nth_good(10, l - 10, b) : nth_good(50, l - 50, b);
    };
    for (const u32 id : {379u, 380u, 382u})
        RunJob(id, bad, {10, 12, 39, 50, 60, 89}, s, place, true);
}

TEST(OnDemandWholeJobs, MultiplePartitionStyle)
{
    // Partition 1 in place (0 .. 19, 15 of data), partition 2 skips (20 .. 59, 30 of data). The
    // image blocks on partition 1's bad blocks 5 and 14 are blank: they stay unwritten there (one
    // that holds data fails its socket at power-up, test_multiple_partition_style_jobs.cpp).
    sim::Settings s;
    set_partition(s, 1, 0, 19, 15, 0);
    set_partition(s, 2, 20, 59, 30, 1);
    const BadSets bad = {{{5}, {}, {21, 22}, {14, 40}}};
    const auto place = [](u32 l, const std::set<u32>& b) -> std::optional<u32> {
        if (l < 20)
            return b.count(l) ? std::nullopt : std::optional<u32>(l);
        return nth_good(20, l - 20, b);
    };
    RunJob(337, bad, {0, 4, 13, 20, 21, 49}, s, place, true);
}

TEST(OnDemandWholeJobs, MtkMtdPositions)
{
    // Partition 0: 10 blocks at position 0; partition 1: 5 blocks at position 100.
    sim::Settings s;
    s.set_number("Partition 0 Physical Start", 0);
    s.set_number("Partition 0 Data Size", 10 * kBlockBytes);
    s.set_number("Partition 1 Physical Start", 100 * kBlockBytes);
    s.set_number("Partition 1 Data Size", 5 * kBlockBytes);
    const BadSets bad = {{{5}, {101}, {}, {3, 50}}};
    const auto place = [](u32 l, const std::set<u32>& b) -> std::optional<u32> {
        return nth_good(0, l < 10 ? l : 100 + l - 10, b);
    };
    RunJob(213, bad, {0, 5, 9, 10, 14}, s, place, true);
}

TEST(OnDemandWholeJobs, ZubrelPartitions)
{
    // Boot code 0 .. 9 with reserve 8, 9; tokens 10 .. 49 with reserve 45 .. 49; OS from 50.
    sim::Settings s;
    s.set_number("ZMP: BootCode Parition MaxBB", 2);
    s.set_number("ZMP: Tokens Parition MaxBB", 5);
    s.set_number("ZMP: Tokens Parition Physical Block starts", 10);
    s.set_number("ZMP: OS Image Parition Physical Block starts", 50);
    const BadSets bad = {{{3}, {10, 11}, {52}, {}}};
    const auto place = [](u32 l, const std::set<u32>& b) -> std::optional<u32> {
        const u32 first = l < 10 ? 0 : l < 50 ? 10 : 50;
        return nth_good(first, l - first, b);
    };
    RunJob(93, bad, {0, 3, 7, 10, 44, 50, 119}, s, place, true);
}
