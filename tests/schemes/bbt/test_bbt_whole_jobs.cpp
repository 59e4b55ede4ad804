// Whole jobs of the block-0 map and table schemes on four simulated devices (32 blocks of 8
// pages, 2048 + 128 bytes, at most 4 bad blocks) with different bad blocks: Initialize,
// PowerUp, Erase, Program, Verify, a read of each socket and PowerDown. Every page of every
// device is checked against a model worked out here from the image, the bad blocks and the
// page layouts.
#include <gtest/gtest.h>

#include <functional>

#include "schemes/skip/whole_job.h"
#include "support/HostErrors.h"

using namespace jobtest;
using vuvtest::Rig;

namespace {
using BadSets = std::array<std::set<u32>, 4>;
constexpr u8 kFill = 0xA5;
constexpr u32 kBlocks = 32;
constexpr u32 kPages = 8;
constexpr u32 kPageBytes = 2048 + 128;
constexpr u32 kMaxBad = 4;
const sim::TestDeviceShape kShape{kBlocks, kPages, 2048, 128, 8, kMaxBad};

struct Job {
    u32 id;
    BadSets bad;
    u32 image_blocks;
    u32 programmed; // logical blocks [0, programmed) are written
    u32 read;       // logical blocks [0, read) are read back
    std::function<u32(std::size_t s, u32 logical)> place;
    // What page `page` of logical block `logical` holds in socket s, given the image's page.
    std::function<Page(std::size_t s, u32 logical, u32 page, const Page& image_page)> content;
    sim::Settings settings = {};
};

void RunAndCheck(const Job& job)
{
    const Geometry g(kShape);
    vuvtest::RigConfig cfg = job_config(job.id, kShape, job.bad, job.settings);
    const u32 image_blocks = job.image_blocks;
    cfg.device = [image_blocks](sim::TestDevice& d) { d.alg().image_blocks = image_blocks; };
    Rig rig(cfg);
    std::vector<u8> image = vuvtest::make_image(g, job.image_blocks, job.id);
    const Results r = run_job(rig, g, image, job.image_blocks, true, kFill);
    EXPECT_EQ(r.erase, 0u);
    EXPECT_EQ(r.program, 0u);
    EXPECT_EQ(r.verify, 0u);
    for (std::size_t s = 0; s < 4; ++s) {
        ExpectedDevice d = erased_device(rig, g, job.bad[s]);
        for (u32 k = 0; k < job.programmed; ++k)
            for (u32 p = 0; p < g.pages; ++p)
                d.program(job.place(s, k), p, job.content(s, k, p, vuvtest::image_page(image, g, k, p)).data());
        EXPECT_EQ(d.differences(rig.nand(static_cast<int>(s))), "") << "socket index " << s;
        ASSERT_TRUE(r.read[s].has_value());
        EXPECT_EQ(r.read_result[s], 0u);
        const auto at = [&](u32 k) -> std::optional<u32> {
            return k < job.read ? std::optional<u32>(job.place(s, k)) : std::nullopt;
        };
        EXPECT_TRUE(*r.read[s] == expected_read(d, g, job.image_blocks, at, kFill)) << "read-back " << s;
    }
    EXPECT_TRUE(rig.host().failures().empty());
    EXPECT_EQ(rig.alg().PowerDown(), 0u);
}

Page Blank() { return Page(kPageBytes, 0xFF); }
} // namespace

// Id 247: N = 28 map entries, all in page 0 of block 0 (E = 1024), the last c left out; the
// image from logical block 1 on skips the bad blocks.
TEST(BbtWholeJobs, SkipBbtMap)
{
    const BadSets bad = {{{}, {5}, {3, 17, 18}, {1, 2, 9, 30}}};
    Job job{247, bad, kBlocks, kBlocks - kMaxBad, kBlocks - kMaxBad, {}, {}};
    job.place = [&](std::size_t s, u32 k) { return nth_good(0, k, bad[s]); };
    job.content = [&](std::size_t s, u32 k, u32 p, const Page& own) {
        if (k != 0)
            return own;
        Page page = Blank();
        if (p == 0)
            for (u32 n = 0; n + bad[s].size() < kBlocks - kMaxBad; ++n) {
                const u32 b = nth_good(0, n, bad[s]);
                page[2 * n] = static_cast<u8>(b >> 8);
                page[2 * n + 1] = static_cast<u8>(b);
            }
        return page;
    };
    EXPECT_EQ(job.place(3, 1), 3u);
    RunAndCheck(job);
}

