// "MTK Android Nand Writer 6516" (id 238) as a whole job through the job runner on four devices
// of this build (2048 blocks, at most 40 bad) with an image of 4 blocks: the image's blocks on
// each socket's good blocks, and the re-mark block, logical block 2008 (the skip's 2008 blocks,
// then one), which the scheme selects past the image, on device block 2047 of every socket with
// the re-mark text in pages 0, 1, 60 and 62 and the socket's bad blocks in page 63. A socket whose
// last block is factory-bad cannot take the re-mark block there: it fails at the bad-block
// evaluation with its line, the block keeps its mark, and the other sockets go on as without it.
// A socket whose bad blocks push the skip's blank last block onto the re-mark block passes; one
// whose image block there holds data fails alone. With "BB: max allowed" = 0 good devices pass.
#include <gtest/gtest.h>

#include <string>

#include "support/JobPages.h"
#include "support/RefusalJobs.h"
#include "tools/job/Report.h"

using namespace testsupport;

namespace {
constexpr u32 kImageBlocks = 4;
const std::array<std::set<u32>, 4> kBad = {{{}, {2}, {0x123, 1500}, {1, 3, 700, 2046}}};

// The k-th (from 0) block not in `bad`.
u32 NthGood(u32 k, const std::set<u32>& bad)
{
    for (u32 b = 0;; ++b)
        if (!bad.count(b) && k-- == 0)
            return b;
}

// The re-mark page: the text and its zero byte, and the zero mark byte at 2 x (1024 + 24).
JobPage MarkPage()
{
    JobPage page(kJobPage, 0xFF);
    const std::string mark = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";
    std::copy(mark.begin(), mark.end(), page.begin());
    page[40] = 0;
    page[2096] = 0;
    return page;
}

// The list page: each bad block as a 32-bit big-endian word, zeros to the page's end.
JobPage ListPage(const std::set<u32>& bad)
{
    JobPage page(kJobPage, 0x00);
    std::size_t at = 0;
    for (u32 b : bad) {
        for (int i = 0; i < 4; ++i)
            page[at + static_cast<std::size_t>(i)] = static_cast<u8>(b >> (24 - 8 * i));
        at += 4;
    }
    return page;
}

JobPages Expected(const std::set<u32>& bad)
{
    JobPages pages = MarkedPages(bad);
    for (u32 k = 0; k < kImageBlocks; ++k)
        for (u32 p = 0; p < kJobPages; ++p)
            pages[{NthGood(k, bad), p}] = ImagePage(k, p);
    for (u32 p = 0; p < kJobPages; ++p)
        pages[{2047, p}] = JobPage(kJobPage, 0xFF);
    for (u32 p : {0u, 1u, 60u, 62u})
        pages[{2047, p}] = MarkPage();
    pages[{2047, 63}] = ListPage(bad);
    return pages;
}
} // namespace

TEST(Mtk6516Job, TheRemarkBlockPastAFourBlockImage)
{
    nandjob::JobInput input = JobOf(238, kImageBlocks, {0, 1, 2, 3}, kBad);
    // The list page zeroes a mark page's spare area: the image's marks are not checked.
    input.settings.set_number("Check BB Marker In DataFile", 0);
    nandjob::Job job(std::move(input));
    const nandjob::JobOutcome out = job.run();
    ExpectPassed(out);
    for (std::size_t s = 0; s < 4; ++s)
        EXPECT_EQ(DifferencesBlankAlike(job.programmer().nand(static_cast<int>(s)), Expected(kBad[s])), "")
            << "socket index " << s;
}

TEST(Mtk6516Job, BadLastBlockFailsItsSocketAndKeepsItsMark)
{
    // The re-mark block's list page is the scheme's own and holds 0x00 at the mark byte.
    nandjob::JobInput input = JobOf(238, 6, {0, 2, 3}, {{{}, {4}, {2047}, {1}}});
    input.settings.set_number("Check BB Marker In DataFile", 0);
    nandjob::JobOutcome out;
    const auto job = ExpectSocketFailedAlone(input, 2, "Re-mark block 2047 is bad on Skt2", &out);
    EXPECT_EQ(Differences(job->programmer().nand(2), MarkedPages({2047})), "");
    // The failure record names the re-mark block: 2047 << 12.
    EXPECT_NE(nandjob::failures_text(out).find("sockets=2 mask=0x04 address=0x007FF000 (block 2047) "),
              std::string::npos)
        << nandjob::failures_text(out);
}

// A socket with 40 bad blocks (the most "BB: max allowed" lets pass) below the last logical
// block of the skip, 2007: that block lands on device block 2047, the re-mark block. Blank, it
// leaves the socket out and the socket passes; holding data (an image that reaches it), it
// fails the socket alone at power-up.
TEST(Mtk6516Job, LastImageBlockOnTheRemarkBlock)
{
    std::set<u32> forty;
    for (u32 b = 100; b < 180; b += 2)
        forty.insert(b);
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        nandjob::JobInput blank = JobOf(238, kImageBlocks, {0, 1, 2, 3}, {{{}, forty, {}, {}}});
        blank.settings.set_number("Check BB Marker In DataFile", 0);
        if (!verify)
            blank.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
        nandjob::Job job(blank);
        ExpectPassed(job.run());
        EXPECT_EQ(DifferencesBlankAlike(job.programmer().nand(1), Expected(forty)), "");
    }
    // The socket fails at power-up, before any operation: verify changes nothing there.
    nandjob::JobInput reaching = JobOf(238, 2008, {0, 2007}, {{{}, forty, {}, {}}});
    reaching.settings.set_number("Check BB Marker In DataFile", 0);
    ExpectSocketFailedAlone(reaching, 1, "Last image block and re-mark block share block 2047 on Skt3");
}

// "BB: max allowed" = 0: the skip's 2048 blocks leave none for the re-mark block; the image keeps
// the blocks below the last one, and every good device passes.
TEST(Mtk6516Job, NoBadBlocksAllowed)
{
    nandjob::JobInput input = JobOf(238, kImageBlocks, {0, 1, 2, 3}, {});
    input.settings.set_number("Check BB Marker In DataFile", 0);
    input.settings.set_number("BB: max allowed", 0);
    nandjob::Job job(std::move(input));
    ExpectPassed(job.run());
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(DifferencesBlankAlike(job.programmer().nand(s), Expected({})), "") << "socket index " << s;
}
