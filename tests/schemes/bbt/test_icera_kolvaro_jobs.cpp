// Whole jobs of ICERA (240) and Kolvaro (118) on four simulated devices with factory bad blocks:
// every programmed page of every device against a model worked out here from the image, the bad
// blocks, the layouts and the page models.
//
// ICERA runs through the job runner on this build's device with the table style: the first job
// finds erased header blocks, falls back to the marks and writes the tables; a second job on the
// devices it left, with the factory marks taken away, finds each socket's bad blocks in the
// bitmap pages instead and leaves the same pages. Kolvaro runs on devices of eight pages per
// block, the fewest its system block needs.
#include <gtest/gtest.h>

#include "schemes/skip/whole_job.h"
#include "support/JobPages.h"
#include "support/ReadAloneJobs.h"
#include "support/RefusalJobs.h"
#include "tests/schemes/bbt/icera_pages.h"
#include "tests/schemes/bbt/kolvaro_pages.h"
#include "tools/job/Job.h"

using namespace testsupport;

namespace {
const std::array<std::set<u32>, 4> kIceraBad = {{{}, {5, 20}, {9, 2047}, {17, 18, 1000}}};
constexpr u32 kIceraBlocks = 24;

u32 NthGood(u32 first, u32 k, const std::set<u32>& bad)
{
    for (u32 b = first;; ++b)
        if (!bad.count(b) && k-- == 0)
            return b;
}

// Header blocks 0 .. 3, boot-code copies 4 .. 7 skip-laid from 4, partition 1 (16 .. 23)
// skip-laid from 16; blocks 8 .. 15 are the boot area's spare room and are not programmed.
JobPages IceraModel(const std::set<u32>& bad)
{
    JobPages pages;
    const std::vector<u32> listed(bad.begin(), bad.end());
    const std::array<u32, 4> firsts = {NthGood(4, 0, bad), NthGood(4, 1, bad), NthGood(4, 2, bad), NthGood(4, 3, bad)};
    for (u32 l = 0; l < 4; ++l) {
        pages[{l, 0}] = iceratest::Header(ImagePage(l, 0), l, 2048, firsts, firsts[3], kJobMain, true);
        pages[{l, 1}] = iceratest::Bitmap(kJobPage, kJobMain, listed, true);
        for (u32 p = 2; p < kJobPages; ++p)
            pages[{l, p}] = ImagePage(l, p);
    }
    for (u32 l = 4; l < kIceraBlocks; ++l) {
        if (l >= 8 && l < 16)
            continue;
        const u32 b = l < 8 ? NthGood(4, l - 4, bad) : NthGood(16, l - 16, bad);
        for (u32 p = 0; p < kJobPages; ++p)
            pages[{b, p}] = ImagePage(l, p);
    }
    return pages;
}

nandjob::JobInput IceraJob(bool factory_marks)
{
    std::vector<u32> data(kIceraBlocks);
    for (u32 b = 0; b < kIceraBlocks; ++b)
        data[b] = b;
    nandjob::JobInput in = JobOf(240, kIceraBlocks, data, factory_marks ? kIceraBad : std::array<std::set<u32>, 4>{});
    in.settings.set_number("bad block detection", 2);
    return in;
}

} // namespace

