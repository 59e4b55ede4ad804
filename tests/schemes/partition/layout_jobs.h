// What the whole jobs at the partition layouts' edges share: an image that holds data in every
// block, and the job's operations with verify or without (a verdict is the same either way).
#pragma once

#include <numeric>
#include <vector>

#include "tools/job/JobInput.h"

namespace layoutjobs {

// Image blocks 0 .. blocks - 1, each of them holding data.
inline std::vector<u32> AllBlocks(u32 blocks)
{
    std::vector<u32> data(blocks);
    std::iota(data.begin(), data.end(), 0u);
    return data;
}

// Erase and program, then verify where asked.
inline void SetVerify(nandjob::JobInput& input, bool verify)
{
    input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
    if (verify)
        input.operations.push_back(nandjob::Operation::Verify);
}

} // namespace layoutjobs
