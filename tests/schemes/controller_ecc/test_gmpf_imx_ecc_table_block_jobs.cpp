// Whole jobs of id 173 whose table partition's data leaves the table block out: its Length
// counts data blocks from its Start, and the table block, the device's last, is one only when the
// Length reaches it. The table page is written all the same, on every socket's table block,
// with verify or without. The image's table page (page 0 of its last block) is looked for at
// Initialize, before anything is erased, and so are table partitions that cannot take the
// table.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/RefusalJobs.h"
#include "tests/schemes/controller_ecc/table_page_models.h"
#include "tests/schemes/partition/layout_jobs.h"

using namespace testsupport;
using layoutjobs::SetVerify;
using gmpftest::Page;
using slottest::Slot;

namespace {
constexpr u32 kId = 173;
constexpr u32 kLast = 2047;
constexpr const char* kFile = "..\\BBMgr_GMPF_NFC_IMX_ECC_BBT";

// The table partition of the scheme's own example, 2040 .. 2047 with Length 1, behind two
// partitions of data (the example's third partition of 1900 blocks changes nothing here).
const std::vector<Slot> kSlots = {{0, 15, 12}, {16, 63, 40}, {2040, 2047, 1}};

// An image of `image_blocks` blocks with data in blocks 0 .. 63, 2040 and the device's last
// block, where it reaches them; the last block's page 0 starts with the table signature when
// `signature`.
nandjob::JobInput Input(const std::vector<Slot>& slots, u32 image_blocks, bool signature,
                        const std::array<std::set<u32>, 4>& bad, bool verify)
{
    std::vector<u32> data;
    for (u32 b = 0; b < image_blocks; ++b)
        if (b < 64 || b == 2040 || b == kLast)
            data.push_back(b);
    nandjob::JobInput input = JobOf(kId, image_blocks, data, bad);
    slottest::set_slots(input.settings, slots);
    if (signature && image_blocks > kLast) {
        const Page head = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
        std::copy(head.begin(), head.end(), input.image->begin() + std::size_t{kLast} * kJobPages * kJobPage);
    }
    SetVerify(input, verify);
    return input;
}
} // namespace

// Socket 4 lists block 2047, socket 2 blocks 2046 and 2047: their table blocks move down to 2046
// and 2045. Each socket's table block carries its table page in page 0 and the image's last
// block in the others.
TEST(GmpfImxEccTableBlockJob, TableBlockWrittenWhereTheTablePartitionLeavesItOut)
{
    const std::array<std::set<u32>, 4> bad = {{{6, 2047}, {}, {2046, 2047}, {2041}}};
    const std::array<u32, 4> table_block = {2046, kLast, 2045, kLast};
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        const nandjob::JobInput input = Input(kSlots, 2048, true, bad, verify);
        Page image_table(input.image->begin() + std::size_t{kLast} * kJobPages * kJobPage,
                         input.image->begin() + (std::size_t{kLast} * kJobPages + 1) * kJobPage);
        nandjob::Job job(input);
        ExpectPassed(job.run());
        for (std::size_t s = 0; s < 4; ++s) {
            SCOPED_TRACE(s);
            const sim::SimNand& nand = job.programmer().nand(static_cast<int>(s));
            EXPECT_EQ(nand.page(table_block[s], 0), tablemodel::imx_ecc_page(image_table, bad[s]));
            EXPECT_EQ(nand.page(table_block[s], 1), ImagePage(kLast, 1));
            EXPECT_EQ(nand.page(2040, 0), ImagePage(2040, 0));
        }
    }
}

// Without its table page the image is refused before anything is erased: an image of the whole
// device whose last block lacks it, and a short one.
TEST(GmpfImxEccTableBlockJob, ImageWithoutTheTablePageRefusedAtInitialize)
{
    for (const u32 blocks : {2048u, 64u})
        for (const bool verify : {false, true}) {
            SCOPED_TRACE(std::to_string(blocks) + (verify ? " blocks, with verify" : " blocks, without verify"));
            ExpectRefusedUntouched(Input(kSlots, blocks, false, {}, verify), "Bbt0 Signature not found in image.bin",
                                   kFile, 552);
        }
}

// A table partition of one block would fail every socket; one that ends below the device's last
// block takes the table on its End block, which its data must then leave free.
TEST(GmpfImxEccTableBlockJob, TablePartitionsWithoutRoomForTheTableRefused)
{
    struct Case {
        std::vector<Slot> slots;
        const char* message;
    };
    const Case cases[] = {
        {{{0, 15, 12}, {2047, 2047, 1}}, "QMP Partition 2 holds the bad block table: it needs 2 blocks or more."},
        {{{0, 15, 12}, {2000, 2043, 44}},
         "QMP Partition 2 holds the bad block table: the table goes to its End block 2043, which its data covers."},
    };
    for (const Case& c : cases)
        for (const bool verify : {false, true}) {
            SCOPED_TRACE(std::string(c.message) + (verify ? ", with verify" : ", without verify"));
            ExpectRefusedUntouched(Input(c.slots, 64, true, {}, verify), c.message, kFile);
        }
}

// A first partition whose Length passes its End (1 .. 15 with Length 16) has no spare block:
// the socket that lists two of its blocks as bad would push its last data blocks past the End,
// onto blocks the partition does not own, so it fails at power-up; the other sockets, like good
// devices, get the Length's last block on its own number behind the End, with verify or without.
TEST(GmpfImxEccTableBlockJob, LengthPastTheEndLeavesNoSpareBlock)
{
    const std::vector<Slot> slots = {{1, 15, 16}, {2040, 2047, 8}};
    const std::array<std::set<u32>, 4> bad = {{{}, {}, {1, 2}, {}}};
    const std::string line = "Not enough blocks in partition 0 on DUT2 \n";
    // With verify: the other sockets hold the same pages as in a job where socket index 2 is
    // good too, which passes.
    const auto job = ExpectSocketFailedAlone(Input(slots, 2048, true, bad, true), 2, line);
    EXPECT_EQ(job->programmer().nand(0).page(16, 0), ImagePage(16, 0));
    // Without verify the same verdicts, and the failed socket not erased.
    nandjob::Job plain(Input(slots, 2048, true, bad, false));
    const nandjob::JobOutcome out = plain.run();
    EXPECT_EQ(out.exit_status(), 1) << out.event_log;
    EXPECT_NE(out.event_log.find(line), std::string::npos);
    for (std::size_t s = 0; s < 4; ++s)
        EXPECT_EQ(out.sockets[s].result, s == 2 ? nandjob::SocketOutcome::Result::Failed
                                                : nandjob::SocketOutcome::Result::Passed)
            << s;
    EXPECT_EQ(plain.programmer().nand(2).usage().erases, 0u);
}