TEST(IceraJob, TablesWrittenAndReadBackByTheNextJob)
{
    std::array<JobPages, 4> left;
    {
        nandjob::Job job(IceraJob(true));
        const nandjob::JobOutcome out = job.run();
        ExpectPassed(out);
        EXPECT_NE(out.event_log.find("BB_TableAnalyzeResult ECC mismatch!\n"), std::string::npos);
        for (std::size_t s = 0; s < 4; ++s) {
            JobPages want = IceraModel(kIceraBad[s]);
            const JobPages marks = MarkedPages(kIceraBad[s]);
            want.insert(marks.begin(), marks.end());
            const sim::SimNand& nand = job.programmer().nand(static_cast<int>(s));
            EXPECT_EQ(Differences(nand, want), "") << "socket index " << s;
            for (const auto& [row, bytes] : nand.programmed())
                if (!kIceraBad[s].count(row / kJobPages))
                    left[s][{row / kJobPages, row % kJobPages}] = bytes;
        }
    }

    nandjob::Job again(IceraJob(false));
    for (std::size_t s = 0; s < 4; ++s)
        for (const auto& [where, bytes] : left[s])
            again.programmer().nand(static_cast<int>(s)).load_page(where.first, where.second, bytes);
    const nandjob::JobOutcome out = again.run();
    ExpectPassed(out);
    EXPECT_EQ(out.event_log.find("BB_TableAnalyzeResult ECC mismatch!\n"), std::string::npos);
    for (std::size_t s = 0; s < 4; ++s) {
        EXPECT_EQ(Differences(again.programmer().nand(static_cast<int>(s)), IceraModel(kIceraBad[s])), "")
            << "socket index " << s;
        ASSERT_TRUE(out.sockets[s].bad_blocks.has_value());
        EXPECT_EQ(out.sockets[s].bad_blocks->listed, std::vector<u32>(kIceraBad[s].begin(), kIceraBad[s].end()));
    }
}

TEST(KolvaroJob, RegionsAndSystemBlocks)
{
    using namespace jobtest;
    const sim::TestDeviceShape shape{2048, 8, 2048, 128, 8, 4};
    const std::array<std::set<u32>, 4> bad = {{{}, {2, 384}, {1024, 1500}, {5, 387, 1027}}};
    sim::Settings settings;
    settings.set_number("Kolvaro_Skip: Boot and DMSS Size (in blocks)", 6);
    settings.set_number("Kolvaro_Skip: Data 1 Size (in blocks)", 5);
    settings.set_number("Kolvaro_Skip: Data 2 Size (in blocks)", 6);
    constexpr u32 kBlocks = 1032;
    const jobtest::Geometry g(shape);
    vuvtest::Rig rig(job_config(118, shape, bad, settings));
    std::vector<u8> image = vuvtest::make_image(g, kBlocks, 118);
    const Results r = run_job(rig, g, image, kBlocks, false);
    EXPECT_EQ(r.erase, 0u);
    EXPECT_EQ(r.program, 0u);
    EXPECT_EQ(r.verify, 0u);
    for (std::size_t s = 0; s < 4; ++s) {
        ExpectedDevice d = erased_device(rig, g, bad[s]);
        std::array<std::vector<u32>, 3> recorded;
        // Each region's image blocks on the good blocks from its first block; the bad blocks met
        // on the way are recorded for its drive. Data 2 is laid up to NumBlocksProgGet (2048 - 4),
        // though only its first 6 blocks are programmed.
        for (const auto& [first, count, programmed, drive] :
             {std::tuple{0u, 6u, 6u, 0}, {384u, 5u, 5u, 1}, {1024u, 2044u - 1024u, 6u, 2}}) {
            u32 b = first;
            for (u32 l = first; l < first + count; ++l, ++b) {
                for (; bad[s].count(b); ++b)
                    recorded[static_cast<std::size_t>(drive)].push_back(b);
                if (l != 0 && l < first + programmed)
                    d.program_block(b, image, l);
            }
        }
        const std::vector<u8> system = kolvarotest::SystemBlock(recorded);
        for (u32 p = 0; p < 8; ++p)
            d.program(0, p, kolvarotest::DevicePage(system, p).data());
        EXPECT_EQ(d.differences(rig.nand(static_cast<int>(s))), "") << "socket index " << s;
    }
    EXPECT_TRUE(rig.host().failures().empty());
    EXPECT_EQ(rig.alg().PowerDown(), 0u);
}

