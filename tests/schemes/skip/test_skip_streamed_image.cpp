// Whole jobs of skip layouts on the FPGA's mass-storage engine, whose pages are the image's own
// but not for every socket or every page. "Skip End Free Pages" (341) leaves out the trailing
// free pages of the last block (gang pages without data): its jobs pass on the engine and leave
// the pages the state machine leaves, with verify and without. A layout whose pages the engine's
// stream cannot carry whatever the devices hold is refused at Initialize there, with nothing
// touched: "None_IgnoreBB" (273) leaves a block out of the socket where it is bad, a per-socket
// page of the window's own data; "Skip_iMX51_2Kpage" (197) writes each socket's own table page.
// "BBM_ReadBack" (140) leaves a block out of the socket that lists it bad, and the others take it:
// where the block holds data that socket fails at power-up, and the others take the block's pages
// from the stream; a blank block needs no transfer, and every socket passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>

#include "support/RefusalJobs.h"

using namespace testsupport;

namespace {
using Model = nandjob::FpgaModel;

struct Case {
    const char* what;
    std::function<nandjob::JobInput()> input;
};

nandjob::JobInput Blank(nandjob::JobInput in, u32 block, u32 first_page)
{
    const auto at = [block](u32 page) { return (std::size_t{block} * kJobPages + page) * kJobPage; };
    std::fill(in.image->begin() + static_cast<std::ptrdiff_t>(at(first_page)),
              in.image->begin() + static_cast<std::ptrdiff_t>(at(kJobPages)), u8{0xFF});
    return in;
}

std::vector<u32> Blocks(u32 n)
{
    std::vector<u32> blocks(n);
    std::iota(blocks.begin(), blocks.end(), 0u);
    return blocks;
}

// Pages 10 .. 63 of image block 23, the last, are free; on the other blocks, socket index 0
// (DUT4) has block 6 bad, which the skip passes over. 140 leaves blank image block 5 out of
// socket index 0, where it is bad.
const Case kCases[] = {
    {"341, trailing free pages", [] { return Blank(JobOf(341, 24, Blocks(24), {}), 23, 10); }},
    {"341, trailing free pages and a bad block",
     [] { return Blank(JobOf(341, 24, Blocks(24), {{{6}, {}, {}, {}}}), 23, 10); }},
    {"140, blank image block 5 on a bad block of socket 4",
     [] { return JobOf(140, 8, {0, 1, 2, 3, 4, 6, 7}, {{{5, 2047}, {}, {}, {}}}); }},
};
} // namespace

TEST(SkipStreamedImage, PagesWithoutDataRunAsOnTheStateMachine)
{
    for (const Case& c : kCases)
        for (bool verify : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (verify ? ", verify" : ""));
            std::unique_ptr<nandjob::Job> jobs[2];
            for (const Model model : {Model::MassStorage, Model::StateMachine}) {
                nandjob::JobInput in = c.input();
                nandjob::select_fpga(in.settings, model);
                if (!verify)
                    in.operations.pop_back();
                jobs[model == Model::StateMachine] = std::make_unique<nandjob::Job>(std::move(in));
                ExpectPassed(jobs[model == Model::StateMachine]->run());
            }
            for (int s = 0; s < 4; ++s)
                EXPECT_EQ(jobs[0]->programmer().nand(s).programmed(), jobs[1]->programmer().nand(s).programmed())
                    << "socket index " << s;
        }
}

// Which blocks 273 leaves out of a socket is known only at power-up: the job is refused whatever
// the devices hold, here blank ones and an image with block 6 blank. 197's table pages are in
// every job.
TEST(SkipStreamedImage, LayoutsTheStreamCannotCarryRefused)
{
    const Case cases[] = {
        {"273, a block left out of a socket", [] { return JobOf(273, 8, {0, 1, 2, 3, 4, 5, 7}, {}); }},
        {"197, each socket's own table pages",
         [] {
             nandjob::JobInput in = JobOf(197, 8, Blocks(8), {});
             in.settings.set_number("SMP Partition Number", 1);
             in.settings.set_number("SMP Partition 1 Start", 0);
             in.settings.set_number("SMP Partition 1 End", 16 * 131072 - 1);
             in.settings.set_number("SMP Partition 1 Length", 8 * 131072);
             return in;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nandjob::JobInput in = c.input();
        nandjob::select_fpga(in.settings, Model::MassStorage);
        ExpectRefusedUntouched(std::move(in), "SX not compatible with this BBM\n", "..\\vuvaraz");
    }
}

// 140 leaves a block out of the socket that lists it bad: that socket fails at power-up, for its
// bad block under image data as on every path. The other sockets pass, with the pages they hold
// without that bad block.
TEST(SkipStreamedImage, SocketThatABlockIsLeftOutOfFailsAtPowerUp)
{
    struct SocketCase {
        const char* what;
        std::function<nandjob::JobInput()> input;
        int failing; // socket index
        const char* line;
    };
    const SocketCase cases[] = {
        {"140, image data on bad blocks 0 to 2 of socket 2", [] { return JobOf(140, 8, Blocks(8), {{{}, {}, {0, 1, 2}, {}}}); },
         2, "Bad block 0 cannot take its image data on Skt2"},
    };
    for (const SocketCase& c : cases)
        for (bool verify : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (verify ? ", verify" : ""));
            nandjob::JobInput in = c.input();
            nandjob::select_fpga(in.settings, Model::MassStorage);
            if (!verify)
                in.operations.pop_back();
            ExpectSocketFailedAlone(in, c.failing, c.line);
        }
}
