// Whole jobs of id 220 with "BBT Enabled" 0 through the job runner on four simulated devices
// of this build: erase, program and verify of an image of the whole device, then every page of
// every device checked against a model worked out here from the partitions and the bad blocks,
// the table pages included (their parity by the test's own long division). A second job on the
// devices the first one left, with the factory marks taken away, finds each socket's bad blocks
// in its table instead of scanning the marks, and leaves the same pages.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/DeviceDefinition.h"
#include "tests/schemes/controller_ecc/gmpf_job.h"

using namespace gmpftest;

namespace {
constexpr u32 kPages = kJobPages;

// Partition 1: blocks 0 .. 15, 12 of data; the table partition: the last eight blocks, its two
// data blocks the tables.
const std::vector<Slot> kSlots = {{0, 15, 12}, {2040, 2047, 2}};
const std::array<std::set<u32>, 4> kBad = {{{}, {3, 14}, {2047}, {0x5, 2044, 2046}}};

// What socket s holds after a job, besides its factory marks.
Rows model(const std::vector<u8>& image, const std::set<u32>& bad)
{
    Rows rows;
    for (u32 j = 0; j < 12; ++j)
        put_block(rows, image, nth_good(0, j, bad), j);
    // The two table blocks on the two highest good blocks of 2044 .. 2047.
    std::vector<u32> top;
    for (u32 b = 2047; b >= 2044 && top.size() < 2; --b)
        if (!bad.count(b))
            top.push_back(b);
    const std::vector<u32> listed(bad.begin(), bad.end());
    put_block(rows, image, top[0], 2047);
    put_block(rows, image, top[1], 2046);
    rows[top[0] * kPages] = model_table_page_with_parity(kJobPageBytes, true, listed);
    rows[top[1] * kPages] = model_table_page_with_parity(kJobPageBytes, false, listed);
    return rows;
}

nandjob::JobInput job_input(const std::vector<u8>& image, bool factory_bad)
{
    nandjob::JobInput in = gmpf_job_input(220, kSlots, image, kBad, factory_bad);
    in.settings.set_number("BBT Enabled", 0);
    return in;
}
} // namespace

TEST(GmpfWholeJob, TablesWrittenAndTakenByTheNextJob)
{
    const std::vector<u8> image = make_job_image();
    const auto logs = run_twice([&](bool factory_bad) { return job_input(image, factory_bad); },
                                [&](std::size_t s) { return model(image, kBad[s]); }, kBad,
                                sim::bad_block_mark_pages(build_device()));
    // Blank devices: the power-up finds no table and scans the marks; a table is found only
    // once the tables are written.
    EXPECT_LT(logs[0].find("GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#0"),
              logs[0].find("Added BB-TABLE in image.bin 2047 0 42 62"));
    EXPECT_GT(logs[0].find("BB-Signature found"), logs[0].find("Added BB-TABLE in image.bin"));
    for (std::size_t s = 0; s < 4; ++s) {
        const u32 main_block = kBad[s].count(2047) ? (kBad[s].count(2046) ? 2045 : 2046) : 2047;
        const std::string found = "BB-Signature found in device: " + std::to_string(4 - s) +
                                  "  block: " + std::to_string(main_block) + "  index: " + std::to_string(main_block - 2044);
        EXPECT_NE(logs[1].find(found), std::string::npos) << found;
    }
}

// The table partition holds four image blocks from its End down (2044 to 2047), which map to
// themselves but for the two tables. Socket index 2, whose top block is bad, has its tables on
// 2046 and 2045: image block 2045 would land on the mirror, and the socket fails at power-up with
// its line; 234, with the same table partition, alike. The others are programmed as the layout
// says (220's pages checked).
TEST(GmpfWholeJob, ImageBlockOnATableBlockFailsItsSocketOnly)
{
    const std::vector<Slot> slots = {{0, 15, 12}, {2040, 2047, 4}};
    const std::array<std::set<u32>, 4> bad = {{{}, {3}, {2047}, {100}}};
    const std::vector<u8> image = make_job_image();
    for (u32 id : {220u, 234u}) {
        SCOPED_TRACE(id);
        nandjob::JobInput in = gmpf_job_input(id, slots, image, bad, true);
        in.settings.set_number("BBT Enabled", 0);
        nandjob::Job job(std::move(in));
        const nandjob::JobOutcome out = job.run();
        ASSERT_FALSE(out.error) << out.error->what;
        EXPECT_NE(out.event_log.find("Image block 2045 lands on block 2045, which holds the bad block table, on SKT 2 \n"),
                  std::string::npos);
        ASSERT_EQ(out.failures.size(), 1u);
        EXPECT_EQ(out.failures[0].during, "power-up");
        EXPECT_EQ(out.failures[0].report.mask, 0x04);
        for (std::size_t s : {0u, 1u, 3u}) {
            EXPECT_EQ(out.sockets[s].result, nandjob::SocketOutcome::Result::Passed) << s;
            if (id != 220)
                continue;
            Rows want;
            for (u32 j = 0; j < 12; ++j)
                put_block(want, image, nth_good(0, j, bad[s]), j);
            const std::vector<u32> listed(bad[s].begin(), bad[s].end());
            for (u32 l = 2044; l < 2048; ++l)
                put_block(want, image, l, l);
            want[2047 * kPages] = model_table_page_with_parity(kJobPageBytes, true, listed);
            want[2046 * kPages] = model_table_page_with_parity(kJobPageBytes, false, listed);
            expect_device(job.programmer().nand(static_cast<int>(s)),
                          with_marks(want, bad[s], sim::bad_block_mark_pages(build_device())), s);
        }
    }
}
