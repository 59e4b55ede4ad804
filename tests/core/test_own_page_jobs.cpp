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

// A scheme's own page is its own only where its layout keeps one. Each row: the scheme, the
// block where the first job left an own page with a byte at the mark, and the mark's spare byte.
// The same job again finds its own pages and passes; a copy of such a page on page 0 or 1 of a
// block the layout keeps none on, as it is or with the mark byte 0x00, is a mark: the block is
// listed bad and kept as it is.
TEST(OwnPageJobs, AnOwnPageWhereTheLayoutKeepsNoneIsAMark)
{
    struct OwnRow {
        u32 id;
        const char* what;
        u32 own_block;
        u32 mark_byte;
        std::function<nandjob::JobInput()> job;
    };
    const OwnRow rows[] = {
        {193, "BCM reserve table page", 1952, 9,
         [] {
             nandjob::JobInput input = ImageJob(193, 16, true);
             input.settings.set_number("BB: mark position", 9);
             return input;
         }},
        {148, "ZQV table page", 2047, 8,
         [] {
             nandjob::JobInput input = ImageJob(148, 16, true);
             input.settings.set_number("Bad Block Table Size", 40);
             input.settings.set_number("Bit Mask Table Size", 256);
             input.settings.set_number("BB: mark position", 8);
             return input;
         }},
        {269, "SNS partition page", 0, 3, [] { return RowJob(Rows().back(), false); }},
    };
    constexpr int kSocket = 2;
    constexpr u32 kElsewhere = 1000; // no layout here keeps a page there
    for (const OwnRow& r : rows) {
        SCOPED_TRACE("id " + std::to_string(r.id) + ": " + r.what);
        const nandjob::JobInput input = r.job();
        const Devices first = FirstJob(input);
        ExpectSameJobAgain(input, first, {0, 1});
        // The first of the block's mark pages whose byte at the mark the scheme wrote.
        const std::map<u32, JobPage>& device = first[kSocket];
        u32 page = kJobPages;
        for (const u32 p : {0u, 1u}) {
            const auto at = device.find(r.own_block * kJobPages + p);
            if (at != device.end() && at->second[kJobMain + r.mark_byte] != 0xFF) {
                page = p;
                break;
            }
        }
        ASSERT_LT(page, kJobPages) << "no own page with a byte at the mark on block " << r.own_block;
        // The copy as it is, its own byte at the mark reading bad, and with that byte 0x00.
        for (const bool marked : {false, true}) {
            SCOPED_TRACE(marked ? "the mark byte 0x00" : "the page as it is");
            JobPage copy = device.at(r.own_block * kJobPages + page);
            if (marked)
                copy[kJobMain + r.mark_byte] = 0x00;
            const auto put = [&](int s, sim::SimNand& nand) {
                if (s == kSocket)
                    nand.load_page(kElsewhere, page, copy);
            };
            nandjob::JobOutcome out;
            const Devices left = RunJob(input, 0, &first, out, put);
            ASSERT_FALSE(out.error) << out.error->what;
            EXPECT_EQ(out.exit_status(), 0) << out.event_log;
            EXPECT_TRUE(Listed(out, kSocket, kElsewhere)) << out.event_log;
            const auto kept = left[kSocket].find(kElsewhere * kJobPages + page);
            EXPECT_TRUE(kept != left[kSocket].end() && kept->second == copy) << "the copy was erased or written";
        }
    }
}
