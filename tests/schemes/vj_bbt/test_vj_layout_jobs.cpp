// Whole jobs of the VJ and ST table schemes at the edges of their layouts, with and without verify.
// The skip layouts (227; 285 with its tables at other logical blocks) map the logical blocks below
// N - "BB: max allowed" onto the good blocks and put each socket's tables on its two highest good
// blocks: a socket within the maximum fails only where an image block that holds data would land
// on a table block; a blank one there is left out of the socket. Image data of 227 between
// N - "BB: max allowed" and the table blocks has no device block on any device and is refused at
// Initialize; the table pages take the place of the first pages of image blocks N - 2 and N - 1,
// which the summary names. The partition layouts (244, 272, 303) refuse a partition that cannot
// hold its data at Initialize, and so partitions that share blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/RefusalJobs.h"
#include "tests/schemes/vj_bbt/vj_bench.h"

using namespace testsupport;

namespace {

// Socket index 2 holds `bad`; the others none.
std::array<std::set<u32>, 4> BadIn2(std::set<u32> bad)
{
    std::array<std::set<u32>, 4> sockets{};
    sockets[2] = std::move(bad);
    return sockets;
}

std::vector<u32> Blocks(u32 first, u32 end)
{
    std::vector<u32> blocks;
    for (u32 b = first; b < end; ++b)
        blocks.push_back(b);
    return blocks;
}

// Id 227 (or `id`) on an image of `image_blocks` blocks with data in `data`, with or without
// verify.
nandjob::JobInput SkipInput(u32 image_blocks, const std::vector<u32>& data, const std::array<std::set<u32>, 4>& bad,
                            bool verify, u32 max_allowed = 0, u32 id = 227)
{
    nandjob::JobInput input = JobOf(id, image_blocks, data, bad);
    input.settings.set_number("Hardware ECC", 0);
    // The table pages' parity words hold the scheme's mark byte.
    input.settings.set_number("Check BB Marker In DataFile", 0);
    if (max_allowed != 0)
        input.settings.set_number("BB: max allowed", max_allowed);
    // The empty image blocks of the long images go by quickly.
    input.settings.set_number("Skip Free Pages", 1);
    input.window_blocks = 64;
    if (!verify)
        input.operations.pop_back();
    return input;
}

} // namespace

// "BB: max allowed" = 2 and bad block 5 map logical block 2045 onto device block 2046, BBT1 of
// socket index 2; with the default 40, 39 bad blocks do the same to logical block 2007. A short
// image holds no data there, and every socket passes.
TEST(VjLayoutJobs, SkipTableBlockWithoutData)
{
    std::set<u32> many;
    for (u32 b = 1; b <= 39; ++b)
        many.insert(b);
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        ExpectPassed(nandjob::Job(SkipInput(16, Blocks(0, 16), BadIn2({5}), verify, 2)).run());
        ExpectPassed(nandjob::Job(SkipInput(16, Blocks(0, 16), BadIn2(many), verify)).run());
    }
}

// With "BB: max allowed" = 2040 logical blocks 0 to 7 are mapped; socket index 2's bad blocks 7 to
// 2045 put logical block 7 on device block 2046, its BBT1.
TEST(VjLayoutJobs, SkipTableBlockTakenOnlyByData)
{
    std::set<u32> bad;
    for (u32 b = 7; b <= 2045; ++b)
        bad.insert(b);
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        // Blank image block 7 is left out of socket index 2, so that verify does not compare it
        // with the table on its block.
        nandjob::Job blank(SkipInput(8, Blocks(0, 7), BadIn2(bad), verify, 2040));
        ExpectPassed(blank.run());
        EXPECT_EQ(blank.programmer().nand(2).page(6, 0), ImagePage(6, 0));
        // With data it would be programmed over the table: that socket fails alone.
        ExpectSocketFailedAlone(SkipInput(8, Blocks(0, 8), BadIn2(bad), verify, 2040), 2,
                                "Image block 7 lands on block 2046, which holds the bad block table, on SKT 2 \n");
    }
}

// ST Skip Bad Blocks (285) keeps its tables at logical blocks N - "BB: max allowed" and the next,
// 8 and 9 here, on the two highest good blocks: the same placement as above, and the table blocks'
// pages, its own or not written, take the place of the image's.
TEST(VjLayoutJobs, StSkipTableBlocks)
{
    std::set<u32> bad;
    for (u32 b = 7; b <= 2045; ++b)
        bad.insert(b);
    std::set<u32> many;
    for (u32 b = 1; b <= 39; ++b)
        many.insert(b);
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        ExpectPassed(nandjob::Job(SkipInput(16, Blocks(0, 16), BadIn2(many), verify, 0, 285)).run());
        nandjob::Job blank(SkipInput(10, {0, 6, 8}, BadIn2(bad), verify, 2040, 285));
        const nandjob::JobOutcome out = blank.run();
        ExpectPassed(out);
        EXPECT_EQ(out.warnings, std::vector<std::string>{"image block 8 holds data that the layout writes pages of its "
                                                         "own over, or leaves out, in sockets 4, 3, 2, 1: not "
                                                         "programmed there"});
        EXPECT_EQ(blank.programmer().nand(2).page(6, 0), ImagePage(6, 0));
        ExpectSocketFailedAlone(SkipInput(8, Blocks(0, 8), BadIn2(bad), verify, 2040, 285), 2,
                                "Image block 7 lands on block 2046, which holds the bad block table, on SKT 2 \n");
    }
}

