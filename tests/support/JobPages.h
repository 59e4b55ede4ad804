// Whole jobs through the job runner on four simulated devices of this build's geometry: an
// image with data in a few blocks and erased elsewhere, and what each device's programmed pages
// must be, worked out in the test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/DeviceDefinition.h"
#include "sim/Programmer.h"
#include "tools/job/Job.h"

namespace testsupport {

constexpr u32 kJobPages = 64, kJobMain = 2048, kJobPage = 2048 + 128;

using JobPage = std::vector<u8>;
// Programmed pages by (device block, page).
using JobPages = std::map<std::pair<u32, u32>, JobPage>;

// Page `page` of image block `block`: a pattern with spare bytes 0 to 2, where the schemes
// keep their bad-block marks, left 0xFF.
inline JobPage ImagePage(u32 block, u32 page)
{
    JobPage p(kJobPage);
    for (u32 i = 0; i < kJobPage; ++i)
        p[i] = static_cast<u8>(i * 11 + page * 7 + block * 31);
    p[kJobMain] = p[kJobMain + 1] = p[kJobMain + 2] = 0xFF;
    return p;
}

// The marked pages of a device's factory bad blocks.
inline JobPages MarkedPages(const std::set<u32>& bad)
{
    JobPages pages;
    for (u32 b : bad)
        for (u32 p : sim::bad_block_mark_pages(build_device())) {
            JobPage marked(kJobPage, 0xFF);
            std::fill(marked.begin() + kJobMain, marked.end(), u8{0x00});
            pages[{b, p}] = marked;
        }
    return pages;
}

// Where `nand`'s programmed pages first differ from `expected`; "" when they are the same.
inline std::string Differences(const sim::SimNand& nand, const JobPages& expected)
{
    const auto at = [](u32 block, u32 page) { return "block " + std::to_string(block) + " page " + std::to_string(page); };
    for (const auto& [row, bytes] : nand.programmed()) {
        const u32 block = row / kJobPages, page = row % kJobPages;
        const auto it = expected.find({block, page});
        if (it == expected.end())
            return at(block, page) + " is programmed";
        if (bytes != it->second)
            return at(block, page) + " differs";
    }
    for (const auto& [where, bytes] : expected)
        if (!nand.programmed().count(where.first * kJobPages + where.second))
            return at(where.first, where.second) + " is erased";
    return "";
}

// As Differences, with a page programmed all 0xFF taken as erased either way: where a scheme
// hands a blank page, whether the algorithm writes it does not show on the device.
inline std::string DifferencesBlankAlike(const sim::SimNand& nand, const JobPages& expected)
{
    const auto at = [](u32 block, u32 page) { return "block " + std::to_string(block) + " page " + std::to_string(page); };
    const auto blank = [](const JobPage& p) { return std::all_of(p.begin(), p.end(), [](u8 b) { return b == 0xFF; }); };
    for (const auto& [row, bytes] : nand.programmed()) {
        const u32 block = row / kJobPages, page = row % kJobPages;
        const auto it = expected.find({block, page});
        if (it == expected.end() ? !blank(bytes) : bytes != it->second)
            return at(block, page) + (it == expected.end() ? " is programmed" : " differs");
    }
    for (const auto& [where, bytes] : expected)
        if (!nand.programmed().count(where.first * kJobPages + where.second) && !blank(bytes))
            return at(where.first, where.second) + " is erased";
    return "";
}

// A job's input: scheme `id`, an image of `image_blocks` blocks holding ImagePage in
// `data_blocks` and 0xFF elsewhere, the sockets' factory bad blocks; erase, program, verify.
inline nandjob::JobInput JobOf(u32 id, u32 image_blocks, const std::vector<u32>& data_blocks,
                               const std::array<std::set<u32>, 4>& bad)
{
    nandjob::JobInput input;
    input.settings.set_number("Bad block handling type", id);
    nandjob::select_fpga(input.settings, nandjob::FpgaModel::StateMachine);
    std::vector<u8> image(std::size_t{image_blocks} * kJobPages * kJobPage, 0xFF);
    for (u32 b : data_blocks)
        for (u32 p = 0; p < kJobPages; ++p) {
            const JobPage page = ImagePage(b, p);
            std::copy(page.begin(), page.end(), image.begin() + (std::size_t{b} * kJobPages + p) * kJobPage);
        }
    input.image = std::move(image);
    for (std::size_t s = 0; s < 4; ++s)
        input.sockets[s].bad_blocks.assign(bad[s].begin(), bad[s].end());
    input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program, nandjob::Operation::Verify};
    return input;
}

// A job that ran to its end with every socket passed and every operation answered 0.
inline void ExpectPassed(const nandjob::JobOutcome& out)
{
    ASSERT_FALSE(out.error) << out.error->what;
    EXPECT_EQ(out.exit_status(), 0) << out.event_log;
    EXPECT_TRUE(out.failures.empty());
    for (const nandjob::OperationResult& r : out.results)
        EXPECT_EQ(r.code.value_or(0), 0u) << r.operation;
}

// Runs a job that should pass on every socket and compares each device's programmed pages with
// expected(socket index).
template <class Expected>
void RunAndCompare(nandjob::JobInput input, Expected&& expected)
{
    nandjob::Job job(std::move(input));
    const nandjob::JobOutcome out = job.run();
    ASSERT_EQ(out.exit_status(), 0) << (out.error ? out.error->what : out.stopped) << "\n" << out.event_log;
    EXPECT_TRUE(out.failures.empty());
    for (std::size_t s = 0; s < 4; ++s)
        EXPECT_EQ(Differences(job.programmer().nand(static_cast<int>(s)), expected(s)), "") << "socket index " << s;
}

// Runs a job on devices with `bad` as factory marks (with "bad block detection" 2), then again on
// the pages it left outside those blocks, the marks taken away: the first must leave the marked
// pages and `model(s, bad[s])`, the second `model(s, taken(bad[s]))` and report the blocks
// `taken(bad[s])` as bad. `first_job(job, outcome)` may look further at the first job.
template <class Model, class Taken, class FirstJob>
void RunTwice(nandjob::JobInput input, const std::array<std::set<u32>, 4>& bad, Model&& model, Taken&& taken,
              FirstJob&& first_job)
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
        first_job(job, out);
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
        const std::set<u32> b = taken(bad[s]);
        EXPECT_EQ(Differences(again.programmer().nand(static_cast<int>(s)), model(s, b)), "") << "socket " << s;
        ASSERT_TRUE(out.sockets[s].bad_blocks.has_value());
        EXPECT_EQ(out.sockets[s].bad_blocks->listed, std::vector<u32>(b.begin(), b.end())) << s;
    }
}

template <class Model, class Taken>
void RunTwice(nandjob::JobInput input, const std::array<std::set<u32>, 4>& bad, Model&& model, Taken&& taken)
{
    RunTwice(std::move(input), bad, model, taken, [](nandjob::Job&, const nandjob::JobOutcome&) {});
}

} // namespace testsupport
