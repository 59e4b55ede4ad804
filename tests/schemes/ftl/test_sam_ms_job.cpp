// A whole job of Samsung Windows CE style (id 16) through the job runner on four simulated
// devices of this build's geometry: data in a few image blocks, the image's first page on each
// socket's table block, the rest one page down, bad blocks replaced from the top; erase, program
// and verify. Every programmed page of every device is compared with a model worked out here:
// the table counted out block by block and its pages written slot by slot.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/JobPages.h"
#include "support/RefusalJobs.h"
#include "tests/ecc/hamming_reference.h"

using namespace testsupport;

namespace {
constexpr u32 kBlocks = 2048, kMaxBad = 40, kTable = kBlocks - kMaxBad - 1;
const std::array<std::set<u32>, 4> kBad = {{{}, {5, 2047}, {10, 2046}, {1, 2, 2040}}};
// Image block kTable's first page goes to the page before it; its other pages have no place on
// the device, so an image with data there is refused (SamMsJob.ImageDataUnderTheTableRefused).
const std::vector<u32> kData = {0, 1, 2, 5, 10, kTable - 1};

struct Table {
    u32 block = kBlocks - 1;
    u32 count = 0;
    std::vector<u16> slots; // slot b + 1 of block b
};

Table TableOf(const std::set<u32>& bad)
{
    Table t;
    while (bad.count(t.block)) {
        --t.block;
        ++t.count;
    }
    t.slots.assign(kBlocks + 1, 0xFFFF);
    u32 next = t.block - 1;
    for (u32 b : bad) { // ascending
        ++t.count;
        while (bad.count(next)) {
            --next;
            ++t.count;
        }
        t.slots[b + 1] = static_cast<u16>(next--);
    }
    t.slots[0] = static_cast<u16>(t.count);
    return t;
}

// Table pages of 1024 slots, low byte first; a full page ends with image page 0's spare area
// carrying the code of its first 512 bytes at bytes 8 to 10.
std::vector<JobPage> TablePages(const Table& t)
{
    std::vector<JobPage> pages;
    for (std::size_t first = 0; first < t.slots.size(); first += 1024) {
        JobPage p(kJobPage, 0xFF);
        const std::size_t n = std::min<std::size_t>(1024, t.slots.size() - first);
        for (std::size_t i = 0; i < n; ++i) {
            p[2 * i] = static_cast<u8>(t.slots[first + i]);
            p[2 * i + 1] = static_cast<u8>(t.slots[first + i] >> 8);
        }
        if (n == 1024) {
            const JobPage page0 = ImagePage(0, 0);
            std::copy(page0.begin() + kJobMain, page0.end(), p.begin() + kJobMain);
            // The Hamming parities with the bytes of each 4-byte group numbered from its end.
            const std::array<u8, 3> code = hamref::packed512(std::span<const u8>(p.data(), 512), 3);
            std::copy(code.begin(), code.end(), p.begin() + kJobMain + 8);
        }
        pages.push_back(p);
    }
    return pages;
}

JobPages Expected(const std::set<u32>& bad, const std::vector<u32>& data = kData)
{
    const Table t = TableOf(bad);
    JobPages pages = MarkedPages(bad);
    const auto place = [&](u32 logical) {
        const u16 slot = t.slots[logical + 1];
        return slot == 0xFFFF ? logical : u32{slot};
    };
    for (u32 d : data)
        for (u32 q = 0; q < kJobPages; ++q) {
            const u32 n = d * kJobPages + q; // image page number
            if (n == 0) {
                pages[{t.block, 0}] = ImagePage(0, 0);
                continue;
            }
            const u32 logical = (n - 1) / kJobPages, page = (n - 1) % kJobPages;
            if (logical < kTable)
                pages[{place(logical), page}] = ImagePage(d, q);
        }
    const std::vector<JobPage> table = TablePages(t);
    // An erased page is not programmed: the last table page of a socket whose last block is
    // not replaced.
    for (std::size_t k = 0; k < table.size(); ++k)
        if (std::any_of(table[k].begin(), table[k].end(), [](u8 b) { return b != 0xFF; }))
            pages[{t.block, static_cast<u32>(k + 1)}] = table[k];
    return pages;
}
} // namespace

TEST(SamMsJob, ShiftedImageAndTables)
{
    EXPECT_EQ(TableOf(kBad[3]).slots[2041], 2044u); // a bad reserve block is replaced too
    nandjob::Job job(JobOf(16, kTable + 1, kData, kBad));
    const nandjob::JobOutcome out = job.run();
    ASSERT_EQ(out.exit_status(), 0) << (out.error ? out.error->what : out.stopped) << "\n" << out.event_log;
    EXPECT_TRUE(out.failures.empty());
    for (std::size_t s = 0; s < 4; ++s)
        EXPECT_EQ(Differences(job.programmer().nand(static_cast<int>(s)), Expected(kBad[s])), "")
            << "socket index " << s;
}

// An image that ends long before the table block: the table block is programmed all the same,
// with the image's first page and the table.
TEST(SamMsJob, ShortImageStillGetsItsTableBlock)
{
    const std::vector<u32> data = {0, 1, 5};
    nandjob::Job job(JobOf(16, 8, data, kBad));
    const nandjob::JobOutcome out = job.run();
    ASSERT_EQ(out.exit_status(), 0) << (out.error ? out.error->what : out.stopped) << "\n" << out.event_log;
    for (std::size_t s = 0; s < 4; ++s)
        EXPECT_EQ(Differences(job.programmer().nand(static_cast<int>(s)), Expected(kBad[s], data)), "")
            << "socket index " << s;
}

// A socket fails once its count of bad blocks reaches "BB: max allowed": 0 would fail every
// socket of good devices, so it is refused at Initialize; 1 leaves good devices their table.
TEST(SamMsJob, MaximumOfZeroRefused)
{
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        nandjob::JobInput input = JobOf(16, 8, {0, 1}, {});
        if (!verify)
            input.operations.pop_back();
        input.settings.set_number("BB: max allowed", 0);
        ExpectRefusedUntouched(input, "\"BB: max allowed\" = 0 leaves no block for the bad block table: it must be 1 or more",
                               "..\\BBMgr_SamMS");
        input.settings.set_number("BB: max allowed", 1);
        nandjob::Job job(std::move(input));
        const nandjob::JobOutcome out = job.run();
        EXPECT_EQ(out.exit_status(), 0) << (out.error ? out.error->what : out.stopped) << "\n" << out.event_log;
    }
}

// The table block takes image block kTable's turn: data in that image block past its first page
// would never be written, so the job is refused before anything is erased, with the default
// maximum and with one that puts the table low on the device.
TEST(SamMsJob, ImageDataUnderTheTableRefused)
{
    for (const u32 max_bad : {kMaxBad, 2040u}) {
        const u32 table = kBlocks - max_bad - 1;
        SCOPED_TRACE(max_bad);
        nandjob::JobInput input = JobOf(16, table + 1, {0, table}, {});
        input.settings.set_number("BB: max allowed", max_bad);
        ExpectRefusedUntouched(input,
                               "Image block " + std::to_string(table) +
                                   " holds data, but it is the bad block table's block (device blocks less \"BB: "
                                   "max allowed\" = " +
                                   std::to_string(max_bad) + ", less one): the data file must be empty there past "
                                   "its first page",
                               "..\\BBMgr_SamMS");
    }
}