// Kolvaro through the job runner on this build's device, boot and DMSS 383 blocks: a socket
// with one bad block among them fits (the walk ends on block 384); socket index 1, with two,
// would run into Data 1 and fails at power-up with its line, while the others are programmed.
TEST(KolvaroJob, SocketShortInItsBootRegionFailsAlone)
{
    const std::array<std::set<u32>, 4> bad = {{{}, {17, 200}, {2}, {1000}}};
    nandjob::JobInput in = JobOf(118, 4, {0, 1, 2, 3}, bad);
    in.settings.set_number("Kolvaro_Skip: Boot and DMSS Size (in blocks)", 383);
    nandjob::Job job(std::move(in));
    const nandjob::JobOutcome out = job.run();
    ASSERT_FALSE(out.error) << out.error->what;
    EXPECT_NE(out.event_log.find("Device Block in block map exceeds device FS start on DUT3 \n"), std::string::npos)
        << out.event_log;
    ASSERT_EQ(out.failures.size(), 1u);
    EXPECT_EQ(out.failures[0].during, "power-up");
    EXPECT_EQ(out.failures[0].report.mask, 0x02);
    EXPECT_EQ(out.sockets[1].result, nandjob::SocketOutcome::Result::Failed);
    EXPECT_EQ(Differences(job.programmer().nand(1), MarkedPages(bad[1])), "");
    for (std::size_t s : {0u, 2u, 3u}) {
        EXPECT_EQ(out.sockets[s].result, nandjob::SocketOutcome::Result::Passed) << s;
        JobPages want = MarkedPages(bad[s]);
        std::array<std::vector<u32>, 3> recorded;
        for (u32 b : bad[s])
            if (b < 384)
                recorded[0].push_back(b);
        const std::vector<u8> system = kolvarotest::SystemBlock(recorded);
        for (u32 p = 0; p < kJobPages; ++p)
            want[{0, p}] = p < 8 ? kolvarotest::DevicePage(system, p) : ImagePage(0, p);
        for (u32 l = 1; l < 4; ++l)
            for (u32 p = 0; p < kJobPages; ++p)
                want[{NthGood(0, l, bad[s]), p}] = ImagePage(l, p);
        EXPECT_EQ(Differences(job.programmer().nand(static_cast<int>(s)), want), "") << "socket index " << s;
    }
}

// An empty boot and DMSS region leaves block 0, where the system block goes, without a device
// block: refused before any device is touched.
TEST(KolvaroJob, EmptyBootRegionRefused)
{
    for (const bool verify : {false, true}) {
        nandjob::JobInput in = JobOf(118, 4, {0, 1}, {});
        in.settings.set_number("Kolvaro_Skip: Boot and DMSS Size (in blocks)", 0);
        if (!verify)
            in.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
        ExpectRefusedUntouched(std::move(in),
                               "Kolvaro_Skip: Boot and DMSS Size (in blocks) is 0: the system block needs block 0 of "
                               "the boot region.",
                               "..\\BBMgr_KolvaroW4_Skip");
    }
}

// A job that reads alone on the devices the job left, boot and DMSS 6 blocks: blocks 1 to 5
// come back from their good blocks, and the padding behind them (image blocks 6 on), which the
// layout takes out of the program list and gives no device block, is not read: blank.
TEST(KolvaroJob, ReadAloneReadsTheRegionsAndLeavesThePaddingBlank)
{
    const std::array<std::set<u32>, 4> bad = {{{}, {2}, {}, {1, 3}}};
    const auto input = [&] {
        nandjob::JobInput in = JobOf(118, 24, {1, 2, 5, 10}, bad);
        in.settings.set_number("Kolvaro_Skip: Boot and DMSS Size (in blocks)", 6);
        in.settings.set_number("Kolvaro_Skip: Data 1 Size (in blocks)", 5);
        in.settings.set_number("Kolvaro_Skip: Data 2 Size (in blocks)", 6);
        return in;
    };
    nandjob::Job job(input());
    ExpectPassed(job.run());
    const ReadAloneOutcome read = ReadAlone(input(), job);
    ExpectPassed(read.out);
    for (std::size_t s = 0; s < 4; ++s) {
        for (u32 l : {1u, 2u, 5u})
            EXPECT_TRUE(read.Page(s, l, 0) == ImagePage(l, 0)) << "socket index " << s << " block " << l;
        for (u32 l : {6u, 10u, 23u})
            EXPECT_TRUE(read.Page(s, l, 0) == JobPage(kJobPage, 0xFF)) << "socket index " << s << " block " << l;
    }
}
