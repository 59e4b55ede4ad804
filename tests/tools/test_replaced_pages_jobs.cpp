// The summary's warning about image data a layout leaves out, or writes content of its own over,
// in blocks the job programs: it names the sockets (by their host numbers) and the pages or
// bytes, and a socket that holds the data is not among them. Each job passes on every socket.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/ChainedJobs.h"
#include "support/JobPages.h"
#include "tests/schemes/bbt/frame_bench.h"
#include "tests/schemes/imx_boot/imx_jobs.h"
#include "tests/schemes/patched_boot/qnr_model.h"

using namespace testsupport;

namespace {

struct Case {
    const char* what;
    std::function<nandjob::JobInput()> input;
    std::vector<std::string> warnings;
    int holds = -1; // a socket index whose device holds every page of image block `block`
    int left = -1;  // a socket index whose device block `block` is bad and keeps its mark alone
    u32 block = 0;
};

// Scheme `id` (an iMX DBBT scheme) with partition 1 over the boot area, block for block, an
// image of 8 blocks of data, and two sockets: socket 1 (index 3) with block 7 bad, socket 2.
std::function<nandjob::JobInput()> BootBlockBadInSocket1(u32 id)
{
    return [=] {
        nandjob::JobInput in = imxjobs::layout_job(id, {{0, 7, 8}}, 8, imxjobs::blocks(0, 8), {{{}, {}, {}, {7}}});
        in.sockets[0].populated = in.sockets[1].populated = false;
        in.settings.set_number("sim.populated", 0x0C);
        in.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
        return in;
    };
}

// 323 with "Spare area size in data file" 12 and partitions 0-9 (6 image blocks), 10-29 (15) and
// 30-49 (12): an image of 64 blocks of data. The blocks outside the partitions' data are left
// out of the host's program list, which the scheme takes them back into for their marker page.
nandjob::JobInput Hcc()
{
    nandjob::JobInput in = JobOf(323, 64, imxjobs::blocks(0, 64), {});
    frametest::set_partitions(in.settings, {{0, 9, 6}, {10, 29, 15}, {30, 49, 12}}, frametest::slots_of(323));
    in.settings.set_number("Spare area size in data file", 12);
    in.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
    return in;
}

// 11 with data in image block 0: its map follows the image's first 8 bytes of page 0.
nandjob::JobInput FsMap()
{
    nandjob::JobInput in = JobOf(11, 4, {0}, {});
    in.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
    return in;
}

// 84 programming 8 blocks ("BB: max allowed" 2040 of 2048), of which the last four are the
// header blocks; only image block 7 holds data, its page 0 a header whose entries 0 to 5 rise
// (2, 3, 49, 60, 1200, 5000, then 7): the patch writes the block and count fields, those six
// entries' blocks and entry 15's, and the four chunks' codes.
nandjob::JobInput QnrHeader()
{
    nandjob::JobInput in = JobOf(84, 8, {7}, {});
    in.settings.set_number("BB: max allowed", 2040);
    in.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
    JobPage p = ImagePage(7, 0);
    qnrtest::PutRisingHeader(p);
    std::copy(p.begin(), p.end(), in.image->begin() + std::size_t{7} * kJobPages * kJobPage);
    return in;
}

const Case kCases[] = {
    {"333: a boot block bad in socket 1 is left out there alone", BootBlockBadInSocket1(333),
     {"image block 7 holds data that the layout leaves out in socket 1: not programmed there"}, 2, 3, 7},
    {"353: the same in the J5 layout's FCB area", BootBlockBadInSocket1(353),
     {"image block 7 holds data that the layout leaves out in socket 1: not programmed there"}, 2, 3, 7},
    {"323: the marker words over spare bytes 12-19 of page 0, the blocks outside the partitions", Hcc,
     {"image blocks 0-5, 10-24, 30-41 hold data in spare bytes 12-19 of page 0 that the layout writes bytes of its "
      "own over in sockets 4, 3, 2, 1: those bytes are not programmed there, the rest of the block is",
      "image blocks 6-9, 25-29, 42-63 hold data that the layout leaves out in sockets 4, 3, 2, 1: not programmed "
      "there"}},
    {"11: the map over page 0 of block 0 but for its first 8 bytes", FsMap,
     {"image block 0 holds data in bytes 8-2047 and spare bytes 0-127 of page 0 that the layout writes bytes of its "
      "own over in sockets 4, 3, 2, 1: those bytes are not programmed there, the rest of the block is"}},
    // Fields past byte 512 lie 16 bytes further on (the first chunk's spare bytes); chunk c's
    // code is at bytes 528c + 518 to 520, the last chunk's at spare bytes 54 to 56.
    {"84: the header page's patched fields and codes", QnrHeader,
     {"image block 7 holds data in bytes 52-55, 68-71, 104-107, 152-155, 200-203, 248-251, 296-299, 344-347, "
      "518-520, 840-843, 1046-1048, 1574-1576 and spare bytes 54-56 of page 0 that the layout writes bytes of its "
      "own over in sockets 4, 3, 2, 1: those bytes are not programmed there, the rest of the block is"}},
};

u32 PagesOf(const sim::SimNand& nand, u32 block)
{
    u32 n = 0;
    for (const auto& [row, bytes] : nand.programmed())
        n += row / kJobPages == block ? 1 : 0;
    return n;
}

} // namespace

TEST(ReplacedPagesJobs, TheWarningNamesSocketsAndPagesOrBytes)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        nandjob::Job job(c.input());
        const nandjob::JobOutcome out = job.run();
        ExpectPassed(out);
        EXPECT_EQ(out.warnings, c.warnings);
        if (c.holds >= 0) {
            EXPECT_EQ(PagesOf(job.programmer().nand(c.holds), c.block), kJobPages);
        }
        if (c.left >= 0) {
            EXPECT_EQ(MarksOnly(job.programmer().nand(c.left), {c.block}), "");
        }
    }
}
