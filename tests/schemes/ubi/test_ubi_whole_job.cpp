// A whole job of "VORPA UBI Style" (id 250) through the job runner on four simulated devices of
// this build's geometry with factory bad blocks: erase, program and verify. Every programmed page
// of every device is compared with a model worked out here from the header's partitions: image
// blocks on each partition's good blocks, the built template page (erase-counter header, CRC-32,
// BCH-4 parity) in page 0 of the empty UBIFS blocks and of the blank blocks that fit the
// partition, nothing else; the summary names the image data the layout does not write. A header
// whose partition data reaches the device's last block is refused at Initialize.
#include <gtest/gtest.h>

#include "schemes/skip/whole_job.h"
#include "support/JobPages.h"
#include "support/RefusalJobs.h"
#include "ubi_image.h"
#include "ubi_model.h"

using namespace testsupport;

namespace {
constexpr u32 kImageBlocks = 12;
// Partition 0 (UBIFS): logical blocks 1 .. 3 from device block 4, 6 device blocks, blank blocks
// at logical 6 .. 8. Partition 1: logical blocks 4 .. 5 from device block 20.
const std::vector<ubitest::Part> kParts = {{0, 3, 4, 6, 1}, {3, 2, 20, 3, 0}};
const std::array<std::set<u32>, 4> kBad = {{{}, {5}, {5, 6}, {21}}};

u8* PageOf(std::vector<u8>& image, u32 block, u32 page)
{
    return image.data() + (std::size_t{block} * kJobPages + page) * kJobPage;
}

void Put(std::vector<u8>& image, u32 block, u32 page)
{
    const JobPage p = ImagePage(block, page);
    std::copy(p.begin(), p.end(), PageOf(image, block, page));
}

// The pages of a socket with bad blocks `bad` after a job with an image of `image_blocks`
// blocks: past the image only the blocks the scheme selects, the UBIFS partition's blank ones.
JobPages Expected(const std::set<u32>& bad, const JobPage& tpl, u32 image_blocks)
{
    JobPages pages = MarkedPages(bad);
    for (u32 q = 0; q < kJobPages; ++q)
        pages[{jobtest::nth_good(4, 0, bad), q}] = ImagePage(1, q);
    pages[{jobtest::nth_good(4, 1, bad), 0}] = tpl;            // logical 2: empty page 0
    pages[{jobtest::nth_good(4, 2, bad), 0}] = ImagePage(3, 0); // logical 3: data in page 0 only
    for (u32 j = 0; j < 2 && 4 + j < image_blocks; ++j)
        for (u32 q = 0; q < kJobPages; ++q)
            pages[{jobtest::nth_good(20, j, bad), q}] = ImagePage(4 + j, q);
    for (u32 n = 3; n < 6; ++n) { // blank blocks 6 to 8; in the image, block 8 holds data in page 0
        const u32 logical = 3 + n;
        const u32 b = jobtest::nth_good(4, n, bad);
        if (b < 10 && !(logical == 8 && logical < image_blocks))
            pages[{b, 0}] = tpl;
    }
    return pages;
}

void RunJob(u32 image_blocks)
{
    nandjob::JobInput input = JobOf(250, kImageBlocks, {1, 4, 5}, kBad);
    std::vector<u8>& image = *input.image;
    {
        testsupport::Geometry g;
        g.img_blocks = 1;
        ubitest::UbiImage header(g);
        header.header(2, kParts);
        std::copy(header.bytes().begin(), header.bytes().end(), image.begin());
    }
    Put(image, 2, 3);  // dropped: page 0 of logical block 2 is empty
    Put(image, 3, 0);
    Put(image, 8, 0);  // a blank block with data in page 0 is not written
    Put(image, 10, 5); // behind the blank ranges: not in the program list
    image.resize(std::size_t{image_blocks} * kJobPages * kJobPage);
    const u8* seq = PageOf(image, 1, 0) + 24;
    const JobPage tpl = ubitest::ModelVorpaTemplate(kJobMain, kJobPage - kJobMain, {seq, seq + 4});

    nandjob::Job job(std::move(input));
    const nandjob::JobOutcome out = job.run();
    ASSERT_EQ(out.exit_status(), 0) << (out.error ? out.error->what : out.stopped) << "\n" << out.event_log;
    EXPECT_TRUE(out.failures.empty());
    for (std::size_t s = 0; s < 4; ++s)
        EXPECT_EQ(Differences(job.programmer().nand(static_cast<int>(s)), Expected(kBad[s], tpl, image_blocks)), "")
            << "socket index " << s;
    // The summary names the image data the job does not write: the header block and block 10
    // outside the program list, block 2's page 3 and block 8's page 0 where the layout writes
    // its own page or nothing.
    const bool whole = image_blocks == kImageBlocks;
    std::vector<std::string> warnings = {
        std::string("image block") + (whole ? "s 0, 10 hold" : " 0 holds") +
            " data that the layout leaves out of the program list: not programmed",
        "image block 2 holds data in page 3 that the layout writes pages of its own over, or leaves out, in "
        "sockets 4, 3, 2, 1: that page is not programmed there, page 0 is"};
    if (whole)
        warnings.push_back("image block 8 holds data in page 0 that the layout writes pages of its own over, or leaves "
                           "out, in sockets 4, 3, 2, 1: that page is not programmed there");
    EXPECT_EQ(out.warnings, warnings);
}
} // namespace

