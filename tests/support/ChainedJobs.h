// Re-programming as production does it: a first job on blank devices with the sockets' factory
// bad blocks, then a second job on the devices it left, with the same factory bad blocks and
// "bad block detection" on, so that the scheme takes each socket's bad blocks from what it wrote.
// What must hold whatever the scheme: every factory-bad block keeps its marks and holds nothing
// else after either job, no device block holds the pages of two image blocks, and the second
// job leaves every device as the first one did (the same placement), or refuses the socket
// with its line in both jobs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/JobPages.h"
#include "tools/job/Job.h"

namespace testsupport {

struct ChainedJobs {
    // The first job; the second runs it again with "bad block detection" set to each of
    // `detections` in turn, every time on the devices the first job left.
    nandjob::JobInput input;
    std::vector<u32> detections = {1, 2};
    // Sockets (bit i = socket index i) whose device the second job gets blank but for its
    // factory marks: a device that holds no table.
    u8 fresh = 0;
    // By socket index: the text of the event-log line that refuses the socket in every job;
    // empty where the socket passes.
    std::array<std::string, 4> refused{};
    // May look further at the first job.
    std::function<void(nandjob::Job&, const nandjob::JobOutcome&)> first_job;
};

// Where the pages of a factory-bad block differ from its marks alone; "" when none does.
inline std::string MarksOnly(const sim::SimNand& nand, const std::set<u32>& bad)
{
    const JobPages marks = MarkedPages(bad);
    for (const auto& [row, bytes] : nand.programmed()) {
        const std::pair<u32, u32> at{row / kJobPages, row % kJobPages};
        if (!bad.count(at.first))
            continue;
        const auto it = marks.find(at);
        if (it == marks.end() || it->second != bytes)
            return "bad block " + std::to_string(at.first) + " page " + std::to_string(at.second) + " is programmed";
    }
    for (const auto& [at, bytes] : marks)
        if (!nand.programmed().count(at.first * kJobPages + at.second))
            return "bad block " + std::to_string(at.first) + " lost its mark on page " + std::to_string(at.second);
    return "";
}

// The image block of each page content of an image; kSharedPage for a content that several
// image blocks share. Erased pages are left out.
using PageOwners = std::map<JobPage, u32>;
inline constexpr u32 kSharedPage = 0xFFFFFFFF;
inline PageOwners ImagePageOwners(const std::vector<u8>& image)
{
    PageOwners owner;
    const JobPage erased(kJobPage, 0xFF);
    for (std::size_t at = 0; at + kJobPage <= image.size(); at += kJobPage) {
        JobPage page(image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(at + kJobPage));
        if (page == erased)
            continue;
        const u32 block = static_cast<u32>(at / kJobPage / kJobPages);
        const auto [it, added] = owner.emplace(std::move(page), block);
        if (!added && it->second != block)
            it->second = kSharedPage;
    }
    return owner;
}

// A device block that holds pages of two image blocks, found by the pages' content (pages that
// several image blocks share tell nothing); "" when none does.
inline std::string OneImageBlockPerDeviceBlock(const PageOwners& owner, const sim::SimNand& nand)
{
    std::map<u32, u32> held; // device block -> image block
    for (const auto& [row, bytes] : nand.programmed()) {
        const auto it = owner.find(bytes);
        if (it == owner.end() || it->second == kSharedPage)
            continue;
        const u32 block = row / kJobPages;
        const auto [h, added] = held.emplace(block, it->second);
        if (!added && h->second != it->second)
            return "device block " + std::to_string(block) + " holds image blocks " + std::to_string(h->second) +
                   " and " + std::to_string(it->second);
    }
    return "";
}

// The outcome of one job of the chain: no job error, the refused sockets failed with their
// line, the others passed, and the devices' factory-bad blocks and image blocks as above.
inline void ExpectChainLink(const ChainedJobs& chain, const PageOwners& owners, nandjob::Job& job,
                            const nandjob::JobOutcome& out, const std::string& which)
{
    ASSERT_FALSE(out.error) << which << ": " << out.error->what << "\n" << out.event_log;
    for (std::size_t s = 0; s < 4; ++s) {
        const std::set<u32> bad(chain.input.sockets[s].bad_blocks.begin(), chain.input.sockets[s].bad_blocks.end());
        const sim::SimNand& nand = job.programmer().nand(static_cast<int>(s));
        EXPECT_EQ(MarksOnly(nand, bad), "") << which << ", socket index " << s;
        EXPECT_EQ(OneImageBlockPerDeviceBlock(owners, nand), "") << which << ", socket index " << s;
        const std::string& line = chain.refused[s];
        if (line.empty()) {
            EXPECT_EQ(out.sockets[s].result, nandjob::SocketOutcome::Result::Passed)
                << which << ", socket index " << s << "\n" << out.event_log;
            continue;
        }
        EXPECT_EQ(out.sockets[s].result, nandjob::SocketOutcome::Result::Failed) << which << ", socket index " << s;
        EXPECT_NE(out.event_log.find(line), std::string::npos) << which << ": " << line << "\n" << out.event_log;
    }
}

// Runs the chain; the second job's devices must equal the first job's, page for page.
inline void RunChained(const ChainedJobs& chain)
{
    ASSERT_TRUE(chain.input.image.has_value());
    const PageOwners owners = ImagePageOwners(*chain.input.image);
    std::array<std::map<u32, JobPage>, 4> left;
    {
        nandjob::Job job(chain.input);
        const nandjob::JobOutcome out = job.run();
        ExpectChainLink(chain, owners, job, out, "first job");
        if (chain.first_job)
            chain.first_job(job, out);
        for (std::size_t s = 0; s < 4; ++s)
            left[s] = job.programmer().nand(static_cast<int>(s)).programmed();
    }
    for (const u32 detection : chain.detections) {
        nandjob::JobInput input = chain.input;
        input.settings.set_number("bad block detection", detection);
        nandjob::Job again(std::move(input));
        for (std::size_t s = 0; s < 4; ++s) {
            if (chain.fresh & (1u << s))
                continue;
            for (const auto& [row, bytes] : left[s])
                again.programmer().nand(static_cast<int>(s)).load_page(row / kJobPages, row % kJobPages, bytes);
        }
        const nandjob::JobOutcome out = again.run();
        const std::string which = "second job, detection " + std::to_string(detection);
        ExpectChainLink(chain, owners, again, out, which);
        for (std::size_t s = 0; s < 4; ++s)
            EXPECT_TRUE(again.programmer().nand(static_cast<int>(s)).programmed() == left[s])
                << which << ": socket index " << s << " differs from the first job's";
    }
}

} // namespace testsupport
