// Whole jobs of two skip layouts on the FPGA's mass-storage engine, whose pages are the image's
// own but not for every socket or every page. "Skip End Free Pages" (341) leaves out the
// trailing free pages of the last block (gang pages without data): its jobs pass on the engine
// and leave the pages the state machine leaves, with verify and without. "None_IgnoreBB" (273)
// leaves a block out of the socket where it is bad, a per-socket page of the window's own data
// that the engine's stream cannot carry: its jobs are refused at Initialize there, with nothing
// touched.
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
// (DUT4) has block 6 bad, which the skip passes over.
const Case kCases[] = {
    {"341, trailing free pages", [] { return Blank(JobOf(341, 24, Blocks(24), {}), 23, 10); }},
    {"341, trailing free pages and a bad block",
     [] { return Blank(JobOf(341, 24, Blocks(24), {{{6}, {}, {}, {}}}), 23, 10); }},
};
} // namespace

TEST(SkipStreamedImage, TrailingFreePagesRunAsOnTheStateMachine)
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

// Which blocks a socket leaves out is known only at power-up: the job is refused whatever the
// devices hold, here blank ones and an image with block 6 blank.
TEST(SkipStreamedImage, BlockLeftOutOfASocketRefused)
{
    nandjob::JobInput in = JobOf(273, 8, {0, 1, 2, 3, 4, 5, 7}, {});
    nandjob::select_fpga(in.settings, Model::MassStorage);
    ExpectRefusedUntouched(std::move(in), "SX not compatible with this BBM\n", "..\\vuvaraz");
}