// Id 238: the image covers the device; logical blocks 0 to 27 skip, the re-mark block 28 lies
// on block 31 with MARK pages 0, 1, 4, 6 (zero byte at 2096) and the list page 7. The list
// page is zero to its end, the spare area's mark byte included, and the last page is one of
// the device's mark pages: the algorithm's check of marks in the data is switched off.
TEST(BbtWholeJobs, MtkRemarkBlock)
{
    const BadSets bad = {{{}, {5}, {3, 17, 18}, {1, 2, 29}}};
    Job job{238, bad, kBlocks, kBlocks - kMaxBad + 1, kBlocks - kMaxBad + 1, {}, {}};
    job.place = [&](std::size_t s, u32 k) { return k == kBlocks - kMaxBad ? kBlocks - 1 : nth_good(0, k, bad[s]); };
    job.content = [&](std::size_t s, u32 k, u32 p, const Page& own) {
        if (k != kBlocks - kMaxBad)
            return own;
        Page page = Blank();
        if (p == 0 || p == 1 || p == kPages - 4 || p == kPages - 2) {
            const std::string mark = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";
            std::copy(mark.begin(), mark.end(), page.begin());
            page[40] = 0;
            page[2096] = 0;
        } else if (p == kPages - 1) {
            std::fill(page.begin(), page.end(), u8{0});
            std::size_t at = 0;
            for (const u32 b : bad[s]) {
                page[at + 2] = static_cast<u8>(b >> 8);
                page[at + 3] = static_cast<u8>(b);
                at += 4;
            }
        }
        return page;
    };
    job.settings.set_number("Check BB Marker In DataFile", 0);
    EXPECT_EQ(job.place(3, 27), 30u);
    RunAndCheck(job);
}

// Id 238 with the check of marks in the data left on: the list page, zero to its end on one of
// the device's mark pages, is refused as the scheme's own page, with the setting that lets it
// through.
TEST(BbtWholeJobs, MtkListPageMarkNamesTheSetting)
{
    const Geometry g(kShape);
    vuvtest::RigConfig cfg = job_config(238, kShape, {});
    cfg.device = [](sim::TestDevice& d) { d.alg().image_blocks = kBlocks; };
    Rig rig(cfg);
    std::vector<u8> image = vuvtest::make_image(g, kBlocks, 238);
    const sim::HostError e = testsupport::host_error([&] { run_job(rig, g, image, kBlocks, false); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Bad block scheme's own page has a bad block mark: blk=28, page=7; \"Check BB Marker In "
                           "DataFile\" = 0 lets it through\n");
}

// Id 72: a 20-block image ends in the table block (logical 19) on each socket's first good
// block, every page the table page; image blocks 0 to 18 from the second good block on.
TEST(BbtWholeJobs, GrendixMode5Table)
{
    const BadSets bad = {{{}, {1}, {3, 17, 18}, {2, 9, 10, 30}}};
    const u32 image = 20;
    Job job{72, bad, image, image, image, {}, {}};
    job.place = [&](std::size_t s, u32 k) { return k == image - 1 ? nth_good(0, 0, bad[s]) : nth_good(0, k + 1, bad[s]); };
    job.content = [&](std::size_t s, u32 k, u32, const Page& own) {
        if (k != image - 1)
            return own;
        Page page = Blank();
        const std::string sig = "NAND002GMODE5";
        std::copy(sig.begin(), sig.end(), page.begin());
        page[13] = 0;
        page[16] = static_cast<u8>(bad[s].size() + 1);
        page[17] = page[18] = page[19] = 0;
        std::size_t at = 20;
        for (const u32 b : bad[s]) {
            page[at++] = static_cast<u8>(b);
            page[at++] = static_cast<u8>(b >> 8);
        }
        return page;
    };
    EXPECT_EQ(job.place(1, 0), 2u);
    RunAndCheck(job);
}
