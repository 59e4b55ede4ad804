// A whole job of Skip Qavel (id 267) through the job runner on four simulated devices of this
// build's geometry with factory bad blocks and nine partitions: erase, program and verify. Every
// programmed page of every device is compared with a model worked out here: the image blocks
// inside the partitions on each socket's good blocks in order, the gaps behind each partition's
// data left unprogrammed, and page 0 of block 0 the socket's partition header page.
#include <gtest/gtest.h>

#include <cstring>

#include "support/JobPages.h"
#include "tests/schemes/bbt/qavel_model.h"

using namespace testsupport;

namespace {
constexpr u32 kImageBlocks = 100, kBlockSize = 64 * kJobMain;
const std::array<std::set<u32>, 4> kBad = {{{}, {3}, {15, 700}, {50, 2047}}};
// Blocks 8 and 9 lie in the gap behind partition 1's data, 88 behind partition 9's.
const std::vector<u32> kData = {0, 1, 7, 8, 9, 12, 85, 88};
const char* const kNames[9] = {"boot1", "boot2", "ctrl", "nvdata", "k0", "k1", "root0", "root1", "QavelFS"};

u32 Place(u32 n, const std::set<u32>& bad)
{
    u32 b = 0;
    while (bad.count(b))
        ++b;
    for (u32 k = 0; k < n; ++k)
        do
            ++b;
        while (bad.count(b));
    return b;
}

void Put32(JobPage& p, std::size_t at, u32 v)
{
    for (int i = 0; i < 4; ++i)
        p[at + static_cast<std::size_t>(i)] = static_cast<u8>(v >> (8 * i));
}

JobPage HeaderPage(const std::set<u32>& bad)
{
    JobPage p(kJobPage, 0xFF);
    std::fill(p.begin(), p.begin() + 428, u8{0});
    Put32(p, 0, 0xB005F1AD);
    Put32(p, 4, 9);
    u32 offset = kBlockSize * Place(0, bad);
    for (u32 j = 0; j < 9; ++j) {
        const std::size_t e = 8 + 28 * j;
        const u32 size = kBlockSize * (Place(10 * j + 9, bad) - offset / kBlockSize + 1);
        Put32(p, e, offset);
        Put32(p, e + 4, 8 * kBlockSize);
        Put32(p, e + 8, size);
        std::memcpy(p.data() + e + 12, kNames[j], std::strlen(kNames[j]));
        offset += size;
    }
    p[kJobMain + 1] = 0x85;
    p[kJobMain + 2] = 0x19;
    for (std::size_t q = 0; q < 4; ++q) {
        const std::vector<u8> parity = qaveltest::Parity(std::vector<u8>(p.begin() + 512 * q, p.begin() + 512 * (q + 1)));
        std::copy(parity.begin(), parity.end(), p.begin() + kJobMain + 32 * q + 3);
    }
    return p;
}

JobPages Expected(const std::set<u32>& bad)
{
    JobPages pages = MarkedPages(bad);
    for (u32 d : kData) {
        if (d % 10 >= 8)
            continue; // outside the partition's data: not programmed
        for (u32 q = 0; q < kJobPages; ++q)
            pages[{Place(d, bad), q}] = ImagePage(d, q);
    }
    pages[{0, 0}] = HeaderPage(bad);
    return pages;
}
} // namespace

TEST(SkipQavelJob, HeadersAndPartitions)
{
    // Socket 1's partition 1 ends one block later, so its later regions move by one block.
    EXPECT_EQ(Place(9, kBad[1]), 10u);
    nandjob::JobInput input = JobOf(267, kImageBlocks, kData, kBad);
    qaveltest::AddNinePartitions(input.settings);
    nandjob::Job job(std::move(input));
    const nandjob::JobOutcome out = job.run();
    ASSERT_EQ(out.exit_status(), 0) << (out.error ? out.error->what : out.stopped) << "\n" << out.event_log;
    EXPECT_TRUE(out.failures.empty());
    for (std::size_t s = 0; s < 4; ++s)
        EXPECT_EQ(Differences(job.programmer().nand(static_cast<int>(s)), Expected(kBad[s])), "")
            << "socket index " << s;
}
