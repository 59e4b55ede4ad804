// Whole jobs of Jorvane RBA style (222) through the job runner on four simulated devices of this
// build: the first job reads the factory marks and writes each socket's relocation table into
// block 0; a second job on the devices it left, with the factory marks taken away and "bad block
// detection" 1, takes every socket's bad blocks from its table and leaves the same pages. Every
// programmed page is compared with a model worked out here.
#include <gtest/gtest.h>

#include "support/JobPages.h"
#include "tests/schemes/reserved_area/jorvane_model.h"
#include "tools/job/Job.h"

using namespace testsupport;

namespace {
constexpr u32 kImageBlocks = 12;
// Page 0's code fills spare bytes 0 .. 15 and the table page's 32 .. 47: the marks are read at
// spare byte 16, which every image page leaves erased.
constexpr u32 kMarkAt = 16;

// The image leaves the table's sector of block 0 erased (the read-back takes every slot that is
// not erased as an entry).
constexpr u32 kTablePage = 63, kTableFrom = 1024, kTableTo = 1536;

JobPage Image(u32 block, u32 page)
{
    JobPage p = ImagePage(block, page);
    p[kJobMain + kMarkAt] = 0xFF;
    if (block == 0 && page == kTablePage)
        std::fill(p.begin() + kTableFrom, p.begin() + kTableTo, u8{0xFF});
    return p;
}
const std::array<std::set<u32>, 4> kBad = {{{}, {5, 2047}, {3, 9}, {1000}}};

// Replacements by rank from 2048 down; a replacement that is itself listed is replaced too.
u32 Place(u32 logical, const std::set<u32>& bad)
{
    const auto replacement = [&](u32 b) {
        return 2048u - static_cast<u32>(std::distance(bad.begin(), bad.find(b))) - 1;
    };
    u32 b = logical;
    while (bad.count(b))
        b = replacement(b);
    return b;
}

JobPages Model(const std::set<u32>& bad)
{
    JobPages pages;
    for (u32 l = 0; l < kImageBlocks; ++l)
        for (u32 p = 0; p < kJobPages; ++p)
            pages[{Place(l, bad), p}] = Image(l, p);
    jorvanemodel::Table t{0x12C, 0xDA, 2048 * 64, 2048 * 2048 * 64, 40, 0x1FC00, 2048, 2, {}};
    u32 r = 2048;
    for (u32 b : bad)
        t.entries.push_back({b, --r});
    pages[{0, 0}] = jorvanemodel::BlockZeroPage(Image(0, 0), false, t);
    pages[{0, 63}] = jorvanemodel::BlockZeroPage(Image(0, 63), true, t);
    return pages;
}

nandjob::JobInput Input(bool factory_marks)
{
    std::vector<u32> data(kImageBlocks);
    for (u32 b = 0; b < kImageBlocks; ++b)
        data[b] = b;
    nandjob::JobInput in = JobOf(222, kImageBlocks, data, factory_marks ? kBad : std::array<std::set<u32>, 4>{});
    in.settings.set_number("Jor: Manufactory ID", 0x12C);
    in.settings.set_number("Jor: Device ID", 0xDA);
    in.settings.set_number("Jor: Number of Reserved blocks", 40);
    in.settings.set_number("BB: max allowed", 40);
    in.settings.set_number("bad block detection", factory_marks ? 0 : 1);
    in.settings.set_number("BB: mark position", kMarkAt);
    for (std::size_t p = 0; p < in.image->size() / kJobPage; ++p)
        (*in.image)[p * kJobPage + kJobMain + kMarkAt] = 0xFF;
    std::fill_n(in.image->begin() + kTablePage * kJobPage + kTableFrom, kTableTo - kTableFrom, u8{0xFF});
    return in;
}

} // namespace

TEST(JorvaneJob, TablesWrittenAndTakenByTheNextJob)
{
    EXPECT_EQ(Place(5, kBad[1]), 2046u);
    EXPECT_EQ(Place(9, kBad[2]), 2046u);
    std::array<JobPages, 4> left;
    {
        nandjob::Job job(Input(true));
        const nandjob::JobOutcome out = job.run();
        ExpectPassed(out);
        for (std::size_t s = 0; s < 4; ++s) {
            JobPages want = Model(kBad[s]);
            const JobPages marks = MarkedPages(kBad[s]);
            want.insert(marks.begin(), marks.end());
            const sim::SimNand& nand = job.programmer().nand(static_cast<int>(s));
            EXPECT_EQ(Differences(nand, want), "") << "socket index " << s;
            for (const auto& [row, bytes] : nand.programmed())
                if (!kBad[s].count(row / kJobPages))
                    left[s][{row / kJobPages, row % kJobPages}] = bytes;
        }
    }

    nandjob::Job again(Input(false));
    for (std::size_t s = 0; s < 4; ++s)
        for (const auto& [where, bytes] : left[s])
            again.programmer().nand(static_cast<int>(s)).load_page(where.first, where.second, bytes);
    const nandjob::JobOutcome out = again.run();
    ExpectPassed(out);
    for (std::size_t s = 0; s < 4; ++s) {
        EXPECT_EQ(Differences(again.programmer().nand(static_cast<int>(s)), Model(kBad[s])), "") << "socket index " << s;
        ASSERT_TRUE(out.sockets[s].bad_blocks.has_value());
        EXPECT_EQ(out.sockets[s].bad_blocks->listed, std::vector<u32>(kBad[s].begin(), kBad[s].end()));
    }
}
