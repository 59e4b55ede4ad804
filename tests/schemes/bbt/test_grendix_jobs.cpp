// Whole jobs of the Grendix skip schemes on this build's device, erase and program, and with
// verify: Mode4's (id 53) table block, the logical block past the image's range, goes onto each
// socket's first good block for a short image as for a long one; where the table block's logical
// block is an image block that holds data (Mode4 and Mode5, id 72), the summary names it.
#include <gtest/gtest.h>

#include <cstring>

#include "support/RefusalJobs.h"
#include "support/TableJobs.h"

using namespace testsupport;

namespace {
nandjob::JobInput Input(u32 id, u32 image_blocks, const std::vector<u32>& data, const BadSets& bad, bool verify)
{
    nandjob::JobInput input = JobOf(id, image_blocks, data, bad);
    if (!verify)
        input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
    return input;
}

// Mode4's table page: "NAND128MMODE4", 00, FF FF, the count plus one, 00 00, the bad blocks
// low byte first, 0xFF to the end of the page.
JobPage Mode4Table(const std::set<u32>& bad)
{
    JobPage page(kJobPage, 0xFF);
    std::memcpy(page.data(), "NAND128MMODE4", 13);
    page[13] = 0;
    page[16] = static_cast<u8>(bad.size() + 1);
    page[17] = page[18] = 0;
    std::size_t at = 19;
    for (const u32 b : bad) {
        page[at++] = static_cast<u8>(b);
        page[at++] = static_cast<u8>(b >> 8);
    }
    return page;
}
} // namespace

// A 10-block image and a bad block 1 in socket 1 (index 3): the table fills the first good block
// (block 0) of every socket, the image follows from the second good block on.
TEST(GrendixJobs, Mode4TableWrittenForAShortImage)
{
    const BadSets bad = {{{}, {}, {}, {1}}};
    const std::vector<u32> data = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        nandjob::Job job(Input(53, 10, data, bad, verify));
        const nandjob::JobOutcome out = job.run();
        ExpectPassed(out);
        EXPECT_TRUE(out.warnings.empty());
        for (std::size_t s = 0; s < 4; ++s) {
            JobPages want = MarkedPages(bad[s]);
            for (u32 p = 0; p < kJobPages; ++p)
                want[{NthGood(0, 0, bad[s]), p}] = Mode4Table(bad[s]);
            for (const u32 l : data)
                for (u32 p = 0; p < kJobPages; ++p)
                    want[{NthGood(0, l + 1, bad[s]), p}] = ImagePage(l, p);
            EXPECT_EQ(Differences(job.programmer().nand(static_cast<int>(s)), want), "") << "socket index " << s;
        }
    }
}

// "BB: max allowed" = 1000 leaves room for 1048 image blocks: the table block is logical block
// 1048, and the data a 1049-block image holds there is not written, which the summary says.
TEST(GrendixJobs, TableBlockOverImageDataIsNamed)
{
    for (const u32 id : {53u, 72u})
        for (const bool verify : {false, true}) {
            SCOPED_TRACE(id);
            nandjob::JobInput input = Input(id, 1049, {0, 1048}, {}, verify);
            input.settings.set_number("BB: max allowed", 1000);
            nandjob::Job job(std::move(input));
            const nandjob::JobOutcome out = job.run();
            ExpectPassed(out);
            EXPECT_EQ(out.warnings, std::vector<std::string>{"image block 1048 holds data that the layout writes "
                                                             "pages of its own over, or leaves out, in sockets 4, 3, "
                                                             "2, 1: not programmed there"});
            const sim::SimNand& nand = job.programmer().nand(0);
            EXPECT_EQ(nand.page(1, 0), ImagePage(0, 0));
            const JobPage table = nand.page(0, 0);
            EXPECT_EQ(std::string(table.begin(), table.begin() + 4), "NAND"); // the table, not image block 10
        }
}

// "BB: max allowed" = 0 with the table: the table takes the first block, so the image keeps the
// others; a short image passes on good devices in both schemes.
TEST(GrendixJobs, NoBadBlocksAllowed)
{
    for (const u32 id : {53u, 72u})
        for (const bool verify : {false, true}) {
            SCOPED_TRACE(id);
            nandjob::JobInput input = Input(id, 10, {0, 9}, {}, verify);
            input.settings.set_number("BB: max allowed", 0);
            nandjob::Job job(std::move(input));
            const nandjob::JobOutcome out = job.run();
            ExpectPassed(out);
            const sim::SimNand& nand = job.programmer().nand(2);
            EXPECT_EQ(nand.page(10, 0), ImagePage(9, 0));
            const JobPage table = nand.page(0, 0);
            EXPECT_EQ(std::string(table.begin(), table.begin() + 4), "NAND");
        }
}

// Initialize's refusals name the settings that cause them and a line of their own: a maximum of
// bad blocks whose list outgrows the table page, an offset that leaves no block for the image.
TEST(GrendixJobs, RefusalsNameTheirSettings)
{
    struct Case {
        u32 id;
        const char* key;
        u32 value;
        u16 line;
        const char* message;
    };
    const Case cases[] = {
        {72, "BB: max allowed", 2000, 30,
         "Too many bad blocks for the bad block table page. \"BB: max allowed\" = 2000, and the page holds 1078."},
        {72, "device blocks offset", 2040, 47,
         "\"device blocks offset\" = 2040 with \"BB: max allowed\" = 40 leaves no block for the image."},
    };
    for (const Case& c : cases)
        for (const bool verify : {false, true}) {
            SCOPED_TRACE(c.key);
            nandjob::JobInput input = Input(c.id, 10, {0, 1}, {}, verify);
            input.settings.set_number(c.key, c.value);
            nandjob::Job job(input);
            const nandjob::JobOutcome out = job.run();
            ASSERT_TRUE(out.error.has_value());
            EXPECT_EQ(out.error->line, c.line);
            ExpectRefusedUntouched(std::move(input), c.message, "..\\BBMgr_MODE5");
        }
}
