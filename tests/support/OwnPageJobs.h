// Re-programming a device a job wrote while the data file's marks are not checked ("Check BB
// Marker In DataFile" = 0), so that a byte at the bad-block mark may be image data or the
// scheme's own: the first job runs on blank devices with "bad block detection" 0, the same job
// then runs on the devices it left. What must hold: the same job again passes every socket,
// leaves every device as the first job did and posts no line that a mark cannot be told from
// data; a mark set after the first job on a block keeps that block bad, or, where the bytes
// at the mark cannot tell a mark from the scheme's own, the event log names the block.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "support/JobPages.h"
#include "tools/job/Job.h"

namespace testsupport {

inline constexpr const char* kUntoldLine = "cannot be told apart";

// Programmed pages by row (block x pages + page), by socket index.
using Devices = std::array<std::map<u32, JobPage>, 4>;

// The settings of every job here: the data file's marks not checked, `detection`.
inline void SetReprogramming(nandjob::JobInput& input, u32 detection)
{
    input.settings.set_number("Check BB Marker In DataFile", 0);
    input.settings.set_number("bad block detection", detection);
}

// Scheme `id` on four good devices: an image of `blocks` blocks of ImagePage, its spare areas
// blank where `blank_spare`; erase, program and verify.
inline nandjob::JobInput ImageJob(u32 id, u32 blocks, bool blank_spare)
{
    std::vector<u32> data(blocks);
    for (u32 b = 0; b < blocks; ++b)
        data[b] = b;
    nandjob::JobInput input = JobOf(id, blocks, data, {});
    if (blank_spare)
        for (std::size_t at = 0; at < input.image->size(); at += kJobPage)
            std::fill_n(input.image->begin() + static_cast<std::ptrdiff_t>(at + kJobMain), kJobPage - kJobMain, u8{0xFF});
    return input;
}

// `input` on FPGA model `model`.
inline nandjob::JobInput OnModel(nandjob::JobInput input, nandjob::FpgaModel model)
{
    nandjob::select_fpga(input.settings, model);
    return input;
}

// `input` with another image of as many blocks: every main byte of every page changed.
inline nandjob::JobInput OtherImage(nandjob::JobInput input)
{
    for (std::size_t at = 0; at < input.image->size(); ++at)
        if (at % kJobPage < kJobMain)
            (*input.image)[at] = static_cast<u8>((*input.image)[at] ^ 0x5A);
    return input;
}

// The line the power-up posts for a mark it cannot tell from data: where a table was read back
// (`detection` not 0) a job wrote the device, else the bytes are only known to be no mark.
inline std::string UntoldLine(u32 block, int socket, u32 detection)
{
    return "Block " + std::to_string(block) + " reads bad by its mark on Skt" + std::to_string(4 - socket) + " over " +
           (detection != 0 ? "data a job wrote there" : "bytes that are not a mark as marks are made") +
           ", and the two cannot be told apart";
}

// `input` with `detection` on `devices` (none: blank devices with the sockets' factory bad
// blocks); `touch` may change a device after its pages are in place; `marks_checked` sets
// "Check BB Marker In DataFile" to 1. Answers the devices the job left.
inline Devices RunJob(const nandjob::JobInput& input, u32 detection, const Devices* devices,
                      nandjob::JobOutcome& out, const std::function<void(int, sim::SimNand&)>& touch = {},
                      bool marks_checked = false)
{
    nandjob::JobInput job_input = input;
    SetReprogramming(job_input, detection);
    if (marks_checked)
        job_input.settings.set_number("Check BB Marker In DataFile", 1);
    nandjob::Job job(std::move(job_input));
    for (int s = 0; s < 4; ++s) {
        sim::SimNand& nand = job.programmer().nand(s);
        if (devices)
            for (const auto& [row, bytes] : (*devices)[static_cast<std::size_t>(s)])
                nand.load_page(row / kJobPages, row % kJobPages, bytes);
        if (touch)
            touch(s, nand);
    }
    out = job.run();
    Devices left;
    for (int s = 0; s < 4; ++s)
        left[static_cast<std::size_t>(s)] = job.programmer().nand(s).programmed();
    return left;
}

// The first job: every populated socket passes. Answers the devices it left.
inline Devices FirstJob(const nandjob::JobInput& input)
{
    nandjob::JobOutcome out;
    Devices left = RunJob(input, 0, nullptr, out);
    EXPECT_FALSE(out.error) << out.error->what;
    EXPECT_EQ(out.exit_status(), 0) << "first job\n" << out.event_log;
    return left;
}

// The same job again on the first job's devices, once with each of `detections`, the last of
// them without verify: every socket passes, no mark is left untold, every device as it was.
inline void ExpectSameJobAgain(const nandjob::JobInput& input, const Devices& first,
                               std::initializer_list<u32> detections)
{
    u32 n = 0;
    for (const u32 detection : detections) {
        const bool verify = ++n < detections.size();
        SCOPED_TRACE("same job again, detection " + std::to_string(detection) + (verify ? "" : ", without verify"));
        nandjob::JobInput again = input;
        if (!verify)
            again.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
        nandjob::JobOutcome out;
        const Devices left = RunJob(again, detection, &first, out);
        ASSERT_FALSE(out.error) << out.error->what;
        EXPECT_EQ(out.exit_status(), 0) << out.event_log;
        EXPECT_EQ(out.event_log.find(kUntoldLine), std::string::npos) << out.event_log;
        for (std::size_t s = 0; s < 4; ++s)
            EXPECT_TRUE(left[s] == first[s]) << "socket index " << s << " differs from the first job's device";
    }
}

// What becomes of a block marked bad after the first job.
enum class MarkVerdict {
    Bad,        // listed bad, kept as marked, and no line
    UntoldGood, // the line names it; the table read back calls it good and the job writes it
    UntoldBad,  // the line names it; its mark counts and it is listed bad
    // A fixed byte of the scheme's own format stands at the mark, the mark's value: the page
    // is the scheme's, whole, and the block is taken as it is, without a line.
    Data,
};

struct MarkCase {
    const char* what;
    int socket;   // socket index
    u32 block;
    // The page whose mark byte alone is set to 0x00; kWholeSpare: the sim's mark (the whole
    // spare area of every mark page 0x00).
    u32 page;
    u32 mark_byte; // the spare byte of the mark, for a mark on one page
    u32 detection;
    MarkVerdict verdict;
    // For Bad, where the scheme reads a table back: a further job with detection 1 on the
    // devices the job left, the block's pages as the first job left them, still lists the block.
    bool table_lists = false;
    // The socket fails at power-up, its scheme's layout having no room without the block.
    bool socket_fails = false;
    // Further spare bytes of the page that the mark sets to 0x00: a mark of several bytes.
    std::vector<u32> also_cleared{};
};
inline constexpr u32 kWholeSpare = 0xFFFFFFFF;

inline bool Listed(const nandjob::JobOutcome& out, int socket, u32 block)
{
    const auto& report = out.sockets[static_cast<std::size_t>(socket)].bad_blocks;
    return report && std::find(report->listed.begin(), report->listed.end(), block) != report->listed.end();
}

// The job again on the first job's devices with the mark of `c` set; every other socket ends
// as in the same job again.
inline void ExpectMarkVerdict(const nandjob::JobInput& input, const Devices& first, const MarkCase& c)
{
    SCOPED_TRACE(std::string(c.what) + ", detection " + std::to_string(c.detection));
    std::map<u32, JobPage> marked; // the block's pages once marked, by row
    const auto mark = [&c, &marked](int s, sim::SimNand& nand) {
        if (s != c.socket)
            return;
        if (c.page == kWholeSpare) {
            nand.mark_bad(c.block, sim::bad_block_mark_pages(build_device()));
        } else {
            JobPage page = nand.page(c.block, c.page);
            // Only a fixed byte of the scheme's own may already be the mark's value; anywhere
            // else the case would show nothing.
            EXPECT_EQ(page[kJobMain + c.mark_byte] == 0x00, c.verdict == MarkVerdict::Data)
                << "page " << c.page << " holds 0x" << std::hex << int{page[kJobMain + c.mark_byte]} << " at the mark";
            page[kJobMain + c.mark_byte] = 0x00;
            for (const u32 at : c.also_cleared)
                page[kJobMain + at] = 0x00;
            nand.load_page(c.block, c.page, page);
        }
        for (const auto& [row, bytes] : nand.programmed())
            if (row / kJobPages == c.block)
                marked.emplace(row, bytes);
    };
    nandjob::JobOutcome out;
    const Devices left = RunJob(input, c.detection, &first, out, mark);
    ASSERT_FALSE(out.error) << out.error->what;
    EXPECT_EQ(out.exit_status(), c.socket_fails ? 1 : 0) << out.event_log;
    const std::size_t s = static_cast<std::size_t>(c.socket);
    EXPECT_EQ(out.sockets[s].result,
              c.socket_fails ? nandjob::SocketOutcome::Result::Failed : nandjob::SocketOutcome::Result::Passed);
    const bool untold = out.event_log.find(UntoldLine(c.block, c.socket, c.detection)) != std::string::npos;
    EXPECT_EQ(untold, c.verdict == MarkVerdict::UntoldGood || c.verdict == MarkVerdict::UntoldBad) << out.event_log;
    EXPECT_EQ(Listed(out, c.socket, c.block), c.verdict == MarkVerdict::Bad || c.verdict == MarkVerdict::UntoldBad)
        << out.event_log;
    for (std::size_t other = 0; other < 4; ++other)
        EXPECT_TRUE(other == s || left[other] == first[other]) << "socket index " << other;
    if (c.verdict == MarkVerdict::UntoldGood || c.verdict == MarkVerdict::Data)
        return;
    // A block taken as bad keeps what it held, its mark with it.
    std::map<u32, JobPage> kept;
    for (const auto& [row, bytes] : left[s])
        if (row / kJobPages == c.block)
            kept.emplace(row, bytes);
    EXPECT_TRUE(kept == marked) << "the marked block was erased or written";
    if (!c.table_lists)
        return;
    Devices unmarked = left;
    for (u32 p = 0; p < kJobPages; ++p) {
        const auto was = first[s].find(c.block * kJobPages + p);
        if (was != first[s].end())
            unmarked[s][c.block * kJobPages + p] = was->second;
    }
    nandjob::JobOutcome again;
    RunJob(input, 1, &unmarked, again);
    EXPECT_TRUE(Listed(again, c.socket, c.block)) << "the table written again does not list it\n" << again.event_log;
}

} // namespace testsupport
