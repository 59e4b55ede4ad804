// Jorvane RBA style (222) re-programming its own devices through the job runner: a second job
// takes each socket's bad blocks from the relocation table the first job wrote only when every
// entry is one this job writes with its settings. A table written in the other swap mode (its
// halves read the other way round) fails its socket at power-up with a line, the device as the
// first job left it, factory marks and all; the same settings take the table and keep the first
// job's placement. A small reserve keeps the table short: the slots behind its entries hold the
// image's own bytes, which the read-back must not take for entries.
#include <gtest/gtest.h>

#include "support/ChainedJobs.h"
#include "support/JobPages.h"
#include "tools/job/Job.h"

using namespace testsupport;

namespace {
using Ops = std::vector<nandjob::Operation>;
const Ops kProgram = {nandjob::Operation::Erase, nandjob::Operation::Program};
const Ops kProgramVerify = {nandjob::Operation::Erase, nandjob::Operation::Program, nandjob::Operation::Verify};

constexpr u32 kTablePage = 63;
constexpr u32 kAbsent = 0xFFFFFFFF; // "Jor: Data Swap Mode" left out: mode 2

// Host socket 1 (index 3) with factory-bad blocks 5 and 10, the others without.
const std::array<std::set<u32>, 4> kBad = {{{}, {}, {}, {5, 10}}};

// A job of 16 reserve blocks on a 12-block image whose table sector (block 0, page 63, bytes
// 1024 on) is erased, the factory marks read unless a table tells, in swap mode `mode`.
nandjob::JobInput Input(u32 mode, const Ops& ops)
{
    std::vector<u32> data(12);
    for (u32 b = 0; b < data.size(); ++b)
        data[b] = b;
    nandjob::JobInput in = JobOf(222, 12, data, kBad);
    in.operations = ops;
    in.settings.set_number("Jor: Manufactory ID", 0x2C);
    in.settings.set_number("Jor: Device ID", 0xDA);
    in.settings.set_number("Jor: Number of Reserved blocks", 16);
    in.settings.set_number("Check BB Marker In DataFile", 0);
    in.settings.set_number("bad block detection", 2);
    if (mode != kAbsent)
        in.settings.set_number("Jor: Data Swap Mode", mode);
    std::fill_n(in.image->begin() + kTablePage * kJobPage + 1024, 1024, u8{0xFF});
    return in;
}

// Runs `first`, then `second` on the devices the first left: every socket but index 3 passes
// both jobs; socket index 3 passes the first and fails the second at power-up with `line`, its
// device as the first job left it.
void ExpectSecondFailsSocket(const nandjob::JobInput& first, const nandjob::JobInput& second, const std::string& line)
{
    std::array<std::map<u32, JobPage>, 4> left;
    {
        nandjob::Job job(first);
        ExpectPassed(job.run());
        for (std::size_t s = 0; s < 4; ++s)
            left[s] = job.programmer().nand(static_cast<int>(s)).programmed();
    }
    nandjob::Job again(second);
    for (std::size_t s = 0; s < 4; ++s)
        for (const auto& [row, bytes] : left[s])
            again.programmer().nand(static_cast<int>(s)).load_page(row / kJobPages, row % kJobPages, bytes);
    const nandjob::JobOutcome out = again.run();
    ASSERT_FALSE(out.error) << out.error->what;
    EXPECT_NE(out.event_log.find(line), std::string::npos) << out.event_log;
    ASSERT_EQ(out.failures.size(), 1u);
    EXPECT_EQ(out.failures[0].report.mask, 0x8u);
    EXPECT_EQ(out.failures[0].during, "power-up");
    for (std::size_t s = 0; s < 4; ++s) {
        const sim::SimNand& nand = again.programmer().nand(static_cast<int>(s));
        EXPECT_EQ(MarksOnly(nand, kBad[s]), "") << "socket index " << s;
        EXPECT_EQ(out.sockets[s].result,
                  s == 3 ? nandjob::SocketOutcome::Result::Failed : nandjob::SocketOutcome::Result::Passed)
            << "socket index " << s << "\n" << out.event_log;
        if (s == 3) {
            EXPECT_EQ(nand.usage().erases, 0u);
            EXPECT_TRUE(nand.programmed() == left[s]);
        }
    }
}
} // namespace

// Swap mode 1 writes the entry {5, 2047} as 05 00 FF 07, which mode 2 reads as {2047, 5}, and the
// other way round: the first entry's replacement is not the block below the reserve's next
// block, so the table is not one these settings write.
TEST(JorvaneReprogramming, TableOfTheOtherSwapModeFailsItsSocket)
{
    const std::string line = "Relocation table entry 0 {block 2047, replacement 5} is not one these settings write, "
                             "on DUT1 \n";
    for (const Ops& ops : {kProgram, kProgramVerify}) {
        SCOPED_TRACE(ops.size());
        ExpectSecondFailsSocket(Input(1, ops), Input(kAbsent, ops), line);
        ExpectSecondFailsSocket(Input(kAbsent, ops), Input(1, ops), line);
    }
}

// The same swap mode in both jobs: the table is taken (block 0 carries the code's 0x00 at the
// mark byte, so a mark scan would fail every socket) and the placement stays.
TEST(JorvaneReprogramming, SameSwapModeTakesTheTable)
{
    for (const Ops& ops : {kProgram, kProgramVerify}) {
        ChainedJobs chain;
        chain.input = Input(1, ops);
        RunChained(chain);
    }
}

// 8 reserve blocks, the image's data in every byte of block 0's table sector: each table ends in
// an empty slot, so the image's bytes behind it are not read as entries, and every device
// re-programs with the first job's placement, in every swap mode.
TEST(JorvaneReprogramming, ShortTableAmongTheImagesBytes)
{
    std::vector<u32> data(16);
    for (u32 b = 0; b < data.size(); ++b)
        data[b] = b;
    const std::array<std::set<u32>, 4> bad = {{{}, {}, {}, {2, 9}}};
    for (const Ops& ops : {kProgram, kProgramVerify}) {
        for (u32 mode : {0u, 1u, 2u}) {
            SCOPED_TRACE(mode);
            ChainedJobs chain;
            chain.input = JobOf(222, 16, data, bad);
            chain.input.operations = ops;
            chain.input.settings.set_number("Jor: Manufactory ID", 0x2C);
            chain.input.settings.set_number("Jor: Device ID", 1);
            chain.input.settings.set_number("Jor: Number of Reserved blocks", 8);
            chain.input.settings.set_number("Jor: Data Swap Mode", mode);
            chain.input.settings.set_number("Check BB Marker In DataFile", 0);
            chain.first_job = [&](nandjob::Job& job, const nandjob::JobOutcome&) {
                // Socket index 3: two entries, the empty slot, then the image's bytes.
                const JobPage page = job.programmer().nand(3).page(0, kTablePage);
                const JobPage image = ImagePage(0, kTablePage);
                EXPECT_EQ(JobPage(page.begin() + 1032, page.begin() + 1036), JobPage(4, 0xFF));
                EXPECT_EQ(JobPage(page.begin() + 1036, page.begin() + 1536),
                          JobPage(image.begin() + 1036, image.begin() + 1536));
            };
            RunChained(chain);
        }
    }
}
