// Whole jobs over the schemes that tell their own pages on the device, while the data file's
// marks are not checked ("Check BB Marker In DataFile" = 0): a fresh block all 0x00 reads as
// marks are made, whatever the scheme's own-page check says of it, and stays bad, filled with
// zeros or not, in the first job and in the same job again; an image whose spare areas are all
// 0x00 is data, and the same job again passes with no block taken as bad.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "schemes/partition/slot_jobs.h"
#include "support/OwnPageJobs.h"
#include "tests/schemes/bbt/mp_bbt_model.h"

using namespace testsupport;

namespace {

struct Row {
    u32 id;
    const char* what;
    u32 blocks;
    std::function<void(sim::Settings&)> settings;
};

// Two partitions of six image blocks, 0 to 9 and 12 to 21, attributes 0, in `slots` slots.
void TwoPartitions(sim::Settings& s, u32 slots = 16)
{
    slottest::set_slots(s, {{0, 9, 6}, {12, 21, 6}}, slots);
    slottest::set_attributes(s, std::vector<u32>(slots, 0), slots);
}

const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows = {
        {1, "skip, no own pages", 16, [](sim::Settings&) {}},
        {285, "ST table, parity at the mark", 16, [](sim::Settings& s) { s.set_number("BB: mark position", 40); }},
        {323, "frame tables and markers", 24,
         [](sim::Settings& s) {
             TwoPartitions(s);
             s.set_number("Spare area size in data file", 12);
             s.set_number("BB: mark position", 12);
         }},
        {335, "V3 tables, BCH-18 parity", 24, [](sim::Settings& s) { TwoPartitions(s, 256); }},
        {302, "replacement table chunks", 16,
         [](sim::Settings& s) {
             mpbbttest::SetPartitions(s);
             s.set_number("BB: mark position", 84);
         }},
        {269, "SNS parity on every page", 16,
         [](sim::Settings& s) {
             for (u32 n = 1; n <= 8; ++n) {
                 s.set_number("SNS Partition " + std::to_string(n) + " Start", n == 1 ? 0 : 0xFFFFFFFF);
                 s.set_number("SNS Partition " + std::to_string(n) + " Size", n == 1 ? 2048 * 64 : 0);
             }
             s.set_number("BB: mark position", 3);
         }},
    };
    return rows;
}

nandjob::JobInput RowJob(const Row& r, bool zero_spare)
{
    nandjob::JobInput input = ImageJob(r.id, r.blocks, false);
    r.settings(input.settings);
    if (zero_spare)
        for (std::size_t at = 0; at < input.image->size(); at += kJobPage)
            std::fill_n(input.image->begin() + static_cast<std::ptrdiff_t>(at + kJobMain), kJobPage - kJobMain, u8{0x00});
    return input;
}

bool AllZero(const JobPage& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](u8 v) { return v == 0x00; });
}

} // namespace

TEST(OwnPageJobs, AnAllZeroBlockStaysBadWithAndWithoutTheZeroFill)
{
    constexpr int kSocket = 1;
    constexpr u32 kBlock = 30; // no layout here needs it
    for (const Row& r : Rows())
        for (const bool fill : {false, true}) {
            SCOPED_TRACE("id " + std::to_string(r.id) + ": " + r.what + (fill ? ", zero fill" : ""));
            nandjob::JobInput input = RowJob(r, false);
            if (fill)
                input.settings.set_number("Fill00 to Initial BB", 1);
            const auto zeros = [](int s, sim::SimNand& nand) {
                if (s == kSocket)
                    for (u32 p = 0; p < kJobPages; ++p)
                        nand.load_page(kBlock, p, JobPage(kJobPage, 0x00));
            };
            nandjob::JobOutcome out;
            const Devices first = RunJob(input, 0, nullptr, out, zeros);
            ASSERT_FALSE(out.error) << out.error->what;
            EXPECT_EQ(out.exit_status(), 0) << out.event_log;
            EXPECT_TRUE(Listed(out, kSocket, kBlock)) << out.event_log;
            for (u32 p = 0; p < kJobPages; ++p)
                EXPECT_TRUE(AllZero(first[kSocket].at(kBlock * kJobPages + p))) << "page " << p;
            if (!fill)
                continue;
            const Devices again = RunJob(input, 0, &first, out);
            ASSERT_FALSE(out.error) << out.error->what;
            EXPECT_EQ(out.exit_status(), 0) << "same job again\n" << out.event_log;
            EXPECT_TRUE(Listed(out, kSocket, kBlock)) << out.event_log;
            EXPECT_TRUE(again == first) << "the same job again wrote otherwise";
        }
}

TEST(OwnPageJobs, AZeroPaddedImageIsDataInTheSameJobAgain)
{
    for (const Row& r : Rows()) {
        SCOPED_TRACE("id " + std::to_string(r.id) + ": " + r.what);
        const nandjob::JobInput input = RowJob(r, true);
        const Devices first = FirstJob(input);
        nandjob::JobOutcome out;
        const Devices again = RunJob(input, 0, &first, out);
        ASSERT_FALSE(out.error) << out.error->what;
        EXPECT_EQ(out.exit_status(), 0) << out.event_log;
        EXPECT_EQ(out.event_log.find(kUntoldLine), std::string::npos) << out.event_log;
        for (int s = 0; s < 4; ++s) {
            const auto& report = out.sockets[static_cast<std::size_t>(s)].bad_blocks;
            ASSERT_TRUE(report);
            EXPECT_TRUE(report->listed.empty()) << "socket index " << s << "\n" << out.event_log;
        }
        EXPECT_TRUE(again == first) << "the same job again wrote otherwise";
    }
}
