// A whole job of FlashFX Pro 3.0 with Marvell ECC (id 142) through the job runner on four
// simulated devices of this build's geometry, with data in a few image blocks: erase, program and
// verify. Every page of every device is compared with a model worked out here.
#include <gtest/gtest.h>

#include <cstring>

#include "ecc/yaffs_ecc.h"
#include "schemes/ftl/flashfx3_job.h"

using namespace flashfxtest;

namespace {
constexpr u32 kMapLogical = 2000;
constexpr u32 kBad = 0x7FFFFFFE, kMap = 0x7FFFFFFF;
const std::vector<u32> kData = {0, 1, 2, 3, 4, 5, 6, 7};

const std::array<JobSocket, 4> kSockets = {{
    {{5, 2047}, {{5, 2044}}, 2045, {kBad, kMap, kMap, 0x80000005}},
    {{1, 2040}, {{1, 2045}}, 2046, {kMap, kMap, 0x80000001}},
    {{}, {}, 2046, {kMap, kMap}},
    {{3, 2046}, {{3, 2043}}, 2044, {kBad, kBad, kMap, kMap, 0x80000003}},
}};

// The sector code: the YAFFS code of the sector's two bit streams, byte pairs exchanged.
void PutSectorCodes(JobPage& p)
{
    for (u32 t = 0; t < 4; ++t) {
        std::array<unsigned short, 256> words{};
        std::memcpy(words.data(), p.data() + 512 * t, 512);
        u8 spare[16] = {};
        EccGen_UQB6B(words.data(), spare);
        for (u32 i = 0; i < 6; ++i)
            p[testsupport::kJobMain + 40 + 6 * t + i] = spare[8 + (i ^ 1)];
    }
}

const JobMapPages kMaps{{0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C, 0xD0, 0x07, 0x00, 0x80, 0x11, 0x80, 0x00, 0x00,
                         0xD0, 0x07, 0x00, 0x80, 0x11, 0x80, 0x00, 0x08, 0xFF, 0xFF, 0x30, 0x80, 0x30, 0x80, 0xFF, 0xFF},
                        PutSectorCodes};
} // namespace

TEST(FlashfxV3MveccJob, EightImageBlocks)
{
    // The image reaches over the map blocks' logical blocks 2000 and 2001; past its first
    // blocks it is erased.
    RunAndCompare(142, kMapLogical + 2, kData, kData, kSockets, kMaps);
}
