// Whole jobs of the KUV boot-area schemes (ids 127 and 169) in which one socket is short of
// reserve blocks: that socket fails at power-up with its own line, the others are programmed as
// they are without it, with verify or without.
#include <gtest/gtest.h>

#include <string>

#include "support/RefusalJobs.h"
#include "tests/schemes/partition/layout_jobs.h"

using namespace testsupport;
using layoutjobs::SetVerify;

namespace {
std::set<u32> BlockRun(u32 first, u32 last)
{
    std::set<u32> blocks;
    for (u32 b = first; b <= last; ++b)
        blocks.insert(b);
    return blocks;
}

nandjob::JobInput Input(u32 id, const std::set<u32>& bad_in_socket_4, bool verify)
{
    nandjob::JobInput input = JobOf(id, 16, layoutjobs::AllBlocks(16), {{bad_in_socket_4, {}, {5}, {}}});
    SetVerify(input, verify);
    return input;
}
} // namespace

// 33 bad blocks in the working part: over the limit of both ids, and more than the 32 reserve
// blocks can take.
TEST(KuvShortageJob, OverTheLimitFailsTheSocketAlone)
{
    const std::pair<u32, std::string> cases[] = {
        {127, "Too many bad blocks in SKT4 (33 bad blks)"},
        {169, "Too many bad blocks in Boot Storage Area of SKT4 (33 bad blks)"},
    };
    for (const auto& [id, line] : cases)
        for (const bool verify : {false, true}) {
            SCOPED_TRACE(std::to_string(id) + (verify ? ", with verify" : ", without verify"));
            ExpectSocketFailedAlone(Input(id, BlockRun(3, 35), verify), 0, line);
        }
}

// Id 169 with a limit of 40: 33 bad blocks in the working part pass the count, but the reserve
// part holds 32 blocks.
TEST(KuvShortageJob, ReserveUsedUpFailsTheSocketAlone)
{
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        nandjob::JobInput input = Input(169, BlockRun(3, 35), verify);
        input.settings.set_number("# of Allowable Bad Blocks in Boot Area", 40);
        ExpectSocketFailedAlone(input, 0, "Too many bad blocks in Device on SKT4");
    }
}
