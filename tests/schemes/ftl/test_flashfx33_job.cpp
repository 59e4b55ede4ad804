// A whole job of FlashFX Pro 3.3 (id 206) through the job runner on four simulated devices of
// this build's geometry: erase and program. Every programmed page of every device is
// compared with a model worked out here: the image blocks on their own numbers or, where bad,
// on their replacements from the top of the device, and the header page data in the main area
// of page 0 of the socket's header block.
#include <gtest/gtest.h>

#include "support/JobPages.h"
#include "support/RefusalJobs.h"
#include "tests/schemes/ftl/flashfx33_model.h"

using namespace testsupport;
using namespace ffx33test;

namespace {
// The scheme's image range is the device's (2048 blocks), and the logical header block 2046 is
// programmed only when the image covers it: an image of the whole device, empty but for a few
// blocks.
constexpr u32 kImageBlocks = 2048;
const std::vector<u32> kData = {0, 1, 3, 5, 10};
const std::array<std::set<u32>, 4> kBad = {{{}, {3}, {2047}, {5, 2046}}};

struct Layout {
    u32 header;                                 // the socket's header block
    u32 next;                                   // its second header block
    std::map<u32, u32> moved;                   // image block -> replacement
    std::vector<std::pair<u32, u32>> entries;   // header map entries
};

// Worked out by hand from the header-block search and the replacement walk.
const Layout kLayout[4] = {
    {2046, 2047, {}, {{1, 2047 | kFlag}, {2, 2046 | kFlag}}},
    {2046, 2047, {{3, 2045}}, {{1, 2047 | kFlag}, {2, 2046 | kFlag}, {3, 3}}},
    {2045, 2046, {}, {{1, 2047}, {2, 2046 | kFlag}, {3, 2045 | kFlag}}},
    {2045, 2047, {{5, 2044}}, {{1, 2047 | kFlag}, {2, 2046}, {3, 2045 | kFlag}, {4, 5}}},
};

// The pages of socket s after a job with an image of `image_blocks` blocks.
JobPages Expected(int s, u32 image_blocks)
{
    const Layout& l = kLayout[s];
    JobPages pages = MarkedPages(kBad[static_cast<std::size_t>(s)]);
    for (u32 b : kData) {
        if (b >= image_blocks)
            continue;
        const u32 device = l.moved.count(b) ? l.moved.at(b) : b;
        for (u32 p = 0; p < kJobPages; ++p)
            pages[{device, p}] = ImagePage(b, p);
    }
    JobPage page(kJobPage, 0xFF);
    const Bytes header = ModelHeader(48, 0x00C0FFEE, l.next, l.entries);
    std::copy(header.begin(), header.end(), page.begin());
    pages[{l.header, 0}] = page;
    return pages;
}

void RunJob(u32 image_blocks)
{
    std::vector<u32> data;
    std::copy_if(kData.begin(), kData.end(), std::back_inserter(data), [&](u32 b) { return b < image_blocks; });
    nandjob::JobInput input = JobOf(206, image_blocks, data, kBad);
    input.settings.set_number("Serial Number", 0x00C0FFEE);
    input.settings.set_number("Skip Free Pages", 1); // the empty image blocks go by quickly
    input.window_blocks = 64;
    // Verify would read back all 2048 blocks of the image range page by page: the devices' pages
    // are checked against the model below instead.
    input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
    nandjob::Job job(std::move(input));
    const nandjob::JobOutcome out = job.run();
    ASSERT_EQ(out.exit_status(), 0) << (out.error ? out.error->what : out.stopped) << "\n" << out.event_log;
    EXPECT_TRUE(out.failures.empty());
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(Differences(job.programmer().nand(s), Expected(s, image_blocks)), "") << "socket index " << s;
}
} // namespace

TEST(FlashFx33Job, HeaderBlockAndReplacements)
{
    RunJob(kImageBlocks);
}

// An image of 4 blocks: the header block, which the scheme selects past the image, gets the
// same header page as with the whole device's image.
TEST(FlashFx33Job, HeaderBlockPastAFourBlockImage)
{
    RunJob(4);
}

// A socket whose bad user blocks need more replacements than the reserved area holds beside its
// two header blocks (1951 .. 1998: 48 for 46) fails at power-up instead of taking user blocks
// that carry image data of their own; the other sockets go on as without it.
TEST(FlashFx33Job, ASocketOutOfReplacementsFailsAlone)
{
    std::set<u32> many;
    for (u32 b = 1951; b <= 1998; ++b)
        many.insert(b);
    nandjob::JobInput input = JobOf(206, 8, {0, 1, 3, 5}, {{{}, many, {3}, {}}});
    ExpectSocketFailedAlone(input, 1, "FAILED to found replacement block at dut3");
}
