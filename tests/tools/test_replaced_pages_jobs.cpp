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
