// Whole jobs of id 160 at the edges of its layout, with verify or without. The table page goes
// into page 0 of every block from the last used partition's Start to the device's end, and
// partition 1 carries none: partitions out of slot order are refused at Initialize as the
// sibling slot schemes refuse them, before anything is erased, and so is a used partition
// without an End on the device. The summary names the image pages the table page is written
// over; a last partition without data blocks carries no table page, and the event log says so.
// A socket whose last partition runs short of blocks fails alone at power-up; the others go on
// as without its bad block.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/RefusalJobs.h"
#include "tests/schemes/controller_ecc/table_page_models.h"
#include "tests/schemes/partition/layout_jobs.h"

using namespace testsupport;
using layoutjobs::AllBlocks;
using layoutjobs::SetVerify;
using slottest::Slot;

namespace {
constexpr u32 kId = 160;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr const char* kFile = "..\\BBMgr_NFC_GMPF_LinBBT";

// An image of `image_blocks` blocks, each holding data.
nandjob::JobInput Input(const std::vector<Slot>& slots, u32 image_blocks, const std::array<std::set<u32>, 4>& bad,
                        bool verify)
{
    nandjob::JobInput input = JobOf(kId, image_blocks, AllBlocks(image_blocks), bad);
    slottest::set_slots(input.settings, slots);
    SetVerify(input, verify);
    return input;
}
} // namespace

// Partition 2 on the device's last eight blocks, all of them data: socket 4's bad block 2047
// leaves it one block short.
TEST(NfcLinBbtLayoutJob, LastPartitionShortFailsItsSocketAlone)
{
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        ExpectSocketFailedAlone(Input({{0, 15, 12}, {2040, 2047, 8}}, 16, {{{2047}, {}, {}, {}}}, verify), 0,
                                "Not enough blocks in partition 1 on DUT4 \n");
    }
}

TEST(NfcLinBbtLayoutJob, PartitionsOutOfOrderRefusedAtInitialize)
{
    struct Case {
        const char* what;
        std::vector<Slot> slots;
        const char* message;
    };
    const Case cases[] = {
        {"descending", {{40, 59, 15}, {0, 19, 12}},
         "Partition 2 Start 0 lies below partition 1 Start 40: partitions must ascend."},
        {"partition 2 alone", {{kNone, kNone, 0}, {10, 19, 5}}, "Partition 2 is used behind an unused partition."},
        {"a used partition without an End", {{0, 15, 12}, {20, kNone, 5}},
         "QMP Partition 2 End 4294967295 exceeds device size."},
    };
    for (const Case& c : cases)
        for (const bool verify : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (verify ? ", with verify" : ", without verify"));
            ExpectRefusedUntouched(Input(c.slots, 60, {}, verify), c.message, kFile);
        }
}

// Partition 1: blocks 0 .. 15 with 12 of data; partition 2: blocks 20 .. 31 with 8, page 0 of
// each carrying the socket's table page in place of the image's.
TEST(NfcLinBbtLayoutJob, ImagePagesUnderTheTablePageNamed)
{
    const std::array<std::set<u32>, 4> bad = {{{}, {3}, {}, {22}}};
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "with verify" : "without verify");
        nandjob::Job job(Input({{0, 15, 12}, {20, 31, 8}}, 32, bad, verify));
        const nandjob::JobOutcome out = job.run();
        ExpectPassed(out);
        EXPECT_EQ(out.warnings,
                  (std::vector<std::string>{
                      "image blocks 12-19, 28-31 hold data that the layout leaves out of the program list: "
                      "not programmed",
                      "image blocks 20-27 hold data in page 0 that the layout writes pages of its own over, or "
                      "leaves out, in sockets 4, 3, 2, 1: that page is not programmed there, pages 1-63 are"}));
        EXPECT_EQ(job.programmer().nand(0).page(20, 0), tablemodel::linbbt_page({}));
        EXPECT_EQ(job.programmer().nand(0).page(20, 1), ImagePage(20, 1));
        EXPECT_EQ(job.programmer().nand(3).page(23, 0), tablemodel::linbbt_page({22}));
        EXPECT_EQ(job.programmer().nand(3).page(23, 1), ImagePage(22, 1));
    }
}

// Partitions 0/9/6, 10/19/5 and 20/29/0 over a 46-block image: the table would go into page 0 of
// partition 3's data blocks, and it has none. The job passes without a table page, and says why.
TEST(NfcLinBbtLayoutJob, LastPartitionWithoutDataNamedForItsTable)
{
    nandjob::Job job(Input({{0, 9, 6}, {10, 19, 5}, {20, 29, 0}}, 46, {}, true));
    const nandjob::JobOutcome out = job.run();
    ExpectPassed(out);
    EXPECT_NE(out.event_log.find("Partition 3 has a Length of 0: no bad block table page is written, as the table "
                                 "goes into page 0 of that partition's data blocks."),
              std::string::npos)
        << out.event_log;
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(job.programmer().nand(s).page(20, 0), JobPage(kJobPage, 0xFF)) << "socket index " << s;
}
