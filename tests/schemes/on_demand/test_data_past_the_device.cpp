// Partitions whose data runs to the device's end, through the job runner: a socket whose bad
// blocks push a block of image data past the device fails at power-up with a line naming the
// partition and the block, before anything is erased, and the other sockets pass as if it held
// no such bad block. A pushed-out block that is blank has nothing to write: it leaves the
// program list and every socket passes.
//
// 213 (MTK_MTD_MP): good-block positions counted from device block 0. 93 (Zubrel
// MultiPartition): the OS image partition skips its bad blocks up to the device's end.
#include <gtest/gtest.h>

#include "support/RefusalJobs.h"

using namespace testsupport;

namespace {
using Ops = std::vector<nandjob::Operation>;
const std::vector<Ops> kOps = {{nandjob::Operation::Erase, nandjob::Operation::Program},
                               {nandjob::Operation::Erase, nandjob::Operation::Program, nandjob::Operation::Verify}};
constexpr u32 kBlockBytes = kJobPages * kJobMain;

// 213: partition 0's 8 data blocks at positions 2040-2047; socket index 3's bad block 100 moves
// them to 2041-2048.
nandjob::JobInput MtdAtTheEnd(const std::vector<u32>& data, const Ops& ops)
{
    nandjob::JobInput in = JobOf(213, 8, data, {{{}, {}, {}, {100}}});
    in.operations = ops;
    in.settings.set_number("Partition 0 Physical Start", 2040 * kBlockBytes);
    in.settings.set_number("Partition 0 Data Size", 8 * kBlockBytes);
    return in;
}

// 93: the boot code partition 0-1499 all reserve, tokens 1500-1999 with one data block (1500),
// the OS image partition 2000 to the device's end; with 40 bad blocks allowed the whole
// 2048-block image is programmed, and only blocks 1500 and 2000-2047 are in the program list.
// Socket index 1's bad block 2000 moves OS block 2047 past the device.
nandjob::JobInput ZubrelToTheEnd(const std::vector<u32>& data, const Ops& ops)
{
    nandjob::JobInput in = JobOf(93, 2048, data, {{{}, {2000}, {}, {3}}});
    in.operations = ops;
    in.settings.set_number("ZMP: BootCode Parition MaxBB", 1500);
    in.settings.set_number("ZMP: Tokens Parition MaxBB", 499);
    in.settings.set_number("ZMP: Tokens Parition Physical Block starts", 1500);
    in.settings.set_number("ZMP: OS Image Parition Physical Block starts", 2000);
    return in;
}
} // namespace

TEST(DataPastTheDevice, MtdPartitionDataFailsItsSocket)
{
    for (const Ops& ops : kOps) {
        SCOPED_TRACE(ops.size());
        ExpectSocketFailedAlone(MtdAtTheEnd({0, 1, 2, 3, 4, 5, 6, 7}, ops), 3,
                                "Partition 0: image block 7 has no good block on DUT1 \n");
    }
}

// Image block 7 blank: it leaves the program list; socket index 3 holds blocks 0-6 on
// 2041-2047, and a read of every socket follows without a word.
TEST(DataPastTheDevice, MtdBlankTailLeftOut)
{
    nandjob::JobInput in = MtdAtTheEnd({0, 1, 2, 3, 4, 5, 6}, kOps[1]);
    in.operations.push_back(nandjob::Operation::Read);
    nandjob::Job job(std::move(in));
    ExpectPassed(job.run());
    for (u32 l = 0; l < 7; ++l) {
        EXPECT_EQ(job.programmer().nand(3).page(2041 + l, 9), ImagePage(l, 9)) << l;
        EXPECT_EQ(job.programmer().nand(0).page(2040 + l, 9), ImagePage(l, 9)) << l;
    }
    EXPECT_EQ(job.programmer().nand(0).page(2047, 9), JobPage(kJobPage, 0xFF));
}

TEST(DataPastTheDevice, ZubrelOsDataFailsItsSocket)
{
    for (const Ops& ops : kOps) {
        SCOPED_TRACE(ops.size());
        ExpectSocketFailedAlone(ZubrelToTheEnd({1500, 2001, 2047}, ops), 1,
                                "OS image partition: image block 2047 has no good block on DUT3 \n");
    }
}

TEST(DataPastTheDevice, ZubrelBlankTailLeftOut)
{
    nandjob::Job job(ZubrelToTheEnd({1500, 2001, 2046}, kOps[1]));
    ExpectPassed(job.run());
    EXPECT_EQ(job.programmer().nand(1).page(2047, 3), ImagePage(2046, 3));
    EXPECT_EQ(job.programmer().nand(1).page(2002, 3), ImagePage(2001, 3));
    EXPECT_EQ(job.programmer().nand(0).page(2046, 3), ImagePage(2046, 3));
    EXPECT_EQ(job.programmer().nand(0).page(2047, 3), JobPage(kJobPage, 0xFF));
}