TEST(VorpaUbiJob, TemplatePagesAndPartitions)
{
    RunJob(kImageBlocks);
}

// An image of 4 blocks, shorter than the header's blank range: the blank blocks past it, which
// the scheme selects, get the template page as when the image reaches them (block 8 too, blank
// now); partition 1, which the scheme does not select, gets nothing past the image.
TEST(VorpaUbiJob, TemplatePagesPastAFourBlockImage)
{
    RunJob(4);
}

// A header whose partition data reaches the device's last logical block would stop every power-up
// at the map's assertion, and one whose blank range reaches the image range's last block stopped
// Initialize with error 32: both are refused at Initialize with error 553 naming the partition,
// nothing erased.
TEST(VorpaUbiJob, HeadersNoDeviceCanServeRefused)
{
    const struct {
        u32 image_blocks;
        ubitest::Part part;
        const char* message;
    } cases[] = {
        {2048, {0, 2047, 0, 2048, 0},
         "Image Error: the data of partition 0 (LStart 0, LSize 2047) reaches the device's last block."},
        {4, {0, 2, 0, 2047, 1},
         "Image Error: the blank range of partition 0 (logical blocks 3 to 2047) reaches the image range's last "
         "block 2047."},
    };
    for (const auto& c : cases) {
        for (const bool verify : {false, true}) {
            SCOPED_TRACE(std::to_string(c.image_blocks) + (verify ? ", with verify" : ""));
            nandjob::JobInput input = JobOf(250, c.image_blocks, {}, {});
            if (!verify)
                input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
            testsupport::Geometry g;
            g.img_blocks = 1;
            ubitest::UbiImage header(g);
            header.header(1, {c.part});
            std::copy(header.bytes().begin(), header.bytes().end(), input.image->begin());
            ExpectRefusedUntouched(std::move(input), c.message, "..\\BBMgr_VORPA_UBI");
        }
    }
}

// 282 cuts a blank range at the image range's end and writes one more blank UBI block through
// logical block 0 (the header block) onto the device's last block: the summary names the header's
// data and a blank-range block's as data it writes its own pages over.
TEST(UbiFs282Job, CutBlankRangeNamesTheHeaderBlock)
{
    nandjob::JobInput input = JobOf(282, 4, {1, 2, 3}, {{{}, {7}, {}, {}}});
    testsupport::Geometry g;
    g.img_blocks = 1;
    ubitest::UbiImage header(g);
    header.header(1, {{0, 2, 0, 2048, 1}}); // blank range 3 .. 2049, cut at 2048
    std::copy(header.bytes().begin(), header.bytes().end(), input.image->begin());
    nandjob::Job job(std::move(input));
    const nandjob::JobOutcome out = job.run();
    ExpectPassed(out);
    EXPECT_EQ(out.warnings,
              (std::vector<std::string>{"image block 0 holds data in page 0 that the layout writes pages of its own "
                                        "over, or leaves out, in sockets 4, 3, 2, 1: that page is not programmed there",
                                        "image block 3 holds data that the layout writes pages of its own over, or "
                                        "leaves out, in sockets 4, 3, 2, 1: not programmed there"}));
}
