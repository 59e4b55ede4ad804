// Whole jobs of schemes that keep a bad-block table on the device: a first job on devices with
// factory bad blocks, then a second on the pages it left, without the marks, that powers up with
// "bad block detection" 2 so that each socket's bad blocks come from its table.
#pragma once

#include <array>
#include <map>
#include <set>
#include <vector>

#include "support/JobPages.h"

namespace testsupport {

using BadSets = std::array<std::set<u32>, 4>;

// The k-th good block (from 0) at or after `first`.
inline u32 NthGood(u32 first, u32 k, const std::set<u32>& bad)
{
    for (u32 b = first;; ++b)
        if (!bad.count(b) && k-- == 0)
            return b;
}

// The highest and the next-highest good block below `blocks`.
inline std::array<u32, 2> TopTwoGood(const std::set<u32>& bad, u32 blocks)
{
    std::array<u32, 2> top{};
    std::size_t n = 0;
    for (u32 b = blocks; b-- > 0 && n < 2;)
        if (!bad.count(b))
            top[n++] = b;
    return top;
}

// Runs a job on `bad` (factory marks), then again on the pages it left without the marks; both
// must leave `model(s, bad[s])` and the second must report the blocks `model_bad` gives.
template <class Model, class ModelBad>
void RunTwice(nandjob::JobInput input, const BadSets& bad, Model&& model, ModelBad&& model_bad)
{
    input.settings.set_number("bad block detection", 2);
    std::array<std::map<u32, JobPage>, 4> left;
    {
        nandjob::Job job(input);
        const nandjob::JobOutcome out = job.run();
        ExpectPassed(out);
        for (std::size_t s = 0; s < 4; ++s) {
            JobPages want = MarkedPages(bad[s]);
            for (const auto& [where, bytes] : model(s, bad[s]))
                want[where] = bytes;
            const sim::SimNand& nand = job.programmer().nand(static_cast<int>(s));
            EXPECT_EQ(Differences(nand, want), "") << "socket index " << s;
            for (const auto& [row, bytes] : nand.programmed())
                if (!bad[s].count(row / kJobPages))
                    left[s][row] = bytes;
        }
    }
    for (auto& sock : input.sockets)
        sock.bad_blocks.clear();
    nandjob::Job again(input);
    for (std::size_t s = 0; s < 4; ++s)
        for (const auto& [row, bytes] : left[s])
            again.programmer().nand(static_cast<int>(s)).load_page(row / kJobPages, row % kJobPages, bytes);
    const nandjob::JobOutcome out = again.run();
    ExpectPassed(out);
    for (std::size_t s = 0; s < 4; ++s) {
        const std::set<u32> taken = model_bad(bad[s]);
        EXPECT_EQ(Differences(again.programmer().nand(static_cast<int>(s)), model(s, taken)), "") << "socket " << s;
        ASSERT_TRUE(out.sockets[s].bad_blocks.has_value());
        EXPECT_EQ(out.sockets[s].bad_blocks->listed, std::vector<u32>(taken.begin(), taken.end())) << s;
    }
}

} // namespace testsupport
