// Whole jobs of id 220 with "BBT Enabled" 0 through the job runner on four simulated devices
// of this build: erase, program and verify of an image of the whole device, then every page of
// every device checked against a model worked out here from the partitions and the bad blocks,
// the table pages included (their parity by the test's own long division). A second job on the
// devices the first one left, with the factory marks taken away, finds each socket's bad blocks
// in its table instead of scanning the marks, and leaves the same pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/DeviceDefinition.h"
#include "sim/Programmer.h"
#include "tests/schemes/controller_ecc/gmpf_bench.h"
#include "support/JobPages.h"
#include "tools/job/Job.h"

using namespace gmpftest;

namespace {
constexpr u32 kBlocks = 2048;
constexpr u32 kPages = 64;
constexpr u32 kPageBytes = 2176;
constexpr u64 kBlockBytes = u64{kPages} * kPageBytes;
using Rows = std::map<u32, Page>; // block x pages + page -> bytes

// Partition 1: blocks 0 .. 15, 12 of data; the table partition: the last eight blocks, its two
// data blocks the tables.
const std::vector<Slot> kSlots = {{0, 15, 12}, {2040, 2047, 2}};
const std::array<std::set<u32>, 4> kBad = {{{}, {3, 14}, {2047}, {0x5, 2044, 2046}}};

Page image_page(const std::vector<u8>& image, u32 block, u32 page)
{
    const auto at = image.begin() + static_cast<std::ptrdiff_t>(block * kBlockBytes + page * kPageBytes);
    return Page(at, at + kPageBytes);
}

// The k-th good block (from 0) at or after `first`.
u32 nth_good(u32 first, u32 k, const std::set<u32>& bad)
{
    for (u32 b = first;; ++b)
        if (!bad.count(b) && k-- == 0)
            return b;
}

// What socket s holds after a job, besides its factory marks.
Rows model(const std::vector<u8>& image, const std::set<u32>& bad)
{
    Rows rows;
    const auto put_block = [&](u32 device_block, u32 logical) {
        for (u32 p = 0; p < kPages; ++p)
            rows[device_block * kPages + p] = image_page(image, logical, p);
    };
    for (u32 j = 0; j < 12; ++j)
        put_block(nth_good(0, j, bad), j);
    // The two table blocks on the two highest good blocks of 2044 .. 2047.
    std::vector<u32> top;
    for (u32 b = 2047; b >= 2044 && top.size() < 2; --b)
        if (!bad.count(b))
            top.push_back(b);
    const std::vector<u32> listed(bad.begin(), bad.end());
    put_block(top[0], 2047);
    put_block(top[1], 2046);
    rows[top[0] * kPages] = model_table_page_with_parity(kPageBytes, true, listed);
    rows[top[1] * kPages] = model_table_page_with_parity(kPageBytes, false, listed);
    return rows;
}

// An image of the whole device whose pages carry no bad-block mark.
std::vector<u8> make_image()
{
    std::vector<u8> image(kBlocks * kBlockBytes);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<u8>((i * 131) ^ (i >> 9));
    for (std::size_t p = 0; p < image.size() / kPageBytes; ++p)
        image[p * kPageBytes + 2048] = 0xFF;
    return image;
}

nandjob::JobInput job_input(const std::vector<u8>& image, bool factory_bad)
{
    nandjob::JobInput in;
    in.settings.set_number("Bad block handling type", 220);
    in.settings.set_number("BBT Enabled", 0);
    // The scheme's table style, with the mark scan where no device holds a table.
    in.settings.set_number("bad block detection", 2);
    slottest::set_slots(in.settings, kSlots);
    in.image = image;
    if (factory_bad)
        for (std::size_t s = 0; s < 4; ++s)
            in.sockets[s].bad_blocks.assign(kBad[s].begin(), kBad[s].end());
    in.operations = {nandjob::Operation::Erase, nandjob::Operation::Program, nandjob::Operation::Verify};
    return in;
}


// Every programmed page is in the model (or erased) and every page of the model is on the
// device.
void expect_device(const sim::SimNand& nand, const Rows& want, std::size_t s)
{
    for (const auto& [row, bytes] : nand.programmed())
        EXPECT_TRUE(want.count(row) || bytes == Page(kPageBytes, 0xFF)) << "socket " << s << " row " << row;
    for (const auto& [row, bytes] : want)
        EXPECT_TRUE(nand.page(row / kPages, row % kPages) == bytes)
            << "socket " << s << " block " << row / kPages << " page " << row % kPages;
}
} // namespace

TEST(GmpfWholeJob, TablesWrittenAndTakenByTheNextJob)
{
    const std::vector<u8> image = make_image();
    const std::vector<u32> marks = sim::bad_block_mark_pages(build_device());
    std::array<Rows, 4> left; // what the first job leaves, factory marks left out
    {
        nandjob::Job job(job_input(image, true));
        const nandjob::JobOutcome out = job.run();
        testsupport::ExpectPassed(out);
        for (std::size_t s = 0; s < 4; ++s) {
            Rows want = model(image, kBad[s]);
            for (u32 b : kBad[s])
                for (u32 p : marks) {
                    Page marked(kPageBytes, 0xFF);
                    std::fill(marked.begin() + 2048, marked.end(), u8{0x00});
                    want[b * kPages + p] = marked;
                }
            expect_device(job.programmer().nand(static_cast<int>(s)), want, s);
            for (const auto& [row, bytes] : job.programmer().nand(static_cast<int>(s)).programmed())
                if (!kBad[s].count(row / kPages))
                    left[s][row] = bytes;
        }
        // Blank devices: the power-up finds no table and scans the marks; a table is found only
        // once the tables are written.
        EXPECT_LT(out.event_log.find("GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#0"),
                  out.event_log.find("Added BB-TABLE in image.bin 2047 0 42 62"));
        EXPECT_GT(out.event_log.find("BB-Signature found"), out.event_log.find("Added BB-TABLE in image.bin"));
    }

    // The devices as the first job left them, without their factory marks: only the tables
    // can tell the bad blocks.
    nandjob::Job again(job_input(image, false));
    for (std::size_t s = 0; s < 4; ++s)
        for (const auto& [row, bytes] : left[s])
            again.programmer().nand(static_cast<int>(s)).load_page(row / kPages, row % kPages, bytes);
    const nandjob::JobOutcome out = again.run();
    testsupport::ExpectPassed(out);
    for (std::size_t s = 0; s < 4; ++s) {
        const u32 main_block = kBad[s].count(2047) ? (kBad[s].count(2046) ? 2045 : 2046) : 2047;
        const std::string found = "BB-Signature found in device: " + std::to_string(4 - s) +
                                  "  block: " + std::to_string(main_block) + "  index: " + std::to_string(main_block - 2044);
        EXPECT_NE(out.event_log.find(found), std::string::npos) << found;
        expect_device(again.programmer().nand(static_cast<int>(s)), model(image, kBad[s]), s);
        // The bad blocks reported are the table's, the marks being gone.
        ASSERT_TRUE(out.sockets[s].bad_blocks.has_value());
        EXPECT_EQ(out.sockets[s].bad_blocks->listed, std::vector<u32>(kBad[s].begin(), kBad[s].end()));
    }
}