// 285's table blocks N - "BB: max allowed" and the next lie past the device's last block with a
// maximum of 0 or 1: refused at Initialize; with 2 they are the device's last two logical blocks
// and the job runs.
TEST(VjLayoutJobs, StSkipMaximumWithoutRoomForTheTablesRefused)
{
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        for (const u32 max : {0u, 1u}) {
            nandjob::JobInput input = SkipInput(16, {0, 15}, {}, verify, 0, 285);
            input.settings.set_number("BB: max allowed", max);
            ExpectRefusedUntouched(std::move(input),
                                   "\"BB: max allowed\" = " + std::to_string(max) +
                                       " leaves no room for the two bad block table blocks: it must be 2 or more",
                                   "..\\BBMgr_ST_SKIP_BBT");
        }
        nandjob::Job job(SkipInput(104, {0, 100}, BadIn2({5}), verify, 2, 285));
        ExpectPassed(job.run());
        EXPECT_EQ(job.programmer().nand(2).page(101, 0), ImagePage(100, 0));
    }
}

// The table pages take pages 0 and 1 of image blocks 2046 and 2047, which are named; their other
// pages go onto the table blocks.
TEST(VjLayoutJobs, SkipTablePagesOverImageDataNamed)
{
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        nandjob::Job job(SkipInput(2048, {0, 2046, 2047}, BadIn2({5}), verify, 2040));
        const nandjob::JobOutcome out = job.run();
        ExpectPassed(out);
        EXPECT_EQ(out.warnings, std::vector<std::string>{"image blocks 2046-2047 hold data in pages 0-1 that the "
                                                         "layout writes pages of its own over, or leaves out, in "
                                                         "sockets 4, 3, 2, 1: those pages are not programmed there, "
                                                         "pages 2-63 are"});
        EXPECT_EQ(job.programmer().nand(2).page(2046, 2), ImagePage(2046, 2));
    }
}

// Logical blocks 8 to 2045 have no device block with "BB: max allowed" = 2040.
TEST(VjLayoutJobs, SkipDataPastTheMappedBlocksRefused)
{
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        ExpectRefusedUntouched(SkipInput(10, {0, 9}, {}, verify, 2040),
                               "Image block 9 holds data, but only image blocks below 8 (the device's 2048 "
                               "blocks less \"BB: max allowed\" = 2040) and the table blocks 2046 and 2047 have a "
                               "device block",
                               "..\\BBMgr_Skip_VJ_BBT");
        ExpectPassed(nandjob::Job(SkipInput(10, {0, 7}, {}, verify, 2040)).run());
    }
}
TEST(VjLayoutJobs, PartitionsThatCannotHoldTheirDataRefused)
{
    struct Case {
        vjtest::Slot second;
        const char* message;
    };
    const Case cases[] = {
        {{15, 12, 2}, "Partition Start address exceeds end address."},
        {{12, 2048, 6}, "Partition End Address exceeds device size."},
        {{12, 0xFFFFFFFF, 6}, "Partition End Address exceeds device size."},
        {{12, 21, 11}, "Partition Length is invalid value."},
    };
    const std::pair<u32, const char*> ids[] = {{244, "..\\BBMgr_Skip_VJ_BBT_MPF"},
                                               {272, "..\\BBMgr_Skip_VJ_BBT_MPF_V2"},
                                               {303, "..\\BBMgr_Skip_VJ_BBT_MPF_V2_2PBBT"}};
    for (const auto& [id, file] : ids)
        for (const Case& c : cases) {
            SCOPED_TRACE("id " + std::to_string(id) + ": " + c.message);
            nandjob::JobInput input = JobOf(id, 24, Blocks(0, 23), {});
            input.settings.set_number("Hardware ECC", 0);
            input.settings.set_number("Check BB Marker In DataFile", 0);
            vjtest::set_partitions(input.settings, {{0, 9, 6}, c.second});
            ExpectRefusedUntouched(input, c.message, file);
        }
}

// Partition 1 on blocks 0 to 13 with 12 of data, partition 2 from block 12: a bad block below
// block 12 would move image block 11 onto device block 12, where partition 2's image block 12
// stays. Partitions that share blocks are refused at Initialize, naming both.
TEST(VjLayoutJobs, OverlappingPartitionsRefused)
{
    const std::pair<u32, const char*> ids[] = {{244, "..\\BBMgr_Skip_VJ_BBT_MPF"},
                                               {272, "..\\BBMgr_Skip_VJ_BBT_MPF_V2"},
                                               {303, "..\\BBMgr_Skip_VJ_BBT_MPF_V2_2PBBT"}};
    for (const auto& [id, file] : ids)
        for (const bool verify : {false, true}) {
            SCOPED_TRACE("id " + std::to_string(id) + (verify ? ", with verify" : ""));
            nandjob::JobInput input = JobOf(id, 24, Blocks(0, 18), {});
            input.settings.set_number("Hardware ECC", 0);
            input.settings.set_number("Check BB Marker In DataFile", 0);
            vjtest::set_partitions(input.settings, {{0, 13, 12}, {12, 21, 6}});
            if (!verify)
                input.operations.pop_back();
            nandjob::JobOutcome out;
            ExpectRefusedUntouched(input, "Partition overlap.", file, 553, &out);
            EXPECT_NE(out.event_log.find("Partition 2 overlaps partition 1: blocks 12 to 13 lie in both."),
                      std::string::npos)
                << out.event_log;
        }
}
