// The UBI schemes hand the erased blocks of a UBIFS partition a template page from outside the
// image window, which the mass-storage engine cannot stream: a job whose image header flags a
// UBIFS partition refuses that engine at Initialize, before any device is touched; one without
// runs on it.
#include <gtest/gtest.h>

#include <vector>

#include "support/RefusalJobs.h"

using namespace testsupport;

namespace {
// Image block 0 holds the header: one partition of 8 image blocks on device blocks 4 .. 19,
// flagged UBIFS or not; its data in image blocks 1 .. 4.
nandjob::JobInput Input(u32 id, bool ubifs)
{
    nandjob::JobInput input = JobOf(id, 16, {1, 2, 3, 4}, {});
    nandjob::select_fpga(input.settings, nandjob::FpgaModel::MassStorage);
    std::vector<u8>& image = *input.image;
    std::fill_n(image.begin(), kJobPages * kJobPage, u8{0xFF});
    const auto le32 = [&image](std::size_t at, u32 v) {
        for (std::size_t k = 0; k < 4; ++k)
            image[at + k] = static_cast<u8>(v >> (8 * k));
    };
    le32(4, 1);
    le32(0x200, 0);
    le32(0x204, 8);
    le32(0x208, 4);
    le32(0x20C, 16);
    image[0x2F0] = ubifs ? 1 : 0;
    return input;
}
} // namespace

TEST(UbiStreamedImage, UbifsPartitionRefusesTheEngineAtInitialize)
{
    for (u32 id : {250u, 260u, 282u}) {
        SCOPED_TRACE(id);
        ExpectRefusedUntouched(Input(id, true), "SX not compatible with this BBM\n", "..\\vuvaraz");
    }
}

TEST(UbiStreamedImage, WithoutUbifsPartitionRunsOnTheEngine)
{
    nandjob::Job job(Input(250, false));
    ExpectPassed(job.run());
}
